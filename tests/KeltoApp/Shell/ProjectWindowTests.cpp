/*
 * Exercises whole project windows on packages written to a temporary folder. The fixture opens one
 * package through AppState and gives its window to the test, which edits the model, triggers
 * actions or sends input events, then looks at the widgets, the model or the project file. Results
 * that come through delayed saves or renders are polled with a long deadline, while direct effects
 * are checked at once. Tests that must prepare the package before it opens build an AppState of
 * their own. The last part compares what two windows paint, widget by widget, to check live
 * changes of appearance.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoApp/Canvas/CanvasArea.hpp"
#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/IssueStrip.hpp"
#include "KeltoApp/Canvas/SlideStage.hpp"
#include "KeltoApp/Canvas/ToastView.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/Inspector/InspectorView.hpp"
#include "KeltoApp/Inspector/SlidePanel.hpp"
#include "KeltoApp/Panels/SlideListModel.hpp"
#include "KeltoApp/Panels/SlideListView.hpp"
#include "KeltoApp/Shell/AppCommands.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/MenuFactory.hpp"
#include "KeltoApp/Shell/ProjectWindow.hpp"
#include "KeltoApp/Shell/Toolbar/InsertMenu.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/Support/ShellFixtures.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"
#include "TestSupport/RefusedSVG.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::app {
namespace {

using testing::makePackage;

// Generous: only a broken editor waits this long.
constexpr int windowPatience = 20000;

// A file that can't be opened reads as an empty string.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives the first item, menu by menu, whose text begins with the prefix, so "Undo" also finds
// "Undo Change Layout". Submenus aren't searched, and nullptr means that nothing matched.
QAction* editAction(QMainWindow& window, const QString& prefix) {
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->menu() == nullptr) {
            continue;
        }
        for (QAction* item : menu->menu()->actions()) {
            if (item->text().startsWith(prefix)) {
                return item;
            }
        }
    }
    return nullptr;
}

// Compares the whole text, unlike editAction. The action found also leads to its control through
// the toolbar's widgetForAction.
QAction* toolbarAction(const ProjectWindow& window, const QString& text) {
    for (QAction* action : window.toolbar().actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Drags the splitter's handle on the left of `pane` sideways, as the user
// does.
void dragSplitter(QSplitter& panes, int pane, int dx) {
    // Qt numbers a handle by the widget that follows it, so handle 2 lies between panes 1 and 2. A
    // positive dx there narrows pane 2, and a negative dx on handle 1 narrows pane 0.
    QSplitterHandle* handle = panes.handle(pane);
    const QPoint from = handle->rect().center();
    const QPoint to = from + QPoint(dx, 0);
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    // The move is built by hand so that it carries the held left button, without which a splitter
    // handle ignores it. The button that caused the event is none, as for every mouse move.
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
}

class ProjectWindowTest : public ::testing::Test {
protected:
    ProjectWindowTest() {
        // Cleared before the package opens, so that no frame or split kept by an earlier test
        // shapes this window.
        kelto::testing::forgetShellSettings();
        app.open(makePackage(folder / "Tidy.kelto"));
        window = app.openWindows().at(0);
    }
    // The body runs before the members are destroyed, so the windows close while the app, the
    // hooks and the folder still exist.
    ~ProjectWindowTest() override { kelto::testing::closeAll(app); }

    std::filesystem::path projectFile() const { return folder / "Tidy.kelto/project.json"; }

    // Edits through the model and returns without waiting for the file, so a test has to wait,
    // close or quit before it reads the text from disk.
    void editFirstHeadline(const std::string& text) {
        window->model().edit("Edit Headline", std::nullopt, [&](Project& project) {
            project.slides[0].headline = LocalizedText(text);
        });
    }

    // The order of these members counts: app is built after the home, folder and hooks it works
    // with, and destroyed before them.
    kelto::testing::IsolatedHome home;
    kelto::testing::TemporaryFolder folder;
    kelto::testing::FakeUiHooks hooks;
    // The question of which package to open is answered with none, as these tests open packages by
    // their full path.
    AppState app{hooks, [](const PackageQuestion&) { return std::nullopt; }};
    // Not owned here. After a test closes and reopens the package, it must fetch the new window
    // from openWindows.
    ProjectWindow* window = nullptr;
};

TEST_F(ProjectWindowTest, IsTitledAndLaidOutAsThreePanes) {
    // windowTitle gives the text as it was set, so it still has the "[*]" where Qt draws the mark
    // for unsaved edits.
    EXPECT_EQ(window->windowTitle(), "Notes — Tidy.kelto[*]");
    // Without an app name the dash goes too, and only the file name is left.
    EXPECT_EQ(ProjectWindow::title("", "Tidy.kelto"), "Tidy.kelto");
    EXPECT_EQ(window->minimumSize(), QSize(1040, 640));
    // The three minimum widths add up to 210 + 420 + 280 = 910, which fits the window's minimum of
    // 1040 with room for the handles. Only the side panes have a maximum, so extra width goes to
    // the centre.
    QSplitter& panes = window->panes();
    ASSERT_EQ(panes.count(), 3);
    EXPECT_EQ(panes.widget(0)->minimumWidth(), 210);
    EXPECT_EQ(panes.widget(0)->maximumWidth(), 320);
    EXPECT_EQ(panes.widget(1)->minimumWidth(), 420);
    EXPECT_EQ(panes.widget(2)->minimumWidth(), 280);
    EXPECT_EQ(panes.widget(2)->maximumWidth(), 400);
    // A drag may fold away either side pane, but not the canvas between them.
    EXPECT_TRUE(panes.isCollapsible(0));
    EXPECT_FALSE(panes.isCollapsible(1));
    EXPECT_TRUE(panes.isCollapsible(2));
}

TEST_F(ProjectWindowTest, TheTitleFollowsTheAppName) {
    window->model().edit("Rename", std::nullopt,
                         [](Project& project) { project.appName = "Tidy"; });
    EXPECT_EQ(window->windowTitle(), "Tidy — Tidy.kelto[*]");
    // An empty name must fall back to the file name in a live window too, not just in the static
    // title function.
    window->model().edit("Rename", std::nullopt, [](Project& project) { project.appName = ""; });
    EXPECT_EQ(window->windowTitle(), "Tidy.kelto[*]");
}

TEST_F(ProjectWindowTest, BecomingActiveMakesItsModelTheActiveOne) {
    // Cleared first, so that only the event sent below can make the check pass. Sending it
    // directly needs no window manager.
    app.setActiveModel(nullptr);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window, &activate);
    EXPECT_EQ(app.activeModel(), &window->model());
}

// Takes one layout change from the picker to the model and the file, then back again through the
// Undo command.
TEST_F(ProjectWindowTest, TheInspectorEditsTheSelectedSlideSavesAndUndoes) {
    auto* inspector = window->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(window->panes().widget(2), inspector);
    SlidePanel* panel = inspector->slidePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->boardID(), "intro");
    // "Text", the third layout.
    emit panel->layoutPicker().activated(2);
    EXPECT_EQ(window->model().project().slides[0].archetype, Archetype::textOnly);
    // The model changes at once but the file is written later, so the file is polled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fileText(projectFile()).find("\"text-only\"") != std::string::npos; },
        windowPatience));

    QAction* undo = editAction(*window, "Undo");
    ASSERT_NE(undo, nullptr);
    // The menu item carries the name of the edit it would undo, which is why it is looked up by
    // prefix.
    EXPECT_EQ(undo->text(), "Undo Change Layout");
    undo->trigger();
    // Undo must reach the model and the picker without a wait. Only the file needs polling again.
    EXPECT_NE(window->model().project().slides[0].archetype, Archetype::textOnly);
    EXPECT_EQ(panel->layoutPicker().currentIndex(), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fileText(projectFile()).find("\"text-only\"") == std::string::npos; },
        windowPatience));
}

TEST_F(ProjectWindowTest, TheSlideListSelectsInTheModel) {
    auto* list = window->findChild<SlideListView*>();
    ASSERT_NE(list, nullptr);
    // Slides are children of a section's index, so each row is addressed with that section as its
    // parent.
    const QModelIndex slides = list->rows().sectionIndex(SlideListModel::Section::slides);
    ASSERT_EQ(list->rows().rowCount(slides), 3);
    EXPECT_EQ(list->currentIndex(), list->rows().index(0, 0, slides));
    list->setCurrentIndex(list->rows().index(1, 0, slides));
    EXPECT_EQ(window->model().selection(), "notes");
    // Now the other way round: a selection made in the model must move the list's current row.
    window->model().setSelection("intro");
    EXPECT_EQ(list->currentIndex(), list->rows().index(0, 0, slides));
}

TEST_F(ProjectWindowTest, TheCentrePaneShowsTheSlidesBackground) {
    auto* area = window->findChild<CanvasArea*>();
    ASSERT_NE(area, nullptr);
    const EditorCanvas& canvas = area->stage().canvas();
    // The background is loaded apart from the window's opening, so a picture taken earlier could
    // miss it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return canvas.loader().background().has_value(); }, windowPatience));
    // Near the board's top edge, above the texts: the red background.
    const QImage shown = kelto::testing::grabbed(const_cast<EditorCanvas&>(canvas));
    // The probe is given in board coordinates, 4 units below the top edge and halfway across, then
    // mapped to the widget's pixels, so it doesn't depend on the zoom the window opened with.
    const QPoint probe = canvas.mapFromScene(QPointF(canvas.canvasSize().width() / 2, 4));
    EXPECT_EQ(shown.pixelColor(probe).name(), "#ff0000");
}

// A slide whose background and image show drawings refused from drawing:
// the board draws all the rest over the stand-in of its background, and the
// strip gives each file's own sentence, never "not found".
TEST(ProjectWindowRefusedPictures, TheBoardDrawsTheRestAndTheStripSaysWhy) {
    kelto::testing::IsolatedHome home;
    kelto::testing::TemporaryFolder folder;
    kelto::testing::forgetShellSettings();
    Project project = kelto::testing::FixturePackage::sampleProject();
    Slide& slide = project.slides.front();
    slide.background = Fill{ImageFill{.path = "art/back.svg"}};
    slide.elements = {
        decodeJSON<SlideElement>(R"({"id": "logo", "kind": "image", "image": "art/laughs.svg"})")};
    const std::filesystem::path package = makePackage(folder / "Refused.kelto", project);
    // The drawings are written once the package folder exists but before it is opened, so the
    // first load already meets them.
    kelto::testing::writeRefusedSVG(package / "art/back.svg");
    kelto::testing::writeRefusedSVG(package / "art/laughs.svg");

    kelto::testing::FakeUiHooks hooks;
    AppState app{hooks, [](const PackageQuestion&) { return std::nullopt; }};
    app.open(package);
    ProjectWindow* window = app.openWindows().at(0);
    // The expected sentences are built from the root the store uses, rather than from the path
    // handed to open.
    const std::filesystem::path root = window->model().store().root();
    auto* area = window->findChild<CanvasArea*>();
    ASSERT_NE(area, nullptr);
    const IssueStrip& strip = area->stage().issueStrip();
    // Called on each poll as well as at the end, so an "image.missing" issue seen in one of the
    // polls fails the test even if it is gone later.
    const auto refusals = [&] {
        std::vector<std::string> found;
        for (const Issue& issue : strip.issues()) {
            EXPECT_NE(issue.code, "image.missing") << issue.message;
            if (issue.code == "image.refused") {
                EXPECT_EQ(issue.severity, Issue::Severity::error);
                found.push_back(issue.message);
            }
        }
        // Sorted so that the comparison doesn't depend on which file was reported first.
        std::ranges::sort(found);
        return found;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return refusals().size() == 2; }, windowPatience));
    EXPECT_EQ(refusals(),
              (std::vector{kelto::testing::refusedSVGSentence(root / "art/back.svg"),
                           kelto::testing::refusedSVGSentence(root / "art/laughs.svg")}));
    ASSERT_FALSE(strip.rows().empty());
    EXPECT_EQ(strip.rows().front()->issue().code, "image.refused");
    // The row's button must show the issue's message in full, not a shortened one.
    EXPECT_EQ(strip.rows().front()->mainButton().message().text().toStdString(),
              strip.rows().front()->issue().message);

    const EditorCanvas& canvas = area->stage().canvas();
    // There may be no board yet, or one without layers, and the checks below need both.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<Board> shown = canvas.loader().board();
            return shown && !shown->layers.empty();
        },
        windowPatience));
    const std::optional<Board> board = canvas.loader().board();
    EXPECT_FALSE(board->background);
    // With at least two elements, the loop also meets one besides the logo.
    ASSERT_GE(board->composed.elements.size(), 2U);
    for (const ElementLayout& element : board->composed.elements) {
        // The equality tests both sides: the logo must have no layer, and each other element must
        // have one.
        EXPECT_EQ(board->layers.contains(element.uid()), element.id != "logo") << element.id;
    }
    // Without the fixture the test closes its windows itself, while the app and the folder still
    // exist.
    kelto::testing::closeAll(app);
}

// A package stored with a first locale that cannot name a folder opens in
// it, and every layout that looks for a capture fails there with no report:
// the strip says why the board stays blank, on every slide, and lets it go
// with the locale.
TEST(ProjectWindowUnusableLocale, TheStripSaysWhyTheBoardsStayBlank) {
    kelto::testing::IsolatedHome home;
    kelto::testing::TemporaryFolder folder;
    kelto::testing::forgetShellSettings();
    Project project = kelto::testing::FixturePackage::sampleProject();
    // The tab makes the first locale unusable as a folder name. The second one is there to switch
    // to at the end.
    project.locales = {"a\tb", "en-US"};
    ASSERT_GE(project.slides.size(), 2U);
    const std::filesystem::path package = makePackage(folder / "Tabbed.kelto", project);

    kelto::testing::FakeUiHooks hooks;
    AppState app{hooks, [](const PackageQuestion&) { return std::nullopt; }};
    app.open(package);
    ProjectWindow* window = app.openWindows().at(0);
    ProjectModel& model = window->model();
    ASSERT_EQ(model.locale(), "a\tb");
    auto* area = window->findChild<CanvasArea*>();
    ASSERT_NE(area, nullptr);
    const IssueStrip& strip = area->stage().issueStrip();
    const std::string sentence =
        "Locale \"a\\u{9}b\" can't be a folder name. Use store codes like en-US or de-DE.";
    // Gives an empty string while the strip has no rows, so it can be polled from the start.
    const auto firstRow = [&] {
        const std::vector<IssueRow*> rows = strip.rows();
        return rows.empty() ? std::string()
                            : rows.front()->mainButton().message().text().toStdString();
    };
    // Each slide is selected in turn, because the sentence must stand on all of them and not just
    // on the one shown at opening.
    for (const Slide& slide : project.slides) {
        SCOPED_TRACE(slide.id);
        model.setSelection(slide.id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return firstRow() == sentence; }, windowPatience))
            << firstRow();
    }
    model.setLocale("en-US");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Only the locale's issue has to go. Other issues may stay or appear in the new
            // locale.
            return std::ranges::none_of(strip.issues(), [](const Issue& issue) {
                return issue.code == "locale.invalid";
            });
        },
        windowPatience));
    kelto::testing::closeAll(app);
}

TEST_F(ProjectWindowTest, ClosingWithinTheDebounceWritesTheEdit) {
    editFirstHeadline("The intro!");
    // close must write the pending edit before it returns, so the file is read straight after with
    // no wait.
    EXPECT_TRUE(window->close());
    EXPECT_NE(fileText(projectFile()).find("\"The intro!\""), std::string::npos);
}

TEST_F(ProjectWindowTest, QuittingWithinTheDebounceWritesTheEdit) {
    editFirstHeadline("The intro?");
    // Quitting takes a different way to close the windows, and it must write the pending edit just
    // the same.
    EXPECT_TRUE(app.closeAllForQuit());
    EXPECT_NE(fileText(projectFile()).find("\"The intro?\""), std::string::npos);
}

// Edits no save could write mark the title, and every try that fails says so
// again; once the file is put back as it was, a save writes them and the mark
// goes.
TEST_F(ProjectWindowTest, EditsNoSaveCouldWriteMarkTheTitleUntilOneDoes) {
    const ProjectModel& model = window->model();
    // Tells whether a toast with this id is really visible in the window, not merely set in the
    // model. The id tells two toasts with equal texts apart.
    const auto toastShown = [&](const std::string& id) {
        const QList<ToastView*> toasts = window->findChildren<ToastView*>();
        return std::ranges::any_of(toasts, [&](const ToastView* view) {
            return view->isVisible() && view->toast().id == id;
        });
    };
    // Gives an empty string when there is no toast, so the prefix checks fail instead of reading
    // an empty optional.
    const auto toastText = [&] { return model.toast() ? model.toast()->text : std::string(); };
    // Kept so that the file can be put back byte for byte as text once the failures have been
    // seen.
    const std::string intact = fileText(projectFile());
    std::ofstream(projectFile(), std::ios::trunc) << "{ broken";
    ASSERT_TRUE(QTest::qWaitFor([&] { return toastText().starts_with("project.json changed"); },
                                windowPatience));
    // A file broken by someone else is no unsaved edit of this window, so the mark stays off until
    // something is typed.
    EXPECT_FALSE(window->isWindowModified());

    // No assertion ends the test before the file is put back: the window
    // closes only once its edits are written.
    editFirstHeadline("Typed while broken");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified(); }, windowPatience));
    EXPECT_TRUE(window->windowTitle().contains("[*]"));
    EXPECT_TRUE(toastText().starts_with("Couldn't save: "));
    const std::string failed = toastText();
    // The id is kept beside the text, because the next failure gives the same sentence and only a
    // new id shows that it was reported again.
    const std::string firstID = model.toast() ? model.toast()->id : std::string();
    EXPECT_TRUE(toastShown(firstID));

    editFirstHeadline("Typed again");
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.toast() && model.toast()->id != firstID; },
                                windowPatience));
    EXPECT_EQ(toastText(), failed);
    EXPECT_TRUE(toastShown(model.toast() ? model.toast()->id : std::string()));
    EXPECT_TRUE(window->isWindowModified());

    // No edit follows from here on, so the model has to write the pending ones without a further
    // push from the user.
    std::ofstream(projectFile(), std::ios::trunc) << intact;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isDirty(); }, windowPatience));
    EXPECT_FALSE(window->isWindowModified());
    // The file must hold the second edit, which was the latest text when the save went through.
    EXPECT_NE(fileText(projectFile()).find("\"Typed again\""), std::string::npos);
}

TEST_F(ProjectWindowTest, AnAgentsWriteShowsUpAndUndoesUnderItsName) {
    auto* inspector = window->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(inspector->slidePanel(), nullptr);
    // The label is fetched before the write, so this very widget has to take the new text.
    const QLabel* headline = inspector->slidePanel()->textRow(1).text;
    // Another program's write, under the package's lock, on a thread of its own.
    std::thread agent([package = folder / "Tidy.kelto"] {
        FileProjectStore(package).modify(
            [](Project& project) { project.slides[0].headline = "From the agent"; });
    });
    // Joined before the wait, so that the write is complete and only its arrival in the window is
    // still open.
    agent.join();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return headline->text() == "From the agent"; }, windowPatience));
    QAction* undo = editAction(*window, "Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), "Undo Claude's Edit");
    undo->trigger();
    // Undo brings back the headline the package began with, and the label must show it without a
    // wait.
    EXPECT_EQ(headline->text(), "The intro");
}

TEST_F(ProjectWindowTest, TheToolbarKeepsItsOrderAndNamesItsItems) {
    // The window's name holds the path with its links resolved, so the test resolves the folder in
    // the same way.
    EXPECT_EQ(window->objectName().toStdString(),
              "project:" + std::filesystem::canonical(folder / "Tidy.kelto").string());
    QStringList texts;
    for (const QAction* action : window->toolbar().actions()) {
        texts << action->text();
    }
    // The empty strings are toolbar entries without a text. Position 2, "Device & Language", is
    // the one the width test further down takes by index.
    EXPECT_EQ(texts, (QStringList{"Toggle Sidebar", "", "Device & Language", "", "Agent", "Insert",
                                  "View", "Zoom", "Export", "Toggle Inspector"}));
    // The first entry toggles the sidebar, which is pane 0.
    window->toolbar().actions().front()->trigger();
    EXPECT_TRUE(window->panes().widget(0)->isHidden());
}

// Each toolbar control is on exactly when its menu command is: an empty
// project has nothing to insert into, zoom or export.
TEST_F(ProjectWindowTest, TheToolbarsControlsAreOffWhereTheirCommandsAre) {
    Project empty = testing::redSlideProject();
    // Both slides and creatives are removed, so that nothing is left to zoom or export.
    empty.slides.clear();
    empty.creatives.clear();
    app.open(makePackage(folder / "Empty.kelto", empty));
    // The newest window stands last in opening order.
    ProjectWindow& bare = *app.windowsInOpeningOrder().back();
    ASSERT_NE(&bare, window);
    struct Case {
        const char* item;
        bool onWhenEmpty;
        bool onWithSlides;
    };
    const Case cases[] = {
        {"Insert", false, true},
        {"View", true, true},
        {"Zoom", false, true},
        {"Export", false, true},
    };
    for (const Case& c : cases) {
        // The window with slides is checked beside the empty one, so a control that is off
        // everywhere can't pass.
        for (ProjectWindow* shown : {&bare, window}) {
            SCOPED_TRACE(::testing::Message()
                         << c.item << " in " << shown->windowTitle().toStdString());
            QAction* action = toolbarAction(*shown, c.item);
            ASSERT_NE(action, nullptr);
            // The action is only the toolbar's entry. The state that counts is that of the control
            // placed on it.
            const QWidget* control = shown->toolbar().widgetForAction(action);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->isEnabled(), shown == &bare ? c.onWhenEmpty : c.onWithSlides);
        }
    }
    // The menu's Export command must agree with the toolbar's control in the empty window.
    QAction* exportCommand = editAction(bare, "Export");
    ASSERT_NE(exportCommand, nullptr);
    EXPECT_FALSE(exportCommand->isEnabled());
}

// Hides each side pane first by a drag, then by its toggle, and expects the same width back both
// times.
TEST_F(ProjectWindowTest, ASidePaneTogglesBackAtItsLastWidthWhateverHidIt) {
    struct Case {
        const char* toggle;
        int pane;
        int handle;    // the splitter handle beside the pane
        int narrower;  // a drag of the handle that makes the pane narrower
        int away;      // a drag that folds it away
    };
    // Handle 2 moved right by 30 narrows the inspector, and by 900 goes far beyond its minimum
    // width, so it folds. The sidebar is the mirror image, with handle 1 and negative distances.
    const Case cases[] = {{"Toggle Inspector", 2, 2, 30, 900}, {"Toggle Sidebar", 0, 1, -20, -900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle);
        QSplitter& panes = window->panes();
        const int pane = c.pane;
        QAction* toggle = toolbarAction(*window, c.toggle);
        ASSERT_NE(toggle, nullptr);
        EXPECT_TRUE(toggle->isChecked());
        dragSplitter(panes, c.handle, c.narrower);
        // This width, changed by the user's drag, is the one to come back, rather than the one the
        // window opened with.
        const int width = panes.sizes().at(pane);
        ASSERT_GT(width, 0);

        dragSplitter(panes, c.handle, c.away);
        EXPECT_EQ(panes.sizes().at(pane), 0);
        // A pane folded by a drag must also uncheck its toggle, or the next trigger would hide it
        // instead of showing it.
        EXPECT_FALSE(toggle->isChecked());
        toggle->trigger();
        EXPECT_TRUE(panes.widget(pane)->isVisible());
        EXPECT_EQ(panes.sizes().at(pane), width);
        EXPECT_TRUE(toggle->isChecked());

        // The second round hides the pane through the action, with no drag involved.
        toggle->trigger();
        EXPECT_FALSE(panes.widget(pane)->isVisible());
        toggle->trigger();
        EXPECT_EQ(panes.sizes().at(pane), width);
    }
}

TEST_F(ProjectWindowTest, AnInspectorFoldedAwayLastTimeTogglesBackAtItsDefaultWidth) {
    const auto package = folder / "Tidy.kelto";
    dragSplitter(window->panes(), 2, 900);
    EXPECT_TRUE(window->close());
    // Deferred deletions otherwise wait for an event loop, so they are run here to have the closed
    // window gone before the package opens again. The fixture's window pointer must not be used
    // after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    app.open(package);
    ProjectWindow& again = *app.openWindows().at(0);
    // The fold itself is remembered, so the pane opens with no width at all.
    ASSERT_EQ(again.panes().sizes().at(2), 0);
    QAction* toggle = toolbarAction(again, "Toggle Inspector");
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    // This window has never shown the inspector at another width, so the toggle uses 320, which
    // lies within the pane's range of 280 to 400.
    EXPECT_EQ(again.panes().sizes().at(2), 320);
}

// Counts the presses of "=" that reach a widget.
class KeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A key press that a shortcut takes never arrives here as a KeyPress, so the count shows
        // which presses were left to the widget.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Equal) {
            ++presses;
        }
        // The base class returns false, so the watched widget still gets its events.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(ProjectWindowTest, CtrlEqualsZoomsInOneStopAndKeepsTheKeyAtTheLast) {
    ProjectModel& model = window->model();
    model.setSelection("intro");
    model.setZoom(1.0);
    // A window's shortcuts work only while it is active, so it is activated before the key presses
    // are sent to its focused list.
    QApplication::setActiveWindow(window);
    auto* focused = window->findChild<SlideListView*>();
    focused->setFocus();
    KeyCounter counter;
    focused->installEventFilter(&counter);

    // Read before the key press, while the zoom is still 1.0.
    const std::optional<double> next = model.zoomStop(1);
    ASSERT_TRUE(next);
    QTest::keyClick(focused, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(model.zoomScale(), *next);
    // At the last step there is nowhere to go, but the key must still be taken, not passed to the
    // list as typing.
    model.setZoom(ProjectModel::zoomSteps.back());
    QTest::keyClick(focused, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(model.zoomScale(), ProjectModel::zoomSteps.back());
    // Covers both presses so far, the one that zoomed and the one that couldn't.
    EXPECT_EQ(counter.presses, 0);

    model.setZoom(1.0);
    // With Shift or Alt added the keys are no longer the shortcut: the zoom stays at 1.0 and both
    // presses reach the list, which makes the count 2.
    QTest::keyClick(focused, Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(focused, Qt::Key_Equal, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(model.zoomScale(), 1.0);
    EXPECT_EQ(counter.presses, 2);
}

TEST_F(ProjectWindowTest, AFrameAndSplitComeBackForThePackage) {
    const auto package = folder / "Tidy.kelto";
    window->resize(1200, 700);
    window->panes().setSizes({300, 600, 300});
    // Read back instead of assumed, because the splitter fits the requested 300, 600 and 300 to
    // the room it has beside its handles.
    const QList<int> split = window->panes().sizes();
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    app.open(package);
    ProjectWindow& again = *app.openWindows().at(0);
    EXPECT_EQ(again.size(), QSize(1200, 700));
    EXPECT_EQ(again.panes().sizes(), split);
}

TEST_F(ProjectWindowTest, InDemoModeTheContentHasTheDemoSizeCentred) {
    // Closing at this size leaves a remembered frame for the package, and the demo size must win
    // over it.
    window->resize(1200, 700);
    EXPECT_TRUE(window->close());
    // The fractional width checks the step to whole pixels: 1280.4 becomes 1280.
    AppState demo(
        hooks, [](const PackageQuestion&) { return std::nullopt; }, QSizeF(1280.4, 800));
    demo.open(folder / "Tidy.kelto");
    ProjectWindow& shown = *demo.openWindows().at(0);
    EXPECT_EQ(shown.size(), QSize(1280, 800));
    EXPECT_EQ(shown.geometry().center(), shown.screen()->availableGeometry().center());
    // The fixture's destructor closes only the windows of its own app, so those of this second one
    // are closed here.
    kelto::testing::closeAll(demo);
}

TEST_F(ProjectWindowTest, TheCommandModelIsTheActiveWindowsElseTheMenuBarsElseTheOneActiveLast) {
    app.open(makePackage(folder / "Other.kelto"));
    ProjectWindow* other =
        app.openWindows().at(0) == window ? app.openWindows().at(1) : app.openWindows().at(0);
    // Stands for an active window that shows no project.
    QWidget welcome;
    EXPECT_EQ(commandModel(window, nullptr, app), &window->model());
    EXPECT_EQ(commandModel(other, nullptr, app), &other->model());
    // When both are project windows, the active one wins over the one whose menu bar it is.
    EXPECT_EQ(commandModel(other, window, app), &other->model());
    // From here on the app's active model is other's, which is used when neither argument is a
    // project window.
    app.setActiveModel(&other->model());
    EXPECT_EQ(commandModel(&welcome, nullptr, app), &other->model());
    EXPECT_EQ(commandModel(nullptr, nullptr, app), &other->model());
    EXPECT_EQ(commandModel(&welcome, &welcome, app), &other->model());
    // Else the window whose menu bar it is.
    EXPECT_EQ(commandModel(nullptr, window, app), &window->model());
    EXPECT_EQ(commandModel(&welcome, window, app), &window->model());
    // Closing the window also takes its model out of the app's memory, so the last resort now
    // gives null although the first window is still open.
    other->close();
    EXPECT_EQ(commandModel(&welcome, &welcome, app), nullptr);
}

// With no window manager, or before one activated anything, no window is
// active and none was: each window's menu bar still acts on its own model.
TEST_F(ProjectWindowTest, ItsMenuBarActsOnItsOwnModelWhileNoWindowIsActive) {
    app.open(makePackage(folder / "Other.kelto"));
    ProjectWindow* other =
        app.openWindows().at(0) == window ? app.openWindows().at(1) : app.openWindows().at(0);
    QApplication::setActiveWindow(nullptr);
    // Both sources are cleared, the active window and the remembered model, so only the menu bar's
    // own window is left to decide.
    app.setActiveModel(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    for (ProjectWindow* shown : {window, other}) {
        shown->model().setZoom(1.0);
        // Refreshed by hand, so that the items reflect the cleared active window and the zoom just
        // set.
        shown->menuBar()->findChild<MenuState*>()->refresh();
        for (const char* title : {"Export…", "Zoom In", "Zoom Out", "Zoom to Fit", "New Slide"}) {
            SCOPED_TRACE(title);
            QAction* item = editAction(*shown, title);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->isEnabled());
        }
    }
    // Not even on the model of the window active last.
    app.setActiveModel(&window->model());
    editAction(*other, "Zoom In")->trigger();
    EXPECT_GT(other->model().zoomScale(), 1.0);
    // The first window's model is the remembered one, yet it must not move when other's menu is
    // used.
    EXPECT_EQ(window->model().zoomScale(), 1.0);
}

TEST_F(ProjectWindowTest, InsertFromLibraryOpensOnlyTheNamedWindowsLibrary) {
    app.open(makePackage(folder / "Other.kelto"));
    ProjectWindow* other =
        app.openWindows().at(0) == window ? app.openWindows().at(1) : app.openWindows().at(0);
    window->model().setSelection("intro");
    other->model().setSelection("intro");
    app.setActiveModel(&other->model());
    // The commands are made for one window but called with the other's model. The model passed in
    // decides whose library opens.
    const MenuCommands commands = appMenuCommands(app, *window);
    commands.showLibrary(other->model());
    EXPECT_TRUE(other->insertMenu().isLibraryOpen());
    EXPECT_FALSE(window->insertMenu().isLibraryOpen());
    // The request to hide goes through the same window's bridge and must close the library at
    // once.
    emit other->bridge().hideLibraryRequested();
    EXPECT_FALSE(other->insertMenu().isLibraryOpen());
}

TEST_F(ProjectWindowTest, TheTargetItemTakesTheWidthOfItsControls) {
    QWidget* item = window->toolbar().widgetForAction(window->toolbar().actions()[2]);
    const int before = item->sizeHint().width();
    window->model().edit("Add Android", std::nullopt,
                         [](Project& project) { project.targets.push_back("play.phone"); });
    // The size hint is read straight after the edit, so the item must have taken its new width
    // without a turn of the event loop.
    const int wider = item->sizeHint().width();
    EXPECT_GT(wider, before);
    window->model().edit("Only English", std::nullopt,
                         [](Project& project) { project.locales = {"en-US"}; });
    // Compared with the wider value and not the first one, because the added target is still
    // there.
    EXPECT_LT(item->sizeHint().width(), wider);
}

// The widgets of the window whose palette is not of the wanted side, by
// class and name, hidden ones included: they show when their mode comes.
std::vector<std::string> widgetsNotIn(QWidget& window, bool dark) {
    std::vector<std::string> wrong;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (Brand::isDark(widget->palette()) != dark) {
            wrong.push_back(std::string(widget->metaObject()->className()) + " " +
                            widget->objectName().toStdString());
        }
    }
    return wrong;
}

TEST_F(ProjectWindowTest, EveryWidgetFollowsALiveSwitchBetweenLightAndDark) {
    window->resize(1400, 900);
    window->show();
    // The switch is checked in overview mode, while widgets of the other modes are in the window
    // but hidden.
    window->model().setMode(ProjectModel::Mode::overview);
    EXPECT_EQ(widgetsNotIn(*window, false), std::vector<std::string>{});
    {
        testing::AppearanceScope dark(AppearanceSetting::dark);
        // Lets events posted by the switch run before the palettes are read.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(widgetsNotIn(*window, true), std::vector<std::string>{});
    }
    // The scope has ended and the light appearance is back, so the way back is checked as well.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(widgetsNotIn(*window, false), std::vector<std::string>{});
}

// Where a widget sits in its window: the class, name and rank among its
// siblings of each widget from the window down.
std::string widgetPlace(const QWidget& widget, const QWidget& window) {
    std::string place;
    for (const QWidget* at = &widget; at != nullptr && at != &window; at = at->parentWidget()) {
        int rank = 0;
        if (const QWidget* parent = at->parentWidget()) {
            for (const QObject* sibling : parent->children()) {
                if (sibling == at) {
                    break;
                }
                // Only widgets count towards the rank, so layouts, timers and other plain objects
                // among the children don't shift it.
                rank += sibling->isWidgetType() ? 1 : 0;
            }
        }
        // The walk goes upwards, so each step is put in front of what is already there.
        place = std::string("/") + at->metaObject()->className() + "#" +
                at->objectName().toStdString() + "[" + std::to_string(rank) + "]" + place;
    }
    return place;
}

// What each shown widget of the window paints itself, its children left
// out, by its place. Left out are the views of slide pictures, which arrive
// from renders at their own pace, and the spinner that waits for them.
std::map<std::string, QImage> widgetPictures(QWidget& window) {
    static const std::set<std::string> rendered = {
        "kelto::app::SlideListView", "kelto::app::SlideImageView", "kelto::app::OverviewStrip",
        "kelto::app::LooksBoard",    "kelto::app::EditorCanvas",   "kelto::app::BusyIndicator"};
    std::map<std::string, QImage> pictures;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const QWidget* parent = widget->parentWidget();
        // isVisibleTo asks whether the widget would show along with its window. A scrolling view
        // paints on its viewport, a child widget of its own, so the viewport of each listed class
        // is skipped too.
        if (!widget->isVisibleTo(&window) || rendered.contains(widget->metaObject()->className()) ||
            (parent != nullptr && rendered.contains(parent->metaObject()->className()) &&
             widget->objectName() == "qt_scrollarea_viewport")) {
            continue;
        }
        QImage picture(widget->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and those the widget doesn't paint would differ
        // between two equal widgets.
        picture.fill(Qt::transparent);
        // DrawChildren is left out of the flags, so a difference is reported at the widget that
        // paints it and not also at each of its parents.
        widget->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        pictures[widgetPlace(*widget, window)] = picture;
    }
    return pictures;
}

// The places whose pictures differ between two windows, or that only one has.
std::vector<std::string> differentPictures(QWidget& one, QWidget& other) {
    const std::map<std::string, QImage> first = widgetPictures(one);
    const std::map<std::string, QImage> second = widgetPictures(other);
    std::vector<std::string> different;
    for (const auto& [place, picture] : first) {
        const auto match = second.find(place);
        if (match == second.end()) {
            different.push_back("only live: " + place);
        } else if (match->second != picture) {
            different.push_back(place);
        }
    }
    // The first loop can't see places that only the second window has, so they are gathered here.
    for (const auto& [place, picture] : second) {
        if (!first.contains(place)) {
            different.push_back("only fresh: " + place);
        }
    }
    return different;
}

// A window switched live between light and dark shows exactly what a window
// opened fresh in that appearance shows, in every mode, in a look, with an
// element selected (a spread's text; an icon) and without: no label, badge,
// button or symbol keeps the ink of the appearance it was made in.
TEST_F(ProjectWindowTest, AWindowSwitchedLiveLooksLikeOneOpenedFreshInThatAppearance) {
    Project design = testing::EditorDesign::project();
    // The ids are fixed because the cases below select these elements by them, as
    // "spread:pair/caption" and "slide:device-top/mark".
    design.spreads[0].elements = {SlideElement{
        .id = "caption", .kind = SlideElement::Kind::text, .text = LocalizedText("Both sides")}};
    design.slides[1].elements = {
        SlideElement{.id = "mark", .kind = SlideElement::Kind::symbol, .symbol = "bell.fill"}};
    using Mode = ProjectModel::Mode;
    // The element panel comes once the slide's layout is drawn; the mode
    // changes after, as a user changes it.
    // The looks are compared one slide at a time, which shows the slide
    // numbers.
    const auto configure = [](ProjectWindow& shown, const std::string& element, Mode mode) {
        ProjectModel& model = shown.model();
        model.showVariant(std::string(testing::EditorDesign::look));
        model.setSelection(std::string(testing::EditorDesign::deviceTop));
        if (!element.empty()) {
            model.setSelectedElement(element);
        }
        shown.resize(1400, 900);
        shown.show();
        auto* inspector = shown.findChild<InspectorView*>();
        ASSERT_NE(inspector, nullptr);
        const QString panel = element.empty() ? "slidePanel" : "elementPanel";
        ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->panel().objectName() == panel; },
                                    windowPatience));
        model.setMode(mode);
        if (mode == Mode::looks) {
            model.setLooksFocus(1);
        }
        QCoreApplication::sendPostedEvents();
    };
    struct Case {
        AppearanceSetting from;
        AppearanceSetting to;
        Mode mode;
        const char* element;
    };
    const AppearanceSetting light = AppearanceSetting::light;
    const AppearanceSetting dark = AppearanceSetting::dark;
    const char* const caption = "spread:pair/caption";
    const char* const mark = "slide:device-top/mark";
    // The caption goes through all three modes in both directions, the icon through slide mode,
    // and the empty selection through slide and looks mode, which makes 6 + 2 + 4 = 12 cases.
    const Case cases[] = {
        {light, dark, Mode::slide, caption},    {light, dark, Mode::overview, caption},
        {light, dark, Mode::looks, caption},    {dark, light, Mode::slide, caption},
        {dark, light, Mode::overview, caption}, {dark, light, Mode::looks, caption},
        {light, dark, Mode::slide, mark},       {dark, light, Mode::slide, mark},
        {light, dark, Mode::slide, ""},         {dark, light, Mode::slide, ""},
        {light, dark, Mode::looks, ""},         {dark, light, Mode::looks, ""},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.from) << " to " << int(c.to) << " in mode "
                                          << int(c.mode) << " with " << c.element);
        // Numbers the packages, such as "Live1.kelto" and "Fresh1.kelto", so that no case reopens
        // a package of an earlier one.
        ++round;
        const testing::AppearanceScope before(c.from);
        app.open(makePackage(folder / ("Live" + std::to_string(round) + ".kelto"), design));
        ProjectWindow& live = *app.windowsInOpeningOrder().back();
        ASSERT_NO_FATAL_FAILURE(configure(live, c.element, c.mode));
        {
            const testing::AppearanceScope after(c.to);
            // The live window makes its switch here, before the fresh one exists, so the fresh one
            // is built wholly in the new appearance.
            QCoreApplication::sendPostedEvents();
            app.open(makePackage(folder / ("Fresh" + std::to_string(round) + ".kelto"), design));
            ProjectWindow& fresh = *app.windowsInOpeningOrder().back();
            ASSERT_NO_FATAL_FAILURE(configure(fresh, c.element, c.mode));
            // Both draw their slides' layouts as the renders come in; the
            // windows must end up alike.
            std::vector<std::string> different;
            const bool alike = QTest::qWaitFor(
                [&] {
                    // Each poll overwrites the list, so after a timeout it holds the last
                    // differences, and the check below prints their places.
                    different = differentPictures(live, fresh);
                    return different.empty();
                },
                windowPatience);
            EXPECT_TRUE(alike);
            EXPECT_EQ(different, std::vector<std::string>{});
            fresh.close();
        }
        live.close();
        // Runs the pending deletions after each case, so that closed windows don't pile up and
        // take part in the next switch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace kelto::app
