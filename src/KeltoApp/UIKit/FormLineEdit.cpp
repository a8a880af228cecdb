#include "KeltoApp/UIKit/FormLineEdit.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "KeltoApp/UIKit/HistoryKeys.hpp"

namespace kelto::app {

FormLineEdit::FormLineEdit(QWidget* parent) : QLineEdit(parent) {}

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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace kelto::app
