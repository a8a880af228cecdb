/*
 * Outlines are built as a list of move, line, quad, cubic and close elements, and measured by
 * walking that list. The shape builders go through the same few primitive calls, which insert a
 * move where a segment would otherwise have no start. `closed_` and `subpathStart_` carry the
 * state this needs from one call to the next. Round shapes become cubics of a unit circle, mapped
 * to their place and size. Both boxes see a close as the line it draws, and ignore moves that
 * nothing follows.
 */
#include "KeltoKit/Platform/Drawing/Path.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelto {
namespace {

using Kind = PathElement::Kind;

constexpr double twoPi = 2 * std::numbers::pi;
// Arcs are split into pieces of at most an eighth of a turn; a cubic then
// stays within 5e-6 radii of the circle, far below a pixel at any size we draw.
constexpr double maximumArcPiece = std::numbers::pi / 4;

// Grows a box point by point; starts empty.
class Bounds {
public:
    void add(Point point) {
        // The first point sets all four edges; otherwise the zeros below would pull each box
        // towards the origin.
        if (empty_) {
            minX_ = maxX_ = point.x;
            minY_ = maxY_ = point.y;
            empty_ = false;
            return;
        }
        minX_ = std::min(minX_, point.x);
        maxX_ = std::max(maxX_, point.x);
        minY_ = std::min(minY_, point.y);
        maxY_ = std::max(maxY_, point.y);
    }

    Rect rect() const {
        // With no points the answer is the null rect, which differs from the zero-sized box of a
        // single point.
        return empty_ ? Rect::null() : Rect(minX_, minY_, maxX_ - minX_, maxY_ - minY_);
    }

private:
    bool empty_ = true;
    double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

// Values of t in (0, 1) where one coordinate of the cubic from p0 to p3 with
// controls p1 and p2 has a zero derivative.
template <typename Visit>
void cubicExtremes(double p0, double p1, double p2, double p3, Visit visit) {
    // Coefficients of the derivative a·t² + b·t + c, with its common factor 3 left out since it
    // does not move the zeros. The ends of the curve are not reported, so the caller adds them
    // itself.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    const auto inside = [&](double t) {
        if (t > 0 && t < 1) {
            visit(t);
        }
    };
    constexpr double tiny = 1e-12;
    // The derivative is then linear, and dividing by `a` would blow up. For 0, 1, 1, 0: a = 0, b =
    // -2, c = 1, so t = 0.5. If `b` vanishes too, the derivative is constant and there is no
    // turning point to report.
    if (std::abs(a) < tiny) {
        if (std::abs(b) > tiny) {
            inside(-c / b);
        }
        return;
    }
    const double discriminant = b * b - 4 * a * c;
    if (discriminant < 0) {
        return;
    }
    // The numerically stable pair of roots.
    const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
    // `q` sums two terms of the same sign, so no digits cancel. For 0, 2, -1, 1: a = 10, b = -10,
    // c = 2, q is about 7.236, and the roots are about 0.724 and 0.276.
    inside(q / a);
    // `q` is 0 only when `b` and `c` are both 0; the double root is then t = 0, an end of the
    // curve, and c / q would be 0 / 0.
    if (q != 0) {
        inside(c / q);
    }
}

Point cubicPoint(Point p0, Point p1, Point p2, Point p3, double t) {
    const double u = 1 - t;
    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
            w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

// The cubic that traces the same curve as a quadratic.
std::array<Point, 2> quadControls(Point start, Point control, Point end) {
    return {
        Point{start.x + 2.0 / 3 * (control.x - start.x), start.y + 2.0 / 3 * (control.y - start.y)},
        Point{end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y)}};
}

// Stands for the edge that a close draws, so that visitors need no case for closing.
PathElement lineTo(Point point) {
    PathElement element;
    element.kind = Kind::line;
    element.points[0] = point;
    return element;
}

// Visits, for each segment that draws, its start point and the element.
template <typename Visit>
void forEachSegment(const std::vector<PathElement>& elements, Visit visit) {
    Point current;
    Point start;
    for (const PathElement& element : elements) {
        switch (element.kind) {
            case Kind::move:
                // A move only sets the position, so a trailing one does not enlarge a box.
                current = start = element.points[0];
                break;
            case Kind::close:
                visit(current, lineTo(start));
                current = start;
                break;
            default:
                visit(current, element);
                current = element.end();
                break;
        }
    }
}

// The cubic pieces of an arc of the unit circle, mapped through `map`.
template <typename Map>
void appendUnitArc(Path& path, double start, double sweep, Map map) {
    // A quarter turn gives 2 pieces and a full turn 8; at least one keeps the division below
    // defined. The path must already stand at the mapped start of the arc, because only cubics are
    // added here.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / maximumArcPiece)));
    const double step = sweep / pieces;
    // The length of the control handles along the tangents, about 0.265 for an eighth of a turn.
    // It takes the sign of `step`, so a negative sweep turns the handles round as well.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int piece = 0; piece < pieces; ++piece) {
        // Each angle is worked out from `start` rather than from the previous piece, so rounding
        // does not build up, and neighbouring pieces share the same joint.
        const double a0 = start + step * piece;
        const double a1 = start + step * (piece + 1);
        const double c0 = std::cos(a0), s0 = std::sin(a0);
        const double c1 = std::cos(a1), s1 = std::sin(a1);
        path.cubicTo(map(c0 - k * s0, s0 + k * c0), map(c1 + k * s1, s1 - k * c1), map(c1, s1));
    }
}

}  // namespace

