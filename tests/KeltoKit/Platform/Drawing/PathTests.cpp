/*
 * Checks how paths are built, measured and transformed. Drawing calls append elements to a path,
 * which adds the moves a subpath needs; tests then look at the elements themselves, at the boxes
 * computed from them, or at points sampled along the curves. Sampling is used for arcs, ellipses
 * and rounded corners, because it tests the shape drawn without fixing how many curves make it up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "KeltoKit/Platform/Drawing/Path.hpp"

#include "TestSupport/DrawingProbes.hpp"

namespace kelto {
namespace {

using testing_support::distance;
using testing_support::samplePath;
using Kind = PathElement::Kind;

// Drops the points, so that a test can compare the order of the elements alone.
std::vector<Kind> kinds(const Path& path) {
    std::vector<Kind> result;
    for (const PathElement& element : path.elements()) {
        result.push_back(element.kind);
    }
    return result;
}

TEST(Path, EverySubpathStartsWithItsOwnMove) {
    Path path;
    path.lineTo({5, 5});  // no current point: the subpath starts at the origin
    path.close();
    path.lineTo({7, 0});  // after a close: a new subpath from the closed one's start
    EXPECT_EQ(kinds(path),
              (std::vector{Kind::move, Kind::line, Kind::close, Kind::move, Kind::line}));
    EXPECT_EQ(path.elements()[0].points[0], (Point{0, 0}));
    EXPECT_EQ(path.elements()[3].points[0], (Point{0, 0}));

    Path moves;
    moves.moveTo({1, 1});
    moves.moveTo({2, 2});  // a move nothing followed draws nothing and is replaced
    moves.lineTo({3, 3});
    EXPECT_EQ(kinds(moves), (std::vector{Kind::move, Kind::line}));
    // The box starts at (2, 2), so the replaced move to (1, 1) leaves no trace in it.
    EXPECT_EQ(moves.boundingBox(), Rect(2, 2, 1, 1));
    EXPECT_EQ(moves.currentPoint(), (Point{3, 3}));
    EXPECT_FALSE(Path().currentPoint());
}

TEST(Path, BoundingBoxIsTightAndControlBoxHoldsControls) {
    Path cubic;
    cubic.moveTo({0, 0});
    cubic.cubicTo({0, 10}, {10, 10}, {10, 0});
    EXPECT_EQ(cubic.controlBox(), Rect(0, 0, 10, 10));
    const Rect tight = cubic.boundingBox();
    // At t = 0.5 the two controls at y 10 weigh 3/8 each, which gives 3.75 + 3.75 = 7.5, while the
    // control box reaches up to 10.
    EXPECT_DOUBLE_EQ(tight.maxY(), 7.5);
    EXPECT_DOUBLE_EQ(tight.width(), 10);

    Path quad;
    quad.moveTo({0, 0});
    quad.quadTo({5, -10}, {10, 0});
    // The curve is lowest at t = 0.5, where the control weighs one half: -10 / 2 = -5.
    EXPECT_DOUBLE_EQ(quad.boundingBox().minY(), -5);
    EXPECT_DOUBLE_EQ(quad.controlBox().minY(), -10);

    Path lonelyMove;
    lonelyMove.moveTo({4, 4});
    EXPECT_TRUE(lonelyMove.boundingBox().isNull());
    EXPECT_TRUE(Path().boundingBox().isNull());
}

TEST(Path, ArcsRunWithOrAgainstTheAngle) {
    const Point centre{10, 10};
    const double r = 8;
    const auto at = [&](double angle) {
        return Point{centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)};
    };
    const auto passesNear = [](const Path& path, Point point) {
        for (const Point& sample : samplePath(path, 64)) {
            if (distance(sample, point) < 0.05) {
                return true;
            }
        }
        return false;
    };

    struct Case {
        bool clockwise;
        Point middle;   // a point the arc passes
        Point avoided;  // a point of the circle it does not
    };
    const Case cases[] = {
        {false, at(std::numbers::pi / 4),
         at(std::numbers::pi)},  // angles grow: the short way, through 45°
        {true, at(std::numbers::pi),
         at(std::numbers::pi / 4)},  // angles shrink: the long way round
    };
    for (const Case& c : cases) {
        Path path;
        // Both cases start at (18, 10) and end at (10, 18), so only the points in between tell the
        // two directions apart.
        path.addArc(centre, r, 0, std::numbers::pi / 2, c.clockwise);
        EXPECT_LT(distance(path.elements().front().points[0], at(0)), 1e-12);
        EXPECT_LT(distance(*path.currentPoint(), at(std::numbers::pi / 2)), 1e-12);
        EXPECT_TRUE(passesNear(path, c.middle)) << c.clockwise;
        EXPECT_FALSE(passesNear(path, c.avoided)) << c.clockwise;
        for (const Point& sample : samplePath(path)) {
            // A single cubic for a quarter turn strays from the circle by roughly 0.002 at this
            // radius, so the limit of 1e-4 holds only if arcs are cut into shorter pieces.
            EXPECT_NEAR(distance(sample, centre), r, 1e-4);
        }
    }

    Path joined;
    joined.moveTo({0, 0});
    joined.addArc(centre, r, 0, 4 * std::numbers::pi, false);  // more than a turn: one full circle
    // An arc added to an open subpath is joined to it by a line, here from (0, 0) to the arc's
    // start at (18, 10).
    EXPECT_EQ(joined.elements()[1].kind, Kind::line);
    EXPECT_LT(distance(*joined.currentPoint(), at(0)), 1e-9);
    // A box that a union leaves unchanged already contains the other rect. The line's start at (0,
    // 0) covers the low edges, so it is the circle that must reach 18 on both axes.
    EXPECT_EQ(joined.boundingBox(), joined.boundingBox().unionWith(Rect(2, 2, 16, 16)));

    Path refused;
    // A negative radius or a NaN angle adds no element at all, not even a move.
    refused.addArc(centre, -1, 0, 1, false);
    refused.addArc(centre, 1, std::numeric_limits<double>::quiet_NaN(), 1, false);
    EXPECT_TRUE(refused.isEmpty());
}

TEST(Path, EllipseAndRoundedRectFollowTheirRects) {
    Path ellipse;
    ellipse.addEllipse(Rect(10, 20, 40, 20));
    EXPECT_EQ(ellipse.elements().front().points[0], (Point{50, 30}));
    for (const Point& p : samplePath(ellipse)) {
        // Measured from the centre (30, 30) in units of the half axes 20 and 10, the ellipse
        // becomes the unit circle.
        const double u = (p.x - 30) / 20, v = (p.y - 30) / 10;
        EXPECT_NEAR(u * u + v * v, 1, 1e-4);
    }
    const Rect box = ellipse.boundingBox();
    EXPECT_NEAR(box.minX(), 10, 1e-9);
    EXPECT_NEAR(box.maxY(), 40, 1e-9);

    // Each radius is limited to half its side: ry 30 becomes 10 on a 20-high rect.
    Path limited;
    limited.addRoundedRect(Rect(0, 0, 100, 20), 30, 30);
    Path expected;
    expected.addRoundedRect(Rect(0, 0, 100, 20), 30, 10);
    EXPECT_EQ(limited, expected);

    Path rounded;
    rounded.addRoundedRect(Rect(0, 0, 100, 20), 10, 10);
    EXPECT_NEAR(rounded.boundingBox().width(), 100, 1e-9);
    const Point cornerCentre{10, 10};
    // The point of the corner arc at 45 degrees, about (2.93, 2.93). A sharp corner would miss it,
    // and a straight cut from (10, 0) to (0, 10) would pass (5, 5), only 7.07 from the corner's
    // centre, and fail the check in the loop.
    const Point diagonal{10 - 10 / std::sqrt(2.0), 10 - 10 / std::sqrt(2.0)};
    bool reachesDiagonal = false;
    for (const Point& p : samplePath(rounded, 64)) {
        reachesDiagonal = reachesDiagonal || distance(p, diagonal) < 0.1;
        EXPECT_FALSE(distance(p, cornerCentre) < 9.99);  // no point inside the corner circle
    }
    EXPECT_TRUE(reachesDiagonal);

    Path square;
    // One negative radius is enough to give the plain rect, element for element, whatever the
    // other one is.
    square.addRoundedRect(Rect(0, 0, 10, 10), -3, 4);
    Path plain;
    plain.addRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(square, plain);
}

TEST(Path, TransformsMapEveryPoint) {
    Path path;
    path.moveTo({1, 2});
    path.quadTo({3, 4}, {5, 6});
    path.close();
    // The scale reaches the points before the translation: (3, 4) becomes (6, -4) and then (16,
    // -4).
    const Path moved = path.applying(AffineTransform::translation(10, 0).scaledBy(2, -1));
    ASSERT_EQ(kinds(moved), kinds(path));
    EXPECT_EQ(moved.elements()[1].points[0], (Point{16, -4}));
    EXPECT_EQ(moved.elements()[1].points[1], (Point{20, -6}));

    Path both;
    both.addPath(path);
    both.addPath(path, AffineTransform::translation(100, 0));
    // The path spans 1 to 5 across and its copy 101 to 105, so the joint box is 104 wide and still
    // 4 high.
    EXPECT_EQ(both.boundingBox(), Rect(1, 2, 104, 4));
    EXPECT_TRUE(both.isFinite());
    Path broken;
    // Unlike addArc with a NaN, lineTo keeps the infinite point, and isFinite() reports it
    // afterwards.
    broken.lineTo({std::numeric_limits<double>::infinity(), 0});
    EXPECT_FALSE(broken.isFinite());
}

}  // namespace
}  // namespace kelto
