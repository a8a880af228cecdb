/*
 * Draws a dashed rectangle with a small capsule label over its top-left corner. The rectangle is
 * the item's only state: setRect replaces it, and the label's place, the bounds and the painting
 * are all worked out from it on demand. An empty rectangle paints nothing, label included.
 */
#include "KeltoApp/Canvas/SafeAreaGuide.hpp"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/CanvasFont.hpp"

namespace kelto::app {

namespace {

QFont labelFont() {
    return canvasFont(10, QFont::DemiBold);
}

QString labelText() {
    return QCoreApplication::translate("SafeAreaGuide", "Safe area");
}

}  // namespace

SafeAreaGuide::SafeAreaGuide() {
    setAcceptedMouseButtons(Qt::NoButton);
    setToolTip(QCoreApplication::translate(
        "SafeAreaGuide",
        "Every device shows what's inside. Outside, some devices crop or cover the art: keep "
        "words and the focal point inside."));
}

void SafeAreaGuide::setRect(const QRectF& rect) {
    if (rect == rect_) {
        return;
    }
    // Has to run before rect_ changes, because the scene still needs the old bounds to clear and
    // reindex the item.
    prepareGeometryChange();
    rect_ = rect;
}

QRectF SafeAreaGuide::labelRect() const {
    const QFontMetricsF metrics(labelFont());
    // Leaves 5 points beside the text at each end and 2 above and below it.
    const QSizeF size(metrics.horizontalAdvance(labelText()) + 10, metrics.height() + 4);
    return QRectF(rect_.topLeft() + QPointF(0, -20), size);
}

QRectF SafeAreaGuide::boundingRect() const {
    // The 2-point margin covers the outer half of the 3-point stroke, 1.5 points; the label lies
    // outside the frame and must be joined in.
    return rect_.adjusted(-2, -2, 2, 2).united(labelRect());
}

void SafeAreaGuide::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (rect_.isEmpty()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    // A dark and a light stroke: the guide stays visible on any art.
    const QList<qreal> dashes = {7, 5};
    for (const auto& [colour, width] : {std::pair{QColor::fromRgbF(0, 0, 0, 0.35f), 3.0},
                                        std::pair{QColor::fromRgbF(1, 1, 1, 0.95f), 1.2}}) {
        QPen pen(colour, width);
        // Qt counts dashes in pen widths.
        QList<qreal> pattern;
        for (const qreal dash : dashes) {
            // The 7-point dash becomes about 2.33 widths of the 3.0 pen and 5.83 of the 1.2 pen,
            // so both patterns repeat every 12 points and the light dashes stay on the dark ones.
            pattern.push_back(dash / width);
        }
        pen.setDashPattern(pattern);
        painter->setPen(pen);
        painter->drawRect(rect_);
    }
    const QRectF label = labelRect();
    painter->fillPath(continuousOutline(label, label.height() / 2),
                      QColor::fromRgbF(0, 0, 0, 0.45f));
    painter->setPen(Qt::white);
    painter->setFont(labelFont());
    painter->drawText(label, Qt::AlignCenter, labelText());
    painter->restore();
}

}  // namespace kelto::app
