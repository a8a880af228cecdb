/*
 * Drives the panel that connects Claude Code to Kelto, from its first status to a failed and a
 * repeated connect. The world fixture stands in for the computer, with its skill, its claude tool
 * and its bin folders, and the fake runtime decides when the panel's background jobs run. A test
 * changes the world, starts a probe or a click, and lets the runtime settle before it reads the
 * labels, rows and buttons. Holding the jobs back makes the states in between visible.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "AgentEnvironmentFixture.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/Shell/ConnectAgentPanel.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {
namespace {

// The panel's two descriptions. The second needs both the skill and the MCP registration, but not
// the command line link.
const QString setUpText =
    "Installs the Kelto skill and connects Claude Code to this computer's Kelto.";
const QString readyText =
    "Ready. In your app's repo, ask Claude to make App Store screenshots with Kelto, and watch "
    "it work here.";

class ConnectAgentPanelTest : public ::testing::Test {
protected:
    // A panel on screen with its first status in.
    ConnectAgentPanel& shownPanel() {
        // Prepare the world before calling this, since the first status is already in when it
        // returns. A second call replaces the panel, so references taken from the first are no
        // longer valid.
        panel = std::make_unique<ConnectAgentPanel>(runtime, world.environment(), false);
        panel->show();
        runtime.settle();
        return *panel;
    }

    testing::AgentEnvironmentFixture world;
    testing::FakeRuntime runtime;
    // Declared last and so destroyed first, while the runtime it was given still exists.
    std::unique_ptr<ConnectAgentPanel> panel;
};

TEST_F(ConnectAgentPanelTest, BeforeTheFirstStatusItShowsTheNotConnectedState) {
    world.installSkill();
    world.installClaude(true);
    // Skill and registration are both in place, but the held job keeps the panel from knowing it,
    // so it has to show the state of a computer with nothing set up.
    runtime.holdJobs(true);
    ConnectAgentPanel shown(runtime, world.environment(), true);
    shown.show();
    EXPECT_EQ(runtime.heldJobs(), 1u);
    EXPECT_EQ(shown.descriptionLabel().text(), setUpText);
    EXPECT_EQ(shown.connectButton().text(), "Connect");
    EXPECT_TRUE(shown.copyButton().isVisible());
    EXPECT_EQ(shown.copyButton().text(), "Copy command");
    EXPECT_FALSE(shown.isRowDone(0) || shown.isRowDone(1) || shown.isRowDone(2));
    EXPECT_TRUE(world.claudeCalls().empty());  // nothing has run yet

    // The same panel changes to the ready text once its held probe has run and its result has been
    // delivered.
    runtime.runHeldJobs();
    runtime.settle();
    EXPECT_EQ(shown.descriptionLabel().text(), readyText);
}

// Goes through three states of the world: the skill alone, then the registration as well, then a
// link too. Rows 0, 1 and 2 stand for these in the same order.
TEST_F(ConnectAgentPanelTest, TheRowsTextsAndButtonsFollowTheStatus) {
    world.installSkill();
    ConnectAgentPanel& shown = shownPanel();
    // The skill without `claude`: still to set up.
    EXPECT_EQ(shown.status(), (SetupStatus{.skill = true}));
    EXPECT_EQ(shown.descriptionLabel().text(), setUpText);
    EXPECT_EQ(shown.connectButton().text(), "Connect");
    EXPECT_TRUE(shown.connectButton().isProminent());
    EXPECT_TRUE(shown.connectButton().toolTip().isEmpty());
    EXPECT_TRUE(shown.copyButton().isVisible());

    // The MCP server registered too, but no link: ready.
    world.installClaude(true);
    // The panel learns of the change through a new probe, which refresh() starts and settle()
    // brings to its end.
    shown.refresh();
    runtime.settle();
    EXPECT_EQ(shown.descriptionLabel().text(), readyText);
    EXPECT_EQ(shown.connectButton().text(), "Reconnect");
    EXPECT_FALSE(shown.connectButton().isProminent());
    EXPECT_EQ(shown.connectButton().toolTip(),
              "Reinstall the skill and re-register the MCP server");
    EXPECT_TRUE(shown.isRowDone(0));
    EXPECT_TRUE(shown.isRowDone(1));
    // Row 2 is still open although the panel is ready: the link is optional.
    EXPECT_FALSE(shown.isRowDone(2));
    EXPECT_EQ(shown.row(2).toolTip(), "Command line tool");
    EXPECT_EQ(shown.row(0).toolTip(), "Skill installed");
    EXPECT_FALSE(shown.copyButton().isVisible());  // `claude` is there

    // A link in the second bin folder only, whatever it leads to.
    const std::filesystem::path link = world.binFolders()[1] / "kelto";
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(world.root / "app/bin/kelto", link);
    shown.refresh();
    runtime.settle();
    EXPECT_TRUE(shown.isRowDone(2));
    // Once a link is found, the tooltip gives its path in place of the general name.
    EXPECT_EQ(shown.row(2).toolTip(), QString::fromStdString(link.string()));
}

TEST_F(ConnectAgentPanelTest, ALinkWhoseTargetIsGoneIsNoCommandLineTool) {
    const std::filesystem::path link = world.binFolders()[0] / "kelto";
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(world.root / "nowhere", link);
    // The probe has to follow the link: the entry is there in the bin folder, but a command that
    // leads nowhere can't be run.
    EXPECT_FALSE(probeSetup(world.environment()).cli);
}

TEST_F(ConnectAgentPanelTest, CopyCommandPutsTheRegistrationOnTheClipboard) {
    ConnectAgentPanel& shown = shownPanel();
    const QString command = QString::fromStdString(AgentSetup(world.environment()).mcpCommand());
    EXPECT_EQ(command, "claude mcp add kelto --scope user -- " +
                           QString::fromStdString((world.root / "app/bin/kelto").string()) +
                           " mcp");
    QTest::mouseClick(&shown.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
    EXPECT_EQ(shown.copyButton().text(), "Copied");

    // The button still reads "Copied" from the first click, so only a changed clipboard can show
    // that the second click copies again.
    QGuiApplication::clipboard()->setText("something else");
    QTest::mouseClick(&shown.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
    EXPECT_EQ(shown.copyButton().text(), "Copied");
}

TEST_F(ConnectAgentPanelTest, ThreeFailingStepsJoinTheirMessagesSkillFirst) {
    // Removing the resources makes the skill step fail. Neither claude nor a bin folder was set
    // up, so the other two steps fail as well. A failure does not stop the steps after it, and the
    // messages are joined by single spaces.
    std::filesystem::remove_all(world.root / "app/Resources");
    ConnectAgentPanel& shown = shownPanel();
    QTest::mouseClick(&shown.connectButton(), Qt::LeftButton);
    runtime.settle();
    const AgentSetup setup(world.environment());
    const std::string expected =
        "Couldn't find Kelto's bundled skill. Reinstall Kelto. Claude Code isn't installed. "
        "Install it, or run: " +
        setup.mcpCommand() + " No writable bin folder found. Link it yourself: ln -s " +
        setup.cliPath() + " /usr/local/bin/kelto";
    EXPECT_EQ(shown.error(), expected);
    EXPECT_EQ(shown.errorLabel().text().toStdString(), expected);
    EXPECT_TRUE(shown.errorLabel().isVisible());
    EXPECT_FALSE(shown.isWorking());
}

TEST_F(ConnectAgentPanelTest, ConnectDisablesTheButtonsAndClearsTheErrorUntilTheNewStatus) {
    // This claude is installed but refuses the registration, which leaves an error for the second
    // connect to clear.
    world.installClaude(false, true);
    ConnectAgentPanel& shown = shownPanel();
    QTest::mouseClick(&shown.connectButton(), Qt::LeftButton);
    runtime.settle();
    ASSERT_TRUE(shown.error());
    EXPECT_NE(shown.error()->find("add refused"), std::string::npos);

    world.installClaude(false);
    // Only the third bin folder exists, so the link has to end up there, as the status shows
    // further down.
    std::filesystem::create_directories(world.binFolders()[2]);
    // Held only now, after the first connect has finished, so that the next click stops halfway
    // and the working state can be read.
    runtime.holdJobs(true);
    QTest::mouseClick(&shown.connectButton(), Qt::LeftButton);
    EXPECT_TRUE(shown.isWorking());
    EXPECT_FALSE(shown.error());
    EXPECT_FALSE(shown.errorLabel().isVisible());
    EXPECT_FALSE(shown.connectButton().isEnabled());
    EXPECT_FALSE(shown.copyButton().isEnabled());
    EXPECT_TRUE(shown.busyIndicator().isVisible());

    runtime.runHeldJobs();
    runtime.settle();
    EXPECT_FALSE(shown.isWorking());
    EXPECT_FALSE(shown.error());
    EXPECT_TRUE(shown.connectButton().isEnabled());
    EXPECT_FALSE(shown.busyIndicator().isVisible());
    EXPECT_TRUE(std::filesystem::exists(world.installedSkill()));
    EXPECT_EQ(shown.status().cli, (world.binFolders()[2] / "kelto").string());
    const testing::StubTools::Calls calls = world.claudeCalls();
    ASSERT_FALSE(calls.empty());
    const std::vector<std::string> add = {
        "mcp", "add", "kelto", "--scope", "user", "--", AgentSetup(world.environment()).cliPath(),
        "mcp"};
    // Each call is a list of arguments. The registration is searched for among them, since the
    // panel may run claude for other purposes too.
    EXPECT_NE(std::find(calls.begin(), calls.end(), add), calls.end());
}

TEST_F(ConnectAgentPanelTest, TheConnectButtonAndTheDescriptionReadInEitherAppearance) {
    struct Case {
        AppearanceSetting built;
        AppearanceSetting shown;
        const char* fill;
    };
    // The first two cases build and show the panel in one appearance. The last two switch after it
    // is built, which would expose colours worked out once and then kept.
    const Case cases[] = {{AppearanceSetting::light, AppearanceSetting::light, "#c8216a"},
                          {AppearanceSetting::dark, AppearanceSetting::dark, "#f0609c"},
                          {AppearanceSetting::light, AppearanceSetting::dark, "#f0609c"},
                          {AppearanceSetting::dark, AppearanceSetting::light, "#c8216a"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.built) << " shown as " << int(c.shown));
        const testing::AppearanceScope built(c.built);
        ConnectAgentPanel& shown = shownPanel();
        const testing::AppearanceScope switched(c.shown);
        // Delivers the events still waiting in the queue, so that a change of appearance reaches
        // the widgets before their colours are read.
        QCoreApplication::sendPostedEvents();

        ProminentButton& button = shown.connectButton();
        // Nothing is set up in this world, so the button offers the first connect and is
        // prominent; a ready panel would show it plain.
        ASSERT_TRUE(button.isProminent());
        EXPECT_EQ(button.fill().name(), QString(c.fill));
        EXPECT_GE(rgbColor(button.titleColor()).contrast(rgbColor(button.fill())), 4.5);
        // The face is drawn in the fill itself, not paled by the style.
        const QImage face = button.grab().toImage();
        // The sample is taken near the top edge, away from a title centred in the button. The
        // width comes from the image itself, so the column is in the middle whatever the pixel
        // ratio.
        EXPECT_EQ(face.pixelColor(face.width() / 2, 3).name(), QString(c.fill));

        const QLabel& description = shown.descriptionLabel();
        const QPalette& colors = description.palette();
        // Asks the label for the role it really draws its text with, so the check stays right if
        // the description uses another role than the usual one.
        EXPECT_GE(rgbColor(colors.color(description.foregroundRole()))
                      .contrast(rgbColor(colors.color(QPalette::Window))),
                  4.5);
    }
}

}  // namespace
}  // namespace kelto::app
