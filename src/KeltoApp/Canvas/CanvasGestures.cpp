/*
 * Turns finished canvas gestures, arrow keys and background clicks into model changes. The three
 * gesture ends share one path: endingGesture matches the interaction with its element, the
 * interaction is cleared, a pending copy takes over the element's look, and then the model is
 * edited. Pending is set before the edit so that the element has its new look while the board is
 * laid out again. nudge and tapBackground have no gesture to end and work on the model directly.
 */
#include "KeltoApp/Canvas/CanvasGestures.hpp"

#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/GestureMath.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app::CanvasGestures {

namespace {

// The interaction's gesture of kind `Gesture`, with the element it is about
// on the shown board; none when either is missing. A gesture whose element
// left the board ends without an edit.
template <typename Gesture>
std::optional<std::pair<Gesture, ElementLayout>> endingGesture(EditorCanvas& canvas) {
    const std::optional<CanvasInteraction>& interaction = canvas.interaction();
    if (!interaction) {
        return std::nullopt;
    }
    const Gesture* gesture = std::get_if<Gesture>(&interaction->gesture);
    const std::optional<ComposedSlide>& composed = canvas.loader().composed();
    // A gesture of another kind is left running, whereas a missing board or element below also
    // clears the interaction.
    if (gesture == nullptr) {
        return std::nullopt;
    }
    if (!composed) {
        canvas.setInteraction(std::nullopt);
        return std::nullopt;
    }
    const ElementLayout* element = composed->element(gesture->uid);
    if (element == nullptr) {
        canvas.setInteraction(std::nullopt);
        return std::nullopt;
    }
    // Both are copied, because the callers clear the interaction, which holds the gesture, and go
    // on using the two afterwards.
    return std::pair{*gesture, *element};
}

}  // namespace

void endMove(EditorCanvas& canvas, bool evenInPlace) {
    const auto ending = endingGesture<CanvasInteraction::Move>(canvas);
    if (!ending) {
        return;
    }
    auto [move, element] = *ending;
    // The pending move keeps its offset but not its guides, so the snapping lines disappear with
    // the drag.
    move.guides = {};
    canvas.setInteraction(std::nullopt);
    if (!evenInPlace && move.offset.isNull()) {
        canvas.setPending(std::nullopt);
        return;
    }
    canvas.setPending(CanvasInteraction{move});
    ProjectModel& model = canvas.bridge().model();
    const double k = canvas.displayFactor();
    const StoreTarget target = model.target(canvas.slideID());
    // Written as a negation so that NaN is refused along with zero and negative factors, before
    // the division.
    if (!(k > 0)) {
        return;
    }
    // The offset is in canvas points and the placement works in board pixels: at a factor of 0.25,
    // an offset of 50 points moves the element 200 pixels.
    const Placement placement = GestureMath::moved(model.currentPlacement(element), move.offset / k,
                                                   target.width, target.height);
    model.setPlacement(element.owner, element.id, placement, "Move " + element.label);
}

void endScale(EditorCanvas& canvas) {
    const auto ending = endingGesture<CanvasInteraction::Scale>(canvas);
    if (!ending) {
        return;
    }
    const auto& [scale, element] = *ending;
    canvas.setInteraction(std::nullopt);
    if (!GestureMath::scalesNoticeably(scale.factor)) {
        canvas.setPending(std::nullopt);
        return;
    }
    canvas.setPending(CanvasInteraction{scale});
    canvas.bridge().model().scale(element, scale.factor);
}

// Unlike the other two ends, this has no test for a gesture that changed nothing. The degrees are
// the element's new angle, not a difference from the old one.
void endRotate(EditorCanvas& canvas) {
    const auto ending = endingGesture<CanvasInteraction::Rotate>(canvas);
    if (!ending) {
        return;
    }
    const auto& [rotate, element] = *ending;
    canvas.setInteraction(std::nullopt);
    canvas.setPending(CanvasInteraction{rotate});
    canvas.bridge().model().rotate(element, rotate.degrees);
}

bool nudge(EditorCanvas& canvas, const QKeyEvent& event) {
    ProjectModel& model = canvas.bridge().model();
    const std::optional<ComposedSlide>& composed = canvas.loader().composed();
    const std::optional<std::string>& selected = model.selectedElement();
    if (!selected || !composed) {
        return false;
    }
    const ElementLayout* element = composed->element(*selected);
    if (element == nullptr) {
        return false;
    }
    // These are board pixels already, so the display factor plays no part and a step is the same
    // at any zoom.
    const double step = event.modifiers().testFlag(Qt::ShiftModifier) ? 20 : 2;
    QPointF pixels;
    switch (event.key()) {
        case Qt::Key_Left:
            pixels = {-step, 0};
            break;
        case Qt::Key_Right:
            pixels = {step, 0};
            break;
        case Qt::Key_Up:
            pixels = {0, -step};
            break;
        case Qt::Key_Down:
            pixels = {0, step};
            break;
        default:
            return false;
    }
    const StoreTarget target = model.target(canvas.slideID());
    const Placement placement =
        GestureMath::moved(model.currentPlacement(*element), pixels, target.width, target.height);
    model.setPlacement(element->owner, element->id, placement, "Nudge " + element->label, "nudge");
    return true;
}

void tapBackground(EditorCanvas& canvas, QPointF at) {
    ProjectModel& model = canvas.bridge().model();
    canvas.setEditing(std::nullopt);
    model.setSelectedElement(std::nullopt);
    canvas.setFocus(Qt::MouseFocusReason);
    const std::optional<ComposedSlide>& composed = canvas.loader().composed();
    // A lone slide has no other slice to select.
    if (!composed || composed->slideIDs.size() < 2) {
        return;
    }
    const StoreTarget target = model.target(canvas.slideID());
    // The result indexes slideIDs without a bounds check, so it must lie between 0 and the number
    // of slides minus 1.
    const int index = GestureMath::sliceIndex(at.x(), canvas.displayFactor(), target.width,
                                              static_cast<int>(composed->slideIDs.size()));
    const std::string& slide = composed->slideIDs[static_cast<std::size_t>(index)];
    if (model.selection() != slide) {
        model.setSelection(slide);
    }
}

}  // namespace kelto::app::CanvasGestures
