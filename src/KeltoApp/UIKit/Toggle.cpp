/*
 * Lets the base class paint the whole check box, then, on a dark palette only, strokes a rounded
 * outline over its indicator.
 */
#include "KeltoApp/UIKit/Toggle.hpp"

#include <QPainter>
#include <QStyleOptionButton>

#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

constexpr qreal toggleRimRadius = 2;

}  // namespace

Toggle::Toggle(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void Toggle::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    if (!Brand::isDark(palette())) {
        return;  // Fusion's own rim shows on a light sheet
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Brand::ink2().resolved(palette()), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-wide pen straddles its path, so half a unit inward on each side keeps the stroke
    // within the box: 16 wide runs from 0.5 to 15.5.
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), toggleRimRadius,
                            toggleRimRadius);
}

}  // namespace kelto::app
