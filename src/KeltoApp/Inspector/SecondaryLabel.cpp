/*
 * Colours a label's text with an ink resolved against its parent's palette and can paint it as one
 * elided line. The constructor and later palette changes both go through applyInk(), and the
 * applying_ flag keeps the change it causes from starting it again. setElided() switches the
 * minimum width and the painting together.
 */
#include "KeltoApp/Inspector/SecondaryLabel.hpp"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {

SecondaryLabel::SecondaryLabel(const QString& text, int pixels, QWidget* parent)
    : QLabel(text, parent) {
    QFont small = font();
    small.setPixelSize(pixels);
    setFont(small);
    applyInk();
}

void SecondaryLabel::applyInk() {
    // Setting the palette sends a palette change of its own.
    applying_ = true;
    // The parent's palette decides the ink, because this label's own WindowText is the colour
    // being overwritten here.
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QPalette();
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, Brand::ink2().resolved(inherited));
    setPalette(colors);
    applying_ = false;
}

void SecondaryLabel::setElided(bool elided) {
    elided_ = elided;
    // The minimum size depends on elided_, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize SecondaryLabel::minimumSizeHint() const {
    const QSize whole = QLabel::minimumSizeHint();
    if (!elided_) {
        return whole;
    }
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right(),
            whole.height()};
}

void SecondaryLabel::paintEvent(QPaintEvent* event) {
    if (!elided_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

void SecondaryLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && !applying_) {
        applyInk();
    }
    QLabel::changeEvent(event);
}

}  // namespace kelto::app
