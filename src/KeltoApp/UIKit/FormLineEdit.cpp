/*
 * Keeps a line edit and a model text in step through `binding_`. Typing goes out by `textEdited`
 * to the binding's writer; model changes come in by `refresh` or `reload`, which both end in
 * `showText`. Undo and redo keys are turned away both as shortcut overrides and as key presses.
 */
#include "KeltoApp/UIKit/FormLineEdit.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "KeltoApp/UIKit/CaretMapping.hpp"
#include "KeltoApp/UIKit/HistoryKeys.hpp"

namespace kelto::app {

FormLineEdit::FormLineEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& typed) { binding_.write(typed.toStdString()); });
}

void FormLineEdit::bind(Reader read, Writer write) {
    // Replaced before the reload, so that the text shown comes from the new reader.
    binding_ = ModelTextBinding(std::move(read), std::move(write));
    reload();
}

void FormLineEdit::refresh() {
    if (std::optional<std::string> text = binding_.changed()) {
        showText(QString::fromStdString(*text));
    }
}

void FormLineEdit::reload() {
    if (binding_.isBound()) {
        showText(QString::fromStdString(binding_.read()));
    }
}

void FormLineEdit::showText(const QString& shown) {
    const QString before = this->text();
    if (shown == before) {
        return;
    }
    const int cursor = cursorPosition();
    const int start = selectionStart();
    // The anchor is the selection's end away from the caret: with 1 to 4 selected and the caret at
    // 1, it is 4. These are read before `setText`, which drops the selection and moves the caret.
    const int anchor = start < 0 ? cursor : (cursor == start ? selectionEnd() : start);
    // setText emits no textEdited, so nothing is written back.
    setText(shown);
    const TextSelection kept = selectionAfterChange(before, shown, {anchor, cursor});
    if (kept.anchor == kept.position) {
        setCursorPosition(kept.position);
    } else {
        // A negative length selects backwards and leaves the caret in front: anchor 4 and position
        // 1 give -3.
        setSelection(kept.anchor, kept.position - kept.anchor);
    }
}

bool FormLineEdit::event(QEvent* event) {
    // Unaccepted, the override lets the window's Undo and Redo run;
    // QLineEdit would take them for its own history.
    if (event->type() == QEvent::ShortcutOverride &&
        isHistoryKey(static_cast<const QKeyEvent&>(*event))) {
        event->ignore();
        return true;
    }
    return QLineEdit::event(event);
}

void FormLineEdit::keyPressEvent(QKeyEvent* event) {
    // Reached when no shortcut took the key; ignored, it goes on to the parent widget.
    if (isHistoryKey(*event)) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FormLineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // Known by their titles, the menu's own, with their keys after a tab.
    const QString undo = QLineEdit::tr("&Undo");
    const QString redo = QLineEdit::tr("&Redo");
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(undo) || action->text().startsWith(redo)) {
            action->setEnabled(false);
        }
    }
    // `popup` returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace kelto::app
