/*
 * Draws a colour as a button and ties it to the window's shared colour dialog. A click opens the
 * dialog on the well's target; the router hands changes back through pick, which only emits a
 * signal, and the drawn colour follows once setColor is called. A new colour, a new target and
 * destruction are reported to the router.
 */
#include "KeltoApp/UIKit/ColorWell.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ColorDialogRouter.hpp"

namespace kelto::app {
namespace {

constexpr int wellWidth = 44;
constexpr int wellHeight = 22;
constexpr qreal cornerRadius = 5;
constexpr int checkerSide = 5;

// Squares alternate by the parity of column plus row: at offset (5, 0) the sum is 1, so grey; at
// (5, 5) it is 2 and stays white. The last squares can run past the area, so the caller clips.
void paintCheckerboard(QPainter& painter, const QRect& area) {
    painter.fillRect(area, QColor(255, 255, 255));
    for (int y = area.top(); y <= area.bottom(); y += checkerSide) {
        for (int x = area.left(); x <= area.right(); x += checkerSide) {
            if (((x - area.left()) / checkerSide + (y - area.top()) / checkerSide) % 2 == 1) {
                painter.fillRect(QRect(x, y, checkerSide, checkerSide), QColor(204, 204, 204));
            }
        }
    }
}

}  // namespace

ColorWell::ColorWell(ColorTarget target, QWidget* parent)
    : QAbstractButton(parent), target_(std::move(target)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this,
            [this] { ColorDialogRouter::of(*this).open(*this); });
}

ColorWell::~ColorWell() {
    leaveDialog();
}

void ColorWell::setTarget(ColorTarget target) {
    if (target == target_) {
        return;
    }
    // The router matches by the well's target, so it has to be told while the old one is still
    // set.
    leaveDialog();
    target_ = std::move(target);
}

void ColorWell::setColor(const QColor& color) {
    if (color == color_) {
        return;
    }
    // Stored before the router is told, as the router reads the colour back from the well.
    color_ = color;
    update();
    if (ColorDialogRouter* router = ColorDialogRouter::existing(*this)) {
        router->wellShows(*this);
    }
}

void ColorWell::pick(const QColor& color) {
    emit picked(color);
}

void ColorWell::leaveDialog() {
    if (ColorDialogRouter* router = ColorDialogRouter::existing(*this)) {
        router->wellLeaves(*this);
    }
}

QSize ColorWell::sizeHint() const {
    return {wellWidth, wellHeight};
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the 1-wide border, centred on this path, fills whole pixels
    // along the edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, cornerRadius, cornerRadius);

    painter.save();
    painter.setClipPath(outline);
    if (color_.alpha() < 255) {
        paintCheckerboard(painter, rect());
    }
    painter.fillRect(rect(), color_);
    // Lifts the clip, which would cut off the border's outer half.
    painter.restore();

    // The secondary ink, as the radio buttons' rim: a colour close to the
    // card's (black in dark, white in light) still shows where the well is.
    QColor border = Brand::ink2().resolved(palette());
    if (hasFocus() || isDown()) {
        border = Brand::magenta().resolved(palette());
    }
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    if (!isEnabled()) {
        painter.fillPath(outline, QColor(128, 128, 128, 96));
    }
}

// The border is resolved from the palette and the grey veil depends on the enabled state, so
// either change needs a repaint.
void ColorWell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
        update();
    }
    QAbstractButton::changeEvent(event);
}

}  // namespace kelto::app
