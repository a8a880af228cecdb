/*
 * Paints one dashed vertical line over the full height of the board for each x position it was
 * given. The board size and the positions arrive together through setSeams, and the bounds depend
 * on the size alone.
 */
#include "KeltoApp/Canvas/SeamsItem.hpp"

#include <QPainter>
#include <cmath>

namespace kelto::app {

namespace {

constexpr double seamWidth = 1;
constexpr double seamOpacity = 0.7;
constexpr double seamShadowOpacity = 0.25;

}  // namespace

SeamsItem::SeamsItem(QGraphicsItem* parent) : QGraphicsItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
}

void SeamsItem::setSeams(QSizeF board, std::vector<double> xs) {
    if (board == board_ && xs == xs_) {
        return;
    }
    prepareGeometryChange();
    board_ = board;
    xs_ = std::move(xs);
}

QRectF SeamsItem::boundingRect() const {
    // The margin leaves room for the 2-point shadow when a seam lies on the board's very edge.
    return QRectF(QPointF(), board_).adjusted(-2, -2, 2, 2);
}

void SeamsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // A faint dark line under each dash keeps the seam visible on white.
    QPen shadow(QColor(0, 0, 0, static_cast<int>(std::lround(255 * seamShadowOpacity))),
                seamWidth + 1);
    // Dash lengths count in pen widths: at 2 points wide, 3 and 2.5 give the same 6 and 5 points
    // as the 1-point white pen, so the two patterns coincide.
    shadow.setDashPattern({6.0 / 2, 5.0 / 2});
    shadow.setCapStyle(Qt::FlatCap);
    QColor white(Qt::white);
    white.setAlphaF(seamOpacity);
    QPen dashes(white, seamWidth);
    dashes.setDashPattern({6, 5});
    dashes.setCapStyle(Qt::FlatCap);
    dashes.setMiterLimit(10);
    for (const double x : xs_) {
        painter->setPen(shadow);
        painter->drawLine(QPointF(x, 0), QPointF(x, board_.height()));
        painter->setPen(dashes);
        painter->drawLine(QPointF(x, 0), QPointF(x, board_.height()));
    }
}

}  // namespace kelto::app
