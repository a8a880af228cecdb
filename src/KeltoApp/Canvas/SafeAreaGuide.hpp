#pragma once

#include <QGraphicsItem>
#include <QRectF>

namespace kelto::app {

// The dashed frame of a creative's safe area, labelled "Safe area" just
// above its top-left corner: what every device shows of the art. Takes no
// clicks.
class SafeAreaGuide final : public QGraphicsItem {
public:
    SafeAreaGuide();

    // The safe area in canvas points.
    void setRect(const QRectF& rect);
    const QRectF& rect() const { return rect_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF labelRect() const;

    QRectF rect_;
};

}  // namespace kelto::app