// A close falls into the default case, but its point is not a position on the path. `currentPoint`
// and `forEachSegment` therefore deal with closes before they ask for an end.
Point PathElement::end() const {
    switch (kind) {
        case Kind::quad:
            return points[1];
        case Kind::cubic:
            return points[2];
        default:
            return points[0];
    }
}

// Must run before a segment is appended. An empty path starts at the origin; after a close, the
// next segment starts a new subpath where the closed one began, and `moveTo` clears `closed_`.
void Path::beginSegment() {
    if (elements_.empty()) {
        moveTo({0, 0});
    } else if (closed_) {
        moveTo(subpathStart_);
    }
}

void Path::moveTo(Point point) {
    // A move that no segment followed draws nothing: the new one replaces it.
    if (!elements_.empty() && elements_.back().kind == Kind::move) {
        elements_.pop_back();
    }
    elements_.push_back({Kind::move, {point}});
    subpathStart_ = point;
    closed_ = false;
}

void Path::lineTo(Point point) {
    beginSegment();
    elements_.push_back({Kind::line, {point}});
}

void Path::quadTo(Point control, Point end) {
    beginSegment();
    elements_.push_back({Kind::quad, {control, end}});
}

void Path::cubicTo(Point control1, Point control2, Point end) {
    beginSegment();
    elements_.push_back({Kind::cubic, {control1, control2, end}});
}

void Path::close() {
    // A second close in a row adds nothing. `subpathStart_` stays as it is, since the next segment
    // or `currentPoint` may need it.
    if (elements_.empty() || closed_) {
        return;
    }
    elements_.push_back({Kind::close, {}});
    closed_ = true;
}

std::optional<Point> Path::currentPoint() const {
    if (elements_.empty()) {
        return std::nullopt;
    }
    return closed_ ? subpathStart_ : elements_.back().end();
}

// Three lines are enough, as the close draws the fourth side. The corners run in the same
// direction as in `addRoundedRect`, so the winding does not depend on the radii.
void Path::addRect(const Rect& rect) {
    if (rect.isNull()) {
        return;
    }
    moveTo({rect.minX(), rect.minY()});
    lineTo({rect.maxX(), rect.minY()});
    lineTo({rect.maxX(), rect.maxY()});
    lineTo({rect.minX(), rect.maxY()});
    close();
}

Path Path::ellipse(const Rect& rect) {
    Path path;
    path.addEllipse(rect);
    return path;
}

Path Path::roundedRect(const Rect& rect, double rx, double ry) {
    Path path;
    path.addRoundedRect(rect, rx, ry);
    return path;
}

void Path::addEllipse(const Rect& rect) {
    if (rect.isNull()) {
        return;
    }
    const double rx = rect.width() / 2;
    const double ry = rect.height() / 2;
    const double cx = rect.midX();
    const double cy = rect.midY();
    const auto map = [&](double x, double y) { return Point{cx + rx * x, cy + ry * y}; };
    // Angle 0 of the unit circle, where the arc below begins.
    moveTo(map(1, 0));
    appendUnitArc(*this, 0, twoPi, map);
    close();
}

void Path::addRoundedRect(const Rect& rect, double rx, double ry) {
    if (rect.isNull()) {
        return;
    }
    // `std::clamp` needs an upper bound of at least 0, hence the standardized sides. NaN would
    // pass through the clamp, so it counts as 0. In a 100 by 40 rect, radii of 30 and 30 become 30
    // and 20.
    const Rect r = rect.standardized();
    rx = std::clamp(std::isnan(rx) ? 0.0 : rx, 0.0, r.width() / 2);
    ry = std::clamp(std::isnan(ry) ? 0.0 : ry, 0.0, r.height() / 2);
    if (rx == 0 || ry == 0) {
        addRect(r);
        return;
    }
    constexpr double quarter = std::numbers::pi / 2;
    // Each line below ends exactly where the next corner's arc begins. The first corner starts at
    // -quarter, the point (0, -1) of the unit circle, which maps to (maxX - rx, minY).
    const auto corner = [&](double cx, double cy, double startAngle) {
        appendUnitArc(*this, startAngle, quarter, [&](double x, double y) {
            return Point{cx + rx * x, cy + ry * y};
        });
    };
    moveTo({r.minX() + rx, r.minY()});
    lineTo({r.maxX() - rx, r.minY()});
    corner(r.maxX() - rx, r.minY() + ry, -quarter);
    lineTo({r.maxX(), r.maxY() - ry});
    corner(r.maxX() - rx, r.maxY() - ry, 0);
    lineTo({r.minX() + rx, r.maxY()});
    corner(r.minX() + rx, r.maxY() - ry, quarter);
    lineTo({r.minX(), r.minY() + ry});
    corner(r.minX() + rx, r.minY() + ry, 2 * quarter);
    close();
}

