/*
 * Checks how project packages are found, opened, remembered and closed by AppState. A path is
 * resolved to one package, by a question if a folder holds several, and opening it creates a
 * window and updates the recent packages and the stored list of open ones. Closing a single window
 * takes its package off that list, while quitting closes the windows and keeps the list for the
 * next launch. Several tests build a second AppState to play that next launch, which reads what
 * the first one left in the settings. Alerts and questions go to fakes that record them.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <fstream>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/ProjectWindow.hpp"
#include "KeltoApp/Support/ShellFixtures.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::app {
namespace {

using testing::makePackage;

class AppStateTest : public ::testing::Test {
protected:
    AppStateTest() { testing::forgetShellSettings(); }
    ~AppStateTest() override { testing::closeAll(app); }

    testing::IsolatedHome home;
    testing::TemporaryFolder folder;
    testing::FakeUiHooks hooks;
    std::vector<PackageQuestion> questions;
    // The index into the choices that the next question is answered with; empty stands for a
    // cancelled question.
    std::optional<std::size_t> answer;
    // The callback uses questions and answer through this. Both are declared before app, so they
    // are built before it and destroyed after it.
    AppState app{hooks, [this](const PackageQuestion& question) {
                     questions.push_back(question);
                     return answer;
                 }};
};

TEST_F(AppStateTest, APackageOrAFolderWithOneOpensWithoutAQuestion) {
    const auto package = makePackage(folder / "apps/ios/Tidy.kelto");
    EXPECT_EQ(app.resolveProject(package), package);
    // The search goes down into subfolders: the package lies at apps/ios/Tidy.kelto, two levels
    // below the folder's parent.
    EXPECT_EQ(app.resolveProject(folder / "apps"), package);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(hooks.alerts().empty());
}

TEST_F(AppStateTest, AFolderWithoutAPackageIsSaid) {
    std::filesystem::create_directories(folder / "empty");
    EXPECT_EQ(app.resolveProject(folder / "empty"), std::nullopt);
    ASSERT_EQ(hooks.alerts().size(), 1u);
    EXPECT_EQ(hooks.alerts()[0].first, "No Kelto project in empty");
    EXPECT_TRUE(hooks.alerts()[0].second.starts_with("Choose a .kelto folder"));
}

TEST_F(AppStateTest, SeveralPackagesAreChosenAmongByTheirPathInsideTheFolder) {
    makePackage(folder / "apps/A.kelto");
    const auto second = makePackage(folder / "apps/ios/B.kelto");
    // The answer counts from zero, so 1 picks "ios/B.kelto", the second of the two choices.
    answer = 1;
    EXPECT_EQ(app.resolveProject(folder / "apps"), second);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "apps has 2 Kelto projects");
    EXPECT_EQ(questions[0].informativeText, "Which one do you want to open?");
    EXPECT_EQ(questions[0].choices, (std::vector<std::string>{"A.kelto", "ios/B.kelto"}));

    // A cancelled question gives no package and no alert, unlike a folder in which no package is
    // found.
    answer.reset();
    EXPECT_EQ(app.resolveProject(folder / "apps"), std::nullopt);
    EXPECT_TRUE(hooks.alerts().empty());
}

TEST_F(AppStateTest, TheOpenDialogAsksForAFolderAndResolvesIt) {
    const auto package = makePackage(folder / "apps/Tidy.kelto");
    // Sets what the fake dialog returns next. A folder is resolved further to the package inside
    // it, and an empty choice means the dialog was cancelled.
    hooks.choose(folder / "apps");
    EXPECT_EQ(app.chooseProject(), package);
    hooks.choose(std::nullopt);
    EXPECT_EQ(app.chooseProject(), std::nullopt);
}

TEST_F(AppStateTest, RecentPackagesAreMostRecentFirstTwelveAtMostAndStored) {
    std::vector<std::filesystem::path> packages;
    // Thirteen packages are one more than the list holds, so P0 falls off its end and P12 to P1
    // remain.
    for (int index = 0; index < 13; ++index) {
        packages.push_back(makePackage(folder / ("P" + std::to_string(index) + ".kelto")));
        app.noteRecent(packages.back());
    }
    // Noting P5 again moves it to the front and adds no second entry, so the order becomes P5,
    // P12, P11 and so on.
    app.noteRecent(folder / "P5.kelto/./");  // the same package, written otherwise
    ASSERT_EQ(app.recents().size(), AppState::maximumRecents);
    EXPECT_EQ(app.recents()[0], packages[5]);
    EXPECT_EQ(app.recents()[1], packages[12]);
    EXPECT_EQ(std::ranges::count(app.recents(), packages[0]), 0);

    // P12 is deleted after it was stored. The next state reads the list from the settings and
    // leaves out packages no longer on disk, so eleven remain with P5 still first.
    std::filesystem::remove_all(packages[12]);
    AppState next(hooks, [](const PackageQuestion&) { return std::nullopt; });
    EXPECT_EQ(next.recents().size(), AppState::maximumRecents - 1);  // the deleted one is gone
    EXPECT_EQ(next.recents()[0], packages[5]);
}

TEST_F(AppStateTest, OpeningAPackageTwiceEvenThroughALinkGivesOneWindow) {
    const auto package = makePackage(folder / "Tidy.kelto");
    std::filesystem::create_directory_symlink(package, folder / "Linked.kelto");
    // The same package is opened by its own path, through a link and with a trailing slash. All
    // three must be recognised as one, or two windows would edit the same files.
    app.open(package);
    app.open(folder / "Linked.kelto");
    app.open(folder / "Tidy.kelto/");
    ASSERT_EQ(app.openWindows().size(), 1u);
    EXPECT_EQ(app.recents(), (std::vector<std::filesystem::path>{package}));
    EXPECT_EQ(app.lastSession(),
              (std::vector<std::filesystem::path>{std::filesystem::canonical(package)}));
}

TEST_F(AppStateTest, APackageThatCannotBeOpenedIsSaidAndOpensNothing) {
    std::filesystem::create_directories(folder / "Broken.kelto");
    std::ofstream(folder / "Broken.kelto/project.json") << "{ not json";
    // The folder has a package's name but its project.json can't be parsed. The failure must leave
    // no window and no recent entry, only the alert.
    app.open(folder / "Broken.kelto");
    EXPECT_TRUE(app.openWindows().empty());
    EXPECT_TRUE(app.recents().empty());
    ASSERT_EQ(hooks.alerts().size(), 1u);
    EXPECT_EQ(hooks.alerts()[0].first, "Can't open Broken.kelto");
    EXPECT_FALSE(hooks.alerts()[0].second.empty());
}

TEST_F(AppStateTest, ClosingAWindowForgetsItAndItsModel) {
    app.open(makePackage(folder / "Tidy.kelto"));
    ASSERT_EQ(app.openWindows().size(), 1u);
    ProjectWindow& window = *app.openWindows().front();
    app.setActiveModel(&window.model());
    EXPECT_EQ(app.openModels(), (std::vector<ProjectModel*>{&window.model()}));
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(app.openWindows().empty());
    // The active model has to be cleared along with its window, or activeModel() would go on
    // handing out the model of a closed window.
    EXPECT_EQ(app.activeModel(), nullptr);
    // Closing one window takes its package off the open list, so it does not come back at the next
    // launch.
    EXPECT_TRUE(app.lastSession().empty());
}

TEST_F(AppStateTest, QuittingKeepsTheOpenListForTheNextLaunch) {
    const auto first = makePackage(folder / "A.kelto");
    const auto second = makePackage(folder / "B.kelto");
    // B is opened before A, yet the list read after quitting starts with A: it is ordered by path
    // and not by opening.
    app.open(second);
    app.open(first);
    EXPECT_TRUE(app.closeAllForQuit());
    EXPECT_TRUE(app.isTerminating());
    EXPECT_TRUE(app.openWindows().empty());
    EXPECT_EQ(app.lastSession(),
              (std::vector<std::filesystem::path>{std::filesystem::canonical(first),
                                                  std::filesystem::canonical(second)}));
}

// A silent quit (a signal, the session's end) asks no one: each package
// whose edit no save could write is named with the reason, the others not,
// and every window closes. A broken project.json stops any save, also one
// made with the rights to write anywhere.
TEST_F(AppStateTest, ASilentQuitNamesEachPackageItCouldNotSaveAndWhy) {
    const auto broken = makePackage(folder / "Broken.kelto");
    const auto intact = makePackage(folder / "Intact.kelto");
    const auto untouched = makePackage(folder / "Untouched.kelto");
    app.open(broken);
    app.open(intact);
    app.open(untouched);
    for (ProjectWindow* window : app.openWindows()) {
        if (window->package().filename() != "Untouched.kelto") {
            window->model().edit("Edit Headline", std::nullopt, [](Project& project) {
                project.slides[0].headline = LocalizedText("Unsaved at quit");
            });
        }
    }
    // Broken after opening and editing, so the package loads normally and only the save at quit
    // fails.
    std::ofstream(broken / "project.json", std::ios::trunc) << "{ broken";

    EXPECT_TRUE(app.closeAllForQuit(AppState::Asking::silent));
    EXPECT_TRUE(app.openWindows().empty());
    ASSERT_EQ(app.unsavedAtQuit().size(), 1u);
    const UnsavedPackage& unsaved = app.unsavedAtQuit().front();
    EXPECT_EQ(unsaved.package.filename(), "Broken.kelto");
    EXPECT_FALSE(unsaved.reason.empty());
    EXPECT_TRUE(hooks.questions().empty());

    const std::string line = unsavedPackageLine(unsaved);
    EXPECT_NE(line.find(unsaved.package.string()), std::string::npos) << line;
    // Only the first line of the reason is looked for, because unsavedPackageLine replaces line
    // breaks and a longer reason would not appear word for word. Without a line break, find gives
    // npos and substr takes the whole reason.
    EXPECT_NE(line.find(unsaved.reason.substr(0, unsaved.reason.find('\n'))), std::string::npos)
        << line;
    // The single line break allowed is the one that ends the line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_TRUE(line.ends_with("\n"));
}

TEST(UnsavedPackageLine, IsOneLineWhateverTheReasonHolds) {
    const std::string line =
        unsavedPackageLine({"/tmp/Notes.kelto", "project.json doesn't decode:\nline 1\r\nline 2."});
    EXPECT_EQ(line,
              "kelto-editor: The edits to /tmp/Notes.kelto were not saved: project.json doesn't "
              "decode: line 1  line 2.\n");
}

TEST(UnsavedPackageLine, ControlCharactersReachTheTerminalEscaped) {
    // A colour change, a window title set through OSC and ended by BEL, and
    // a tab and a DEL in the reason.
    const std::string line =
        unsavedPackageLine({"/tmp/\x1B[31mRed\x1B]0;Owned\x07.kelto", "The disk\tis full\x7F."});
    EXPECT_EQ(line,
              "kelto-editor: The edits to /tmp/\\u{1B}[31mRed\\u{1B}]0;Owned\\u{7}.kelto were "
              "not saved: The disk\\u{9}is full\\u{7F}.\n");
}

TEST_F(AppStateTest, TheOpenListIsSortedAndReopensInPathOrder) {
    const auto first = makePackage(folder / "A.kelto");
    const auto second = makePackage(folder / "B.kelto");
    const auto gone = makePackage(folder / "C.kelto");
    app.open(gone);
    app.open(second);
    app.open(first);
    // The settings already hold the sorted list while the windows are open, not only once the app
    // quits.
    EXPECT_EQ(QSettings("Kelto", "Kelto").value("openProjects").toStringList(),
              (QStringList{QString::fromStdString(std::filesystem::canonical(first).string()),
                           QString::fromStdString(std::filesystem::canonical(second).string()),
                           QString::fromStdString(std::filesystem::canonical(gone).string())}));
    EXPECT_TRUE(app.closeAllForQuit());
    // Deleted only after the quit, so C is still on the stored list when the next state reads it.
    // Reopening must pass over it without an alert.
    std::filesystem::remove_all(gone);

    AppState next(hooks, [](const PackageQuestion&) { return std::nullopt; });
    next.reopenLastSession();
    std::vector<std::filesystem::path> opened;
    for (const ProjectWindow* window : next.windowsInOpeningOrder()) {
        opened.push_back(window->package());
    }
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{std::filesystem::canonical(first),
                                                          std::filesystem::canonical(second)}));
    EXPECT_TRUE(hooks.alerts().empty());
    testing::closeAll(next);
}

TEST_F(AppStateTest, DemoModeWritesNoSettings) {
    // The size as third argument is what sets this state apart from the others here. It opens
    // windows as usual but keeps no recents, not even in memory, and offers no settings to write
    // to.
    AppState demo(
        hooks, [](const PackageQuestion&) { return std::nullopt; }, QSizeF(1280, 800));
    demo.open(makePackage(folder / "Tidy.kelto"));
    ASSERT_EQ(demo.openWindows().size(), 1u);
    EXPECT_TRUE(demo.recents().empty());
    EXPECT_EQ(demo.writableSettings(), nullptr);
    testing::closeAll(demo);
    // This holds only because the fixture cleared the settings beforehand and app, which would
    // write to them, opens nothing in this test.
    EXPECT_TRUE(QSettings("Kelto", "Kelto").allKeys().isEmpty());
}

TEST_F(AppStateTest, TheLastWindowClosedBringsBackTheWelcomeButNotWhileQuitting) {
    int welcomes = 0;
    app.setShowWelcome([&] { ++welcomes; });
    app.open(makePackage(folder / "A.kelto"));
    app.open(makePackage(folder / "B.kelto"));
    // The list of windows is asked for anew before each close, since closing changes it. Going
    // from two windows to one must not call the welcome callback; going from one to none must.
    app.openWindows().front()->close();
    EXPECT_EQ(welcomes, 0);
    app.openWindows().front()->close();
    EXPECT_EQ(welcomes, 1);

    app.open(makePackage(folder / "C.kelto"));
    // This also goes from one window to none, but the state is terminating, so the count stays at
    // 1.
    EXPECT_TRUE(app.closeAllForQuit());
    EXPECT_EQ(welcomes, 1);
    EXPECT_EQ(app.lastSession(),
              (std::vector<std::filesystem::path>{std::filesystem::canonical(folder / "C.kelto")}));
}

TEST_F(AppStateTest, OpeningAPackageClosesTheWelcomeWindowAlsoWhenItIsOpenAlready) {
    const auto package = makePackage(folder / "Tidy.kelto");
    QWidget welcome;
    // app is never handed this widget; the object name is all that marks it as the welcome window.
    welcome.setObjectName("welcome");
    welcome.show();
    app.open(package);
    EXPECT_FALSE(welcome.isVisible());
    // The second open finds the package's window already there and creates none, and that path too
    // has to close the welcome window.
    welcome.show();
    app.open(package);
    EXPECT_FALSE(welcome.isVisible());
    EXPECT_EQ(app.openWindows().size(), 1u);
}

}  // namespace
}  // namespace kelto::app
