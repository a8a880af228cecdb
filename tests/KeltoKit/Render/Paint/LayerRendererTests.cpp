/*
 * Checks the layer renderer by size, pixel and error message: how scales and sizes are held to
 * limits, where a layer lands, how blend modes and backgrounds come out, and whether parallel
 * renders agree with serial ones. Expected values are worked out apart from the renderer, by
 * arithmetic, by the PDF blend formulas or by the fill sampler, or else one render is held against
 * another. No stored picture takes part. Most tests use flat colors and shapes, so that a wrong
 * pixel points to geometry or blending; the concurrency test mixes all sorts of content instead.
 */
#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Fill/FillSampling.hpp"
#include "KeltoKit/Render/Paint/LayerFixtures.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/FakeTypesetter.hpp"
#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/GoldenImage.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestCompositor.hpp"

namespace kelto {
namespace {

using testing::filledRectangle;
using testing::layerElement;
using testing_support::near;
using testing_support::probe;

const RGBColor red{1, 0, 0, 1};
const RGBColor blue{0, 0, 1, 1};

Size pixelSize(const Image& image) {
    return image.size();
}

// White slices of `width` × `height` each, side by side: `board(3, 100, 50)` gives a background of
// 300 × 50. `slideCount` has to be at least 1 for `front()`.
ComposedSlide board(int slideCount, int width, int height) {
    ComposedSlide slide;
    slide.target.width = width;
    slide.target.height = height;
    for (int index = 0; index < slideCount; ++index) {
        slide.slideIDs.push_back("s" + std::to_string(index));
        slide.sliceBackgrounds.push_back(Fill{Fill::Solid{{1, 1, 1, 1}}});
    }
    slide.slideID = slide.slideIDs.front();
    return slide;
}

// Turns a `KeltoError` into its message so that a test can compare it as text. An action that
// succeeds gives "no error", which then shows up in the failed comparison; exceptions of other
// types pass through.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const KeltoError& error) {
        return error.what();
    }
    return "no error";
}

