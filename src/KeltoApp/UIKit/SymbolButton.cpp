/*
 * Builds a flat, icon-only tool button whose help string serves as both tooltip and accessible
 * name.
 */
#include "KeltoApp/UIKit/SymbolButton.hpp"

#include <QToolButton>

#include "KeltoApp/UIKit/Icons.hpp"

namespace kelto::app {

QToolButton* symbolOnlyButton(std::string_view symbol, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace kelto::app
