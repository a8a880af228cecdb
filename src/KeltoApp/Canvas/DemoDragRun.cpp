/*
 * Plays a scripted drag by feeding the canvas the same Move interaction that a hand drag leaves
 * for endMove. start copies the element, board size and display factor, then frame reschedules
 * itself until progress reaches 1 and finish commits. element_ marks a run that is still to be
 * committed.
 */
#include "KeltoApp/Canvas/DemoDragRun.hpp"

#include "KeltoApp/Canvas/CanvasGestures.hpp"
#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/GestureMath.hpp"
#include "KeltoApp/Canvas/Snapping.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

namespace {

constexpr double demoFrameSeconds = 0.016;

}  // namespace

DemoDragRun::DemoDragRun(EditorCanvas& canvas, Runtime& runtime, ProjectModel::DemoDrag request)
    : canvas_(canvas), runtime_(runtime), request_(std::move(request)) {}

bool DemoDragRun::start() {
    const std::optional<ComposedSlide>& composed = canvas_.loader().composed();
    const ElementLayout* element = composed ? composed->element(request_.uid) : nullptr;
    if (element == nullptr) {
        return false;
    }
    // Copied, so that later frames measure from the layout at the start even if the board is
    // composed again.
    element_ = *element;
    slice_ = GestureMath::demoSlice(*element, composed->slideIDs);
    const StoreTarget target = canvas_.bridge().model().target(canvas_.slideID());
    width_ = target.width;
    height_ = target.height;
    k_ = canvas_.displayFactor();
    canvas_.bridge().model().setSelectedElement(request_.uid);
    started_ = runtime_.now();
    frame();
    return true;
}

void DemoDragRun::frame() {
    tick_.reset();
    const double seconds = GestureMath::demoSeconds(request_.seconds);
    const double p = (runtime_.now() - started_).count() / seconds;
    const double eased = GestureMath::easedProgress(p);
    const QPointF target = GestureMath::demoTarget(request_.to, slice_, width_, height_);
    const QPointF centre(element_->frame.midX(), element_->frame.midY());
    // Measured from the starting centre, not from the last frame: halfway from x = 100 to x = 300
    // at a factor of 0.25 is 25 canvas points.
    const QPointF translation = eased * (target - centre) * k_;
    const std::optional<ComposedSlide>& composed = canvas_.loader().composed();
    const Snapping::Snapped snapped =
        Snapping::snap(*element_, translation, true, composed ? &*composed : nullptr, k_);
    canvas_.setInteraction(CanvasInteraction{
        CanvasInteraction::Move{request_.uid, snapped.translation, snapped.guides}});
    if (p < 1) {
        tick_ = runtime_.after(demoFrameSeconds, [this] { frame(); });
    } else {
        finish();
    }
}

void DemoDragRun::finish() {
    tick_.reset();
    if (!element_) {
        return;
    }
    // Cleared before the commit, so a second finish does nothing.
    element_.reset();
    const std::optional<CanvasInteraction>& interaction = canvas_.interaction();
    // The interaction may have been cleared or replaced by another kind of gesture since the last
    // frame; then there is no move to commit.
    if (interaction && std::holds_alternative<CanvasInteraction::Move>(interaction->gesture)) {
        CanvasGestures::endMove(canvas_, true);
    }
}

}  // namespace kelto::app