TEST(LayerRendererRender, ScalesAreHeldToTheirRange) {
    // Without bleed the layer is exactly the frame, so the pixel size shows which scale was really
    // used.
    const auto element = layerElement(Rect(0, 0, 1000, 500), filledRectangle(red));
    struct Case {
        double scale;
        Size expected;
    };
    // The lowest scale is 0.02, as 1000 × 0.02 = 20 and 500 × 0.02 = 10. Zero and NaN end there
    // too, while 2 is brought down to 1, and 0.25 lies within the range and is kept.
    const Case cases[] = {
        {0, {20, 10}},    {0.001, {20, 10}},  {std::numeric_limits<double>::quiet_NaN(), {20, 10}},
        {2, {1000, 500}}, {0.25, {250, 125}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(pixelSize(LayerRenderer::render(element, test.scale)), test.expected)
            << test.scale;
    }
    // 0.4 would round to 0, but a layer keeps at least one pixel in each direction.
    const auto tiny = layerElement(Rect(10, 10, 0.4, 0.4), filledRectangle(red));
    EXPECT_EQ(pixelSize(LayerRenderer::render(tiny, 1)), (Size{1, 1}));
}

TEST(LayerRendererRender, LayersRoundTheirSizeAndBackgroundsTruncateIt) {
    const auto slideLayer = layerElement(Rect(0, 0, 1320, 2868), filledRectangle(red));
    const ComposedSlide slide = board(1, 1320, 2868);
    // At 0.5 both sides come out whole, so rounding and truncating can't be told apart yet.
    EXPECT_EQ(pixelSize(LayerRenderer::render(slideLayer, 0.5)), (Size{660, 1434}));
    EXPECT_EQ(pixelSize(LayerRenderer::background(slide, 0.5)), (Size{660, 1434}));
    // 1320 × 0.3333 = 439.956 and 2868 × 0.3333 = 955.904: the layer rounds up to 440 × 956, the
    // background cuts off to 439 × 955. Code that lines the two up has to allow for that pixel.
    EXPECT_EQ(pixelSize(LayerRenderer::render(slideLayer, 0.3333)), (Size{440, 956}));
    EXPECT_EQ(pixelSize(LayerRenderer::background(slide, 0.3333)), (Size{439, 955}));
    // The bleed grows the layer on every side.
    const auto bled = layerElement(Rect(0, 0, 100, 60), filledRectangle(red), 10);
    // (100 + 2 × 10) × 0.5 = 60 and (60 + 2 × 10) × 0.5 = 40.
    EXPECT_EQ(pixelSize(LayerRenderer::render(bled, 0.5)), (Size{60, 40}));
}

TEST(LayerRendererRender, OversizedLayersAndBoardsFailWithTheAllocationMessage) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Rect frame;
        double bleed;
        std::string message;
    };
    // Sizes too large for an `int`, infinite or NaN are reported as the largest `int`, 2147483647,
    // instead of being converted, which would be undefined. The other side keeps its real size in
    // the message, and a huge bleed affects both.
    const Case cases[] = {
        {Rect(0, 0, 40000, 100), 0, "Could not allocate a 40000\u00d7100 layer."},
        {Rect(0, 0, 100, 100), 1e12, "Could not allocate a 2147483647\u00d72147483647 layer."},
        {Rect(0, 0, infinity, 100), 0, "Could not allocate a 2147483647\u00d7100 layer."},
        {Rect(0, 0, 100, nan), 0, "Could not allocate a 100\u00d72147483647 layer."},
    };
    for (const Case& test : cases) {
        auto element = layerElement(test.frame, filledRectangle(red), test.bleed);
        // Owner and id make up the name in the message, "spread:p/logo", which tells the user
        // which element to change.
        element.owner = ElementOwner::spread("p");
        element.id = "logo";
        EXPECT_EQ(errorOf([&] { LayerRenderer::render(element, 1); }),
                  "Element spread:p/logo is too large to draw: " + test.message);
    }
    // Sixteen slices of the 13-inch iPad make a board wider than any surface.
    const ComposedSlide ipads = board(16, 2064, 2752);
    // 16 × 2064 = 33024. No single element is at fault here, so the message comes without an
    // element's name and speaks of a canvas rather than a layer.
    EXPECT_EQ(errorOf([&] { LayerRenderer::background(ipads, 1); }),
              "Could not allocate a 33024\u00d72752 canvas.");
}

// A part of a layer has the pixels the whole layer has there, also where
// the shadow and the blur of content outside the part reach in.
TEST(LayerRendererRender, APartOfALayerMatchesTheWholeLayer) {
    // Blur and shadow both carry color beyond the pixel it comes from. A renderer that cut the
    // content to the window before softening it would give wrong values near the window's edges.
    ShapeSpec soft = filledRectangle(red);
    soft.blur = 6;
    auto element = layerElement(Rect(0, 0, 300, 200), soft, 40);
    element.shadow = true;
    element.shadowStyle = ShadowStyle{.blur = 0.05, .x = 0.04, .y = 0.06};
    element.opacity = 0.8;
    for (const double scale : {1.0, 0.5}) {
        const Image whole = LayerRenderer::render(element, scale);
        const LayerRenderer::PixelWindow full = LayerRenderer::layerPixels(element, scale);
        ASSERT_EQ(whole.size(), (Size{double(full.width), double(full.height)}));
        // With the bleed of 40, the frame covers 40 … 340 by 40 … 240 of the layer at scale 1. The
        // first window lies inside it along the bottom edge; the second lies just above its top
        // edge and crosses the line of its left edge, so its color comes from outside.
        const LayerRenderer::PixelWindow windows[] = {
            {int(300 * scale), int(200 * scale), int(20 * scale), int(40 * scale)},
            {0, int(30 * scale), int(60 * scale), int(10 * scale)},
            {-50, -50, 100, 100},  // held to the layer
        };
        for (const LayerRenderer::PixelWindow& window : windows) {
            const Image part = LayerRenderer::render(element, scale, window);
            // Works out what is left of the window after it is held to the layer: -50 with a width
            // of 100 leaves 0 … 50. Only left and top need this, as each window ends inside the
            // layer.
            const int left = std::max(window.x, 0);
            const int top = std::max(window.y, 0);
            ASSERT_EQ(part.size(), (Size{double(window.x + window.width - left),
                                         double(window.y + window.height - top)}));
            // Keeps the largest difference and checks it once per window, instead of failing for
            // thousands of pixels one by one.
            int worst = 0;
            for (int y = 0; y < part.height(); ++y) {
                for (int x = 0; x < part.width(); ++x) {
                    worst = std::max(worst, testing::largestChannelDifference(
                                                part.pixel(x, y), whole.pixel(left + x, top + y)));
                }
            }
            // Two levels of 255 are allowed, since the part and the whole may round differently;
            // an exact match isn't promised here.
            EXPECT_LE(worst, 2) << scale << " " << window.x << "," << window.y;
        }
    }
    // A window beside the layer leaves nothing to draw.
    const Image none = LayerRenderer::render(element, 1, {5000, 0, 10, 10});
    // The result is one transparent pixel, not an error or an image without size, so a caller can
    // draw it like any other.
    EXPECT_EQ(none.size(), (Size{1, 1}));
    EXPECT_EQ(none.pixel(0, 0).a, 0);
}

