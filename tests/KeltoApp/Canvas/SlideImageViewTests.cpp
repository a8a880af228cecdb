/*
 * Checks how a slide's picture is placed, painted and faded in, first on SlideImagePainter alone
 * and then through SlideImageView. The painter is given images directly and painted into a small
 * canvas whose pixels are compared, while the view gets its image from the render service or the
 * shared memory and passes it to its painter. Time moves only when a test advances the fake
 * runtime, so a fade can be stopped midway.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <string>
#include <vector>

#include "CanvasFixture.hpp"
#include "KeltoApp/Canvas/SlideImagePainter.hpp"
#include "KeltoApp/Canvas/SlideImageView.hpp"
#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::testing {
namespace {

using app::SlideImagePainter;

TEST(SlideImagePainter, FitsInsideOrFillsItsFrameInTheTargetsShape) {
    struct Case {
        std::string name;
        QRectF frame;
        QSizeF aspect;
        bool fill;
        QRectF picture;
    };
    // Fitting takes the smaller scale, filling the larger, and both centre the result. A 1:2 shape
    // in a 100 square becomes 50 × 100 at x = 25 when fitted, and 100 × 200 at y = -50 when
    // filling, so it overhangs the frame. A shape with no area has no ratio to keep.
    const std::vector<Case> cases = {
        {"tall in a square, fitted", {0, 0, 100, 100}, {1, 2}, false, {25, 0, 50, 100}},
        {"tall in a square, filling", {0, 0, 100, 100}, {1, 2}, true, {0, -50, 100, 200}},
        {"wide in a square, fitted", {10, 10, 100, 100}, {4, 1}, false, {10, 47.5, 100, 25}},
        {"wide in a square, filling", {10, 10, 100, 100}, {4, 1}, true, {-140, 10, 400, 100}},
        {"same shape", {0, 0, 60, 130}, {1320, 2860}, true, {0, 0, 60, 130}},
        {"a shape with no area takes the frame", {0, 0, 80, 40}, {0, 0}, false, {0, 0, 80, 40}},
    };
    for (const Case& test : cases) {
        const QRectF picture = SlideImagePainter::pictureRect(test.frame, test.aspect, test.fill);
        EXPECT_NEAR(picture.x(), test.picture.x(), 1e-9) << test.name;
        EXPECT_NEAR(picture.y(), test.picture.y(), 1e-9) << test.name;
        EXPECT_NEAR(picture.width(), test.picture.width(), 1e-9) << test.name;
        EXPECT_NEAR(picture.height(), test.picture.height(), 1e-9) << test.name;
    }
}

// Paints a 40 × 40 frame of a square target over white.
QImage paintedFrame(const SlideImagePainter& painter) {
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter onCanvas(&canvas);
    // Target and frame are both square, so the picture covers the whole canvas and its middle
    // pixel is always a painted one.
    painter.paint(onCanvas, QRectF(0, 0, 40, 40), {1, 1}, false, QPalette());
    return canvas;
}

// Each channel within a step of rounding.
void expectPaintedColor(QRgb actual, QColor expected, const std::string& what) {
    EXPECT_NEAR(qRed(actual), expected.red(), 2) << what;
    EXPECT_NEAR(qGreen(actual), expected.green(), 2) << what;
    EXPECT_NEAR(qBlue(actual), expected.blue(), 2) << what;
}

// The colour expected when one is laid over another: each channel moves from the lower to the
// upper value by the opacity. 255 under 55 at 0.35 gives 255 - 200 × 0.35 = 185. The colours' own
// alpha is not used.
QColor blendedOver(QColor under, QColor over, double opacity) {
    const auto channel = [&](int below, int above) {
        return static_cast<int>(std::lround(below + (above - below) * opacity));
    };
    return QColor(channel(under.red(), over.red()), channel(under.green(), over.green()),
                  channel(under.blue(), over.blue()));
}

TEST(SlideImagePainter, PlaceholderThenAPictureCrossFadingOverPointTwoTwoSeconds) {
    FakeRuntime runtime;
    int repaints = 0;
    SlideImagePainter painter(runtime, [&] { ++repaints; });
    // Resolved against a default palette, as paintedFrame() passes, so both sides get the same
    // colour.
    const QColor rule = app::Brand::rule().resolved(QPalette());
    expectPaintedColor(paintedFrame(painter).pixel(20, 20), blendedOver(Qt::white, rule, 0.35),
                       "placeholder");

    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    painter.show(red, true);
    // 0.05 of the 0.22 seconds: both the placeholder and the picture contribute to the pixel.
    runtime.advance(0.05);
    EXPECT_TRUE(painter.isFading());
    const QRgb midway = paintedFrame(painter).pixel(20, 20);
    EXPECT_GT(qRed(midway), qGreen(midway));  // red is coming in
    EXPECT_GT(qGreen(midway), 0);             // the placeholder is still going

    // 0.25 seconds in all, just past the end of the fade.
    runtime.advance(0.2);
    EXPECT_FALSE(painter.isFading());
    expectPaintedColor(paintedFrame(painter).pixel(20, 20), Qt::red, "after the fade");
    // More than a repaint at the start and one at the end: the fade has to ask for frames in
    // between.
    EXPECT_GT(repaints, 2);

    // Shown without a fade, a picture replaces the old one at once.
    QImage blue(4, 4, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    painter.show(blue, false);
    EXPECT_FALSE(painter.isFading());
    expectPaintedColor(paintedFrame(painter).pixel(20, 20), Qt::blue, "replaced");
}

class SlideImageViewTest : public CanvasFixture {};

TEST_F(SlideImageViewTest, ShowsTheMemorysPictureAtOnceAndFadesARenderIn) {
    app::SlideImageView first(*bridge, runtime, renderer.service(), memory);
    first.setRequest({.slide = slide("intro"), .scale = 0.1});
    // The memory is still empty, so there is nothing to show until the render completes.
    EXPECT_TRUE(first.painter().image().isNull());
    renderer.completeAll();
    EXPECT_TRUE(first.painter().isFading());
    // One frame more than the fade lasts, so that a tick falls after its end.
    runtime.advance(SlideImagePainter::fadeSeconds + app::Anim::frameSeconds);
    EXPECT_FALSE(first.painter().isFading());
    EXPECT_EQ(first.painter().image().pixel(0, 0), FakeRenderer::colorOf("intro"));

    app::SlideImageView second(*bridge, runtime, renderer.service(), memory);
    // Nothing is completed after this request. The picture the first view rendered at 0.1 comes
    // from the shared memory, though this view asks for 0.05, and it is there without a fade.
    second.setRequest({.slide = slide("intro"), .scale = 0.05});
    EXPECT_FALSE(second.painter().isFading());
    EXPECT_EQ(second.painter().image().cacheKey(), first.painter().image().cacheKey());

    // Its height follows the target's shape: 1320 × 2868 pixels.
    EXPECT_EQ(second.heightForWidth(132), 287);
}

}  // namespace
}  // namespace kelto::testing
