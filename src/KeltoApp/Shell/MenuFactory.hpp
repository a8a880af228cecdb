#pragma once

#include <functional>

class QMenuBar;
class QUndoStack;

namespace kelto::app {

// What the menu commands do, given by whoever owns the menu bar.
struct MenuCommands {
    std::function<void()> openProject;
    std::function<void()> closeWindow;
    std::function<void()> quit;
};

// The editor's menus, made in one place so that every window has the same:
// File ("Open Project…", "Close Window", "Quit") and Edit (Undo and Redo of
// the window's own undo stack, named after the step they take back).
namespace MenuFactory {

void populate(QMenuBar& menuBar, QUndoStack& undoStack, const MenuCommands& commands);

}  // namespace MenuFactory
}  // namespace kelto::app