TEST(LayerRendererRender, LayersLandOnTheirLayerRect) {
    ComposedSlide slide = board(1, 400, 200);
    auto element = layerElement(Rect(100, 40, 120, 80), filledRectangle(red), 20);
    // The upper element is put into the list first on purpose: if the list's order decided, blue
    // would cover red.
    element.z = 2;
    slide.elements.push_back(element);
    // Lower z goes first, whatever the order of the list.
    auto under = layerElement(Rect(0, 0, 400, 200), filledRectangle(blue));
    under.z = 1;
    slide.elements.push_back(under);
    const testing::FakeTypesetter typesetter;
    // The frame's edges fall on whole pixels at all three scales, at 0.25 for example on 25, 10,
    // 55 and 30. No edge is half covered, so colors can be compared exactly.
    for (const double scale : {1.0, 0.5, 0.25}) {
        const Image image = testing::composite(slide, scale, typesetter);
        ASSERT_EQ(image.size(), (Size{400 * scale, 200 * scale})) << scale;
        const int left = int(100 * scale), top = int(40 * scale);
        // Right and bottom are the first pixels outside the frame, hence the `- 1` for the last
        // red one.
        const int right = int(220 * scale), bottom = int(120 * scale);
        const RGBA8 opaqueRed{255, 0, 0, 255}, opaqueBlue{0, 0, 255, 255};
        EXPECT_EQ(image.pixel(left, top), opaqueRed) << scale;
        EXPECT_EQ(image.pixel(right - 1, bottom - 1), opaqueRed) << scale;
        // One pixel outside each edge has to be blue. Placing the layer by its frame without
        // taking off the bleed would move red by 20 units and fail here.
        EXPECT_EQ(image.pixel(left - 1, top), opaqueBlue) << scale;
        EXPECT_EQ(image.pixel(left, top - 1), opaqueBlue) << scale;
        EXPECT_EQ(image.pixel(right, bottom - 1), opaqueBlue) << scale;
        EXPECT_EQ(image.pixel(right - 1, bottom), opaqueBlue) << scale;

        // In the layer itself, pixel (0, 0) is the layer rect's top-left
        // corner: the frame starts `bleed` in.
        const Image layer = LayerRenderer::render(element, scale);
        const int bleed = int(20 * scale);
        EXPECT_EQ(layer.pixel(bleed, bleed), opaqueRed) << scale;
        EXPECT_EQ(layer.pixel(bleed - 1, bleed).a, 0) << scale;
        EXPECT_EQ(layer.pixel(bleed, bleed - 1).a, 0) << scale;
    }
}

