/*
 * Gives a tool button a menu it owns, then paints it with the style's menu indicator suppressed.
 */
#include "KeltoApp/UIKit/MenuButton.hpp"

#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace kelto::app {

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent), menu_(new QMenu(this)) {
    setMenu(menu_);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void MenuButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The flag is cleared only in this local option; the button keeps its menu and still opens it.
    option.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

}  // namespace kelto::app
