/*
 * Builds menu bars with MenuFactory::populate() and works them as a user would: a test finds an
 * item by menu and title, reads its state, triggers it and looks at what happened. The first tests
 * pass callbacks that note their calls, while MenuCommandsTest lets the items act on a project
 * model with a fake runtime. Where items depend on the model or the focus, a test refreshes the
 * MenuState between changing those and reading an item.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QUndoCommand>
#include <QUndoStack>
#include <memory>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/Shell/MenuFactory.hpp"
#include "KeltoApp/Shell/UpdateCheckState.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"

namespace kelto::app {
namespace {

// Finds the first item whose text is the title, or the title followed by a space and more, so
// "Undo" also finds "Undo Edit Headline". Ampersands are ignored in the menu's name but not in the
// item's text. Returns null when nothing matches.
QAction* menuItem(const QMenuBar& bar, const QString& menu, const QString& title) {
    for (QAction* top : bar.actions()) {
        if (top->menu() == nullptr || top->text().remove('&') != menu) {
            continue;
        }
        for (QAction* item : top->menu()->actions()) {
            if (item->text() == title || item->text().startsWith(title + ' ')) {
                return item;
            }
        }
    }
    return nullptr;
}

// Refreshes a menu as opening it does.
void aboutToOpen(const QMenuBar& bar, const QString& menu) {
    // Only the signal is sent; no popup opens that would have to be closed again.
    for (QAction* top : bar.actions()) {
        if (top->menu() != nullptr && top->text().remove('&') == menu) {
            emit top->menu()->aboutToShow();
        }
    }
}

// An updater whose readiness the test sets and whose checks are counted.
class FakeUpdater final : public Updater {
public:
    bool canCheck() const override { return canCheck_; }
    void checkForUpdates() override { ++checks; }
    void setCanCheck(bool canCheck) {
        // Stored before the signal goes out, so a slot that asks canCheck() gets the new value.
        canCheck_ = canCheck;
        emit canCheckChanged(canCheck);
    }
    int checks = 0;

private:
    bool canCheck_ = true;
};

TEST(MenuFactory, FileCommandsHaveTheirShortcutsAndRunTheirCommand) {
    QMenuBar bar;
    QUndoStack stack;
    std::vector<std::string> ran;
    MenuFactory::populate(bar, &stack,
                          {.showWelcome = [&] { ran.push_back("welcome"); },
                           .newProject = [&] { ran.push_back("new"); },
                           .openProject = [&] { ran.push_back("open"); },
                           .closeWindow = [&] { ran.push_back("close"); },
                           .quit = [&] { ran.push_back("quit"); }});
    struct Case {
        const char* title;
        QKeySequence shortcut;
        const char* command;
    };
    const Case cases[] = {
        {"Welcome to Kelto", QKeySequence("Ctrl+Shift+0"), "welcome"},
        {"New Project…", QKeySequence("Ctrl+N"), "new"},
        {"Open Project…", QKeySequence("Ctrl+O"), "open"},
        {"Close Window", QKeySequence("Ctrl+W"), "close"},
        {"Quit", QKeySequence("Ctrl+Q"), "quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QAction* action = menuItem(bar, "File", c.title);
        // Ends the test here, before a missing item is dereferenced.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), c.shortcut);
        action->trigger();
        EXPECT_EQ(ran.back(), c.command);
    }
    // This item has no callback of its own and runs showWelcome. The last name noted before it is
    // "quit", so "welcome" can only come from this trigger.
    menuItem(bar, "Help", "Connect Claude Code…")->trigger();
    EXPECT_EQ(ran.back(), "welcome");
}

TEST(MenuFactory, UndoAndRedoNameTheStepAndFollowTheStack) {
    QMenuBar bar;
    QUndoStack stack;
    MenuFactory::populate(bar, &stack, {});
    QAction* undo = menuItem(bar, "Edit", "Undo");
    QAction* redo = menuItem(bar, "Edit", "Redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(redo->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));

    // The stack takes ownership of the command and performs it at once, which leaves one step to
    // undo.
    stack.push(new QUndoCommand(QStringLiteral("Edit Headline")));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo Edit Headline");
    undo->trigger();
    EXPECT_EQ(redo->text(), "Redo Edit Headline");
    // The only step has been undone, so its name has moved to Redo and Undo has nothing left.
    EXPECT_FALSE(undo->isEnabled());
}

TEST(MenuFactory, ACommandNotGivenIsDisabled) {
    QMenuBar bar;
    // Items without a command, and Undo without a stack, stay in the menu but are disabled.
    MenuFactory::populate(bar, nullptr, {.quit = [] {}});
    EXPECT_FALSE(menuItem(bar, "File", "Open Project…")->isEnabled());
    EXPECT_FALSE(menuItem(bar, "Edit", "Undo")->isEnabled());
    EXPECT_FALSE(menuItem(bar, "Edit", "Preferences…")->isEnabled());
    EXPECT_TRUE(menuItem(bar, "File", "Quit")->isEnabled());
}

TEST(MenuFactory, WithoutACommandModelOnlyPreviousAndNextAreOn) {
    QMenuBar bar;
    // The callback is given but has no model to return, which differs from leaving it out.
    MenuFactory::populate(bar, nullptr, {.commandModel = [] { return nullptr; }});
    for (const char* title : {"Zoom In", "Zoom Out", "Zoom to Fit"}) {
        EXPECT_FALSE(menuItem(bar, "View", title)->isEnabled()) << title;
    }
    for (const char* title :
         {"New Slide", "Duplicate", "Insert from Library…", "Show Whole Set", "Compare Looks"}) {
        EXPECT_FALSE(menuItem(bar, "Slide", title)->isEnabled()) << title;
    }
    // Previous and Next stay enabled without a model, so triggering them has to cope with null.
    QAction* next = menuItem(bar, "Slide", "Next Slide");
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(menuItem(bar, "Slide", "Previous Slide")->isEnabled());
    next->trigger();  // nothing to step through
}

TEST(MenuFactory, RecentPackagesAreNamedByPackageAndFolder) {
    // The title is the package name without its extension, then its folder with the home folder
    // shortened to a tilde. The third path begins with the same letters as the home folder but
    // lies beside it: /home/anabel must not become ~bel.
    EXPECT_EQ(MenuFactory::recentTitle("/home/ana/Code/app/store/MyApp.kelto", "/home/ana"),
              "MyApp — ~/Code/app/store");
    EXPECT_EQ(MenuFactory::recentTitle("/srv/apps/MyApp.kelto", "/home/ana"), "MyApp — /srv/apps");
    EXPECT_EQ(MenuFactory::recentTitle("/home/anabel/Tidy", "/home/ana"), "Tidy — /home/anabel");

    QMenuBar bar;
    std::filesystem::path opened;
    std::vector<std::filesystem::path> recents;
    MenuFactory::populate(
        bar, nullptr,
        {.recents = [&] { return recents; },
         .openRecent = [&](const std::filesystem::path& path) { opened = path; }});
    QAction* recent = menuItem(bar, "File", "Open Recent");
    // The list is still empty here. The callback reads it by reference, so the paths set below
    // show up once the menu asks again on opening.
    EXPECT_FALSE(recent->isEnabled());
    recents = {"/srv/apps/A.kelto", "/srv/apps/B.kelto"};
    aboutToOpen(bar, "File");
    ASSERT_TRUE(recent->isEnabled());
    ASSERT_EQ(recent->menu()->actions().size(), 2);
    EXPECT_EQ(recent->menu()->actions()[1]->text(), "B — /srv/apps");
    // Triggering the second entry shows that it opens its own path and not simply the first.
    recent->menu()->actions()[1]->trigger();
    EXPECT_EQ(opened, "/srv/apps/B.kelto");
}

TEST(MenuFactory, CheckForUpdatesFollowsTheUpdaterWhileTheMenuIsShown) {
    QMenuBar without;
    MenuFactory::populate(without, nullptr, {});
    ASSERT_NE(menuItem(without, "Help", "Check for Updates…"), nullptr);
    EXPECT_FALSE(menuItem(without, "Help", "Check for Updates…")->isEnabled());

    QMenuBar bar;
    // Held by pointer so that the test can destroy it while the menu bar lives on.
    auto updater = std::make_unique<FakeUpdater>();
    MenuFactory::populate(bar, nullptr, {.updater = updater.get()});
    QAction* check = menuItem(bar, "Help", "Check for Updates…");
    EXPECT_TRUE(check->isEnabled());
    updater->setCanCheck(false);
    EXPECT_FALSE(check->isEnabled());
    // Qt ignores trigger() on a disabled action, so the count stays at 0.
    check->trigger();
    EXPECT_EQ(updater->checks, 0);
    updater->setCanCheck(true);
    EXPECT_TRUE(check->isEnabled());
    check->trigger();
    EXPECT_EQ(updater->checks, 1);
    // The item has to turn itself off here, or a later trigger would reach an updater that no
    // longer exists.
    updater.reset();  // a change after the updater is gone is none
    EXPECT_FALSE(check->isEnabled());
}

TEST(MenuFactory, TextCommandsActOnTheFocusedTextFieldOnly) {
    QWidget window;
    // The window owns its children. The menu bar is a local declared after the window, so it is
    // destroyed first and the window does not delete it a second time.
    auto* field = new QLineEdit("headline", &window);
    // Can hold the focus but has no text, which tells focus on a text field from focus as such.
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    QMenuBar bar(&window);
    MenuState& state = MenuFactory::populate(bar, nullptr, {});
    window.show();
    // Keyboard focus belongs to the active window, so the window is shown and activated before the
    // focus is moved.
    QApplication::setActiveWindow(&window);

    other->setFocus();
    state.refresh();
    EXPECT_FALSE(menuItem(bar, "Edit", "Select All")->isEnabled());
    field->setFocus();
    state.refresh();
    QAction* selectAll = menuItem(bar, "Edit", "Select All");
    ASSERT_TRUE(selectAll->isEnabled());
    EXPECT_EQ(selectAll->shortcut(), QKeySequence("Ctrl+A"));
    selectAll->trigger();
    EXPECT_EQ(field->selectedText(), "headline");
}

// A project model on virtual time, for the commands that act on one.
class MenuCommandsTest : public ::testing::Test {
protected:
    MenuCommandsTest() {
        Project project = testing::FixturePackage::sampleProject();
        // The creative's slide has an id of its own, hero, so the tests can select it like a
        // slide.
        project.creatives = {Creative{.canvas = "ios.header", .slide = Slide{.id = "hero"}}};
        package = std::make_unique<testing::FixturePackage>(project);
        model = ProjectModel::open(package->root(), runtime, hooks);
        MenuFactory::populate(bar, nullptr,
                              {.commandModel = [this] { return model.get(); },
                               .showLibrary = [this](ProjectModel& shown) { library = &shown; }});
    }

    // A missing item is recorded as a failure and replaced by a blank action owned by the bar, so
    // callers can use the reference without a null check.
    QAction& item(const char* menu, const char* title) {
        QAction* found = menuItem(bar, menu, title);
        EXPECT_NE(found, nullptr) << title;
        return found != nullptr ? *found : *new QAction(&bar);
    }
    // The MenuState is found as a child of the bar, so the fixture need not keep the reference
    // that populate() returns.
    void refresh() { bar.findChild<MenuState*>()->refresh(); }

    // The order matters: members are destroyed from last to first, so the bar goes before the
    // model its callbacks read, and the model before the hooks, runtime and package it was opened
    // with.
    std::unique_ptr<testing::FixturePackage> package;
    testing::FakeRuntime runtime;
    testing::FakeUiHooks hooks;
    std::unique_ptr<ProjectModel> model;
    QMenuBar bar;
    // Set by the showLibrary callback to the model it receives, and null until then.
    ProjectModel* library = nullptr;
};

TEST_F(MenuCommandsTest, PreviousAndNextStopAtTheEndsAndSkipCreatives) {
    struct Case {
        std::optional<std::string> from;
        const char* command;
        std::optional<std::string> to;
    };
    // The slides run from intro through notes to share. The creative hero is not in that row: Next
    // does not run on from share to hero, and from hero it goes nowhere. With nothing selected,
    // nothing becomes selected.
    const Case cases[] = {
        {"intro", "Previous Slide", "intro"}, {"intro", "Next Slide", "notes"},
        {"share", "Next Slide", "share"},     {"share", "Previous Slide", "notes"},
        {"hero", "Next Slide", "hero"},       {std::nullopt, "Next Slide", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + c.from.value_or("nothing"));
        model->setSelection(c.from);
        item("Slide", c.command).trigger();
        EXPECT_EQ(model->selection(), c.to);
    }
}

TEST_F(MenuCommandsTest, TheModeItemsAreTitledAfterWhereTheyGo) {
    // These references stay valid across refresh(), which retitles the same actions.
    QAction& whole = item("Slide", "Show Whole Set");
    QAction& looks = item("Slide", "Compare Looks");
    EXPECT_EQ(whole.shortcut(), QKeySequence("Ctrl+E"));
    EXPECT_EQ(looks.shortcut(), QKeySequence("Ctrl+Shift+E"));

    whole.trigger();
    EXPECT_EQ(model->mode(), ProjectModel::Mode::overview);
    refresh();
    EXPECT_EQ(whole.text(), "Show Slide");
    EXPECT_EQ(looks.text(), "Compare Looks");
    whole.trigger();
    EXPECT_EQ(model->mode(), ProjectModel::Mode::slide);

    // The item for the current mode becomes the way back to the slide, while the other one keeps
    // its title and leads straight to its own mode.
    model->setMode(ProjectModel::Mode::looks);
    refresh();
    EXPECT_EQ(whole.text(), "Show Whole Set");
    EXPECT_EQ(looks.text(), "Show Slide");
    whole.trigger();
    EXPECT_EQ(model->mode(), ProjectModel::Mode::overview);
    // Set again because the trigger above left looks for overview.
    model->setMode(ProjectModel::Mode::looks);
    looks.trigger();
    EXPECT_EQ(model->mode(), ProjectModel::Mode::slide);
}

TEST_F(MenuCommandsTest, ZoomItemsFollowTheStops) {
    model->setSelection("intro");
    // At the last step only zooming in is off; at the first step, further down, only zooming out.
    model->setZoom(ProjectModel::zoomSteps.back());
    refresh();
    EXPECT_FALSE(item("View", "Zoom In").isEnabled());
    EXPECT_TRUE(item("View", "Zoom Out").isEnabled());
    item("View", "Zoom Out").trigger();
    EXPECT_LT(model->zoomScale(), ProjectModel::zoomSteps.back());

    model->setZoom(ProjectModel::zoomSteps.front());
    refresh();
    EXPECT_TRUE(item("View", "Zoom In").isEnabled());
    EXPECT_FALSE(item("View", "Zoom Out").isEnabled());

    model->setSelection(std::nullopt);  // nothing to zoom in slide mode
    refresh();
    EXPECT_FALSE(item("View", "Zoom to Fit").isEnabled());
}

TEST_F(MenuCommandsTest, SlideCommandsActOnTheSelectionACreativeIncluded) {
    model->setSelection("hero");
    refresh();
    ASSERT_TRUE(item("Slide", "Insert from Library…").isEnabled());
    item("Slide", "Insert from Library…").trigger();
    EXPECT_EQ(library, model.get());

    // Duplicate copies what is selected, here the creative, so creatives go from one to two.
    item("Slide", "Duplicate").trigger();
    EXPECT_EQ(model->project().creatives.size(), 2u);

    const std::size_t slides = model->project().slides.size();
    // New Slide adds to the slides even though the work so far was on a creative.
    item("Slide", "New Slide").trigger();
    EXPECT_EQ(model->project().slides.size(), slides + 1);
}

TEST_F(MenuCommandsTest, ExportIsTheToolbarsPrimaryExportAndOffWhileOneRuns) {
    refresh();
    QAction& exportItem = item("File", "Export…");
    ASSERT_TRUE(exportItem.isEnabled());
    // Holding the jobs keeps the export under way while the item is checked.
    runtime.holdJobs(true);
    exportItem.trigger();
    EXPECT_TRUE(model->isExporting());
    EXPECT_EQ(runtime.heldJobs(), 1u);
    refresh();
    EXPECT_FALSE(exportItem.isEnabled());
    // The item is disabled now, so the count of held jobs stays at one and no second export
    // begins.
    exportItem.trigger();
    EXPECT_EQ(runtime.heldJobs(), 1u);
}

}  // namespace
}  // namespace kelto::app