// The PDF blend formulas of one channel, backdrop b and source s in 0 … 1.
double blended(BlendMode mode, double b, double s) {
    const auto multiply = [](double x, double y) { return x * y; };
    const auto screen = [](double x, double y) { return x + y - x * y; };
    // Up to one half the source darkens by multiplying, above it lightens by screening. At 0.5
    // both give `back`, so the branches meet.
    const auto hardLight = [&](double back, double source) {
        return source <= 0.5 ? multiply(back, 2 * source) : screen(back, 2 * source - 1);
    };
    switch (mode) {
        case BlendMode::normal:
            return s;
        case BlendMode::multiply:
            return multiply(b, s);
        case BlendMode::screen:
            return screen(b, s);
        case BlendMode::overlay:
            // Overlay is hard light with the roles swapped, so the backdrop picks the branch. For
            // b = 0.2 and s = 0.7 it multiplies 0.7 by 0.4, which gives 0.28.
            return hardLight(s, b);
        case BlendMode::darken:
            return std::min(b, s);
        case BlendMode::lighten:
            return std::max(b, s);
        case BlendMode::colorDodge:
            // The order of the tests matters: a black backdrop stays black even under a full
            // source, and the division is reached only when `1 - s` isn't zero.
            return b == 0 ? 0 : s == 1 ? 1 : std::min(1.0, b / (1 - s));
        case BlendMode::colorBurn:
            // The mirror image of dodge: a white backdrop stays white even for a source of 0, and
            // only then is 0 kept away from the division.
            return b == 1 ? 1 : s == 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
        case BlendMode::softLight: {
            if (s <= 0.5) {
                return b - (1 - 2 * s) * b * (1 - b);
            }
            // The polynomial replaces the square root for dark backdrops, where the root rises too
            // steeply. Both give 0.5 at b = 0.25, so there is no jump.
            const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
            return b + (2 * s - 1) * (d - b);
        }
        case BlendMode::hardLight:
            return hardLight(b, s);
        case BlendMode::difference:
            return std::abs(b - s);
        case BlendMode::exclusion:
            return b + s - 2 * b * s;
    }
    return s;
}

TEST(LayerRendererBlend, EveryModeBlendsAsThePDFFormulasSay) {
    // Channels on both sides of one half, so that each mode's branches are
    // reached.
    const Color backdrop{0.2, 0.6, 0.9, 1};
    // Blue is exactly 0.5, the edge of the hard light branch. The values also reach the limits:
    // dodge in blue gives 0.9 / 0.5, held to 1, and burn in red gives 0.8 / 0.7, held to 1 and so
    // turned to 0.
    const Color source{0.7, 0.3, 0.5, 1};
    Canvas layerCanvas(4, 4, CanvasKind::transparent);
    layerCanvas.fill(Rect(0, 0, 4, 4), source);
    const Image layer = std::move(layerCanvas).finish();
    // Goes through the table of names, so a mode entered there is tested as well; it then needs a
    // case in `blended`, or the source color is expected.
    for (const auto& [mode, name] : EnumNames<BlendMode>::values) {
        Canvas canvas(4, 4, CanvasKind::opaque);
        canvas.fill(Rect(0, 0, 4, 4), backdrop);
        // Set only after the backdrop is filled, so that the backdrop itself goes in unblended.
        canvas.setBlendMode(LayerRenderer::canvasBlendMode(mode));
        canvas.drawImage(layer, Rect(0, 0, 4, 4));
        // Backdrop and layer are both opaque, so the result is the blend alone with alpha 255.
        // Multiply in red, for example, gives 255 × 0.2 × 0.7 = 35.7, so 36.
        const RGBA8 expected{
            static_cast<std::uint8_t>(std::lround(255 * blended(mode, backdrop.r, source.r))),
            static_cast<std::uint8_t>(std::lround(255 * blended(mode, backdrop.g, source.g))),
            static_cast<std::uint8_t>(std::lround(255 * blended(mode, backdrop.b, source.b))), 255};
        EXPECT_TRUE(near(std::move(canvas).finish().pixel(2, 2), expected, 2)) << name;
    }
}

