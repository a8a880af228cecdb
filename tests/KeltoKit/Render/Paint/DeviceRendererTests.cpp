#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/DeviceGeometry.hpp"
#include "KeltoKit/Platform/Drawing/CairoPath.hpp"
#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"
#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Paint/DeviceRenderer.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/GoldenImage.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using testing_support::near;

const RGBA8 placeholderTop{0x2A, 0x2F, 0x3A, 255};
const RGBA8 placeholderBottom{0x12, 0x15, 0x1B, 255};
const RGBA8 opaqueRed{255, 0, 0, 255};
const RGBA8 opaqueBlue{0, 0, 255, 255};
const RGBA8 opaqueGreen{0, 255, 0, 255};

// A phone of 200 × 400 screen pixels at 2 pixels per point, with a plain
// body (bezel and band 5 points): small enough to probe, 220 × 420 pixels
// in all.
DeviceFrame testPhone() {
    DeviceFrame frame;
    frame.id = "test-phone";
    frame.name = "Test Phone";
    frame.screenWidth = 200;
    frame.screenHeight = 400;
    frame.scale = 2;
    frame.screenCornerRadius = 20;
    frame.spec.bezel = 5;
    frame.spec.band = 5;
    frame.spec.defaultFinish = "black";
    frame.spec.finishes = {"black", "silver"};
    return frame;
}

// The same screen without a body.
DeviceFrame bareScreen(double cornerRadius = 0) {
    DeviceFrame frame = testPhone();
    frame.spec.bezel = 0;
    frame.spec.band = 0;
    frame.screenCornerRadius = cornerRadius;
    return frame;
}

// A capture made of horizontal bands, each given as its first row counted
// from the top and its colour; a band reaches the next band's first row.
Image bands(int width, int height, const std::vector<std::pair<int, Color>>& rows) {
    Canvas canvas = Images::opaqueContext(width, height);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int top = rows[i].first;
        const int bottom = i + 1 < rows.size() ? rows[i + 1].first : height;
        canvas.fill(Rect(0, height - bottom, width, bottom - top), rows[i].second);
    }
    return std::move(canvas).finish();
}

struct Drawing {
    Image image;
    DeviceRenderer::Result result;
    double scale;

    // The pixel at a point of the drawing's user space.
    RGBA8 at(double x, double y) const {
        return testing_support::probe(image, x * scale, y * scale);
    }
};

// Draws on a transparent canvas of `size` user units shown at `scale`
// device pixels per unit; `prepare` may change the canvas first.
Drawing render(const DeviceRenderer& renderer, Size size, const Rect& body,
               const std::optional<Image>& capture, bool shadow, double scale = 0.5,
               const std::function<void(Canvas&)>& prepare = {}) {
    Canvas canvas = Images::transparentContext(static_cast<int>(std::ceil(size.width * scale)),
                                               static_cast<int>(std::ceil(size.height * scale)));
    canvas.scale(scale, scale);
    if (prepare) {
        prepare(canvas);
    }
    const DeviceRenderer::Result result = renderer.draw(canvas, body, capture, shadow);
    return {std::move(canvas).finish(), result, scale};
}

int largestDifference(const Image& a, const Image& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            largest =
                std::max(largest, testing::largestChannelDifference(a.pixel(x, y), b.pixel(x, y)));
        }
    }
    return largest;
}

// One page of the screen's size, black inside a continuous-corner rectangle
// of `radius` points: a screen mask as a simulator device type ships it.
void writeMaskPDF(const std::filesystem::path& path, double width, double height, double radius) {
    const CairoSurface surface(cairo_pdf_surface_create(path.c_str(), width, height));
    const CairoContext context(cairo_create(surface.get()));
    appendToCairo(context.get(), continuousRect(Rect(0, 0, width, height), radius));
    cairo_set_source_rgb(context.get(), 0, 0, 0);
    cairo_fill(context.get());
}

TEST(DeviceRenderer, FinishesFallBackToTheDefaultAndThenToBlack) {
    DeviceFrame frame = testPhone();
    frame.spec.defaultFinish = "silver";
    EXPECT_EQ(DeviceRenderer(frame).finish(), Finish::all().at("silver"));
    EXPECT_EQ(DeviceRenderer(frame, Finish::named("night-sky")).finish(),
              Finish::all().at("night-sky"));

    frame.spec.defaultFinish = "no-such-finish";
    const DeviceRenderer renderer(frame);
    EXPECT_EQ(renderer.finish(), Finish::all().at("black"));

    // The buttons show the finish's dark tone beyond the body's edge.
    frame.scale = 3;
    frame.spec.buttons = {{FrameSpec::Button::Side::right, 0.3, 0.2}};
    const Size native = DeviceGeometry::nativeBodySize(frame);
    const Drawing drawing =
        render(DeviceRenderer(frame), {native.width + 40, native.height + 40},
               Rect(20, 20, native.width, native.height), std::nullopt, false, 1);
    const double buttonY = 20 + native.height * (1 - 0.4);
    EXPECT_TRUE(near(drawing.at(20 + native.width + 1.2, buttonY), {0x1E, 0x1E, 0x20, 255}, 3));
}

