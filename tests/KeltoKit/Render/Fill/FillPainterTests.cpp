/*
 * Paints fills into part of a transparent canvas and probes the pixels. Alpha 0 marks what a fill
 * left untouched, so the same image shows both the colours and the limits of the rectangle. The
 * cases cover linear and radial gradients, solids, gradients with too few colours, and picture
 * files that exist or are missing.
 */
#include <gtest/gtest.h>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Fill/FillPainter.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using testing_support::near;
using testing_support::probe;

const RGBColor red{1, 0, 0, 1};
const RGBColor blue{0, 0, 1, 1};

// Finishing consumes the canvas, hence the move; the image is the sole result.
Image painted(const Fill& fill, const Rect& rect, int width = 100, int height = 100) {
    Canvas canvas(width, height, CanvasKind::transparent);
    FillPainter::paint(fill, canvas, rect);
    return std::move(canvas).finish();
}

TEST(FillPainter, LinearGradientsRunAlongTheirAngle) {
    struct Case {
        double angle;
        Point start;  // where red is
        Point end;    // where blue is
    };
    // The probes count y upwards here: at 180 red is at y 99.5, the top, and the gradient runs
    // down to blue at 0.5.
    const Case cases[] = {
        {90, {0.5, 50}, {99.5, 50}},
        {0, {50, 0.5}, {50, 99.5}},
        {180, {50, 99.5}, {50, 0.5}},
        {270, {99.5, 50}, {0.5, 50}},
    };
    for (const Case& test : cases) {
        const Image image =
            painted(Fill{Fill::Linear{{red, blue}, test.angle}}, Rect(0, 0, 100, 100));
        // Half a pixel in from the edge is 0.005 of the way along, so red is 255 × 0.995, about
        // 254, and blue about 1.
        EXPECT_TRUE(near(probe(image, test.start.x, test.start.y), {254, 0, 1, 255}, 3))
            << test.angle;
        EXPECT_TRUE(near(probe(image, test.end.x, test.end.y), {1, 0, 254, 255}, 3)) << test.angle;
        EXPECT_TRUE(near(probe(image, 50, 50), {128, 0, 128, 255}, 3)) << test.angle;
    }
}

TEST(FillPainter, GradientsStayInsideTheirRectAndExtendPastTheirEnds) {
    const Image image = painted(Fill{Fill::Linear{{red, blue}, 45}}, Rect(20, 20, 60, 30));
    EXPECT_EQ(probe(image, 10, 10).a, 0);
    EXPECT_EQ(probe(image, 90, 30).a, 0);
    // The corners lie beyond the axis's ends for a wide rect at 45°: padded.
    EXPECT_TRUE(near(probe(image, 20.5, 20.5), {255, 0, 0, 255}, 3));
    EXPECT_TRUE(near(probe(image, 79.5, 49.5), {0, 0, 255, 255}, 3));
}

TEST(FillPainter, RadialGradientsGrowFromTheirCentre) {
    // Centred on the top edge, reaching blue at half the longer side.
    const Image image = painted(Fill{Fill::Radial{{red, blue}, 0.5, 0, 0.5}}, Rect(0, 0, 100, 100));
    // The radius is 0.5 × 100 = 50 pixels. At y 75 the distance from the top is 25, halfway to
    // blue; at y 40 it is 60, beyond the radius, where the last colour continues.
    EXPECT_TRUE(near(probe(image, 50, 99.5), {254, 0, 1, 255}, 4));
    EXPECT_TRUE(near(probe(image, 50, 75), {128, 0, 127, 255}, 4));
    EXPECT_TRUE(near(probe(image, 50, 40), {0, 0, 255, 255}, 3));
    EXPECT_TRUE(near(probe(image, 0.5, 0.5), {0, 0, 255, 255}, 3));
}

TEST(FillPainter, SolidsAndGradientsOfFewerThanTwoColours) {
    const RGBColor green{0, 1, 0, 1};
    EXPECT_EQ(probe(painted(Fill{Fill::Solid{green}}, Rect(0, 0, 50, 50)), 25, 25),
              (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(probe(painted(Fill{Fill::Solid{green}}, Rect(0, 0, 50, 50)), 75, 75).a, 0);
    // A single colour fills the rectangle evenly, and an empty list gives opaque black instead of
    // leaving the canvas transparent.
    EXPECT_EQ(probe(painted(Fill{Fill::Linear{{green}, 90}}, Rect(0, 0, 50, 50)), 25, 25),
              (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(probe(painted(Fill{Fill::Radial{{}, 0.5, 0.5, 1}}, Rect(0, 0, 50, 50)), 25, 25),
              (RGBA8{0, 0, 0, 255}));
}

TEST(FillPainter, ImageFillsGoThroughTheirPainter) {
    const kelto::testing::TemporaryFolder folder;
    Canvas source(4, 4, CanvasKind::opaque);
    source.fill(Rect(0, 0, 4, 4), Color{0, 1, 0, 1});
    Images::write(std::move(source).finish(), folder / "green.png", ImageType::png());

    const Image image =
        painted(Fill{ImageFill{.path = (folder / "green.png").string()}}, Rect(10, 10, 50, 50));
    EXPECT_EQ(probe(image, 35, 35), (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(probe(image, 70, 70).a, 0);
    // A file that cannot be found neither throws nor leaves a hole: the rectangle is filled with a
    // nearly neutral grey.
    const Image missing =
        painted(Fill{ImageFill{.path = (folder / "none.png").string()}}, Rect(10, 10, 50, 50));
    EXPECT_TRUE(near(probe(missing, 35, 35), {128, 128, 133, 255}, 1));
}

}  // namespace
}  // namespace kelto