TEST(LayerRendererBoard, ASpanningBackgroundRunsAcrossTheBoardOnce) {
    const Fill gradient{Fill::Linear{{red, blue}, 90}};
    ComposedSlide slices = board(3, 100, 50);
    slices.sliceBackgrounds.assign(3, gradient);
    // Keeps the same slice backgrounds, so the spanning fill is the only difference between the
    // two boards.
    ComposedSlide spanning = slices;
    spanning.spanningBackground = gradient;

    const Image apart = LayerRenderer::background(slices, 1);
    const Image across = LayerRenderer::background(spanning, 1);
    ASSERT_EQ(across.size(), (Size{300, 50}));
    // Each slice starts red again; the spanning fill is a third of the way
    // to blue at the second slice's left edge.
    EXPECT_TRUE(near(apart.pixel(100, 25), {254, 0, 1, 255}, 3));
    // The pixel's centre is at 100.5 / 300 = 0.335 of the way, so red is 255 × 0.665 ≈ 170 and
    // blue about 85. On its own slice the same pixel is at 0.5 / 100, almost pure red.
    EXPECT_TRUE(near(across.pixel(100, 25), {170, 0, 85, 255}, 3));
    EXPECT_TRUE(near(apart.pixel(299, 25), {1, 0, 254, 255}, 3));
    EXPECT_TRUE(near(across.pixel(299, 25), {1, 0, 254, 255}, 3));
    EXPECT_TRUE(near(across.pixel(150, 25), {128, 0, 127, 255}, 3));
}

TEST(LayerRendererBoard, PaintedBackgroundsAgreeWithTheSampler) {
    // Both fills depend on the proportions of the area, which is why the slice isn't square.
    const std::vector<Fill> fills = {
        Fill{Fill::Linear{{red, blue, {0, 1, 0, 1}}, 135}},
        Fill{Fill::Radial{{{1, 1, 0, 1}, blue}, 0.3, 0.6, 0.8}},
    };
    for (const Fill& fill : fills) {
        ComposedSlide slide = board(1, 200, 300);
        slide.sliceBackgrounds = {fill};
        const Image image = LayerRenderer::background(slide, 1);
        for (const Point at :
             {Point{0.1, 0.1}, Point{0.5, 0.5}, Point{0.8, 0.3}, Point{0.3, 0.9}}) {
            // The sampler takes positions from 0 to 1 and the size of the slice. The pixel lies at
            // the same place, (0.1, 0.1) being pixel (20, 30); its centre is half a pixel further
            // on, which the tolerance of 3 takes up.
            const RGBColor sampled = FillSampling::sample(fill, at.x, at.y, {200, 300});
            const RGBA8 expected{static_cast<std::uint8_t>(std::lround(sampled.r * 255)),
                                 static_cast<std::uint8_t>(std::lround(sampled.g * 255)),
                                 static_cast<std::uint8_t>(std::lround(sampled.b * 255)), 255};
            EXPECT_TRUE(near(image.pixel(int(at.x * 200), int(at.y * 300)), expected, 3)) << at;
        }
    }
}

