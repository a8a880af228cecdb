#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QUndoStack;

namespace kelto::app {

class ProjectModel;
class UpdateCheckState;
class Updater;

// What the menu commands do, given by whoever owns the menu bar. A command
// left empty gives a disabled item.
struct MenuCommands {
    std::function<void()> showWelcome;
    std::function<void()> newProject;
    std::function<void()> openProject;
    std::function<std::vector<std::filesystem::path>()> recents;
    std::function<void(const std::filesystem::path&)> openRecent;
    std::function<void()> closeWindow;
    std::function<void()> quit;
    std::function<void()> preferences;
    // The model the project commands act on, looked up anew each time: the
    // active project window's, else the menu bar's own window's, else the
    // one active last; none disables them.
    std::function<ProjectModel*()> commandModel;
    // Opens the insert library of the model's window.
    std::function<void(ProjectModel&)> showLibrary;
    std::function<void()> installCommandLineTool;
    std::function<void()> about;
    // None: "Check for Updates…" stays disabled.
    Updater* updater = nullptr;
};

// Keeps the titles and enabled states of one menu bar current. Menus
// refresh before they open; the owner also calls `refresh` when its model
// changes, so that shortcuts follow the same states.
class MenuState final : public QObject {
    Q_OBJECT

public:
    MenuState(MenuCommands commands, QObject* parent);

    const MenuCommands& commands() const { return commands_; }
    UpdateCheckState& updates() const { return *updates_; }

    void addRefresh(std::function<void()> refresh) { refreshers_.push_back(std::move(refresh)); }
    void refresh();

private:
    MenuCommands commands_;
    UpdateCheckState* updates_;
    std::vector<std::function<void()>> refreshers_;
};

// The editor's menus, made in one place so that every window carries the
// same menu bar: File, Edit, View, Slide and Help. Undo and Redo are those
// of the window's own undo stack, named after the step they take back; a
// window without one has them disabled. Cut, Copy, Paste and Select All act
// on the focused text field only.
namespace MenuFactory {

MenuState& populate(QMenuBar& menuBar, QUndoStack* undoStack, MenuCommands commands);

// A recent package as the menu names it: "MyApp — ~/Code/app/store", the
// package's name without ".kelto" over its folder, "~" for the home folder.
QString recentTitle(const std::filesystem::path& package, const std::filesystem::path& home);
// The folder that holds the package, "~" for the home folder.
QString recentFolder(const std::filesystem::path& package, const std::filesystem::path& home);

}  // namespace MenuFactory
}  // namespace kelto::app
