/*
 * Asks for a fill's colour at a point, or its average, without painting it. Points are fractions
 * of an area with y running down, and the area's size matters because angles and radii are
 * measured in its pixels. Gradient results are opaque whatever the alpha of their stops, whereas a
 * solid keeps its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Render/Fill/FillSampling.hpp"
#include "KeltoKit/Render/Fill/PictureFiles.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

// Alpha is compared exactly, as the results are either opaque or a solid's own value; the
// tolerance covers the colour channels.
void expectColor(const RGBColor& actual, const RGBColor& expected, const std::string& where = "",
                 double tolerance = 1e-9) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    EXPECT_EQ(actual.a, expected.a) << where;
}

const RGBColor black{0, 0, 0, 1};
const RGBColor white{1, 1, 1, 1};
// Half transparent stops: gradient samples are opaque all the same.
const std::vector<RGBColor> stops = {{1, 0, 0, 0.5}, {0, 1, 0, 0.5}, {0, 0, 1, 0.5}};

TEST(FillSampling, ASolidFillIsItsColourEverywhere) {
    const RGBColor colour{0.2, 0.4, 0.6, 0.5};
    const Fill fill{Fill::Solid{colour}};
    expectColor(FillSampling::sample(fill, 0.3, 0.9, {100, 40}), colour);
    expectColor(FillSampling::averageColor(fill), colour);
}

TEST(FillSampling, LinearGradientsRunCornerToCornerAlongTheirAngle) {
    const Size area{300, 100};
    // The centre is half of the way along at any angle, including a negative one, so with three
    // stops it is pure green.
    for (const double angle : {0.0, 30.0, 90.0, 135.0, 180.0, 270.0, -45.0}) {
        const Fill fill{Fill::Linear{stops, angle}};
        expectColor(FillSampling::sample(fill, 0.5, 0.5, area), Fill::interpolate(stops, 0.5),
                    "centre at " + std::to_string(angle));
    }
    // 180 runs downward: the top is the first colour, the bottom the last.
    const Fill down{Fill::Linear{stops, 180}};
    for (const double x : {0.0, 0.4, 1.0}) {
        // At 180 the horizontal position has no influence.
        expectColor(FillSampling::sample(down, x, 0, area), RGBColor{1, 0, 0, 1});
        expectColor(FillSampling::sample(down, x, 1, area), RGBColor{0, 0, 1, 1});
    }
    // 90 runs to the right; at 45 the corners farthest apart meet the ends.
    expectColor(FillSampling::sample(Fill{Fill::Linear{stops, 90}}, 0.25, 0.7, area),
                Fill::interpolate(stops, 0.25));
    // Point (0, 1) is the bottom left. On the 300 × 100 area the axis is (300 + 100) × 0.707,
    // about 283 pixels long, and this corner projects 141 pixels before the centre, exactly its
    // start.
    expectColor(FillSampling::sample(Fill{Fill::Linear{stops, 45}}, 0, 1, area),
                RGBColor{1, 0, 0, 1});
    expectColor(FillSampling::sample(Fill{Fill::Linear{stops, 45}}, 1, 0, area),
                RGBColor{0, 0, 1, 1});
}

TEST(FillSampling, RadialGradientsReachTheLastColourAtTheRadius) {
    const Size area{200, 100};
    const Fill fill{Fill::Radial{stops, 0.25, 0.5, 0.5}};
    expectColor(FillSampling::sample(fill, 0.25, 0.5, area), RGBColor{1, 0, 0, 1});
    // radius × longer side = 100 pixels from the centre at (50, 50).
    expectColor(FillSampling::sample(fill, 0.75, 0.5, area), RGBColor{0, 0, 1, 1});
    // The far corner is pixel (200, 100), about 158 from the centre and past the radius of 100, so
    // it holds the last colour. The next probe is 50 pixels away, half of the radius.
    expectColor(FillSampling::sample(fill, 1, 1, area), RGBColor{0, 0, 1, 1});
    expectColor(FillSampling::sample(fill, 0.5, 0.5, area), Fill::interpolate(stops, 0.5));
}

TEST(FillSampling, GradientAveragesCountEachStopOnce) {
    // The mean is taken over the stops, (0 + 0 + 1) / 3, and not over the painted area, which for
    // this linear gradient would be a quarter.
    expectColor(FillSampling::averageColor(Fill{Fill::Linear{{black, black, white}, 180}}),
                RGBColor{1.0 / 3, 1.0 / 3, 1.0 / 3, 1});
    // A radial gradient averages alike, although its outer rings cover more area than the inner
    // ones.
    expectColor(FillSampling::averageColor(Fill{Fill::Radial{stops}}),
                RGBColor{1.0 / 3, 1.0 / 3, 1.0 / 3, 1});
}

TEST(FillSampling, DegenerateGradientsStillGiveAColour) {
    // 0/0 on an empty area: the first colour.
    expectColor(FillSampling::sample(Fill{Fill::Linear{stops, 180}}, 0.5, 0.5, {0, 0}),
                RGBColor{1, 0, 0, 1});
    expectColor(FillSampling::sample(Fill{Fill::Radial{stops}}, 0.5, 0.5, {0, 0}),
                RGBColor{1, 0, 0, 1});
    // Built in code with fewer than two colours.
    const RGBColor one{0.2, 0.3, 0.4, 0.5};
    // One colour is returned at any position, with its alpha of 0.5 raised to 1 as for other
    // gradients.
    expectColor(FillSampling::sample(Fill{Fill::Linear{{one}, 90}}, 0.9, 0.1, {10, 10}),
                RGBColor{0.2, 0.3, 0.4, 1});
    expectColor(FillSampling::averageColor(Fill{Fill::Linear{{one}, 90}}),
                RGBColor{0.2, 0.3, 0.4, 1});
    // With no colours at all there is nothing to index, and the result is opaque black.
    expectColor(FillSampling::sample(Fill{Fill::Radial{{}}}, 0.9, 0.1, {10, 10}), black);
    expectColor(FillSampling::averageColor(Fill{Fill::Radial{{}}}), black);
}

TEST(FillSampling, ImageFillsGoThroughTheSampler) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "halves.png";
    pictures::writeHalvesPNG(path, 40, 40);
    const Fill fill{ImageFill{.path = path.string()}};
    // The thumbnail, 48 × 48, blends the two halves along the middle.
    expectColor(FillSampling::sample(fill, 0.5, 0.2, {40, 40}), RGBColor{1, 0, 0, 1}, "top", 0.01);
    // The red and blue halves are equal in size and average to half of each; the wider tolerance
    // leaves room for scaling and 8-bit rounding.
    expectColor(FillSampling::averageColor(fill), RGBColor{0.5, 0, 0.5, 1}, "mean", 0.01);

    // A missing file yields opaque mid grey from both calls instead of an error, so callers get a
    // usable colour.
    const Fill missing{ImageFill{.path = (folder / "missing.png").string()}};
    expectColor(FillSampling::sample(missing, 0.5, 0.5, {10, 10}), RGBColor{0.5, 0.5, 0.5, 1});
    expectColor(FillSampling::averageColor(missing), RGBColor{0.5, 0.5, 0.5, 1});
}

}  // namespace
}  // namespace kelto
