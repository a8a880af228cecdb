/*
 * Paints a filled button by hand while prominent and leaves everything else to QPushButton. The
 * fill is resolved from the palette at each paint and the title colour is derived from that fill,
 * so neither is stored and both follow a palette change.
 */
#include "KeltoApp/UIKit/ProminentButton.hpp"

#include <QStyleOptionButton>
#include <QStylePainter>

#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

constexpr double faceCorner = 5;
// How much a pressed face darkens, and how faint a disabled button is.
constexpr int pressedDarker = 115;
constexpr double disabledOpacity = 0.45;

}  // namespace

ProminentButton::ProminentButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent) {}

void ProminentButton::setProminent(bool prominent) {
    if (prominent != prominent_) {
        prominent_ = prominent;
        update();
    }
}

QColor ProminentButton::fill() const {
    return Brand::magenta().resolved(palette());
}

QColor ProminentButton::titleColor() const {
    return titleColorOn(fill());
}

QColor ProminentButton::titleColorOn(const QColor& fill) {
    const QColor white(Qt::white);
    const QColor dark = Brand::ink().light();
    const RGBColor face = rgbColor(fill);
    // A tie goes to white.
    return face.contrast(rgbColor(white)) >= face.contrast(rgbColor(dark)) ? white : dark;
}

void ProminentButton::paintEvent(QPaintEvent* event) {
    if (!prominent_) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Set before anything is drawn, so it fades the fill, the title and the focus frame alike.
        painter.setOpacity(disabledOpacity);
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.setPen(Qt::NoPen);
    // QColor::darker(115) divides the brightness by 1.15, so a value of 230 becomes 200. The title
    // colour is still chosen against the undarkened fill and does not flip during a press.
    painter.setBrush(isDown() ? fill().darker(pressedDarker) : fill());
    painter.drawRoundedRect(QRectF(rect()), faceCorner, faceCorner);
    // The title in the same colour in every state; the opacity marks a
    // disabled button.
    option.palette.setColor(QPalette::ButtonText, titleColor());
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
    // Only the label is drawn by the style here, so the focus frame has to be added separately.
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace kelto::app
