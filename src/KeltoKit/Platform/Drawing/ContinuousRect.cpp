#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kelto {
namespace {

// One cubic piece: two control points and the end.
using Cubic = std::array<Point, 3>;

// One corner in its own coordinates: the origin on the incoming edge at
// `reach` from the corner, x toward the corner, y inward; the pieces run from
// the origin to (reach, reach) on the outgoing edge.
struct Corner {
    double reach = 0;
    std::vector<Cubic> pieces;
};

Corner makeCorner(double radius, double limit) {
    if (std::isnan(radius) || radius <= 0 || limit <= 0) {
        return {};
    }
    const double r = std::min(radius, limit);
    // Near the limit the easing would make neighbouring corners overlap; it
    // gives way until, at the limit itself, the corner is a quarter circle.
    const double smoothing = std::clamp(limit / r - 1, 0.0, continuousCornerSmoothing);

    constexpr double pi = std::numbers::pi;
    const double theta = pi / 2 * (1 - smoothing);  // the arc's sweep
    const double alpha = pi / 4 * smoothing;        // each easing's turn
    const double p = (1 + smoothing) * r;
    double c = 0, d = 0, e = r, b = 0;
    // Without easing the corner is exactly a quarter circle; the general
    // formulas would leave specks of curve from rounding.
    if (smoothing > 0) {
        c = r * std::tan(alpha / 2) * std::cos(alpha);
        d = c * std::tan(alpha);
        e = std::sqrt(2.0) * r * std::sin(theta / 2);
        b = (p - e - c - d) / 3;
    }
    const double a = 2 * b;

    Corner corner{p, {}};
    const Point easeOutEnd{a + b + c, d};
    const Point arcEnd{p - d, d + e};
    if (easeOutEnd != Point{0, 0}) {
        corner.pieces.push_back({Point{a, 0}, Point{a + b, 0}, easeOutEnd});
    }

    // The arc leaves the easing along its tangent, at angle alpha to the
    // edge; its centre lies r to the inner side of that tangent.
    const Point centre{easeOutEnd.x - r * std::sin(alpha), easeOutEnd.y + r * std::cos(alpha)};
    const int count = theta > pi / 4 ? 2 : 1;
    const double step = theta / count;
    const double k = 4.0 / 3.0 * std::tan(step / 4) * r;
    for (int index = 0; index < count; ++index) {
        const double a0 = alpha - pi / 2 + step * index;
        const double a1 = a0 + step;
        const Point from = index == 0
                               ? easeOutEnd
                               : Point{centre.x + r * std::cos(a0), centre.y + r * std::sin(a0)};
        const Point to = index == count - 1
                             ? arcEnd
                             : Point{centre.x + r * std::cos(a1), centre.y + r * std::sin(a1)};
        corner.pieces.push_back({Point{from.x - k * std::sin(a0), from.y + k * std::cos(a0)},
                                 Point{to.x + k * std::sin(a1), to.y - k * std::cos(a1)}, to});
    }

    const Point end{p, p};
    if (arcEnd != end) {
        corner.pieces.push_back({Point{p, d + e + c}, Point{p, d + e + b + c}, end});
    }
    return corner;
}

// Appends a corner placed with its origin at `origin`, x along `toward` and y
// along `inward`; the last point is set exactly to `end`, so edges meet
// without rounding gaps.
void appendCorner(Path& path, const Corner& corner, Point origin, Point toward, Point inward,
                  Point end) {
    const auto place = [&](Point local) {
        return Point{origin.x + local.x * toward.x + local.y * inward.x,
                     origin.y + local.x * toward.y + local.y * inward.y};
    };
    for (std::size_t index = 0; index < corner.pieces.size(); ++index) {
        const Cubic& piece = corner.pieces[index];
        const Point to = index + 1 == corner.pieces.size() ? end : place(piece[2]);
        path.cubicTo(place(piece[0]), place(piece[1]), to);
    }
}

void lineToUnlessThere(Path& path, Point point) {
    if (path.currentPoint() != point) {
        path.lineTo(point);
    }
}

}  // namespace

Path continuousRect(const Rect& rect, double radius) {
    return continuousRect(rect, radius, radius);
}

Path continuousRect(const Rect& rect, double left, double right) {
    Path path;
    if (rect.isNull()) {
        return path;
    }
    const Rect r = rect.standardized();
    const double limit = std::min(r.width(), r.height()) / 2;
    const Corner leftCorner = makeCorner(left, limit);
    const Corner rightCorner = left == right ? leftCorner : makeCorner(right, limit);
    const double pl = leftCorner.reach;
    const double pr = rightCorner.reach;

    // Counter-clockwise when y grows upward: along the bottom edge (min y),
    // up the right side, back along the top and down the left.
    const Point start{r.minX() + pl, r.minY()};
    path.moveTo(start);
    lineToUnlessThere(path, {r.maxX() - pr, r.minY()});
    appendCorner(path, rightCorner, {r.maxX() - pr, r.minY()}, {1, 0}, {0, 1},
                 {r.maxX(), r.minY() + pr});
    lineToUnlessThere(path, {r.maxX(), r.maxY() - pr});
    appendCorner(path, rightCorner, {r.maxX(), r.maxY() - pr}, {0, 1}, {-1, 0},
                 {r.maxX() - pr, r.maxY()});
    lineToUnlessThere(path, {r.minX() + pl, r.maxY()});
    appendCorner(path, leftCorner, {r.minX() + pl, r.maxY()}, {-1, 0}, {0, -1},
                 {r.minX(), r.maxY() - pl});
    const Point leftEdgeEnd{r.minX(), r.minY() + pl};
    if (leftEdgeEnd != start) {
        lineToUnlessThere(path, leftEdgeEnd);
    }
    appendCorner(path, leftCorner, leftEdgeEnd, {0, -1}, {1, 0}, start);
    path.close();
    return path;
}

}  // namespace kelto