void Path::addArc(Point centre, double radius, double start, double end, bool clockwise) {
    // Such input adds nothing at all, not even the line to the start of the arc.
    if (!std::isfinite(radius) || radius < 0 || !std::isfinite(start) || !std::isfinite(end) ||
        !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
        return;
    }
    // A sweep against the asked direction is brought to the other side: 0 to -π/2 with `clockwise`
    // false becomes 3π/2. Whole turns the wrong way reduce to 0. A sweep already in the asked
    // direction is only capped, so 0 to 5π becomes one full turn.
    double sweep = end - start;
    if (!clockwise && sweep < 0) {
        sweep = std::fmod(sweep, twoPi);
        if (sweep < 0) {
            sweep += twoPi;
        }
    } else if (clockwise && sweep > 0) {
        sweep = std::fmod(sweep, twoPi);
        if (sweep > 0) {
            sweep -= twoPi;
        }
    }
    sweep = std::clamp(sweep, -twoPi, twoPi);

    const auto map = [&](double x, double y) {
        return Point{centre.x + radius * x, centre.y + radius * y};
    };
    const Point first = map(std::cos(start), std::sin(start));
    // On a path with elements the arc is joined by a line from the current point. A zero radius or
    // sweep leaves just this first point.
    if (elements_.empty()) {
        moveTo(first);
    } else {
        lineTo(first);
    }
    if (radius > 0 && sweep != 0) {
        appendUnitArc(*this, start, sweep, map);
    }
}

// Going through the public calls keeps the rules for moves and closes: a leading move of `other`
// replaces a trailing one here. Transforming the control points is enough, since an affine map of
// a Bézier curve is the curve of its mapped points.
void Path::addPath(const Path& other, const AffineTransform& transform) {
    for (const PathElement& element : other.elements_) {
        switch (element.kind) {
            case Kind::move:
                moveTo(transform.apply(element.points[0]));
                break;
            case Kind::line:
                lineTo(transform.apply(element.points[0]));
                break;
            case Kind::quad:
                quadTo(transform.apply(element.points[0]), transform.apply(element.points[1]));
                break;
            case Kind::cubic:
                cubicTo(transform.apply(element.points[0]), transform.apply(element.points[1]),
                        transform.apply(element.points[2]));
                break;
            case Kind::close:
                close();
                break;
        }
    }
}

Path Path::applying(const AffineTransform& transform) const {
    Path result;
    result.addPath(*this, transform);
    return result;
}

// The tight box: both ends of each segment plus the turning points of its curve. A quad from (0,
// 0) to (10, 0) with control (5, 10) reaches only y = 5, where `controlBox` gives 10.
Rect Path::boundingBox() const {
    Bounds bounds;
    forEachSegment(elements_, [&](Point start, const PathElement& segment) {
        bounds.add(start);
        bounds.add(segment.end());
        Point c1, c2;
        if (segment.kind == Kind::quad) {
            const auto controls = quadControls(start, segment.points[0], segment.points[1]);
            c1 = controls[0];
            c2 = controls[1];
        } else if (segment.kind == Kind::cubic) {
            c1 = segment.points[0];
            c2 = segment.points[1];
        } else {
            return;
        }
        const Point end = segment.end();
        // Only one coordinate is extreme at `t`, but the point lies on the curve, so adding both
        // cannot make the box too large.
        const auto extreme = [&](double t) { bounds.add(cubicPoint(start, c1, c2, end, t)); };
        cubicExtremes(start.x, c1.x, c2.x, end.x, extreme);
        cubicExtremes(start.y, c1.y, c2.y, end.y, extreme);
    });
    return bounds.rect();
}

// Needs no solving: a Bézier curve stays within the hull of its control points, so this box
// encloses the curve but may be larger than it.
Rect Path::controlBox() const {
    Bounds bounds;
    forEachSegment(elements_, [&](Point start, const PathElement& segment) {
        bounds.add(start);
        const int count = segment.kind == Kind::cubic ? 3 : segment.kind == Kind::quad ? 2 : 1;
        for (int index = 0; index < count; ++index) {
            bounds.add(segment.points[index]);
        }
    });
    return bounds.rect();
}

// Tests each slot of `points`, including those the element's kind does not use. An empty path
// counts as finite.
bool Path::isFinite() const {
    return std::all_of(elements_.begin(), elements_.end(), [](const PathElement& element) {
        return std::all_of(element.points.begin(), element.points.end(), [](Point point) {
            return std::isfinite(point.x) && std::isfinite(point.y);
        });
    });
}

}  // namespace kelto
