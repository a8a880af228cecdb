#pragma once

#include <QGraphicsItem>
#include <QSizeF>
#include <vector>

namespace kelto::app {

class EditorCanvas;

// The snap lines of the move in progress, across the whole board; nothing
// at any other time.
class GuidesItem final : public QGraphicsItem {
public:
    explicit GuidesItem(EditorCanvas& canvas, QGraphicsItem* parent = nullptr);
    // After the canvas's size or interaction changed.
    void refresh();

    // The vertical and horizontal lines shown, in canvas points.
    std::vector<double> verticalLines() const;
    std::vector<double> horizontalLines() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    EditorCanvas& canvas_;
};

}  // namespace kelto::app
