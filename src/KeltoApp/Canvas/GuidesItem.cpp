/*
 * Draws the snap lines of a move drag across the whole board. It stores no lines: each query and
 * each paint reads the canvas's interaction afresh, takes the guides if that interaction is a
 * move, and scales them from board pixels to canvas points. Whoever changes the interaction or the
 * canvas size therefore has to call refresh, or the old lines stay on screen.
 */
#include "KeltoApp/Canvas/GuidesItem.hpp"

#include <QPainter>

#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {

namespace {

constexpr double guideWidth = 1;

// The guides of the move in progress, in board pixels.
const CanvasGuides* movingGuides(const EditorCanvas& canvas) {
    const std::optional<CanvasInteraction>& interaction = canvas.interaction();
    if (!interaction) {
        return nullptr;
    }
    const auto* move = std::get_if<CanvasInteraction::Move>(&interaction->gesture);
    return move ? &move->guides : nullptr;
}

std::vector<double> guidesInPoints(const std::vector<double>& pixels, double k) {
    std::vector<double> points;
    for (const double pixel : pixels) {
        points.push_back(pixel * k);
    }
    return points;
}

}  // namespace

GuidesItem::GuidesItem(EditorCanvas& canvas, QGraphicsItem* parent)
    : QGraphicsItem(parent), canvas_(canvas) {
    // Presses go to the items beneath, so a line lying over an element does not take its click.
    setAcceptedMouseButtons(Qt::NoButton);
}

void GuidesItem::refresh() {
    prepareGeometryChange();
    update();
}

std::vector<double> GuidesItem::verticalLines() const {
    const CanvasGuides* guides = movingGuides(canvas_);
    return guides ? guidesInPoints(guides->x, canvas_.displayFactor()) : std::vector<double>{};
}

std::vector<double> GuidesItem::horizontalLines() const {
    const CanvasGuides* guides = movingGuides(canvas_);
    return guides ? guidesInPoints(guides->y, canvas_.displayFactor()) : std::vector<double>{};
}

QRectF GuidesItem::boundingRect() const {
    // One guide width larger on each side: the line at x = 0 is painted from -0.5 to 0.5, half of
    // it off the board.
    return QRectF(QPointF(), canvas_.canvasSize())
        .adjusted(-guideWidth, -guideWidth, guideWidth, guideWidth);
}

void GuidesItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) {
    const QColor magenta = Brand::magenta().resolved(widget ? widget->palette() : QPalette());
    const QSizeF size = canvas_.canvasSize();
    for (const double x : verticalLines()) {
        painter->fillRect(QRectF(x - guideWidth / 2, 0, guideWidth, size.height()), magenta);
    }
    for (const double y : horizontalLines()) {
        painter->fillRect(QRectF(0, y - guideWidth / 2, size.width(), guideWidth), magenta);
    }
}

}  // namespace kelto::app