TEST(DeviceRenderer, SamplesStopsLinearly) {
    const RGBColor black(0, 0, 0, 1);
    const RGBColor grey(0.5, 0.5, 0.5, 1);
    const RGBColor clear(1, 1, 1, 0);
    const std::vector<std::pair<double, RGBColor>> stops = {{0.2, black}, {0.6, grey}, {1, clear}};
    EXPECT_EQ(DeviceRenderer::sample(stops, 0), black);
    EXPECT_EQ(DeviceRenderer::sample(stops, 0.2), black);
    EXPECT_NEAR(DeviceRenderer::sample(stops, 0.4).r, 0.25, 1e-12);
    EXPECT_EQ(DeviceRenderer::sample(stops, 0.6), grey);
    const RGBColor between = DeviceRenderer::sample(stops, 0.8);
    EXPECT_NEAR(between.r, 0.75, 1e-12);
    EXPECT_NEAR(between.a, 0.5, 1e-12);
    EXPECT_EQ(DeviceRenderer::sample(stops, 1.5), clear);
    // Stops at one t: the first of them decides.
    EXPECT_EQ(DeviceRenderer::sample({{0.5, black}, {0.5, grey}}, 0.5), black);
}

TEST(DeviceRenderer, ABareScreenDrawsItsScreenAndShadowOnly) {
    DeviceFrame frame = testPhone();
    frame.spec.punchHole = FrameSpec::PunchHole{40, 10, std::nullopt};
    frame.spec.buttons = {{FrameSpec::Button::Side::left, 0.3, 0.2}};
    const DeviceRenderer renderer(frame.screenOnly());
    const Rect body(60, 100, 200, 400);
    const Drawing drawing = render(renderer, {320, 560}, body, std::nullopt, true);

    EXPECT_EQ(drawing.result.screenRect, body);
    EXPECT_FALSE(drawing.result.captureAspectMismatch);
    EXPECT_TRUE(near(drawing.at(160, 300), {30, 34, 42, 255}, 3));
    // Where the punch hole would be: still the placeholder.
    EXPECT_TRUE(near(drawing.at(160, 470), placeholderTop, 4));
    // Beside the screen, where a body or button would be: shadow only.
    const RGBA8 beside = drawing.at(57, 300);
    EXPECT_EQ(beside.r, 0);
    EXPECT_LT(beside.a, 100);
    // The shadow falls downward.
    const RGBA8 below = drawing.at(160, 95);
    const RGBA8 above = drawing.at(160, 505);
    EXPECT_GT(below.a, 30);
    EXPECT_GT(below.a, above.a + 20);

    const Drawing plain = render(renderer, {320, 560}, body, std::nullopt, false);
    EXPECT_EQ(plain.at(57, 300).a, 0);
    EXPECT_EQ(plain.at(160, 90).a, 0);
}

TEST(DeviceRenderer, AnOutlinedBareScreenHasItsRing) {
    const DeviceRenderer renderer(bareScreen(20).outlined(RGBColor(1, 0, 0, 1)));
    const Drawing drawing =
        render(renderer, {320, 560}, Rect(60, 100, 200, 400), std::nullopt, false);
    // 0.035 × 200 = 7 units wide, just outside the screen.
    EXPECT_TRUE(near(drawing.at(56.5, 300), opaqueRed, 3));
    EXPECT_TRUE(near(drawing.at(160, 96.5), opaqueRed, 3));
    EXPECT_EQ(drawing.at(51, 300).a, 0);
    EXPECT_TRUE(near(drawing.at(62, 300), {30, 34, 42, 255}, 3));
}

TEST(DeviceRenderer, WithoutACaptureTheScreenShowsThePlaceholderGradient) {
    const Drawing drawing =
        render(DeviceRenderer(bareScreen()), {200, 400}, Rect(0, 0, 200, 400), std::nullopt, false);
    EXPECT_TRUE(near(drawing.at(100, 399), placeholderTop, 3));
    EXPECT_TRUE(near(drawing.at(100, 1), placeholderBottom, 3));
    EXPECT_FALSE(drawing.result.captureAspectMismatch);
}

