/*
 * Runs the launch path, the window snapshots and the installation of the command line tool against
 * temporary folders. A launch takes arguments and a working folder through AppDelegate into an
 * AppState, and the tests then read the result from the state's windows in opening order.
 * Snapshots are triggered by hand and read back from disk as text and images. The installer
 * reports through the fake UI hooks, which keep each alert as a title and a text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QStringList>
#include <filesystem>
#include <fstream>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/Shell/AppCommands.hpp"
#include "KeltoApp/Shell/AppDelegate.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/ProjectWindow.hpp"
#include "KeltoApp/Shell/Snapshots.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/Support/ShellFixtures.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::app {
namespace {

using testing::makePackage;

class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest() { testing::forgetShellSettings(); }
    // Runs before the members are destroyed, so the windows close while the hooks and the
    // temporary folder still exist.
    ~AppDelegateTest() override { testing::closeAll(app); }

    testing::IsolatedHome home;
    testing::TemporaryFolder folder;
    testing::FakeUiHooks hooks;
    // This chooser picks nothing, so a folder with several packages would open none of them.
    AppState app{hooks, [](const PackageQuestion&) { return std::nullopt; }};
    AppDelegate delegate{app};
};

TEST_F(AppDelegateTest, FoldersOnTheCommandLineReplaceTheLastSession) {
    // The stored session holds canonical paths, so A is written in that form here and compares
    // equal to the package of the reopened window.
    const std::filesystem::path a = std::filesystem::canonical(makePackage(folder / "A.kelto"));
    const std::filesystem::path b = makePackage(folder / "B.kelto");
    std::ofstream(folder / "notes.txt") << "not a folder";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::filesystem::path> opened;
    };
    // The first argument is the program's own name. A plain file and an option both count as no
    // folder, so in those cases A comes back from the last session, just as with no argument at
    // all.
    const std::vector<Case> cases = {
        {{"kelto-editor", b.string()}, {b}},
        {{"kelto-editor", "B.kelto"}, {b}},  // relative to the working folder
        {{"kelto-editor", (folder / "notes.txt").string()}, {a}},
        {{"kelto-editor", "-x"}, {a}},
        {{"kelto-editor"}, {a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        // Opening a window rewrites openProjects, so each case has to store A again before it
        // launches.
        QSettings("Kelto", "Kelto")
            .setValue("openProjects", QStringList{QString::fromStdString(a.string())});
        AppState state(hooks, [](const PackageQuestion&) { return std::nullopt; });
        AppDelegate launch(state);
        launch.didFinishLaunching(c.arguments, folder.path(), std::nullopt, std::nullopt);
        std::vector<std::filesystem::path> packages;
        for (const ProjectWindow* window : state.windowsInOpeningOrder()) {
            packages.push_back(window->package());
        }
        // Comparing whole vectors also proves that A stays closed when B is named on the command
        // line.
        EXPECT_EQ(packages, c.opened);
        EXPECT_EQ(launch.snapshots(), nullptr);
        // The fixture's destructor closes only the windows of app, so this state's windows are
        // closed here, while it is still in scope.
        testing::closeAll(state);
    }
}

TEST_F(AppDelegateTest, SnapshotsListEveryWindowAndCountHiddenOnes) {
    const auto first = makePackage(folder / "A.kelto");
    const auto second = makePackage(folder / "B.kelto");
    const std::filesystem::path shots = folder / "shots";
    // The interval is given as text in seconds: "0.5" becomes a timer interval of 500
    // milliseconds.
    delegate.didFinishLaunching({"kelto-editor", first.string(), second.string()}, folder.path(),
                                shots.string(), "0.5");
    ASSERT_NE(delegate.snapshots(), nullptr);
    EXPECT_EQ(delegate.snapshots()->timer().interval(), 500);
    ASSERT_EQ(app.windowsInOpeningOrder().size(), 2u);
    ProjectWindow& hidden = *app.windowsInOpeningOrder()[0];
    ProjectWindow& shown = *app.windowsInOpeningOrder()[1];
    // Hiding is not closing: the window stays in the opening order at index 0 and still gets its
    // line in windows.txt.
    hidden.hide();

    delegate.snapshots()->take();
    QFile text(QString::fromStdString((shots / "windows.txt").string()));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(text.readAll()).split('\n');
    ASSERT_EQ(lines.size(), 5);  // two windows, activation, updates, and the final newline
    EXPECT_TRUE(lines[0].startsWith(hidden.objectName() + " visible=false frame=("));
    EXPECT_TRUE(lines[1].startsWith(shown.objectName() + " visible=true frame=("));
    EXPECT_TRUE(lines[1].endsWith(" title=Notes — B.kelto"));
    EXPECT_TRUE(lines[2].endsWith(" policy=0"));
    EXPECT_EQ(lines[3], "updates-menu=disabled can-check=false");
    EXPECT_EQ(lines[4], "");

    // The number is the window's place in the opening order. The hidden window keeps 0 although it
    // gets no image, so the visible one is still 1.
    const QString image = Snapshots::imageName(1, shown.objectName());
    EXPECT_TRUE(image.startsWith("1-project:_"));
    // The object name holds the package path, whose slashes would otherwise turn the file name
    // into nested folders.
    EXPECT_FALSE(image.mid(2).contains('/'));
    EXPECT_FALSE(std::filesystem::exists(
        shots / Snapshots::imageName(0, hidden.objectName()).toStdString()));
    const QImage window(QString::fromStdString((shots / image.toStdString()).string()));
    // The image file counts pixels and size() counts device-independent units, so this expects one
    // pixel for each unit.
    EXPECT_EQ(window.size(), shown.size());

    const QImage sidebar(QString::fromStdString((shots / "sidebar-0.png").string()));
    EXPECT_EQ(sidebar.width(), 560);
    EXPECT_TRUE(std::filesystem::exists(shots / "sidebar-1.png"));
}

// A frame is written as x, y, width and height with one decimal. In an image name slashes become
// underscores while the colon stays, and an empty object name is replaced by "window".
TEST(Snapshots, FramesAndNamesAreWrittenAsTheFileSays) {
    EXPECT_EQ(Snapshots::frameText(QRect(0, 0, 1400, 900)), "(0.0, 0.0, 1400.0, 900.0)");
    EXPECT_EQ(Snapshots::frameText(QRect(-8, 30, 1, 2)), "(-8.0, 30.0, 1.0, 2.0)");
    EXPECT_EQ(Snapshots::imageName(3, "project:/home/a/B.kelto"), "3-project:_home_a_B.kelto.png");
    EXPECT_EQ(Snapshots::imageName(0, ""), "0-window.png");
}

TEST(AppCommands, InstallingTheCommandLineToolSaysWhereOrWhyNot) {
    testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "app");
    std::filesystem::create_directories(folder / "bin");
    std::ofstream(folder / "app/kelto-editor") << "";
    // The bin folder is both on the search path and the only candidate, and each path counts as
    // writable, so the outcome depends on what already lies at bin/kelto.
    AgentSetup::Environment environment{
        .executable = folder / "app/kelto-editor",
        .home = folder / "home",
        .searchPath = (folder / "bin").string(),
        .claudeCandidates = {},
        .binFolderCandidates = {folder / "bin"},
        .isWritable = [](const std::filesystem::path&) { return true; },
    };
    testing::FakeUiHooks hooks;
    installCommandLineTool(hooks, environment);
    ASSERT_EQ(hooks.alerts().size(), 1u);
    EXPECT_EQ(hooks.alerts()[0].first, "Installed the kelto command");
    EXPECT_EQ(hooks.alerts()[0].second, (folder / "bin/kelto").string() + " → " +
                                            AgentSetup(environment).cliPath() +
                                            "\n\nTry: kelto devices");

    // The link has to go first: opening it for writing would follow it and write into its target,
    // and no regular file would appear in the bin folder.
    std::filesystem::remove(folder / "bin/kelto");
    std::ofstream(folder / "bin/kelto") << "someone else's";
    installCommandLineTool(hooks, environment);
    ASSERT_EQ(hooks.alerts().size(), 2u);
    EXPECT_EQ(hooks.alerts()[1].first, "Couldn't install the command line tool");
    EXPECT_TRUE(hooks.alerts()[1].second.find("exists and isn't a link") != std::string::npos);
}

}  // namespace
}  // namespace kelto::app
