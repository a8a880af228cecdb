#pragma once

class QKeyEvent;

namespace kelto::app {

// Whether a key is one of the window's Undo and Redo: the platform's
// bindings and the window's own (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y), which a
// desktop theme may not list. A text field of the window leaves these keys
// to the window's actions, so that the model's steps are the only history.
bool isHistoryKey(const QKeyEvent& event);

}  // namespace kelto::app
