/*
 * Builds a window's menu bar and keeps its titles and enabled states in step with the program.
 * Items that depend on the model, the focus or the recent list leave closures with the shared menu
 * state, which runs them when a top menu is about to open, when the focus moves or when the owner
 * asks. The closures look the model up anew instead of holding one, so they follow whichever is
 * current. Undo, Redo and the update check follow signals of their own, and plain callbacks settle
 * an item's state once, when it is made.
 */
#include "KeltoApp/Shell/MenuFactory.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUndoStack>
#include <QWidget>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/AppCommands.hpp"
#include "KeltoApp/Shell/UpdateCheckState.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {
namespace {

// The callers are free functions with no class to translate for, so the context is given by hand
// and texts are looked up under "MenuFactory".
QString tr(const char* text) {
    return QCoreApplication::translate("MenuFactory", text);
}

// An item that runs `command`, disabled when there is none.
QAction* addCommand(QMenu& menu, const QString& title, const QKeySequence& shortcut,
                    const std::function<void()>& command) {
    QAction* action = menu.addAction(title);
    action->setShortcut(shortcut);
    // Set once, as the command is fixed when the item is made. The lambda below keeps its own
    // copy, and the action as context ends the connection with the item.
    action->setEnabled(static_cast<bool>(command));
    if (command) {
        QObject::connect(action, &QAction::triggered, action, [command] { command(); });
    }
    return action;
}

// An item that acts on the command model, enabled while `enabled` holds for
// it, never without one.
void addModelCommand(MenuState& state, QMenu& menu, const QString& title,
                     const QKeySequence& shortcut, std::function<bool(const ProjectModel&)> enabled,
                     std::function<void(ProjectModel&)> command) {
    QAction* action = menu.addAction(title);
    action->setShortcut(shortcut);
    // Asked at each use, this may give another model, or null, from one call to the next. It holds
    // a reference to the state, which belongs to the same menu bar as the items.
    const auto model = [&state]() -> ProjectModel* {
        return state.commands().commandModel ? state.commands().commandModel() : nullptr;
    };
    QObject::connect(action, &QAction::triggered, action, [model, enabled, command] {
        // Tested again on the trigger: the enabled state dates from the last refresh, and
        // `command` may rely on the condition, as Duplicate does when it dereferences the
        // selection.
        if (ProjectModel* target = model(); target != nullptr && enabled(*target)) {
            command(*target);
        }
    });
    state.addRefresh([action, model, enabled] {
        const ProjectModel* target = model();
        action->setEnabled(target != nullptr && enabled(*target));
    });
}

bool always(const ProjectModel&) {
    return true;
}

// The focused widget when it is a text field, the only place that cuts,
// copies and pastes: no command copies slides or elements.
QWidget* focusedTextField() {
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) != nullptr || qobject_cast<QTextEdit*>(focus) != nullptr ||
        qobject_cast<QPlainTextEdit*>(focus) != nullptr) {
        return focus;
    }
    return nullptr;
}

// Calls the slot by name, since the three text field classes have no common base that declares it.
// `slot` is kept as a bare pointer for the life of the item, so it must live as long, as the
// string literals passed below do.
void addTextCommand(MenuState& state, QMenu& menu, const QString& title,
                    const QKeySequence& shortcut, const char* slot) {
    QAction* action = menu.addAction(title);
    action->setShortcut(shortcut);
    QObject::connect(action, &QAction::triggered, action, [slot] {
        if (QWidget* field = focusedTextField()) {
            QMetaObject::invokeMethod(field, slot);
        }
    });
    state.addRefresh([action] { action->setEnabled(focusedTextField() != nullptr); });
}

