#include "KeltoApp/Shell/MenuFactory.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

namespace kelto::app {
namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("MenuFactory", text);
}

void addCommand(QMenu& menu, const QString& title, const QKeySequence& shortcut,
                const std::function<void()>& command) {
    QAction* action = menu.addAction(title);
    action->setShortcut(shortcut);
    action->setEnabled(static_cast<bool>(command));
    if (command) {
        QObject::connect(action, &QAction::triggered, action, [command] { command(); });
    }
}

}  // namespace

void MenuFactory::populate(QMenuBar& menuBar, QUndoStack& undoStack, const MenuCommands& commands) {
    QMenu* file = menuBar.addMenu(tr("&File"));
    addCommand(*file, tr("Open Project…"), QKeySequence(Qt::CTRL | Qt::Key_O),
               commands.openProject);
    file->addSeparator();
    addCommand(*file, tr("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W), commands.closeWindow);
    addCommand(*file, tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), commands.quit);

    QMenu* edit = menuBar.addMenu(tr("&Edit"));
    QAction* undo = undoStack.createUndoAction(edit);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    edit->addAction(undo);
    QAction* redo = undoStack.createRedoAction(edit);
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(redo);
}

}  // namespace kelto::app