TEST(DeviceRenderer, ReportsCapturesOfAnotherAspectAboveHalfAPercent) {
    struct Case {
        int width;
        int height;
        std::optional<double> mismatch;
    };
    // The screen is 200 × 400.
    const Case cases[] = {
        {100, 200, std::nullopt},
        {201, 400, std::nullopt},  // 0.005: not above the threshold
        {503, 1000, 0.006},
        {400, 400, 1.0},
    };
    for (const Case& test : cases) {
        const Image capture = bands(test.width, test.height, {{0, {1, 1, 1, 1}}});
        const Drawing drawing = render(DeviceRenderer(bareScreen()), {200, 400},
                                       Rect(0, 0, 200, 400), capture, false, 0.25);
        ASSERT_EQ(drawing.result.captureAspectMismatch.has_value(), test.mismatch.has_value())
            << test.width << "×" << test.height;
        if (test.mismatch) {
            EXPECT_NEAR(*drawing.result.captureAspectMismatch, *test.mismatch, 1e-9);
        }
    }
    const Image capture = bands(1206, 2622, {{0, {1, 1, 1, 1}}});
    const DeviceRenderer pro(BuiltinSpecs::fallbackFrames()[3]);
    const Size native = DeviceGeometry::nativeBodySize(pro.frame());
    const Drawing drawing =
        render(pro, native, Rect(0, 0, native.width, native.height), capture, false, 0.1);
    EXPECT_FALSE(drawing.result.captureAspectMismatch);
}

TEST(DeviceRenderer, CapturesAreTopAlignedAndShortOnesAreFilledWithTheirLastRows) {
    const DeviceRenderer renderer(bareScreen());
    const Rect screen(0, 0, 200, 400);
    // Square: drawn 200 high at the top; its last two rows fill the rest.
    const Image shortCapture =
        bands(100, 100, {{0, {1, 0, 0, 1}}, {50, {0, 0, 1, 1}}, {98, {0, 1, 0, 1}}});
    const Drawing shortDrawing = render(renderer, {200, 400}, screen, shortCapture, false);
    EXPECT_TRUE(near(shortDrawing.at(100, 390), opaqueRed, 3));
    EXPECT_TRUE(near(shortDrawing.at(100, 250), opaqueBlue, 3));
    EXPECT_TRUE(near(shortDrawing.at(100, 150), opaqueGreen, 3));
    EXPECT_TRUE(near(shortDrawing.at(100, 1), opaqueGreen, 3));

    // Twice as tall as the screen: the bottom half is cut off.
    const Image tallCapture =
        bands(100, 400, {{0, {1, 0, 0, 1}}, {100, {0, 0, 1, 1}}, {200, {0, 1, 0, 1}}});
    const Drawing tallDrawing = render(renderer, {200, 400}, screen, tallCapture, false);
    EXPECT_TRUE(near(tallDrawing.at(100, 300), opaqueRed, 3));
    EXPECT_TRUE(near(tallDrawing.at(100, 100), opaqueBlue, 3));
    EXPECT_TRUE(near(tallDrawing.at(100, 1), opaqueBlue, 3));
}

TEST(DeviceRenderer, CropsStayInsideTheCapture) {
    // A capture one row high: the strip of "the last two rows" is that row.
    const Image oneRow = bands(4, 1, {{0, {1, 0, 0, 1}}});
    const Drawing thin =
        render(DeviceRenderer(bareScreen()), {200, 400}, Rect(0, 0, 200, 400), oneRow, false);
    EXPECT_TRUE(near(thin.at(100, 1), opaqueRed, 3));
    EXPECT_TRUE(near(thin.at(100, 399), opaqueRed, 3));

    const Image capture = bands(100, 200, {{0, {1, 0, 0, 1}}, {100, {0, 0, 1, 1}}});
    const struct {
        CropRect crop;
        std::optional<RGBA8> middle;  // absent: the placeholder
    } cases[] = {
        // The lower half, stretched over the screen.
        {{0, 0.5, 1, 0.5}, opaqueBlue},
        // Reaching past the capture: cut to it.
        {{0, 0.6, 1, 5}, opaqueBlue},
        // Wholly outside, or not a number: as if there were no capture.
        {{2, 2, 0.5, 0.5}, std::nullopt},
        {{std::numeric_limits<double>::quiet_NaN(), 0, 1, 1}, std::nullopt},
    };
    for (const auto& test : cases) {
        DeviceFrame frame = bareScreen();
        frame.crop = test.crop;
        const Drawing drawing =
            render(DeviceRenderer(frame), {200, 400}, Rect(0, 0, 200, 400), capture, false);
        if (test.middle) {
            EXPECT_TRUE(near(drawing.at(100, 200), *test.middle, 3)) << test.crop.y;
        } else {
            EXPECT_TRUE(near(drawing.at(100, 200), {30, 34, 42, 255}, 3)) << test.crop.x;
            EXPECT_FALSE(drawing.result.captureAspectMismatch);
        }
    }
}

