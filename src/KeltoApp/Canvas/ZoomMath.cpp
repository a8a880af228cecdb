/*
 * Computes how a zoomed board fits, scrolls and stays put under the pointer, as pure functions of
 * a `Frame`. Each two-dimensional question is split into a horizontal and a vertical `Axis`, which
 * share the same arithmetic, and the results are joined again. Margins are added outside the
 * scaled length throughout, because they keep their size at every zoom.
 */
#include "KeltoApp/Canvas/ZoomMath.hpp"

#include <algorithm>
#include <cmath>

#include "KeltoApp/Document/ZoomBounds.hpp"

namespace kelto::app::ZoomMath {

namespace {

// One axis of the frame: the visible length, the margins before and after,
// the board's length at scale 1 and its alignment.
struct Axis {
    double viewport;
    double leading;
    double trailing;
    double unit;
    double alignment;

    double content(double scale) const { return leading + trailing + scale * unit; }
    double extent(double scale) const { return std::max(0.0, content(scale) - viewport); }
    // The free space before a board shorter than the visible length.
    double slack(double scale) const {
        // With a viewport of 1000, content of 600 and alignment 0.5 this is 200. It drops to 0
        // once the content fills the viewport.
        return std::max(0.0, (viewport - content(scale)) * alignment);
    }
    double clamped(double offset, double scale) const {
        // `extent` is never negative, which keeps the clamp's bounds in order.
        return std::clamp(offset, 0.0, extent(scale));
    }
};

Axis horizontal(const Frame& frame) {
    return {frame.viewport.width, frame.fixed.leading, frame.fixed.trailing, frame.unit.width,
            frame.alignment.x};
}

Axis vertical(const Frame& frame) {
    return {frame.viewport.height, frame.fixed.top, frame.fixed.bottom, frame.unit.height,
            frame.alignment.y};
}

double anchored(const Axis& axis, double anchor, double offset, double oldScale, double newScale) {
    // Slack and margin are taken off before dividing, since neither scales. With a viewport of
    // 1000, margins of 50 and a unit of 1000, anchor 500 at offset 0 and scale 1 is board point
    // 450; at scale 2 the offset becomes 50 + 900 - 500 = 450.
    const double onBoard = (anchor + offset - axis.slack(oldScale) - axis.leading) / oldScale;
    const double moved = axis.leading + axis.slack(newScale) + newScale * onBoard - anchor;
    return axis.clamped(moved, newScale);
}

bool isScale(double scale) {
    return std::isfinite(scale) && scale > 0;
}

}  // namespace

double fit(const Frame& frame) {
    // The margins come off before the division: a viewport of 1000 with margins of 50 and a unit
    // of 1800 fits at 0.5. The smaller of the two axes decides.
    const double width = (frame.viewport.width - frame.fixed.leading - frame.fixed.trailing) /
                         std::max(frame.unit.width, 1.0);
    const double height = (frame.viewport.height - frame.fixed.top - frame.fixed.bottom) /
                          std::max(frame.unit.height, 1.0);
    const double fitting = std::min(width, height);
    // A NaN from a NaN size fails the comparison and takes the floor too.
    return fitting > fitFloor ? fitting : fitFloor;
}

double displayScale(ProjectModel::Mode mode, double fit, double zoom, double pinch) {
    // Replaced first, because both the fallback zoom and the bounds below rest on it.
    fit = usableFit(fit);
    const double committed = std::isfinite(zoom) ? zoom : fit;
    const double magnification = isScale(pinch) ? pinch : 1.0;
    // Clamping comes after the pinch is applied, so the scale shown stays within the bounds during
    // the gesture too.
    return ZoomBounds::of(mode, fit).clamp(committed * magnification);
}

Size contentSize(const Frame& frame, double scale) {
    return {horizontal(frame).content(scale), vertical(frame).content(scale)};
}

Size scrollExtent(const Frame& frame, double scale) {
    return {horizontal(frame).extent(scale), vertical(frame).extent(scale)};
}

Point anchoredOffset(const Frame& frame, Point anchor, Point offset, double oldScale,
                     double newScale) {
    // A newly set board has no previous scale and passes 0 here, which would otherwise be a
    // divisor.
    if (!isScale(oldScale) || !isScale(newScale) || oldScale == newScale) {
        return offset;
    }
    return {anchored(horizontal(frame), anchor.x, offset.x, oldScale, newScale),
            anchored(vertical(frame), anchor.y, offset.y, oldScale, newScale)};
}

Point centringOffset(const Frame& frame, double scale, Point point) {
    const Axis across = horizontal(frame);
    const Axis down = vertical(frame);
    // Half the viewport before the point centres it: in a viewport of 1000, point 1300 asks for
    // offset 800, while point 300 is held at 0.
    return {across.clamped(point.x - across.viewport / 2, scale),
            down.clamped(point.y - down.viewport / 2, scale)};
}

}  // namespace kelto::app::ZoomMath
