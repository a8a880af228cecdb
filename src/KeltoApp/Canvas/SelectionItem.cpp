/*
 * Draws the frame around the selected element and turns drags on its handles into canvas
 * interactions. SelectionItem sits at the element's centre and owns four corner handles, a
 * rotation knob and a label as child items, so they move and turn with it. A handle records the
 * press, opens a gesture on the canvas and, past a small threshold, sends a scale or a rotation on
 * each move; the release ends the edit and closes the gesture. The live transform comes back from
 * the canvas, and refresh places the chrome by it.
 */
#include "KeltoApp/Canvas/SelectionItem.hpp"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QTransform>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/CanvasFont.hpp"
#include "KeltoApp/Canvas/CanvasGestures.hpp"
#include "KeltoApp/Canvas/ChromePlace.hpp"
#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/GestureMath.hpp"
#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {

namespace {

constexpr double chromeStroke = 1.5;
constexpr double chromeHandleSize = 10;
constexpr double chromeHandleCorner = 2.5;
constexpr double chromeHandleReach = 6;
constexpr double chromeKnobSize = 12;
constexpr double chromeStemWidth = 1.5;
constexpr double chromeStemHeight = 22;
// The knob's offset above the frame: its own height, so its stem stands on
// the top edge.
constexpr double chromeKnobRise = chromeKnobSize + chromeStemHeight;
// Handles follow the pointer from the first point of movement.
constexpr double chromeHandleThreshold = 1;
constexpr double chromeLabelRise = 22;
constexpr double chromeLabelPaddingX = 6;
constexpr double chromeLabelPaddingY = 2;

QFont chromeLabelFont() {
    // lround takes halves away from zero, so the label is set at 11 pixels.
    return canvasFont(static_cast<int>(std::lround(10.5)), QFont::DemiBold);
}

// Painting may come without a widget; the default palette stands in then.
QColor chromeMagenta(const QWidget* widget) {
    return Brand::magenta().resolved(widget ? widget->palette() : QPalette());
}

// The label above the chrome: it takes no clicks.
class ChromeLabelItem final : public QGraphicsSimpleTextItem {
public:
    explicit ChromeLabelItem(QGraphicsItem* parent) : QGraphicsSimpleTextItem(parent) {
        setAcceptedMouseButtons(Qt::NoButton);
        setFont(chromeLabelFont());
        setBrush(Qt::white);
    }
    // The padding is part of the bounds, so the capsule is painted inside them and refresh
    // measures the whole capsule when it picks a place. The item's origin stays at the text, not
    // at the capsule's corner.
    QRectF boundingRect() const override {
        return QGraphicsSimpleTextItem::boundingRect().adjusted(
            -chromeLabelPaddingX, -chromeLabelPaddingY, chromeLabelPaddingX, chromeLabelPaddingY);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget) override {
        const QRectF capsule = boundingRect();
        painter->setPen(Qt::NoPen);
        painter->setBrush(chromeMagenta(widget));
        painter->drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        QGraphicsSimpleTextItem::paint(painter, option, widget);
    }
};

}  // namespace

ChromeHandle::ChromeHandle(EditorCanvas& canvas, QGraphicsItem* parent)
    : QGraphicsItem(parent), canvas_(canvas) {
    setAcceptedMouseButtons(Qt::LeftButton);
}

// Does nothing by default; a handle that needs a starting value overrides it.
void ChromeHandle::pressed(const SelectionItem&) {}

void ChromeHandle::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    pressedAt_ = event->scenePos();
    dragging_ = false;
    canvas_.beginGesture();
    // The cast holds because SelectionItem creates its handles with itself as the parent; a handle
    // under any other parent would break it.
    pressed(*static_cast<const SelectionItem*>(parentItem()));
    // Accepting the press makes this item the mouse grabber, which is what brings it the moves and
    // the release.
    event->accept();
}

void ChromeHandle::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    const auto& selection = *static_cast<const SelectionItem*>(parentItem());
    // The selection can be emptied in the middle of a drag, and the dragged overrides read
    // element() without checking it.
    if (!pressedAt_ || !selection.element()) {
        return;
    }
    const QPointF at = event->scenePos();
    // The threshold counts only until the drag starts, so the pointer can later return to its
    // starting point and undo the change. From a press at (100, 100), a move to (100.6, 100.6) is
    // about 0.85 points and is ignored; (101, 100) starts the drag.
    if (!dragging_ &&
        std::hypot(at.x() - pressedAt_->x(), at.y() - pressedAt_->y()) < chromeHandleThreshold) {
        return;
    }
    dragging_ = true;
    dragged(selection, *pressedAt_, at, event->modifiers());
}

void ChromeHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {
    const bool dragged = dragging_;
    // Cleared before anything else runs: Qt sends UngrabMouse after a normal release too, and an
    // empty pressedAt_ tells sceneEvent that this gesture was not cut off.
    pressedAt_.reset();
    dragging_ = false;
    // A plain click makes no edit, but the gesture opened by the press still has to be closed.
    if (dragged) {
        ended();
    }
    canvas_.endGesture();
}

bool ChromeHandle::sceneEvent(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse && pressedAt_) {
        pressedAt_.reset();
        dragging_ = false;
        canvas_.cutGesture();
    }
    return QGraphicsItem::sceneEvent(event);
}

HandleItem::HandleItem(EditorCanvas& canvas, Qt::Corner corner, QGraphicsItem* parent)
    : ChromeHandle(canvas, parent), corner_(corner) {
    // Each corner shows the diagonal it drags along.
    const bool falling = corner == Qt::TopLeftCorner || corner == Qt::BottomRightCorner;
    setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
}

QRectF HandleItem::boundingRect() const {
    // 5 + 6 = 11 points each way from the origin, so placing the item on a corner of the frame
    // centres it there.
    const double reach = chromeHandleSize / 2 + chromeHandleReach;
    return {-reach, -reach, 2 * reach, 2 * reach};
}

QPainterPath HandleItem::shape() const {
    QPainterPath path;
    path.addRoundedRect(boundingRect(), chromeHandleCorner + chromeHandleReach,
                        chromeHandleCorner + chromeHandleReach);
    return path;
}

void HandleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) {
    // A stroke straddles its path. Pulling the path in by 0.75 leaves a square of 8.5 points whose
    // outer edge measures the full 10.
    const double inset = chromeStroke / 2;
    const QRectF square(-chromeHandleSize / 2 + inset, -chromeHandleSize / 2 + inset,
                        chromeHandleSize - chromeStroke, chromeHandleSize - chromeStroke);
    painter->setPen(QPen(chromeMagenta(widget), chromeStroke));
    painter->setBrush(Qt::white);
    painter->drawPath(continuousOutline(square, chromeHandleCorner - inset));
}

void HandleItem::dragged(const SelectionItem& selection, QPointF start, QPointF at,
                         Qt::KeyboardModifiers) {
    // The factor is measured from the press, not from the previous move, so small errors don't add
    // up. When there is no factor for this position, the last interaction stands.
    if (const std::optional<double> factor =
            GestureMath::scaleFactor(selection.pivot(), start, at)) {
        canvas_.setInteraction(
            CanvasInteraction{CanvasInteraction::Scale{selection.element()->uid(), *factor}});
    }
}

void HandleItem::ended() {
    CanvasGestures::endScale(canvas_);
}

RotationHandleItem::RotationHandleItem(EditorCanvas& canvas, QGraphicsItem* parent)
    : ChromeHandle(canvas, parent) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Drag to rotate · Shift for 15° steps"));
}

// The knob's own origin is the stem's foot; the knob sits above it.
QRectF RotationHandleItem::boundingRect() const {
    const double reach = chromeKnobSize / 2 + chromeHandleReach;
    return {-reach, -chromeKnobRise - chromeHandleReach, 2 * reach,
            chromeKnobRise + chromeHandleReach};
}

// Only a circle of radius 12 around the knob's centre, 28 points above the foot, takes the
// pointer. The lower 16 points of the stem let clicks through to what lies below.
QPainterPath RotationHandleItem::shape() const {
    const double reach = chromeKnobSize / 2 + chromeHandleReach;
    QPainterPath path;
    path.addEllipse(QPointF(0, -chromeKnobRise + chromeKnobSize / 2), reach, reach);
    return path;
}

void RotationHandleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*,
                               QWidget* widget) {
    const QColor magenta = chromeMagenta(widget);
    painter->fillRect(
        QRectF(-chromeStemWidth / 2, -chromeStemHeight, chromeStemWidth, chromeStemHeight),
        magenta);
    // The circle's outer edge runs from 34 to 22 points above the foot, so it rests on the stem's
    // upper end.
    const double inset = chromeStroke / 2;
    painter->setPen(QPen(magenta, chromeStroke));
    painter->setBrush(Qt::white);
    painter->drawEllipse(QPointF(0, -chromeKnobRise + chromeKnobSize / 2),
                         chromeKnobSize / 2 - inset, chromeKnobSize / 2 - inset);
}

void RotationHandleItem::pressed(const SelectionItem& selection) {
    // During the drag refresh writes the live turn into the selection's own rotation, so the
    // starting angle has to be taken now, before the first move.
    from_ = selection.rotation();
}

void RotationHandleItem::dragged(const SelectionItem& selection, QPointF start, QPointF at,
                                 Qt::KeyboardModifiers modifiers) {
    // Read on each move, so pressing or releasing Shift in the middle of a drag switches the steps
    // on or off.
    const bool steps = modifiers.testFlag(Qt::ShiftModifier);
    const double degrees = GestureMath::turnedAngle(selection.pivot(), start, at, from_, steps);
    canvas_.setInteraction(
        CanvasInteraction{CanvasInteraction::Rotate{selection.element()->uid(), degrees}});
}

void RotationHandleItem::ended() {
    CanvasGestures::endRotate(canvas_);
}

SelectionItem::SelectionItem(EditorCanvas& canvas, QGraphicsItem* parent)
    : QGraphicsItem(parent), canvas_(canvas) {
    // Only the handles take clicks: a click inside the frame reaches the
    // element's own region below.
    setAcceptedMouseButtons(Qt::NoButton);
    const std::array corners = {Qt::TopLeftCorner, Qt::TopRightCorner, Qt::BottomLeftCorner,
                                Qt::BottomRightCorner};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // The parent owns these items, as it does the knob and the label; the raw pointers stay
        // valid as long as the selection item lives.
        handles_[i] = new HandleItem(canvas, corners[i], this);
    }
    knob_ = new RotationHandleItem(canvas, this);
    label_ = new ChromeLabelItem(this);
    setVisible(false);
}

void SelectionItem::setElement(std::optional<ElementLayout> element) {
    // The bounds depend on element_, so the scene must hear of the change before the element is
    // replaced.
    prepareGeometryChange();
    element_ = std::move(element);
    refresh();
}

QPointF SelectionItem::pivot() const {
    if (!element_) {
        return {};
    }
    // Layout units become canvas points here: a frame from x 100 to 300 has its middle at 200,
    // which is 100 at a display factor of 0.5.
    const double k = canvas_.displayFactor();
    return {element_->frame.midX() * k, element_->frame.midY() * k};
}

QString SelectionItem::labelText(const ElementLayout& element) {
    QStringList parts;
    if (!element.label.empty()) {
        parts << QString::fromStdString(element.label);
    }
    if (element.owner.kind == ElementOwner::Kind::spread) {
        parts << QStringLiteral("Spread");
    }
    if (!element.isManual) {
        parts << QStringLiteral("Auto");
    }
    return parts.join(QStringLiteral(" · "));
}

HandleItem& SelectionItem::handle(Qt::Corner corner) const {
    for (HandleItem* handle : handles_) {
        if (handle->corner() == corner) {
            return *handle;
        }
    }
    return *handles_.front();
}

// Centred on the origin, since the item's position is the element's centre. The live scale goes
// into the size instead of the item's transform, which would thicken the strokes and handles. A
// 200 by 100 element at display factor 0.5 and live scale 1.2 gives 120 by 60, starting at (-60,
// -30).
QRectF SelectionItem::frameRect() const {
    if (!element_) {
        return {};
    }
    const double k = canvas_.displayFactor();
    const double scale = canvas_.live(element_->uid()).scale;
    const double width = element_->frame.width() * k * scale;
    const double height = element_->frame.height() * k * scale;
    return {-width / 2, -height / 2, width, height};
}

