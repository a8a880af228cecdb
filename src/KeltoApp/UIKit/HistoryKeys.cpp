/*
 * Answers whether a key press is an undo or redo, asking Qt's platform bindings first and then
 * comparing three fixed combinations.
 */
#include "KeltoApp/UIKit/HistoryKeys.hpp"

#include <QKeyEvent>
#include <QKeySequence>

namespace kelto::app {

bool isHistoryKey(const QKeyEvent& event) {
    if (event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo)) {
        return true;
    }
    // The comparison is exact, so the keypad flag must go first.
    const QKeyCombination pressed(event.modifiers() & ~Qt::KeypadModifier,
                                  static_cast<Qt::Key>(event.key()));
    return pressed == QKeyCombination(Qt::CTRL, Qt::Key_Z) ||
           pressed == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z) ||
           pressed == QKeyCombination(Qt::CTRL, Qt::Key_Y);
}

}  // namespace kelto::app
