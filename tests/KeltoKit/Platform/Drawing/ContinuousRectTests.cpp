#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"

#include "TestSupport/DrawingProbes.hpp"

namespace kelto {
namespace {

using testing_support::distance;
using testing_support::samplePath;
using Kind = PathElement::Kind;

// Every point the path is built from: ends and control points.
std::vector<Point> definingPoints(const Path& path) {
    std::vector<Point> points;
    for (const PathElement& element : path.elements()) {
        const int count = element.kind == Kind::cubic   ? 3
                          : element.kind == Kind::quad  ? 2
                          : element.kind == Kind::close ? 0
                                                        : 1;
        points.insert(points.end(), element.points.begin(), element.points.begin() + count);
    }
    return points;
}

bool containsNear(const std::vector<Point>& points, Point point, double tolerance = 1e-9) {
    for (const Point& p : points) {
        if (distance(p, point) <= tolerance) {
            return true;
        }
    }
    return false;
}

struct Segment {
    Point start;
    Point startTangent;  // the direction the segment leaves its start in
    Point endTangent;    // the direction it arrives at its end in
    Point end;
};

// The segments of the path's one closed subpath, closing line included,
// leaving out those of zero length.
std::vector<Segment> segments(const Path& path) {
    std::vector<Segment> result;
    Point current, start;
    const auto minus = [](Point a, Point b) { return Point{a.x - b.x, a.y - b.y}; };
    for (const PathElement& element : path.elements()) {
        const auto& p = element.points;
        Segment segment;
        switch (element.kind) {
            case Kind::move:
                current = start = p[0];
                continue;
            case Kind::line:
            case Kind::close: {
                const Point end = element.kind == Kind::line ? p[0] : start;
                segment = {current, minus(end, current), minus(end, current), end};
                break;
            }
            case Kind::cubic: {
                // A control point on its end makes the tangent the next one's.
                const Point out = p[0] != current ? p[0] : p[1];
                const Point in = p[1] != p[2] ? p[1] : p[0];
                segment = {current, minus(out, current), minus(p[2], in), p[2]};
                break;
            }
            case Kind::quad:
                ADD_FAILURE() << "no quadratic curves expected";
                continue;
        }
        if (distance(segment.start, segment.end) > 1e-12) {
            result.push_back(segment);
        }
        current = segment.end;
    }
    return result;
}

// The tangents at every join point the same way (no kink).
void expectSmoothJoins(const Path& path) {
    const std::vector<Segment> all = segments(path);
    ASSERT_GE(all.size(), 4u);
    for (std::size_t index = 0; index < all.size(); ++index) {
        const Segment& before = all[index];
        const Segment& after = all[(index + 1) % all.size()];
        EXPECT_LT(distance(before.end, after.start), 1e-9);
        const Point u = before.endTangent, v = after.startTangent;
        const double lengths = std::hypot(u.x, u.y) * std::hypot(v.x, v.y);
        EXPECT_NEAR((u.x * v.y - u.y * v.x) / lengths, 0, 1e-9) << "kink at " << before.end;
        EXPECT_GT(u.x * v.x + u.y * v.y, 0) << "reversal at " << before.end;
    }
}

struct Shape {
    Rect rect;
    double radius;
};

// Ordinary corners, a radius near the limit (the easing gives way) and the
// limit itself (a pill).
const Shape shapes[] = {
    {Rect(0, 0, 200, 100), 20},
    {Rect(-30, 12.5, 80, 300), 31},
    {Rect(5, 5, 300, 120), 60},
    {Rect(0, 0, 100, 100), 50},
};

TEST(ContinuousRect, IsSymmetricInsideItsRectAndSmoothEverywhere) {
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.radius);
        const Path path = continuousRect(shape.rect, shape.radius);
        const Rect& r = shape.rect;
        const std::vector<Point> points = definingPoints(path);
        for (const Point& p : points) {
            EXPECT_TRUE(containsNear(points, {2 * r.midX() - p.x, p.y})) << p;
            EXPECT_TRUE(containsNear(points, {p.x, 2 * r.midY() - p.y})) << p;
        }
        // The curves stay in the hull of their control points.
        EXPECT_TRUE(r.insetBy(-1e-9, -1e-9).contains(path.controlBox()));
        EXPECT_EQ(path.boundingBox(), r);
        expectSmoothJoins(path);
    }
}

TEST(ContinuousRect, CornersLeaveTheEdgesWhereTheEasingReaches) {
    // An ordinary corner starts (1 + smoothing) r from the corner.
    const Path path = continuousRect(Rect(0, 0, 200, 100), 10);
    EXPECT_DOUBLE_EQ(path.elements().front().points[0].x, 10 * (1 + continuousCornerSmoothing));

    // Near the limit the easing shrinks so the corners meet mid-edge.
    const Path tight = continuousRect(Rect(0, 0, 300, 100), 45);
    EXPECT_DOUBLE_EQ(tight.elements().front().points[0].x, 50);
    EXPECT_EQ(tight.boundingBox(), Rect(0, 0, 300, 100));
}

TEST(ContinuousRect, RadiusOfHalfASquareIsACircle) {
    const Path path = continuousRect(Rect(0, 0, 100, 100), 50);
    for (const Point& p : samplePath(path, 32)) {
        EXPECT_NEAR(distance(p, {50, 50}), 50, 0.5);
    }
    // Larger radii are limited to the same circle.
    EXPECT_EQ(continuousRect(Rect(0, 0, 100, 100), 500), path);
}

TEST(ContinuousRect, NoRadiusIsThePlainRect) {
    Path plain;
    plain.addRect(Rect(3, 4, 50, 20));
    for (const double radius : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(continuousRect(Rect(3, 4, 50, 20), radius), plain) << radius;
    }
    EXPECT_TRUE(continuousRect(Rect::null(), 5).isEmpty());
}

TEST(ContinuousRect, LeftAndRightRadii) {
    const Rect rect(0, 0, 120, 80);
    EXPECT_EQ(continuousRect(rect, 20, 20), continuousRect(rect, 20));

    const Path path = continuousRect(rect, 20, 0);
    const std::vector<Point> points = definingPoints(path);
    EXPECT_TRUE(containsNear(points, {120, 0}));
    EXPECT_TRUE(containsNear(points, {120, 80}));
    for (const Point& p : samplePath(path, 32)) {
        EXPECT_GT(distance(p, {0, 0}), 5);
        EXPECT_GT(distance(p, {0, 80}), 5);
    }
    EXPECT_EQ(path.boundingBox(), rect);

    // The right corners mirror the left ones of the mirrored call.
    const Path mirrored = continuousRect(rect, 0, 20);
    for (const Point& p : definingPoints(mirrored)) {
        EXPECT_TRUE(containsNear(points, {120 - p.x, p.y})) << p;
    }
}

}  // namespace
}  // namespace kelto
