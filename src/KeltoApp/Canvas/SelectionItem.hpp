#pragma once

#include <QGraphicsItem>
#include <QPointF>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

namespace kelto::app {

class EditorCanvas;

class SelectionItem;

// A handle of the selection chrome: a drag that follows the pointer from its
// first point of movement and ends in one edit.
class ChromeHandle : public QGraphicsItem {
protected:
    ChromeHandle(EditorCanvas& canvas, QGraphicsItem* parent);

    // A press on the handle, before any movement.
    virtual void pressed(const SelectionItem& selection);
    // The pointer at `at` after a press at `start`, in canvas points.
    virtual void dragged(const SelectionItem& selection, QPointF start, QPointF at,
                         Qt::KeyboardModifiers modifiers) = 0;
    virtual void ended() = 0;

    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // A grab lost before the release (the chrome hidden as the board goes)
    // cuts the gesture off.
    bool sceneEvent(QEvent* event) override;

    EditorCanvas& canvas_;

private:
    std::optional<QPointF> pressedAt_;
    bool dragging_ = false;
};

// A corner handle of the selection: a 10-point square that scales the
// element radially about its centre, with a 22-point hit area.
class HandleItem final : public ChromeHandle {
public:
    HandleItem(EditorCanvas& canvas, Qt::Corner corner, QGraphicsItem* parent);
    Qt::Corner corner() const { return corner_; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void dragged(const SelectionItem& selection, QPointF start, QPointF at,
                 Qt::KeyboardModifiers modifiers) override;
    void ended() override;

private:
    Qt::Corner corner_;
};

// The knob off the selection's frame that turns the element as far as the
// pointer turns about its centre. Its stem's foot touches the middle of an
// edge of the frame; in its own points the knob stands above the foot, and
// the item is turned to stand off the other edges.
class RotationHandleItem final : public ChromeHandle {
public:
    RotationHandleItem(EditorCanvas& canvas, QGraphicsItem* parent);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void pressed(const SelectionItem& selection) override;
    void dragged(const SelectionItem& selection, QPointF start, QPointF at,
                 Qt::KeyboardModifiers modifiers) override;
    void ended() override;

private:
    // The element's rotation as shown when the drag began.
    double from_ = 0;
};

// The chrome around the selected element: its frame, the four corner
// handles, the rotation knob above the frame and a label above it. Where
// the knob or the label would cover other elements there, each goes where
// it covers less of them: the label below the frame, the knob below or
// beside it. It follows the live transform; a scale in progress grows the
// frame while strokes and handles keep their size, and the knob keeps its
// side. The label is hidden during a gesture.
class SelectionItem final : public QGraphicsItem {
public:
    explicit SelectionItem(EditorCanvas& canvas, QGraphicsItem* parent = nullptr);

    // The element the chrome is around; none hides it.
    void setElement(std::optional<ElementLayout> element);
    const std::optional<ElementLayout>& element() const { return element_; }
    void refresh();

    // The element's centre on the canvas, without a live move: the point a
    // handle scales and turns about.
    QPointF pivot() const;
    // "<label> · Spread · Auto", leaving out what does not apply.
    static QString labelText(const ElementLayout& element);
    QGraphicsItem& label() const { return *label_; }
    HandleItem& handle(Qt::Corner corner) const;
    RotationHandleItem& rotationHandle() const { return *knob_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF frameRect() const;
    // The index of the place, in the chrome's own points, that covers
    // least of the other elements (see chromePlace).
    std::size_t placeAmongOthers(const std::vector<QRectF>& places) const;

    EditorCanvas& canvas_;
    std::optional<ElementLayout> element_;
    std::array<HandleItem*, 4> handles_{};
    RotationHandleItem* knob_;
    std::size_t knobSide_ = 0;
    QGraphicsItem* label_;
};

}  // namespace kelto::app