TEST(DeviceRenderer, FlatFinishesAreOnePlainFill) {
    DeviceFrame frame = testPhone();
    frame.scale = 1;
    frame.spec.bezel = 10;
    frame.spec.band = 20;
    // The fold through the middle of a row of pixels.
    frame.spec.fold = 229.0 / 460;
    frame.spec.punchHole = FrameSpec::PunchHole{60, 10, std::nullopt};
    // 260 × 460 in all.
    const Rect body(20, 20, 260, 460);
    const struct {
        const char* finish;
        RGBA8 colour;
        bool hairline;
    } cases[] = {
        {"flat-white", {0xF6, 0xF6, 0xF4, 255}, true},
        {"flat-black", {0x12, 0x13, 0x14, 255}, false},
    };
    for (const auto& test : cases) {
        const Drawing drawing = render(DeviceRenderer(frame, Finish::named(test.finish)),
                                       {300, 500}, body, std::nullopt, false);
        // The band and, where the glass would be, the bezel: the body colour.
        EXPECT_TRUE(near(drawing.at(30, 150), test.colour, 3)) << test.finish;
        EXPECT_TRUE(near(drawing.at(45, 150), test.colour, 3)) << test.finish;
        // The hairline darkens the outermost column of a light body only.
        const RGBA8 edge = drawing.at(20.5, 150);
        if (test.hairline) {
            EXPECT_LT(edge.r, test.colour.r - 10) << test.finish;
        } else {
            EXPECT_TRUE(near(edge, test.colour, 3)) << test.finish;
        }
        // The camera: its lens at the centre of the hole.
        EXPECT_TRUE(near(drawing.at(150, 480 - 30 - 10 - 30), {23, 28, 41, 255}, 3)) << test.finish;
        EXPECT_TRUE(near(drawing.at(150, 250), {30, 34, 42, 255}, 3)) << test.finish;
    }
    // The fold marks cross the band on both sides.
    const Drawing white = render(DeviceRenderer(frame, Finish::named("flat-white")), {300, 500},
                                 body, std::nullopt, false);
    EXPECT_LT(white.at(25, 251).r, 120);
    EXPECT_LT(white.at(275, 251).r, 120);
    EXPECT_TRUE(near(white.at(25, 270), {0xF6, 0xF6, 0xF4, 255}, 3));
}

TEST(DeviceRenderer, PunchHolesHaveARingALensAndAGlint) {
    DeviceFrame frame = testPhone();
    frame.scale = 1;
    frame.spec.bezel = 10;
    frame.spec.band = 5;
    frame.spec.punchHole = FrameSpec::PunchHole{80, 20, std::nullopt};
    // 230 × 430 in all; the screen from (35, 35) to (235, 435).
    const Drawing drawing =
        render(DeviceRenderer(frame), {270, 470}, Rect(20, 20, 230, 430), std::nullopt, false);
    const double holeTop = 435 - 20;
    // Between the ring (0.07 D) and the lens (from 0.27 D): black.
    EXPECT_TRUE(near(drawing.at(135, holeTop - 13.6), {0, 0, 0, 255}, 3));
    EXPECT_TRUE(near(drawing.at(135, holeTop - 40), {23, 28, 41, 255}, 3));
    // The glint, upper left on the lens: its colour at 0.55 over the lens.
    const double lensSide = 80 * (1 - 2 * 0.27);
    const double lensLeft = 135 - lensSide / 2;
    const double lensTop = holeTop - 0.27 * 80;
    EXPECT_TRUE(near(drawing.at(lensLeft + 0.33 * lensSide, lensTop - 0.31 * lensSide),
                     {88, 100, 124, 255}, 3));
}

