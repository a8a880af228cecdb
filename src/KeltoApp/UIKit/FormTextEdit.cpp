#include "KeltoApp/UIKit/FormTextEdit.hpp"

#include <QKeyEvent>

#include "KeltoApp/UIKit/HistoryKeys.hpp"

namespace kelto::app {

FormTextEdit::FormTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setUndoRedoEnabled(false);
    setTabChangesFocus(true);
}

bool FormTextEdit::event(QEvent* event) {
    // Unaccepted, the override lets the window's Undo and Redo run;
    // QPlainTextEdit would take them for its own (disabled) history.
    if (event->type() == QEvent::ShortcutOverride &&
        isHistoryKey(static_cast<const QKeyEvent&>(*event))) {
        event->ignore();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void FormTextEdit::keyPressEvent(QKeyEvent* event) {
    if (isHistoryKey(*event)) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace kelto::app
