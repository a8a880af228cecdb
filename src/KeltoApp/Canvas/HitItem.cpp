/*
 * Turns pointer and drop events on one element's frame into changes of the canvas's and the
 * model's state. A press begins a gesture and selects the element, moves past a threshold publish
 * a snapped translation as the canvas's interaction, and the release hands over to
 * CanvasGestures::endMove. The item does not shift itself during the drag: refresh places it from
 * the live transform that the canvas reports. Hover and drop target are kept on the canvas too,
 * under the element's uid, and read back from there when painting.
 */
#include "KeltoApp/Canvas/HitItem.hpp"

#include <QCursor>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <array>
#include <cmath>

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/CanvasGestures.hpp"
#include "KeltoApp/Canvas/DropScreenshotHint.hpp"
#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/Snapping.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

namespace {

// A press becomes a move once the pointer has gone this far, in points.
constexpr double hitMoveThreshold = 2;
constexpr double dropOutlineWidth = 3;
constexpr double dropOutlineCorner = 8;
constexpr double hoverOutlineWidth = 1;
constexpr double hoverOutlineOpacity = 0.55;

const std::array<QString, 5> droppedImageExtensions = {
    QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("heic"),
    QStringLiteral("tiff")};

}  // namespace

HitItem::HitItem(EditorCanvas& canvas, ElementLayout element, QGraphicsItem* parent)
    : QGraphicsItem(parent), canvas_(canvas), element_(std::move(element)) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::OpenHandCursor);
    hint_ =
        new DropScreenshotHint([this] { canvas_.bridge().model().chooseScreenshot(uid()); }, this);
    // Comes after hint_ is made, because setElement ends in refresh, which uses the hint.
    setElement(element_);
}

void HitItem::setElement(ElementLayout element) {
    // Before element_ changes: the bounding rectangle is computed from its frame, and the scene
    // has to hear of the change while the old one still holds.
    prepareGeometryChange();
    element_ = std::move(element);
    const QString label = QString::fromStdString(element_.label);
    setToolTip(isDevice() ? label + QStringLiteral(": drop a screenshot here to use it") : label);
    setAcceptDrops(isDevice());
    refresh();
}

void HitItem::refresh() {
    const double k = canvas_.displayFactor();
    const LiveTransform live = canvas_.live(uid());
    // The item's origin is the centre of the element's frame, so that rotation and scale act about
    // its middle. A centre at pixel 400 with k = 0.5 and a live offset of 10 stands at 210.
    setPos(QPointF(element_.frame.midX() * k, element_.frame.midY() * k) + live.offset);
    // A live rotation replaces the element's own angle; it is not added to it.
    setRotation(live.rotation.value_or(element_.rotation));
    setScale(live.scale);
    setAcceptHoverEvents(canvas_.hoverEnabled());

    const auto* device = std::get_if<ElementLayout::DeviceContent>(&element_.content);
    hint_->setVisible(device != nullptr && !device->capture && !canvas_.interaction());
    hint_->setTargeted(canvas_.dropTarget() == uid());
    update();
}

std::optional<QString> HitItem::screenshotFile(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        // Other URLs are passed over without ending the search, so an image file later in the list
        // is still found.
        if (!url.isLocalFile()) {
            continue;
        }
        const QString path = url.toLocalFile();
        const QString extension = QFileInfo(path).suffix().toLower();
        if (std::find(droppedImageExtensions.begin(), droppedImageExtensions.end(), extension) !=
            droppedImageExtensions.end()) {
            return path;
        }
    }
    return std::nullopt;
}

QRectF HitItem::frameRect() const {
    const double k = canvas_.displayFactor();
    const double width = element_.frame.width() * k;
    const double height = element_.frame.height() * k;
    // Centred on the item's origin: a frame of 400 × 200 pixels at k = 0.5 runs from (-100, -50)
    // to (100, 50).
    return {-width / 2, -height / 2, width, height};
}

QRectF HitItem::boundingRect() const {
    return frameRect();
}

QPainterPath HitItem::shape() const {
    QPainterPath path;
    path.addRect(frameRect());
    return path;
}

void HitItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) {
    const QPalette palette = widget ? widget->palette() : QPalette();
    QColor magenta = Brand::magenta().resolved(palette);
    const std::string id = uid();
    painter->setBrush(Qt::NoBrush);
    // The drop outline goes before the hover outline, which is left out on the selected element
    // and during an interaction.
    if (canvas_.dropTarget() == id) {
        // Stroked inside the frame, as the chrome is.
        const QRectF inside = frameRect().adjusted(dropOutlineWidth / 2, dropOutlineWidth / 2,
                                                   -dropOutlineWidth / 2, -dropOutlineWidth / 2);
        painter->setPen(QPen(magenta, dropOutlineWidth));
        painter->drawPath(continuousOutline(inside, dropOutlineCorner));
    } else if (canvas_.hovered() == id && canvas_.bridge().model().selectedElement() != id &&
               !canvas_.interaction()) {
        magenta.setAlphaF(hoverOutlineOpacity);
        painter->setPen(QPen(magenta, hoverOutlineWidth));
        painter->drawRect(frameRect().adjusted(hoverOutlineWidth / 2, hoverOutlineWidth / 2,
                                               -hoverOutlineWidth / 2, -hoverOutlineWidth / 2));
    }
}

void HitItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    if (canvas_.hoverEnabled()) {
        canvas_.setHovered(uid());
    }
}

void HitItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    // Cleared only while it is still this element's, so that a late leave does not wipe out the
    // hover of another element.
    if (canvas_.hovered() == uid()) {
        canvas_.setHovered(std::nullopt);
    }
}

void HitItem::select() {
    ProjectModel& model = canvas_.bridge().model();
    const std::string id = uid();
    // Written only on a change, as mouseMoveEvent calls this again for each movement of the drag.
    if (model.selectedElement() != id) {
        model.setSelectedElement(id);
    }
    canvas_.setFocus(Qt::MouseFocusReason);
}

void HitItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // In scene coordinates: the item's own coordinates travel with it as refresh applies the live
    // offset, and a distance measured in them would be off.
    pressedAt_ = event->scenePos();
    moving_ = false;
    // Before the selection takes the focus from a field: the window stays
    // where it is from the field's edit into the gesture.
    canvas_.beginGesture();
    select();
    event->accept();
}

void HitItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressedAt_) {
        return;
    }
    const QPointF translation = event->scenePos() - *pressedAt_;
    // The threshold counts only until it is first reached; after that the pointer may return to
    // where it was pressed and the move goes on. A shift of (1, 1) is about 1.41 points and still
    // a click, while (2, 0) starts the move.
    if (!moving_ && std::hypot(translation.x(), translation.y()) < hitMoveThreshold) {
        return;
    }
    moving_ = true;
    select();
    const std::optional<ComposedSlide>& composed = canvas_.loader().composed();
    // Read at each movement, so snapping can be switched off and on in the middle of a drag. On
    // macOS Qt reports the Command key as this modifier.
    const bool snapping = !event->modifiers().testFlag(Qt::ControlModifier);
    // The translation is the whole way from the press, not the step since the last event, so that
    // the correction of one snap does not add up in the next.
    const Snapping::Snapped snapped = Snapping::snap(
        element_, translation, snapping, composed ? &*composed : nullptr, canvas_.displayFactor());
    canvas_.setInteraction(
        CanvasInteraction{CanvasInteraction::Move{uid(), snapped.translation, snapped.guides}});
}

void HitItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {
    const bool moved = moving_;
    // Qt sends UngrabMouse after an ordinary release too. With the press cleared by then,
    // sceneEvent does not take it for a lost grab and cut the gesture.
    pressedAt_.reset();
    moving_ = false;
    if (moved) {
        CanvasGestures::endMove(canvas_);
    }
    canvas_.endGesture();
}

bool HitItem::sceneEvent(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse && pressedAt_) {
        pressedAt_.reset();
        moving_ = false;
        canvas_.cutGesture();
    }
    return QGraphicsItem::sceneEvent(event);
}

void HitItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    pressedAt_.reset();
    moving_ = false;
    select();
    // Double clicks on other kinds of element only select them.
    if (element_.kind == ElementLayout::Kind::text) {
        canvas_.setEditing(uid());
    }
    event->accept();
}

void HitItem::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
    // Only the kind of data is checked here. Whether a URL names a usable image is decided in
    // dropEvent, so a dragged folder still lights up the device.
    if (!isDevice() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    canvas_.setDropTarget(uid());
}

void HitItem::dragLeaveEvent(QGraphicsSceneDragDropEvent*) {
    if (canvas_.dropTarget() == uid()) {
        canvas_.setDropTarget(std::nullopt);
    }
}

void HitItem::dropEvent(QGraphicsSceneDragDropEvent* event) {
    // Before the files are looked at, so that the outline goes after a refused drop as well.
    if (canvas_.dropTarget() == uid()) {
        canvas_.setDropTarget(std::nullopt);
    }
    const std::optional<QString> file =
        isDevice() ? screenshotFile(event->mimeData()->urls()) : std::nullopt;
    if (!file) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The model may lay the board out anew at once: what the drop needs is
    // copied first.
    const std::string id = uid();
    ProjectModel& model = canvas_.bridge().model();
    model.setSelectedElement(id);
    model.setScreenshot(std::filesystem::path(file->toStdString()), id);
}

}  // namespace kelto::app