TEST(DeviceRenderer, AMaskPDFShapesTheScreen) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path pdf = folder / "mask.pdf";
    // Ends of half the width: a capsule, while the frame's radius is 0.
    writeMaskPDF(pdf, 200, 400, 100);
    DeviceFrame masked = bareScreen();
    masked.maskPDFPath = pdf.string();
    const Rect body(0, 0, 200, 400);

    const Drawing drawing = render(DeviceRenderer(masked), {200, 400}, body, std::nullopt, false);
    EXPECT_EQ(drawing.at(2, 2).a, 0);
    EXPECT_EQ(drawing.at(198, 398).a, 0);
    EXPECT_TRUE(near(drawing.at(100, 200), {30, 34, 42, 255}, 3));

    // Without a mask that renders, the path clip (here square) takes over.
    const Drawing unmasked =
        render(DeviceRenderer(bareScreen()), {200, 400}, body, std::nullopt, false);
    EXPECT_TRUE(near(unmasked.at(1, 1), placeholderBottom, 3));
    DeviceFrame missing = masked;
    missing.maskPDFPath = (folder / "missing.pdf").string();
    const Drawing fallback = render(DeviceRenderer(missing), {200, 400}, body, std::nullopt, false);
    EXPECT_TRUE(near(fallback.at(1, 1), placeholderBottom, 3));

    // A screen of 200 000 device pixels needs a mask larger than any bitmap:
    // the path clip again, instead of a cast out of range.
    const Drawing huge =
        render(DeviceRenderer(masked), {0.04, 0.04}, body, std::nullopt, false, 1000);
    EXPECT_TRUE(near(testing_support::probe(huge.image, 0, 0), placeholderBottom, 3));
}

TEST(DeviceRenderer, TurnedDevicesLieOnTheirSideWithTheCaptureUpright) {
    for (const DeviceTurn landscape : {DeviceTurn::counterclockwise, DeviceTurn::clockwise}) {
        DeviceFrame frame = testPhone();
        frame.scale = 1;
        frame.spec.bezel = 10;
        frame.spec.band = 5;
        frame.spec.landscape = landscape;
        const DeviceFrame turned = frame.turned();
        ASSERT_EQ(turned.turn, landscape);
        const DeviceRenderer renderer(turned);
        EXPECT_DOUBLE_EQ(DeviceGeometry::bodyAspect(renderer.frame()), 430.0 / 230.0);

        const Image capture = bands(400, 200, {{0, {1, 0, 0, 1}}, {40, {0, 0, 1, 1}}});
        const Rect body(20, 40, 430, 230);
        const Drawing drawing = render(renderer, {470, 310}, body, capture, true);

        const Rect screen = drawing.result.screenRect;
        EXPECT_NEAR(screen.minX(), 35, 1e-9);
        EXPECT_NEAR(screen.minY(), 55, 1e-9);
        EXPECT_NEAR(screen.width(), 400, 1e-9);
        EXPECT_NEAR(screen.height(), 200, 1e-9);
        EXPECT_FALSE(drawing.result.captureAspectMismatch);
        // Its top rows along the top of the landscape screen.
        EXPECT_TRUE(near(drawing.at(235, 245), opaqueRed, 3));
        EXPECT_TRUE(near(drawing.at(235, 70), opaqueBlue, 3));
        // The shadow falls downward in the caller's space.
        EXPECT_GT(drawing.at(235, 34).a, drawing.at(235, 276).a + 20);
    }
}

TEST(DeviceRenderer, DrawingLeavesTheCanvasStateAsItWas) {
    DeviceFrame frame = testPhone().turned();
    frame.spec.hinge = FrameSpec::Hinge{FrameSpec::Hinge::Side::left, 5, 4};
    Canvas canvas = Images::transparentContext(200, 300);
    canvas.scale(0.5, 0.5);
    canvas.clip(Rect(10, 10, 300, 500));
    const AffineTransform transform = canvas.deviceTransform();
    const Rect clip = canvas.clipBoundingBox();
    DeviceRenderer(frame).draw(canvas, Rect(20, 20, 300, 200), std::nullopt, true);
    EXPECT_EQ(canvas.deviceTransform(), transform);
    EXPECT_EQ(canvas.clipBoundingBox(), clip);
}

TEST(DeviceRenderer, AHingeWidensTheBodyOnItsSide) {
    const DeviceFrame closed = BuiltinSpecs::duoClosedFrame();
    ASSERT_TRUE(closed.spec.hinge);
    // bezel 10, band 6, hinge 9.67 points at 3 pixels per point.
    const double rim = 3 * 16;
    const double hinge = 3 * 9.67;
    for (const auto side : {FrameSpec::Hinge::Side::left, FrameSpec::Hinge::Side::right}) {
        DeviceFrame frame = closed;
        frame.spec.hinge->side = side;
        const DeviceRenderer renderer(frame);
        const Size native = DeviceGeometry::nativeBodySize(renderer.frame());
        const Drawing drawing = render(renderer, native, Rect(0, 0, native.width, native.height),
                                       std::nullopt, false, 0.1);
        const Rect screen = drawing.result.screenRect;
        const double left = side == FrameSpec::Hinge::Side::left ? rim + hinge : rim;
        EXPECT_NEAR(screen.minX(), left, 1e-9);
        EXPECT_NEAR(screen.width(), 1398, 1e-9);
        EXPECT_NEAR(screen.minY(), rim, 1e-9);
        EXPECT_NEAR(screen.height(), 2034, 1e-9);
    }
}

