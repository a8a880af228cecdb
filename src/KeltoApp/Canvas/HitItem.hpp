#pragma once

#include <QGraphicsItem>
#include <QPointF>
#include <optional>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

namespace kelto::app {

class DropScreenshotHint;
class EditorCanvas;

// The invisible region of one laid-out element on the canvas, at the
// element's frame with its live transform: it takes hover, clicks, double
// clicks, the move drag and, on a device, dropped screenshot files, and
// draws the hover and drop outlines. Its shape is the element's rotated
// frame, so a click goes to the topmost element inside its own outline.
class HitItem final : public QGraphicsItem {
public:
    HitItem(EditorCanvas& canvas, ElementLayout element, QGraphicsItem* parent);

    const ElementLayout& element() const { return element_; }
    std::string uid() const { return element_.uid(); }
    void setElement(ElementLayout element);
    // Takes the live transform, the hint's and the outline's state from the
    // canvas.
    void refresh();
    DropScreenshotHint* hint() const { return hint_; }

    // The first dropped file a device takes as its screenshot: a local file
    // with an image extension Kelto imports.
    static std::optional<QString> screenshotFile(const QList<QUrl>& urls);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    // A grab lost before the release (the regions hidden as the board goes)
    // cuts the gesture off.
    bool sceneEvent(QEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    QRectF frameRect() const;
    void select();
    bool isDevice() const { return element_.kind == ElementLayout::Kind::device; }

    EditorCanvas& canvas_;
    ElementLayout element_;
    DropScreenshotHint* hint_;
    // The press a move may start from; none after a double click, which
    // never moves.
    std::optional<QPointF> pressedAt_;
    bool moving_ = false;
};

}  // namespace kelto::app
