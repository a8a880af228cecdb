/*
 * Turns pointer positions and scripted drag requests into placements, scale factors, angles and
 * slice indices. The functions keep no state: each result follows from the arguments alone, so a
 * gesture passes its starting point or angle again with every call. Rounding and clamping happen
 * here, and degenerate sizes or distances yield a fallback instead of a division by zero.
 */
#include "KeltoApp/Canvas/GestureMath.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelto::app::GestureMath {

namespace {

// A corner drag needs this much room around the centre to mean a factor.
constexpr double scaleDeadZone = 1;
constexpr double smallestScale = 0.1;
constexpr double largestScale = 8;
constexpr double scaleSlip = 0.002;
constexpr double rotationStep = 15;
constexpr double uprightReach = 3;
constexpr double shortestDemo = 0.1;

double pointDistance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Degrees clockwise from straight above `centre` to `point`.
double bearing(QPointF centre, QPointF point) {
    // Scene y grows downwards, hence the flipped y difference; a point straight to the right gives
    // 90.
    return std::atan2(point.x() - centre.x(), centre.y() - point.y()) * 180 / std::numbers::pi;
}

// With steps, 20 settles at 15 and 23 at 30. Without them, 2.9 becomes 0 and 12.34 becomes 12.3.
double settledAngle(double degrees, bool steps) {
    // Trigonometry's last bits must not decide a half step: 7.5° is 7.5°.
    degrees = std::round(degrees * 1e6) / 1e6;
    if (steps) {
        degrees = std::round(degrees / rotationStep) * rotationStep;
    } else if (std::abs(degrees) < uprightReach) {
        degrees = 0;
    }
    return std::round(degrees * 10) / 10;
}

}  // namespace

double placementFraction(double value) {
    return std::round(value * 10000) / 10000;
}

// Pixels become fractions of the board: 108 pixels on a width of 1080 add 0.1 to x. Without a
// positive size the placement comes back unchanged.
Placement moved(const Placement& placement, QPointF pixels, double W, double H) {
    Placement result = placement;
    if (W > 0 && H > 0) {
        result.x = placementFraction(placement.x + pixels.x() / W);
        result.y = placementFraction(placement.y + pixels.y() / H);
    }
    return result;
}

std::optional<double> scaleFactor(QPointF centre, QPointF start, QPointF current) {
    const double startDistance = pointDistance(centre, start);
    // Written as a negation so that a NaN distance is refused too.
    if (!(startDistance > scaleDeadZone)) {
        return std::nullopt;
    }
    return std::clamp(pointDistance(centre, current) / startDistance, smallestScale, largestScale);
}

bool scalesNoticeably(double factor) {
    return std::abs(factor - 1) > scaleSlip;
}

double rotationAngle(QPointF centre, QPointF pointer, bool steps) {
    return settledAngle(bearing(centre, pointer), steps);
}

double turnedAngle(QPointF centre, QPointF start, QPointF pointer, double from, bool steps) {
    const double turned = from + bearing(centre, pointer) - bearing(centre, start);
    // Brings the sum back within 180 degrees either way, so 190 becomes -170, even when the
    // bearing jumps from 180 to -180 below the centre.
    return settledAngle(std::remainder(turned, 360.0), steps);
}

int sliceIndex(double x, double k, double W, int slices) {
    const double width = k * W;
    if (!(width > 0) || !std::isfinite(x) || slices < 1) {
        return 0;
    }
    const double index = std::trunc(x / width);
    // Clamped before the cast, because converting a double beyond int's range is undefined.
    return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(slices - 1)));
}

double easedProgress(double p) {
    if (p >= 1) {
        return 1;
    }
    if (p < 0.5) {
        return 4 * p * p * p;
    }
    // The second half mirrors the first, and both give 0.5 at the middle.
    const double rest = 2 - 2 * p;
    return 1 - rest * rest * rest / 2;
}

// Fractions are relative to one slice: x 0.5 on slice 1 with W 1000 lands at 1500.
QPointF demoTarget(Point to, int slice, double W, double H) {
    return {(to.x + slice) * W, to.y * H};
}

int demoSlice(const ElementLayout& element, const std::vector<std::string>& slideIDs) {
    if (element.owner.kind == ElementOwner::Kind::spread) {
        return 0;
    }
    const auto found = std::find(slideIDs.begin(), slideIDs.end(), element.owner.id);
    return found == slideIDs.end() ? 0 : static_cast<int>(found - slideIDs.begin());
}

// NaN, infinite and too short durations all become the shortest one.
double demoSeconds(double seconds) {
    return std::isfinite(seconds) && seconds >= shortestDemo ? seconds : shortestDemo;
}

}  // namespace kelto::app::GestureMath