// Reads the canvas's live transform and display factor and places all parts by them. Handles, knob
// and label keep their places until it runs again, so it has to follow a change in either.
void SelectionItem::refresh() {
    setVisible(element_.has_value());
    if (!element_) {
        return;
    }
    prepareGeometryChange();
    const LiveTransform live = canvas_.live(element_->uid());
    // Set before the knob and label are placed, because placeAmongOthers moves their candidate
    // places by pos().
    setPos(pivot() + live.offset);
    // A live rotation is the whole angle and replaces the element's own; it is not added to it.
    setRotation(live.rotation.value_or(element_->rotation));
    const QRectF frame = frameRect();
    for (HandleItem* handle : handles_) {
        switch (handle->corner()) {
            case Qt::TopLeftCorner:
                handle->setPos(frame.topLeft());
                break;
            case Qt::TopRightCorner:
                handle->setPos(frame.topRight());
                break;
            case Qt::BottomLeftCorner:
                handle->setPos(frame.bottomLeft());
                break;
            case Qt::BottomRightCorner:
                handle->setPos(frame.bottomRight());
                break;
        }
    }
    // The knob's feet in the order it prefers them, each with the turn
    // that stands the knob off its edge.
    const std::array<std::pair<QPointF, double>, 4> knobSides = {{
        {{frame.center().x(), frame.top()}, 0},
        {{frame.center().x(), frame.bottom()}, 180},
        {{frame.right(), frame.center().y()}, 90},
        {{frame.left(), frame.center().y()}, -90},
    }};
    // A gesture moves or grows the frame under the pointer: the knob it
    // started from stays on its side until the gesture ends.
    if (!canvas_.interaction()) {
        std::vector<QRectF> places;
        for (const auto& [foot, turn] : knobSides) {
            // Turns the knob's bounds about its foot, then moves them to the edge. At 180 the box
            // from 40 points above the foot up to the foot becomes one from the foot to 40 below,
            // which stands off the bottom edge.
            places.push_back(
                QTransform().rotate(turn).mapRect(knob_->boundingRect()).translated(foot));
        }
        knobSide_ = placeAmongOthers(places);
    }
    knob_->setPos(knobSides[knobSide_].first);
    knob_->setRotation(knobSides[knobSide_].second);
    auto* label = static_cast<ChromeLabelItem*>(label_);
    label->setText(labelText(*element_));
    // The label's origin is its text, so the padding is added back: the capsule then starts level
    // with the frame's left edge, 22 points above its top.
    const QPointF above(frame.left() + chromeLabelPaddingX,
                        frame.top() - chromeLabelRise + chromeLabelPaddingY);
    // As far under the bottom edge as the place above is over the top edge.
    const QPointF below(above.x(), frame.bottom() + chromeLabelRise -
                                       label->boundingRect().height() + chromeLabelPaddingY);
    const QRectF shape = label->boundingRect();
    const std::size_t labelPlace =
        placeAmongOthers({shape.translated(above), shape.translated(below)});
    label->setPos(labelPlace == 0 ? above : below);
    label->setVisible(!canvas_.interaction());
    update();
}

// Needs an element: refresh returns early without one, and the comparison below reads its uid
// unchecked.
std::size_t SelectionItem::placeAmongOthers(const std::vector<QRectF>& places) const {
    const std::optional<ComposedSlide>& composed = canvas_.loader().composed();
    if (!composed) {
        // With no composed slide there are no other frames to avoid, so the first place, the
        // preferred one, is taken.
        return 0;
    }
    // The places and the other frames on the canvas, turned with nothing:
    // near enough for chrome that only has to stay clear.
    const double k = canvas_.displayFactor();
    std::vector<QRectF> shown;
    for (const QRectF& place : places) {
        shown.push_back(place.translated(pos()));
    }
    std::vector<QRectF> others;
    for (const ElementLayout& other : composed->elements) {
        // The selected element is left out, or its own frame would count against the places around
        // it.
        if (other.uid() != element_->uid()) {
            others.emplace_back(other.frame.x() * k, other.frame.y() * k, other.frame.width() * k,
                                other.frame.height() * k);
        }
    }
    return chromePlace(shown, others);
}

QRectF SelectionItem::boundingRect() const {
    // The frame's stroke is painted inside frameRect, so this margin is ample. Handles, knob and
    // label are child items with bounds of their own and need no room here.
    return frameRect().adjusted(-chromeStroke, -chromeStroke, chromeStroke, chromeStroke);
}

void SelectionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) {
    // Moves the stroke inwards by half its width, so its outer edge lies on the element's frame.
    const double inset = chromeStroke / 2;
    painter->setPen(QPen(chromeMagenta(widget), chromeStroke));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frameRect().adjusted(inset, inset, -inset, -inset));
}

}  // namespace kelto::app
