/*
 * Applies a motion frame to a laid-out board: first the pose of each element, then the camera,
 * then the removal of faded elements and the ordering by depth. Every pose passes through finite
 * before its numbers are used, so the arithmetic after it needs no checks of its own. Frames keep
 * their laid-out size throughout; scaling gathers in drawScale and only the centre moves.
 */
#include "KeltoKit/Render/Compose/MotionComposer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace kelto::MotionComposer {
namespace {

// Scales shrink to a hundredth at most, so that a layer never has no size.
constexpr double smallestScale = 0.01;
// A lifted element draws above the others of its depth yet below the next
// depth the layout hands out.
constexpr double liftBy = 0.0005;

double finiteOr(double value, double rest) {
    return std::isfinite(value) ? value : rest;
}

std::optional<double> finiteOr(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? value : std::nullopt;
}

double unitClamped(double value) {
    return std::clamp(value, 0.0, 1.0);
}

double degreesToRadians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// An optional field counts as soon as it is set, even to the middle of the canvas; the camera then
// runs but leaves the elements in place.
bool isActive(const MotionPose& camera) {
    return camera.x || camera.y || camera.dx != 0 || camera.dy != 0 || camera.scale != 1 ||
           camera.rotation || camera.dRotation != 0 || camera.opacity != 1 || camera.lift;
}

void moveCentre(ElementLayout& element, Point centre) {
    element.frame.origin = {centre.x - element.frame.width() / 2,
                            centre.y - element.frame.height() / 2};
}

// Brings the point the camera looks at to the middle of the canvas and scales and turns the
// element's centre around it. The offsets are subtracted, so a positive dx moves the picture
// right: on a canvas 1000 wide, dx 0.1 looks at 400, and at scale 2 an element centred at 500
// lands at 500 + 2 × 100 = 700.
void applyCamera(ElementLayout& element, const MotionPose& camera, Size canvas) {
    const double px = camera.x.value_or(0.5) * canvas.width - camera.dx * canvas.width;
    const double py = camera.y.value_or(0.5) * canvas.height - camera.dy * canvas.height;
    const double s = std::max(camera.scale, smallestScale);
    double ax = s * (element.frame.midX() - px);
    double ay = s * (element.frame.midY() - py);
    const double r = camera.rotation.value_or(0) + camera.dRotation;
    if (r != 0) {
        // In y-down coordinates this turns clockwise on the image, as the
        // element's own rotation does.
        const double radians = degreesToRadians(r);
        // Both turned values need the old ax and ay, so neither is overwritten until both are
        // known.
        const double turnedX = ax * std::cos(radians) - ay * std::sin(radians);
        const double turnedY = ax * std::sin(radians) + ay * std::cos(radians);
        ax = turnedX;
        ay = turnedY;
        element.rotation += r;
    }
    moveCentre(element, {canvas.width / 2 + ax, canvas.height / 2 + ay});
    element.fade *= unitClamped(camera.opacity);
    element.drawScale *= s;
}

}  // namespace

MotionPose finite(const MotionPose& pose) {
    const MotionPose rest;
    MotionPose result = pose;
    result.x = finiteOr(pose.x);
    result.y = finiteOr(pose.y);
    result.dx = finiteOr(pose.dx, rest.dx);
    result.dy = finiteOr(pose.dy, rest.dy);
    result.scale = finiteOr(pose.scale, rest.scale);
    result.rotation = finiteOr(pose.rotation);
    result.dRotation = finiteOr(pose.dRotation, rest.dRotation);
    result.opacity = finiteOr(pose.opacity, rest.opacity);
    return result;
}

ElementLayout posed(const ElementLayout& element, const MotionPose& pose, Size canvas) {
    const MotionPose safe = finite(pose);
    ElementLayout result = element;
    const double cx = safe.x ? *safe.x * canvas.width : element.frame.midX();
    const double cy = safe.y ? *safe.y * canvas.height : element.frame.midY();
    moveCentre(result, {cx + safe.dx * canvas.width, cy + safe.dy * canvas.height});
    // Draw scale and fade multiply what the element already has, so a hand-over between scenes and
    // a pose add up: a fade of 0.5 under an opacity of 0.5 gives 0.25.
    result.drawScale *= std::max(safe.scale, smallestScale);
    result.rotation = safe.rotation.value_or(element.rotation) + safe.dRotation;
    result.fade *= unitClamped(safe.opacity);
    return result;
}

ComposedSlide apply(const MotionFrame& frame, const ComposedSlide& board) {
    const Size canvas = board.canvas();
    const MotionPose camera = finite(frame.camera);
    const bool cameraActive = isActive(camera);

    std::vector<std::pair<double, ElementLayout>> kept;
    kept.reserve(board.elements.size());
    for (const ElementLayout& element : board.elements) {
        // Poses are looked up by id alone, so the owner is checked first; otherwise an element of
        // another owner with the same id would move too.
        const bool ownSlide =
            element.owner.kind == ElementOwner::Kind::slide && element.owner.id == board.slideID;
        const auto pose = ownSlide ? frame.poses.find(element.id) : frame.poses.end();
        ElementLayout result =
            pose != frame.poses.end() ? posed(element, pose->second, canvas) : element;
        // After the pose, so that the camera sees the element where the pose has put it.
        if (cameraActive) {
            applyCamera(result, camera, canvas);
        }
        // Written as a negation so that a fade that is not a number is dropped as well.
        if (!(result.fade > vanishingFade)) {
            continue;
        }
        const bool lifted = pose != frame.poses.end() && pose->second.lift;
        // The lift goes into the sort key only and z stays as it was, so sorting the result by z
        // again would lose it.
        const double key = lifted ? result.z + liftBy : result.z;
        kept.emplace_back(key, std::move(result));
    }
    // Stable, so elements of equal depth keep the order the layout gave them.
    std::ranges::stable_sort(kept, {}, &std::pair<double, ElementLayout>::first);

    ComposedSlide result = board;
    result.elements.clear();
    for (auto& entry : kept) {
        result.elements.push_back(std::move(entry.second));
    }
    return result;
}

}  // namespace kelto::MotionComposer
