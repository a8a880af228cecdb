/*
 * Checks the arithmetic of rects and affine transforms on small values worked out by hand. A null
 * rect stands for no area: insets that use up a side and intersections that miss yield it, and
 * unions ignore it. Transforms are chained into one value, then applied to a point or a rect.
 */
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kelto {
namespace {

TEST(Rect, NegativeSizesAreStandardised) {
    const Rect rect(10, 10, -4, -6);
    EXPECT_EQ(rect.standardized(), Rect(6, 4, 4, 6));
    EXPECT_EQ(rect.minX(), 6);
    EXPECT_EQ(rect.maxY(), 10);
    EXPECT_EQ(rect.midX(), 8);
}

TEST(Rect, IntegralInsetIntersectionAndUnion) {
    // The edges are rounded outwards, not the size: 0.5 to 1.5 becomes 0 to 2, and in the next
    // case 1.2 to 1.5 becomes 1 to 2.
    EXPECT_EQ(Rect(0.5, 0.5, 1, 1).integral(), Rect(0, 0, 2, 2));
    EXPECT_EQ(Rect(-0.5, 1.2, 2, 0.3).integral(), Rect(-1, 1, 3, 1));

    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    // Taking 6 from both sides would leave a width of -2, which gives null, not a flipped rect.
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(-1, -1), Rect(-1, -1, 12, 12));

    EXPECT_EQ(Rect(0, 0, 10, 10).intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect(20, 0, 5, 5)).isNull());
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect::null()).isNull());
    EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect(10, 0, 5, 5)));  // touching edges

    EXPECT_EQ(Rect(0, 0, 1, 1).unionWith(Rect(4, 5, 1, 1)), Rect(0, 0, 5, 6));
    EXPECT_EQ(Rect::null().unionWith(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4));
    EXPECT_TRUE(Rect::null().unionWith(Rect::null()).isNull());
}

TEST(Rect, ContainmentIncludesMinEdgesOnly) {
    const Rect rect(0, 0, 10, 10);
    EXPECT_TRUE(rect.contains(Point{0, 0}));
    EXPECT_FALSE(rect.contains(Point{10, 5}));
    // A contained rect may share the max edge though a point may not: 2 + 8 reaches 10 and passes,
    // 2 + 9 reaches 11 and fails.
    EXPECT_TRUE(rect.contains(Rect(2, 2, 8, 8)));
    EXPECT_FALSE(rect.contains(Rect(2, 2, 9, 8)));
    EXPECT_FALSE(Rect::null().contains(Point{0, 0}));
}

TEST(AffineTransform, ConcatenationAppliesTheFirstTransformFirst) {
    // (1, 1) is scaled to (2, 3) and then moved to (12, 23).
    const auto scaleThenMove =
        AffineTransform::scale(2, 3).concatenating(AffineTransform::translation(10, 20));
    EXPECT_EQ(scaleThenMove.apply(Point{1, 1}), (Point{12, 23}));
    // translatedBy applies the translation to points before the existing transform.
    EXPECT_EQ(AffineTransform::scale(2, 3).translatedBy(10, 20).apply(Point{1, 1}),
              (Point{22, 63}));
}

TEST(AffineTransform, RotationInvertAndBoundingBox) {
    const auto quarter = AffineTransform::rotation(std::numbers::pi / 2);
    const Point turned = quarter.apply(Point{1, 0});
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);

    const auto transform = AffineTransform::scale(2, 4).rotatedBy(0.3).translatedBy(5, -7);
    const auto inverse = transform.inverted();
    ASSERT_TRUE(inverse);
    const Point back = inverse->apply(transform.apply(Point{3, 9}));
    EXPECT_NEAR(back.x, 3, 1e-9);
    EXPECT_NEAR(back.y, 9, 1e-9);
    EXPECT_FALSE(AffineTransform::scale(0, 1).inverted());

    // A quarter turn maps (x, y) to (-y, x), so the 4 by 2 rect spans -2 to 0 across and 0 to 4
    // up.
    const Rect box = quarter.apply(Rect(0, 0, 4, 2));
    EXPECT_NEAR(box.minX(), -2, 1e-12);
    EXPECT_NEAR(box.width(), 2, 1e-12);
    EXPECT_NEAR(box.height(), 4, 1e-12);
}

}  // namespace
}  // namespace kelto
