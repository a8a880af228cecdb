/*
 * Drives the welcome window and the making of new projects through a real AppState and
 * ShellWindows, with a fake runtime and fake UI hooks in place of timing and alerts. A test acts
 * on the window, on the app or on NewProject, then reads the outcome from the widgets, from the
 * app's open windows and recents, or from the files on disk. Dialog answers are queued before the
 * call that shows the dialog, since that call blocks. Several tests share one cycle: opening a
 * project puts the welcome window away, closing the last project brings it back, and closing it
 * with no project open quits.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "KeltoKit/Store/FileProjectStore.hpp"

#include "AgentEnvironmentFixture.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/Shell/AgentPill.hpp"
#include "KeltoApp/Shell/AppDelegate.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/ConnectAgentPanel.hpp"
#include "KeltoApp/Shell/NewProject.hpp"
#include "KeltoApp/Shell/ProjectWindow.hpp"
#include "KeltoApp/Shell/ShellWindows.hpp"
#include "KeltoApp/Shell/WelcomeWindow.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/ModalAnswers.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/Support/ShellFixtures.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::app {
namespace {

namespace fs = std::filesystem;

// Reads through the stream buffer, so spaces and newlines survive. A file that can't be opened
// gives an empty string rather than an error.
std::string wholeFile(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The shell is declared last because it is built from the app, the runtime and the settings above
// it, and so must be made after them and go before them.
class WelcomeWindowTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the shell already exists when the settings are
    // forgotten and the agent environment is set.
    WelcomeWindowTest() {
        testing::forgetShellSettings();
        app.setAgentEnvironment(world.environment());
    }
    ~WelcomeWindowTest() override {
        // The shell goes first: while it lives, closing the last project window brings the welcome
        // window back, and closeAll would end with a new window on screen.
        shell.reset();
        testing::closeAll(app);
    }

    // Settles the runtime so that work started by showing is done before a test looks. The
    // reference lasts only as long as the window, so tests that make it close watch it through a
    // QPointer.
    WelcomeWindow& shownWelcome() {
        shell->showWelcome();
        runtime.settle();
        return *shell->welcome();
    }

    fs::path home() const { return QDir::homePath().toStdString(); }

    testing::TemporaryFolder folder;
    testing::AgentEnvironmentFixture world;
    testing::FakeRuntime runtime;
    testing::FakeUiHooks hooks;
    QSettings settings{QSettings::NativeFormat, QSettings::UserScope, "Kelto", "Kelto"};
    // The callback answers any package question with nullopt, so no test waits for a person to
    // choose.
    AppState app{hooks, [](const PackageQuestion&) { return std::nullopt; }};
    std::unique_ptr<ShellWindows> shell =
        std::make_unique<ShellWindows>(app, runtime, settings, QApplication::palette());
};

TEST_F(WelcomeWindowTest, WithoutRecentsTheListSaysWhereTheyWillBe) {
    WelcomeWindow& welcome = shownWelcome();
    EXPECT_EQ(welcome.objectName(), "welcome");
    EXPECT_EQ(welcome.windowTitle(), "Welcome to Kelto");
    EXPECT_TRUE(welcome.recentRows().empty());
    EXPECT_TRUE(welcome.emptyRecents().isVisible());
    EXPECT_EQ(welcome.emptyRecents().text(), "Projects you open appear here.");
    EXPECT_FALSE(welcome.agentPanel().isCompact());
    // Fixed: the two columns and the divider, at least 460 high below the menus.
    EXPECT_EQ(welcome.centralWidget()->width(), 380 + 1 + 300);
    EXPECT_GE(welcome.centralWidget()->height(), 460);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(welcome.minimumSize(), welcome.maximumSize());
}

TEST_F(WelcomeWindowTest, OpensCentredOnItsScreen) {
    const WelcomeWindow& welcome = shownWelcome();
    ASSERT_NE(welcome.screen(), nullptr);
    const QRect available = welcome.screen()->availableGeometry();
    // geometry() leaves out the window frame, so it is the content area whose centre must match
    // that of the screen space left free by panels and docks.
    EXPECT_EQ(welcome.geometry().center(), available.center());
    EXPECT_TRUE(available.contains(welcome.geometry()));
}

TEST_F(WelcomeWindowTest, RecentsShowTheirNameOverTheirFolderAndOpenOnAClick) {
    const fs::path inHome = testing::makePackage(home() / "Code/app/store/MyApp.kelto");
    const fs::path outside = testing::makePackage(folder / "Other.kelto");
    // The order matters: the package noted last comes first in the list, so MyApp is row 0 and
    // Other is row 1.
    app.noteRecent(outside);
    app.noteRecent(inHome);
    WelcomeWindow& welcome = shownWelcome();
    ASSERT_EQ(welcome.recentRows().size(), 2u);
    EXPECT_FALSE(welcome.emptyRecents().isVisible());
    EXPECT_EQ(welcome.recentRows()[0]->text(), "MyApp");
    // The tooltip is the folder that holds the package, not the package itself, with the home
    // folder shortened: <home>/Code/app/store/MyApp.kelto reads as ~/Code/app/store.
    EXPECT_EQ(welcome.recentRows()[0]->toolTip(), "~/Code/app/store");
    EXPECT_EQ(welcome.recentRows()[1]->text(), "Other");
    // Compared in canonical form, since the temporary folder may be reached through a symbolic
    // link while the recents hold resolved paths.
    EXPECT_EQ(welcome.recentRows()[1]->toolTip(),
              QString::fromStdString(fs::canonical(folder.path()).string()));

    // Becomes null if the click deletes the window, so the check below holds whether the window
    // was deleted or merely hidden, and never touches a dangling reference.
    QPointer<WelcomeWindow> shown(&welcome);
    welcome.recentRows()[1]->click();
    ASSERT_EQ(app.openWindows().size(), 1u);
    EXPECT_EQ(app.openWindows()[0]->package(), fs::canonical(outside));
    // The project window's toolbar holds the agent's pill.
    EXPECT_NE(app.openWindows()[0]->toolbar().findChild<AgentPill*>(), nullptr);
    EXPECT_TRUE(!shown || !shown->isVisible());
    // The welcome window went away because a project took its place, which must not count as the
    // user closing the last window.
    EXPECT_FALSE(app.isTerminating());
}

TEST_F(WelcomeWindowTest, TheLargeButtonsFillWhileThePointerIsOnThem) {
    WelcomeWindow& welcome = shownWelcome();
    WelcomeButton& button = welcome.newProjectButton();
    EXPECT_EQ(button.text(), "New Project…");
    EXPECT_EQ(welcome.openProjectButton().text(), "Open Project…");
    // The enter event is made by hand with its local, window and global positions, so the test
    // doesn't depend on where the real pointer is. sendEvent delivers it before returning, and the
    // hover state can be read at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovered());
}

TEST_F(WelcomeWindowTest, TheRecentColumnsCaptionsReadOnItsPaperInEitherAppearance) {
    for (const AppearanceSetting setting : {AppearanceSetting::light, AppearanceSetting::dark}) {
        SCOPED_TRACE(int(setting));
        // One scope per round: the palette is restored at the end of the light round, so the dark
        // one starts from the original palette and not from the light one.
        const testing::AppearanceScope appearance(setting);
        // Delivers whatever the palette change has posted before the window is shown and its
        // colours are read.
        QCoreApplication::sendPostedEvents();
        WelcomeWindow& welcome = shownWelcome();
        const QLabel& caption = welcome.emptyRecents();
        // The paper is resolved against the caption's own palette, so text and background are
        // taken from the same appearance.
        const QColor paper = Brand::paper().resolved(caption.palette());
        EXPECT_GE(
            rgbColor(caption.palette().color(caption.foregroundRole())).contrast(rgbColor(paper)),
            4.5);
    }
}

// The comparison is case-sensitive and other extensions are kept: Shots.txt becomes
// Shots.txt.kelto, and MyApp.KELTO gets a second ending. The app name is taken from the finished
// package path by dropping the last .kelto, which gives Shots.txt and MyApp.KELTO.
TEST(NewProjectNames, KeltoIsAppendedUnlessTheExtensionIsExactlyKelto) {
    struct Case {
        const char* typed;
        const char* package;
        const char* appName;
    };
    const Case cases[] = {
        {"MyApp", "MyApp.kelto", "MyApp"},
        {"MyApp.kelto", "MyApp.kelto", "MyApp"},
        {"Shots.txt", "Shots.txt.kelto", "Shots.txt"},
        {"MyApp.KELTO", "MyApp.KELTO.kelto", "MyApp.KELTO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const fs::path package = NewProject::packagePath(fs::path("/repo/store") / c.typed);
        EXPECT_EQ(package, fs::path("/repo/store") / c.package);
        EXPECT_EQ(NewProject::appName(package), c.appName);
    }
}

TEST_F(WelcomeWindowTest, NewProjectCreatesThePackageOpensItAndClosesTheWelcome) {
    WelcomeWindow& welcome = shownWelcome();
    QPointer<WelcomeWindow> shown(&welcome);
    QString title;
    QString label;
    // Queued before the click, because the click doesn't return until the dialog has closed. The
    // captured locals are still alive when the answer runs inside it.
    testing::answerNextModal<QFileDialog>([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        label = dialog.labelText(QFileDialog::FileName);
        dialog.selectFile(QString::fromStdString((folder / "MyApp").string()));
        // accept is a protected slot of QFileDialog, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    welcome.newProjectButton().click();
    EXPECT_EQ(title, "New Kelto Project");
    EXPECT_EQ(label, "Put it in your app's repo, e.g. store/MyApp.kelto.");

    const fs::path package = folder / "MyApp.kelto";
    // Loaded from disk at the name with .kelto added, though the dialog was given plain MyApp.
    // This shows both that the ending was appended and that the project was saved.
    const Project project = FileProjectStore(package).load();
    EXPECT_EQ(project, NewProject::project("MyApp"));
    EXPECT_EQ(project.schemaVersion, 5);
    EXPECT_EQ(project.locales, std::vector<std::string>{"en-US"});
    EXPECT_EQ(project.targets, std::vector<std::string>{"ios.iphone-6.9"});
    EXPECT_EQ(project.theme, Theme::kelto());
    EXPECT_TRUE(project.slides.empty());
    for (const char* made : {"captures", "renders", "exports"}) {
        EXPECT_TRUE(fs::is_directory(package / made)) << made;
    }
    EXPECT_EQ(wholeFile(package / ".gitignore"), "renders/\nexports/\n.activity.jsonl\n");

    ASSERT_EQ(app.openWindows().size(), 1u);
    EXPECT_EQ(app.recents().front(), fs::canonical(package));
    EXPECT_TRUE(!shown || !shown->isVisible());
}

TEST_F(WelcomeWindowTest, CancellingNewProjectChangesNothing) {
    WelcomeWindow& welcome = shownWelcome();
    // Rejecting the dialog must leave no window, no alert and the welcome window still up:
    // cancelling is not an error.
    testing::answerNextModal<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    welcome.newProject();
    EXPECT_TRUE(app.openWindows().empty());
    EXPECT_TRUE(welcome.isVisible());
    EXPECT_TRUE(hooks.alerts().empty());
}

TEST_F(WelcomeWindowTest, AKeltoFolderWithoutAProjectBecomesAPackageWithItsContentsKept) {
    const fs::path existing = folder / "Shots.kelto";
    fs::create_directories(existing / "captures");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // create looks at the folder.
    std::ofstream(existing / "notes.txt") << "keep me";
    std::ofstream(existing / ".gitignore") << "renders/\n";
    ASSERT_EQ(NewProject::create(existing, hooks), existing);
    EXPECT_EQ(wholeFile(existing / "notes.txt"), "keep me");
    // Missing lines are added and present ones not repeated: the file started with renders/ and
    // gains just exports/ and .activity.jsonl after it.
    EXPECT_EQ(wholeFile(existing / ".gitignore"), "renders/\nexports/\n.activity.jsonl\n");
    EXPECT_EQ(FileProjectStore(existing).load().appName, "Shots");
    EXPECT_TRUE(hooks.alerts().empty());
}

TEST_F(WelcomeWindowTest, AnExistingPackageIsLeftAloneWithAnAlertNamingIt) {
    const fs::path existing = testing::makePackage(folder / "Taken.kelto");
    const std::string before = wholeFile(existing / "project.json");
    // Called without the extension, so create has to work out Taken.kelto itself before it can
    // find the clash. The alert then names that full path, not the one passed in.
    EXPECT_FALSE(NewProject::create(folder / "Taken", hooks));
    ASSERT_EQ(hooks.alerts().size(), 1u);
    EXPECT_EQ(hooks.alerts()[0].first, "A project already exists at " + existing.string() + ".");
    EXPECT_EQ(wholeFile(existing / "project.json"), before);
}

TEST_F(WelcomeWindowTest, LaunchShowsTheWelcomeOnlyWithoutProjectWindows) {
    const fs::path a = testing::makePackage(folder / "A.kelto");
    const fs::path b = testing::makePackage(folder / "B.kelto");
    {
        // Plays an earlier run of the application. It is a separate AppState from the fixture's,
        // so the two windows reopened below must come from what was kept outside it.
        AppState first(hooks, [](const PackageQuestion&) { return std::nullopt; });
        first.open(a);
        first.open(b);
        first.closeAllForQuit(AppState::Asking::silent);
        // No event loop runs here, so windows due for deletion would linger. They are deleted now,
        // while the AppState they belong to still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AppDelegate reopening(app);
    // The arguments hold the program name alone, so no project is asked for and the two windows
    // come from the earlier run.
    reopening.didFinishLaunching({"kelto-editor"}, folder.path(), std::nullopt, std::nullopt);
    EXPECT_EQ(app.openWindows().size(), 2u);
    EXPECT_EQ(shell->welcome(), nullptr);
    testing::closeAll(app);  // closing the last one brings it back
    ASSERT_NE(shell->welcome(), nullptr);
    EXPECT_TRUE(shell->welcome()->isVisible());
    shell->welcome()->close();
}

// Closes the welcome window twice to show what decides about quitting: with A.kelto open the app
// goes on, and with no project left it terminates.
TEST_F(WelcomeWindowTest, WithNothingToOpenTheWelcomeShowsAndClosingItQuits) {
    AppDelegate launch(app);
    launch.didFinishLaunching({"kelto-editor"}, folder.path(), std::nullopt, std::nullopt);
    ASSERT_NE(shell->welcome(), nullptr);
    EXPECT_TRUE(shell->welcome()->isVisible());

    // With a project window open, closing the welcome window only closes it.
    const fs::path package = testing::makePackage(folder / "A.kelto");
    app.open(package);
    EXPECT_EQ(shell->welcome(), nullptr);
    // Opening the project has put the welcome window away, so it must be shown again before it can
    // be closed beside a project.
    shell->showWelcome();
    shell->welcome()->close();
    EXPECT_FALSE(app.isTerminating());

    // Closing the last project brings the welcome window back without a call to showWelcome.
    testing::closeAll(app);
    ASSERT_NE(shell->welcome(), nullptr);
    shell->welcome()->close();
    EXPECT_TRUE(app.isTerminating());
}

}  // namespace
}  // namespace kelto::app