void addFileMenu(QMenuBar& menuBar, MenuState& state) {
    const MenuCommands& commands = state.commands();
    QMenu* file = menuBar.addMenu(tr("&File"));
    addCommand(*file, tr("Welcome to Kelto"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0),
               commands.showWelcome);
    addCommand(*file, tr("New Project…"), QKeySequence(Qt::CTRL | Qt::Key_N), commands.newProject);
    addCommand(*file, tr("Open Project…"), QKeySequence(Qt::CTRL | Qt::Key_O),
               commands.openProject);
    QMenu* recent = file->addMenu(tr("Open Recent"));
    // The submenu is rebuilt whole on each refresh; clearing it first deletes the earlier items,
    // so they don't pile up.
    state.addRefresh([&state, recent] {
        recent->clear();
        const MenuCommands& current = state.commands();
        const std::vector<std::filesystem::path> packages =
            current.recents ? current.recents() : std::vector<std::filesystem::path>();
        const std::filesystem::path home = QDir::homePath().toStdString();
        for (const std::filesystem::path& package : packages) {
            // `current` refers to the commands kept in the state, so the item's lambda can hold it
            // after this function returns. `package` belongs to a list that goes with this call
            // and is copied.
            addCommand(*recent, ViewStyle::actionText(MenuFactory::recentTitle(package, home)),
                       QKeySequence(),
                       current.openRecent ? std::function<void()>([&current, package] {
                           current.openRecent(package);
                       })
                                          : std::function<void()>());
        }
        recent->setEnabled(!packages.empty());
    });
    file->addSeparator();
    addCommand(*file, tr("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W), commands.closeWindow);
    // The toolbar's primary export, enabled as its control is.
    addModelCommand(state, *file, tr("Export…"), QKeySequence(), canExport,
                    [](ProjectModel& model) { model.exportProject(ExportLayout::kelto, false); });
    file->addSeparator();
    addCommand(*file, tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), commands.quit);
}

void addEditMenu(QMenuBar& menuBar, MenuState& state, QUndoStack* undoStack) {
    QMenu* edit = menuBar.addMenu(tr("&Edit"));
    // The stack's own actions keep their text and enabled state current, so neither needs a
    // refresh. Without a stack, plain actions take their places and are disabled below, which
    // keeps the menu's layout the same.
    QAction* undo =
        undoStack != nullptr ? undoStack->createUndoAction(edit) : new QAction(tr("Undo"), edit);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    edit->addAction(undo);
    QAction* redo =
        undoStack != nullptr ? undoStack->createRedoAction(edit) : new QAction(tr("Redo"), edit);
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(redo);
    if (undoStack == nullptr) {
        undo->setEnabled(false);
        redo->setEnabled(false);
    }
    edit->addSeparator();
    addTextCommand(state, *edit, tr("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    addTextCommand(state, *edit, tr("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    addTextCommand(state, *edit, tr("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    addTextCommand(state, *edit, tr("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");
    edit->addSeparator();
    addCommand(*edit, tr("Preferences…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
               state.commands().preferences);
}

// Zoom In and Zoom Out need a model that can zoom and a further stop in their direction, 1 for in
// and -1 for out, so each turns off at its end of the range. Zoom to Fit needs only the first.
void addViewMenu(QMenuBar& menuBar, MenuState& state) {
    QMenu* view = menuBar.addMenu(tr("&View"));
    // Ctrl+= zooms in too, through the project window's own shortcut.
    addModelCommand(
        state, *view, tr("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
        [](const ProjectModel& model) { return model.canZoom() && model.zoomStop(1); },
        [](ProjectModel& model) { zoomByStop(model, 1); });
    addModelCommand(
        state, *view, tr("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
        [](const ProjectModel& model) { return model.canZoom() && model.zoomStop(-1); },
        [](ProjectModel& model) { zoomByStop(model, -1); });
    addModelCommand(
        state, *view, tr("Zoom to Fit"), QKeySequence(Qt::CTRL | Qt::Key_0),
        [](const ProjectModel& model) { return model.canZoom(); },
        [](ProjectModel& model) { model.zoomToFit(); });
}

// The item that switches to `mode` and back to the slide, titled after
// where it goes.
void addModeCommand(MenuState& state, QMenu& menu, ProjectModel::Mode mode, const QString& title,
                    const QKeySequence& shortcut) {
    QAction* action = menu.addAction(title);
    action->setShortcut(shortcut);
    const auto model = [&state]() -> ProjectModel* {
        return state.commands().commandModel ? state.commands().commandModel() : nullptr;
    };
    // With `mode` overview, a trigger in the overview leads back to the slide; from the slide or
    // from looks it leads straight to the overview. The title set below tests the same condition,
    // so it must be refreshed when the mode changes.
    QObject::connect(action, &QAction::triggered, action, [model, mode] {
        if (ProjectModel* target = model()) {
            target->setMode(target->mode() == mode ? ProjectModel::Mode::slide : mode);
        }
    });
    state.addRefresh([action, model, mode, title] {
        const ProjectModel* target = model();
        action->setEnabled(target != nullptr);
        action->setText(target != nullptr && target->mode() == mode ? tr("Show Slide") : title);
    });
}

void addSlideMenu(QMenuBar& menuBar, MenuState& state) {
    QMenu* slide = menuBar.addMenu(tr("&Slide"));
    addModelCommand(state, *slide, tr("New Slide"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                    always, [](ProjectModel& model) { model.addSlide(); });
    const auto selected = [](const ProjectModel& model) { return model.selection().has_value(); };
    addModelCommand(state, *slide, tr("Duplicate"), QKeySequence(Qt::CTRL | Qt::Key_D), selected,
                    [](ProjectModel& model) { model.duplicate(*model.selection()); });
    addModelCommand(state, *slide, tr("Insert from Library…"),
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), selected,
                    [&state](ProjectModel& model) {
                        // The enabled state looks only at the selection, so a missing callback is
                        // caught here; calling an empty std::function would throw.
                        if (state.commands().showLibrary) {
                            state.commands().showLibrary(model);
                        }
                    });
    slide->addSeparator();
    // Always enabled: without a model or a slide selected they do nothing.
    const auto model = [&state]() -> ProjectModel* {
        return state.commands().commandModel ? state.commands().commandModel() : nullptr;
    };
    addCommand(*slide, tr("Previous Slide"), QKeySequence(Qt::CTRL | Qt::Key_Up),
               [model] { stepSlide(model(), -1); });
    addCommand(*slide, tr("Next Slide"), QKeySequence(Qt::CTRL | Qt::Key_Down),
               [model] { stepSlide(model(), 1); });
    slide->addSeparator();
    addModeCommand(state, *slide, ProjectModel::Mode::overview, tr("Show Whole Set"),
                   QKeySequence(Qt::CTRL | Qt::Key_E));
    addModeCommand(state, *slide, ProjectModel::Mode::looks, tr("Compare Looks"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
}

void addHelpMenu(QMenuBar& menuBar, MenuState& state) {
    const MenuCommands& commands = state.commands();
    QMenu* help = menuBar.addMenu(tr("&Help"));
    addCommand(*help, tr("Connect Claude Code…"), QKeySequence(), commands.showWelcome);
    addCommand(*help, tr("Install Command Line Tool"), QKeySequence(),
               commands.installCommandLineTool);
    QAction* updates = help->addAction(tr("Check for Updates…"));
    UpdateCheckState& check = state.updates();
    // The signal tells only of later changes, so the first state is read directly. No refresh is
    // registered, as the check itself announces when it can run.
    updates->setEnabled(check.canCheck());
    QObject::connect(updates, &QAction::triggered, &check, &UpdateCheckState::checkForUpdates);
    QObject::connect(&check, &UpdateCheckState::canCheckChanged, updates, &QAction::setEnabled);
    help->addSeparator();
    addCommand(*help, tr("About Kelto"), QKeySequence(), commands.about);
}

}  // namespace

// Members are initialised in the order of their declaration: `commands_` is filled first, and the
// updater is read from it because the parameter has been moved from by then. The update state is a
// child and goes with this object.
MenuState::MenuState(MenuCommands commands, QObject* parent)
    : QObject(parent),
      commands_(std::move(commands)),
      updates_(new UpdateCheckState(commands_.updater, this)) {
    // The text commands follow the focus, which moves without a menu.
    connect(qApp, &QApplication::focusChanged, this, &MenuState::refresh);
}

void MenuState::refresh() {
    // Runs in the order of registration. A refresher must not register another one, as growing the
    // vector would invalidate this loop.
    for (const std::function<void()>& refresher : refreshers_) {
        refresher();
    }
}

// The state comes first, since the builders read its commands and register with it. The menu bar
// owns it, so the returned reference lasts as long as the bar does and the caller deletes nothing.
MenuState& MenuFactory::populate(QMenuBar& menuBar, QUndoStack* undoStack, MenuCommands commands) {
    auto* state = new MenuState(std::move(commands), &menuBar);
    addFileMenu(menuBar, *state);
    addEditMenu(menuBar, *state, undoStack);
    addViewMenu(menuBar, *state);
    addSlideMenu(menuBar, *state);
    addHelpMenu(menuBar, *state);
    // Connecting the top menus is enough: Open Recent is reached through File, whose opening has
    // already refilled it.
    for (QAction* top : menuBar.actions()) {
        if (top->menu() != nullptr) {
            QObject::connect(top->menu(), &QMenu::aboutToShow, state, &MenuState::refresh);
        }
    }
    // Actions start out enabled and shortcuts work without opening a menu, so the states must be
    // right from the beginning.
    state->refresh();
    return *state;
}

// Only the exact extension is dropped: "MyApp.v2.kelto" shows as "MyApp.v2", while "MyApp.KELTO"
// keeps its whole name.
QString MenuFactory::recentTitle(const std::filesystem::path& package,
                                 const std::filesystem::path& home) {
    std::filesystem::path named = package;
    if (named.extension() == ".kelto") {
        named.replace_extension();
    }
    return QString::fromStdString(named.filename().string()) + QStringLiteral(" — ") +
           recentFolder(package, home);
}

QString MenuFactory::recentFolder(const std::filesystem::path& package,
                                  const std::filesystem::path& home) {
    std::string folder = package.parent_path().string();
    const std::string homeFolder = home.string();
    // With home "/home/me", "/home/me/Code/store" loses its first 8 characters and becomes
    // "~/Code/store"; the added slash keeps "/home/media" from matching. An empty home would match
    // every absolute path, and a home of "/" would turn the root itself into "~", so both are left
    // out.
    if (!homeFolder.empty() && homeFolder != "/" &&
        (folder == homeFolder || folder.starts_with(homeFolder + "/"))) {
        folder = "~" + folder.substr(homeFolder.size());
    }
    return QString::fromStdString(folder);
}

}  // namespace kelto::app