TEST(LayerRendererConcurrency, ParallelRendersAreByteIdenticalToSerialOnes) {
    const testing::TemporaryFolder folder;
    const auto picture = testing::writeQuarters(folder / "quarters.png", 64, 48);
    std::vector<ElementLayout> elements;
    // Three rounds of seven elements make 21 renders. Text size, blur and gradient angle change
    // from round to round, while path and symbol stay the same, so equal content is drawn at the
    // same time too.
    for (int slide = 0; slide < 3; ++slide) {
        const double shift = 30.0 * slide;
        auto text = layerElement(
            Rect(20 + shift, 20, 300, 120),
            TextSpec{.text = "Plan **every** trip", .size = 40.0 + slide, .color = red}, 10);
        text.shadow = true;
        elements.push_back(text);
        auto image = layerElement(Rect(40, 200 + shift, 200, 150),
                                  ImageSpec{.path = picture.string(),
                                            .mask = ShapeKind::roundedRectangle,
                                            .cornerRadius = 24,
                                            .blur = 3.0 + slide},
                                  12);
        image.opacity = 0.7;
        elements.push_back(image);
        auto shape = layerElement(Rect(10, 400, 180, 90),
                                  ShapeSpec{.kind = ShapeKind::capsule,
                                            .fill = Fill{Fill::Linear{{red, blue}, 45.0 * slide}},
                                            .stroke = RGBColor{0, 0, 0, 1},
                                            .strokeWidth = 4});
        shape.shadow = true;
        shape.shadowStyle = ShadowStyle{.blur = 0.1, .y = 0.05};
        elements.push_back(shape);
        elements.push_back(layerElement(
            Rect(250, 400, 120, 120),
            ShapeSpec{.kind = ShapeKind::path,
                      .fill = Fill{Fill::Solid{blue}},
                      .pathData = std::string("M 0 0 C 50 -40 100 40 100 100 L 0 100 Z")}));
        // Takes entries 0, 3 and 6, so the list has to hold at least seven frames.
        const DeviceFrame& frame = BuiltinSpecs::fallbackFrames()[std::size_t(slide) * 3];
        auto device =
            layerElement(Rect(60, 500, 200, 420),
                         ElementLayout::DeviceContent{frame, std::nullopt, picture.string()}, 40);
        device.shadow = true;
        elements.push_back(device);
        elements.push_back(
            layerElement(Rect(300, 40, 80, 80), ElementLayout::SymbolContent{"star.fill", red}));
        ComponentDrawing review;
        review.size = {200, 80};
        review.parts = {
            ComponentDrawing::Card{Rect(0, 0, 200, 80), 16, {1, 1, 1, 1}},
            ComponentDrawing::Stars{Rect(12, 12, 100, 20), 3.5, red, blue},
            ComponentDrawing::Text{TextSpec{.text = "Lovely", .size = 20}, Rect(12, 40, 180, 30)}};
        elements.push_back(layerElement(Rect(20, 960, 300, 120), review, 20));
    }
    // Pango keeps a font map per thread: the real typesetter is the one to
    // try.
    const Typesetter& typesetter = testing::pinnedTypesetter();
    std::vector<Image> serial;
    for (const ElementLayout& element : elements) {
        serial.push_back(LayerRenderer::render(element, 0.5, typesetter));
    }
    // One slot per element, made beforehand: each task writes only its own, so the results need no
    // lock and the vector never grows while tasks run.
    std::vector<std::optional<Image>> parallel(elements.size());
    std::mutex failureLock;
    std::exception_ptr failure;
    tbb::parallel_for(std::size_t{0}, elements.size(), [&](std::size_t index) {
        try {
            parallel[index] = LayerRenderer::render(elements[index], 0.5, typesetter);
        } catch (...) {
            // The exception is kept instead of leaving the task, since TBB would then cancel the
            // remaining renders. Several tasks may fail at once, hence the lock; the last one
            // stored is reported.
            const std::lock_guard lock(failureLock);
            failure = std::current_exception();
        }
    });
    // All tasks have ended once `parallel_for` returns, so `failure` can be read without the lock.
    if (failure) {
        std::rethrow_exception(failure);
    }
    for (std::size_t index = 0; index < elements.size(); ++index) {
        ASSERT_TRUE(parallel[index].has_value());
        // Bytes have to match exactly, with no tolerance: any difference means that a render
        // depends on what other threads do.
        EXPECT_TRUE(testing::sameBytes(serial[index], *parallel[index])) << index;
    }
}

}  // namespace
}  // namespace kelto