TEST(DeviceRenderer, OverlayFramesAreTheirImageOverAScreenGrownUnderIt) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path png = folder / "frame.png";
    {
        // 60 × 100, grey, with a transparent 40 × 80 hole at (10, 10).
        PixelBuffer pixels(60, 100, PixelFormat::argb32);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 60; ++x) {
                const bool hole = x >= 10 && x < 50 && y >= 10 && y < 90;
                const std::uint32_t word = hole ? 0 : 0xFF808080u;
                std::memcpy(pixels.row(y) + x * 4, &word, 4);
            }
        }
        Images::write(Image(std::move(pixels), false), png, ImageType::png());
    }
    DeviceFrame frame = bareScreen();
    frame.id = png.string();
    frame.screenWidth = 40;
    frame.screenHeight = 80;
    frame.scale = 1;
    frame.source = DeviceFrame::Source::custom;
    frame.overlay = DeviceFrame::Overlay{png.string(), 60, 100, 10, 10};
    const DeviceRenderer renderer(frame);
    const Image capture = bands(40, 80, {{0, {1, 0, 0, 1}}});
    // Twice the image's size: the screen is (40, 40, 80, 160).
    const Rect body(20, 20, 120, 200);

    const Drawing framed = render(renderer, {160, 240}, body, capture, true);
    EXPECT_EQ(framed.result.screenRect, Rect(40, 40, 80, 160));
    // Measured against the grown screen, 88 × 168, that the capture fills.
    ASSERT_TRUE(framed.result.captureAspectMismatch);
    EXPECT_NEAR(*framed.result.captureAspectMismatch, 1.0 / 22, 1e-9);
    EXPECT_TRUE(near(framed.at(80, 120), opaqueRed, 3));
    EXPECT_TRUE(near(framed.at(25, 120), {128, 128, 128, 255}, 3));
    EXPECT_GT(framed.at(80, 18.5).a, 20);
    const Drawing plain = render(renderer, {160, 240}, body, capture, false);
    EXPECT_EQ(plain.at(80, 18.5).a, 0);

    // Without its image, the screen stands alone, two image pixels larger.
    std::filesystem::remove(png);
    const Drawing bare = render(renderer, {160, 240}, body, capture, true);
    EXPECT_EQ(bare.result.screenRect, Rect(40, 40, 80, 160));
    EXPECT_TRUE(near(bare.at(37, 120), opaqueRed, 3));
    EXPECT_EQ(bare.at(34, 120).a, 0);
    EXPECT_EQ(bare.at(25, 120).a, 0);
}

TEST(DeviceRenderer, EmptyOrInfiniteBodiesDrawNothing) {
    const DeviceRenderer renderer(testPhone());
    for (const Rect& body : {Rect(10, 10, 0, 100), Rect::null(),
                             Rect(0, 0, std::numeric_limits<double>::infinity(), 10)}) {
        const Drawing drawing = render(renderer, {100, 100}, body, std::nullopt, true);
        EXPECT_TRUE(drawing.result.screenRect.isNull());
        EXPECT_EQ(drawing.at(50, 50).a, 0);
    }
    // Far flatter than the device: the rim leaves no room for a screen, so
    // no capture is drawn and nothing is measured against it.
    const Drawing flat = render(renderer, {300, 100}, Rect(10, 40, 240, 10),
                                bands(10, 20, {{0, {1, 0, 0, 1}}}), false);
    EXPECT_FALSE(flat.result.captureAspectMismatch);
    EXPECT_NE(flat.at(130, 45), opaqueRed);
}

TEST(DeviceRenderer, ThreadsDrawingAtOnceGetTheSameDevice) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path pdf = folder / "mask.pdf";
    writeMaskPDF(pdf, 200, 400, 40);
    DeviceFrame frame = testPhone();
    frame.maskPDFPath = pdf.string();
    frame.spec.punchHole = FrameSpec::PunchHole{12, 6, std::nullopt};
    const DeviceRenderer renderer(frame);
    const Image capture = bands(100, 200, {{0, {1, 0, 0, 1}}, {100, {0, 0, 1, 1}}});
    const auto draw = [&] {
        return render(renderer, {280, 500}, Rect(20, 40, 240, 440), capture, true).image;
    };
    const Image reference = draw();

    std::vector<std::optional<Image>> images(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < images.size(); ++i) {
        threads.emplace_back([&, i] { images[i] = draw(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::optional<Image>& image : images) {
        ASSERT_TRUE(image);
        EXPECT_EQ(largestDifference(*image, reference), 0);
    }
}

TEST(DeviceRenderer, LargeShadowsAreDrawnSmallWhenTheTransformAllows) {
    using Reduction = DeviceRenderer::ShadowReduction;
    const Rect wide(-1e4, -1e4, 1e5, 1e5);
    const Rect body(100, 100, 200, 400);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        AffineTransform device;
        Rect clip;
        Rect body;
        double blur;
        double drop;
        std::optional<Reduction> expected;
    } cases[] = {
        // f = 2.5; the body grown by 30, and grown again from 10 lower.
        {"identity", {}, wide, body, 20, 10, Reduction{Rect(70, 60, 260, 470), 260, 470, 104, 188}},
        {"flipped",
         {1, 0, 0, -1, 0, 0},
         wide,
         body,
         20,
         10,
         Reduction{Rect(70, 60, 260, 470), 260, 470, 104, 188}},
        // 0.5 pixels per unit: a blur of 40 units is 20 pixels, f = 2.5.
        {"half", AffineTransform::scale(0.5, 0.5), wide, body, 40, 10,
         Reduction{Rect(40, 30, 320, 530), 160, 265, 64, 106}},
        // Snapped outward to whole device pixels.
        {"snapped",
         {},
         wide,
         Rect(10.5, 10.25, 100, 100),
         16,
         0,
         Reduction{Rect(-14, -14, 149, 149), 149, 149, 75, 75}},
        // Only what the clip shows.
        {"clipped",
         {},
         Rect(0, 0, 150, 1000),
         body,
         20,
         10,
         Reduction{Rect(70, 60, 80, 470), 80, 470, 32, 188}},
        // f is at most 6.
        {"largest factor",
         {},
         wide,
         body,
         200,
         0,
         Reduction{Rect(-200, -200, 800, 1000), 800, 1000, 134, 167}},
        {"f 1.5", {}, wide, body, 12, 0, Reduction{Rect(82, 82, 236, 436), 236, 436, 158, 291}},
        {"f under 1.5", {}, wide, body, 11.9, 0, std::nullopt},
        {"rotated", AffineTransform::rotation(0.1), wide, body, 20, 10, std::nullopt},
        {"skewed", {1, 0, 0.2, 1, 0, 0}, wide, body, 20, 10, std::nullopt},
        {"uneven", AffineTransform::scale(1, 2), wide, body, 20, 10, std::nullopt},
        {"outside the clip", {}, Rect(1000, 1000, 50, 50), body, 20, 10, std::nullopt},
        {"null clip", {}, Rect::null(), body, 20, 10, std::nullopt},
        // Bitmap sides beyond 32767 pixels, or not numbers at all.
        {"too large", {}, Rect(0, 0, 1e12, 1e12), Rect(0, 0, 1e11, 1e11), 20, 10, std::nullopt},
        {"not a number", {}, wide, body, nan, 10, std::nullopt},
        {"infinite drop",
         {},
         wide,
         body,
         20,
         std::numeric_limits<double>::infinity(),
         std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(DeviceRenderer::shadowReduction(test.device, test.clip, test.body, test.blur,
                                                  test.drop),
                  test.expected)
            << test.name;
    }
}

// The reduced form leaves out what the body covers; around the body it must
// still look like the direct shadow, whatever the corners, a hinge on one
// side or a turn make of the body's outline.
TEST(DeviceRenderer, AReducedShadowLooksLikeTheDirectOne) {
    std::vector<DeviceFrame> frames = BuiltinSpecs::fallbackFrames();
    frames.push_back(BuiltinSpecs::fallbackFrames()[3].turned());
    frames.push_back(BuiltinSpecs::duoClosedFrame());
    for (const DeviceFrame& frame : frames) {
        SCOPED_TRACE(frame.id + (frame.turn ? " turned" : ""));
        const DeviceRenderer renderer(frame);
        const Size native = DeviceGeometry::nativeBodySize(frame);
        const double side = std::min(native.width, native.height);
        const Size canvas{native.width + 0.5 * side, native.height + 0.6 * side};
        const Rect body(0.25 * side, 0.35 * side, native.width, native.height);
        // 0.25 pixels per unit: the first pass blurs by 0.09 × side / 4
        // pixels, well above the least that is drawn reduced.
        ASSERT_TRUE(DeviceRenderer::shadowReduction(AffineTransform::scale(0.25, 0.25),
                                                    Rect(0, 0, canvas.width, canvas.height), body,
                                                    0.09 * side, 0.05 * side));
        const Drawing reduced = render(renderer, canvas, body, std::nullopt, true, 0.25);
        // A whole turn changes nothing visible, but the transform now
        // rotates: every pass is drawn directly, all of it.
        const Drawing direct = render(renderer, canvas, body, std::nullopt, true, 0.25,
                                      [](Canvas& c) { c.rotate(2 * M_PI); });
        EXPECT_LE(largestDifference(reduced.image, direct.image), 3);
        EXPECT_GT(reduced.at(body.midX(), body.minY() - 0.03 * side).a, 30);
    }
}

TEST(DeviceRenderer, AShadowOutsideTheClipDrawsNothing) {
    const DeviceRenderer renderer(testPhone());
    const Drawing drawing =
        render(renderer, {400, 600}, Rect(100, 100, 220, 420), std::nullopt, true, 1,
               [](Canvas& canvas) { canvas.clip(Rect(0, 0, 20, 20)); });
    for (int y = 0; y < drawing.image.height(); y += 7) {
        for (int x = 0; x < drawing.image.width(); x += 7) {
            ASSERT_EQ(drawing.image.pixel(x, y).a, 0) << x << ", " << y;
        }
    }
}

// A plain screenshot of an app: a coloured bar at the top, rows of content,
// a button near the bottom.
Image screenshot(int width, int height) {
    Canvas canvas = Images::opaqueContext(width, height);
    const double w = width;
    const double h = height;
    canvas.fill(Rect(0, 0, w, h), {0.96, 0.96, 0.97, 1});
    canvas.fill(Rect(0, h * 0.86, w, h * 0.14), {0.20, 0.45, 0.95, 1});
    for (int row = 0; row < 5; ++row) {
        canvas.fill(Rect(w * 0.08, h * (0.72 - row * 0.1), w * 0.84, h * 0.07),
                    {0.85, 0.86, 0.88, 1});
    }
    canvas.fill(Rect(w * 0.2, h * 0.08, w * 0.6, h * 0.06), {0.10, 0.70, 0.45, 1});
    return std::move(canvas).finish();
}

// The device at a quarter of its size with its shadow, on a transparent
// canvas with room for the shadow.
Image portrait(const DeviceRenderer& renderer, bool withCapture) {
    const DeviceFrame& frame = renderer.frame();
    const Size native = DeviceGeometry::nativeBodySize(renderer.frame());
    const double side = std::min(native.width, native.height);
    const double pad = 0.22 * side;
    const Size canvas{native.width + 2 * pad, native.height + 2 * pad + 0.06 * side};
    const Rect body(pad, pad + 0.06 * side, native.width, native.height);
    std::optional<Image> capture;
    if (withCapture) {
        capture = screenshot(frame.shownWidth() / 4, frame.shownHeight() / 4);
    }
    return render(renderer, canvas, body, capture, true, 0.25).image;
}

TEST(DeviceRendererGoldens, BuiltInFramesInTheirDefaultFinish) {
    for (const DeviceFrame& frame : BuiltinSpecs::fallbackFrames()) {
        EXPECT_TRUE(
            testing::matchesGolden(portrait(DeviceRenderer(frame), true), "devices/" + frame.id));
    }
}

TEST(DeviceRendererGoldens, AFlatFinishATurnedFrameAndTheClosedFoldable) {
    const auto& frames = BuiltinSpecs::fallbackFrames();
    const auto byId = [&](const std::string& id) {
        return *std::find_if(frames.begin(), frames.end(),
                             [&](const DeviceFrame& frame) { return frame.id == id; });
    };
    EXPECT_TRUE(testing::matchesGolden(
        portrait(DeviceRenderer(byId("pixel-9-pro"), Finish::named("flat-white")), false),
        "devices/pixel-9-pro-flat-white"));
    EXPECT_TRUE(
        testing::matchesGolden(portrait(DeviceRenderer(byId("iphone-17-pro").turned()), true),
                               "devices/iphone-17-pro-landscape"));
    EXPECT_TRUE(testing::matchesGolden(
        portrait(DeviceRenderer(BuiltinSpecs::duoClosedFrame(), Finish::named("star-white")),
                 false),
        "devices/iphone-duo-closed-star-white"));
}

}  // namespace
}  // namespace kelto
