/*
 * Checks the drawing surface by its results: most tests draw a small scene, turn the canvas into
 * an Image and compare chosen pixels with values worked out beforehand, while a few query the
 * canvas's transform or clip directly. Two coordinate systems meet here: drawing and `probe` count
 * y upwards from the bottom, whereas `Image::pixel` and `row` count rows downwards from the top.
 * Expected pixels are premultiplied, though the colours passed in are straight. State such as
 * transform, clip, alpha, blend mode and shadow must be set before the drawing it should affect,
 * and is undone by restoring a save or ending a layer.
 */
#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/CanvasCairo.hpp"
#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "TestSupport/DrawingProbes.hpp"

namespace kelto {
namespace {

using testing_support::near;
using testing_support::probe;
constexpr double pi = std::numbers::pi;

constexpr Color red{1, 0, 0, 1};
constexpr Color blue{0, 0, 1, 1};
constexpr Color black{0, 0, 0, 1};
// Pixel values carry colour already multiplied by alpha, so red at half alpha is expected as {128,
// 0, 0, 128}, not {255, 0, 0, 128}.
constexpr RGBA8 opaqueRed{255, 0, 0, 255};
constexpr RGBA8 opaqueBlue{0, 0, 255, 255};
constexpr RGBA8 empty{0, 0, 0, 0};

// `draw` only borrows the canvas. `finish` is called on an rvalue and uses the canvas up, so
// nothing may keep a reference to it after the callback returns. With the default kind, pixels
// that were not drawn on compare equal to `empty`.
Image render(int width, int height, const std::function<void(Canvas&)>& draw,
             CanvasKind kind = CanvasKind::transparent) {
    Canvas canvas(width, height, kind);
    draw(canvas);
    return std::move(canvas).finish();
}

// A picture of `width` × `height` whose top row is red and the rest blue.
Image redTopRow(int width, int height) {
    return render(width, height, [&](Canvas& canvas) {
        canvas.fill(Rect(0, 0, width, height - 1), blue);
        // The top row has the highest y because user space is y-up: for a height of 4, blue covers
        // y 0 to 3 and red covers 3 to 4.
        canvas.fill(Rect(0, height - 1, width, 1), red);
    });
}

// A tolerance is needed because `cos(pi / 2)` comes out as about 6e-17 in floating point rather
// than exactly 0.
void expectTransform(const AffineTransform& actual, const AffineTransform& expected) {
    EXPECT_NEAR(actual.a, expected.a, 1e-12);
    EXPECT_NEAR(actual.b, expected.b, 1e-12);
    EXPECT_NEAR(actual.c, expected.c, 1e-12);
    EXPECT_NEAR(actual.d, expected.d, 1e-12);
    EXPECT_NEAR(actual.tx, expected.tx, 1e-12);
    EXPECT_NEAR(actual.ty, expected.ty, 1e-12);
}

TEST(Canvas, UserSpaceIsYUpFromTheBottomLeft) {
    const Image image =
        render(20, 20, [](Canvas& canvas) { canvas.fill(Rect(0, 0, 10, 10), red); });
    // The fill covers y 0 to 10 from the bottom, which in a 20-row image counted from the top is
    // rows 10 to 19.
    EXPECT_EQ(image.pixel(5, 15), opaqueRed);  // the bottom rows of the Image
    EXPECT_EQ(image.pixel(5, 5), empty);
    EXPECT_EQ(image.pixel(15, 15), empty);
}

TEST(Canvas, ImagesAreDrawnUprightWithCrispEdges) {
    const Image picture = redTopRow(4, 4);
    const Image image = render(30, 30, [&](Canvas& canvas) {
        canvas.drawImage(picture, Rect(5, 10, 20, 16));  // top edge at y = 26
    });
    // Each of the picture's 4 rows is stretched to 16 / 4 = 4 units, so red spans y 22 to 26 and
    // blue 10 to 22. An image drawn upside down would swap the two colours.
    EXPECT_TRUE(near(probe(image, 15, 25.5), opaqueRed));
    EXPECT_TRUE(near(probe(image, 15, 11), opaqueBlue));
    // Edge pixels are whole: the image does not fade into its surroundings.
    EXPECT_TRUE(near(probe(image, 5.5, 10.5), opaqueBlue));
    // These three points lie half a unit beyond the left, bottom and top edges, where a filter
    // that blended past the picture would leave some alpha.
    EXPECT_EQ(probe(image, 4.5, 15), empty);
    EXPECT_EQ(probe(image, 15, 9.5), empty);
    EXPECT_EQ(probe(image, 15, 26.5), empty);

    // Downscaling filters: a fine checkerboard becomes an even grey.
    const Image checkers = render(
        8, 8,
        [](Canvas& canvas) {
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    canvas.fill(Rect(x, y, 1, 1), (x + y) % 2 ? Color{1, 1, 1, 1} : black);
                }
            }
        },
        CanvasKind::opaque);
    const Image grey = render(
        2, 2, [&](Canvas& canvas) { canvas.drawImage(checkers, Rect(0, 0, 2, 2)); },
        CanvasKind::opaque);
    // Each of the 2 × 2 pixels covers 4 × 4 squares, 8 black and 8 white, so the average is 127.5.
    // Sampling single squares instead would give 0 or 255.
    EXPECT_TRUE(near(grey.pixel(0, 0), {128, 128, 128, 255}, 3));
}

// An opaque picture whose columns (or rows, when not `acrossColumns`) run
// in stripes `period` pixels apart, each `dark` pixels black and the rest
// white.
Image stripes(int width, int height, int period, int dark, bool acrossColumns) {
    PixelBuffer pixels(width, height, PixelFormat::argb32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With a period of 40 and 10 dark, columns 0 to 9 are black, 10 to 39 white, and 40
            // starts the next black stripe.
            const bool black = (acrossColumns ? x : y) % period < dark;
            // Alpha sits in the top byte and is full in both words. The three colour bytes are
            // equal, so their order within the word has no effect.
            const std::uint32_t word = black ? 0xFF000000 : 0xFFFFFFFF;
            // `x * 4` is a byte offset, since argb32 takes 4 bytes per pixel. Copying the word
            // with memcpy avoids writing a 32-bit integer through a byte pointer.
            std::memcpy(pixels.row(y) + static_cast<std::size_t>(x) * 4, &word, 4);
        }
    }
    return Image(std::move(pixels), true);
}

// However far a picture shrinks, each pixel drawn is the average of those it
// covers. Stripes one drawn pixel apart, a quarter of them black, give an
// even light grey; cairo's own filter reads at most 16 pixels each way
// around the middle of what a drawn pixel covers, and there finds white.
TEST(Canvas, AnImageDrawnFarSmallerAveragesEveryPixelItCovers) {
    struct Case {
        const char* name;
        int shrink;
        bool acrossColumns;
        bool turned;  // a quarter turn puts the picture's rows along the canvas's columns
    };
    const Case cases[] = {
        {"40 times across", 40, true, false},
        {"70 times across", 70, true, false},
        {"40 times down", 40, false, false},
        {"40 times across, turned", 40, true, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Integer division makes this 10 for a shrink of 40 but 17 for 70, slightly under a
        // quarter. The expected grey is computed from the same `dark`, so the rounding cancels
        // out.
        const int dark = each.shrink / 4;
        // The striped side is always 100 drawn pixels long, so one stripe period falls on exactly
        // one drawn pixel: 4000 source pixels for a shrink of 40, 7000 for 70.
        const int length = 100 * each.shrink;
        const Image picture = each.acrossColumns ? stripes(length, 20, each.shrink, dark, true)
                                                 : stripes(20, length, each.shrink, dark, false);
        const Rect drawn = each.acrossColumns ? Rect(0, 0, 100, 20) : Rect(0, 0, 20, 100);
        const int width = each.turned ? 20 : static_cast<int>(drawn.width());
        const int height = each.turned ? 100 : static_cast<int>(drawn.height());
        const Image image = render(
            width, height,
            [&](Canvas& canvas) {
                if (each.turned) {
                    // The rotation comes first and takes the 100 × 20 rectangle to x -20 to 0, y 0
                    // to 100. The translation then moves it to x 0 to 20, onto the canvas. In the
                    // opposite order the picture would land left of the canvas.
                    canvas.concatenate(AffineTransform::rotation(pi / 2).concatenating(
                        AffineTransform::translation(20, 0)));
                }
                canvas.drawImage(picture, drawn);
            },
            CanvasKind::opaque);
        // The share of white pixels scaled to 255: 30 of 40 gives 191.25, so 191, and 53 of 70
        // gives 193.07, so 193.
        const auto grey =
            static_cast<std::uint8_t>(std::lround(255.0 * (each.shrink - dark) / each.shrink));
        int wrong = 0;
        // Within 6 (in 255): blocks averaged first that straddle a drawn
        // pixel's edge count whole on one side. The outermost pixels also
        // read what lies past the picture's edge.
        for (int y = 1; y < height - 1; ++y) {
            for (int x = 1; x < width - 1; ++x) {
                // Mismatches are counted and reported once below, so that a broken filter does not
                // print a failure for each of the many pixels.
                wrong += !near(image.pixel(x, y), {grey, grey, grey, 255}, 6);
            }
        }
        EXPECT_EQ(wrong, 0) << "e.g. " << image.pixel(width / 2, height / 2) << " for "
                            << int(grey);
    }
}

TEST(Canvas, DeviceTransformLeavesOutTheBaseFlip) {
    Canvas canvas(40, 30, CanvasKind::transparent);
    // User space is y-up while image rows run downwards, yet the reported transform starts as the
    // identity: it holds only what callers have applied.
    EXPECT_TRUE(canvas.deviceTransform().isIdentity());
    canvas.save();
    canvas.scale(0.5, 0.5);
    expectTransform(canvas.deviceTransform(), {0.5, 0, 0, 0.5, 0, 0});
    canvas.rotate(pi / 2);
    // The rotation acts inside the existing scale: {0, 1, -1, 0} followed by a factor of 0.5 gives
    // {0, 0.5, -0.5, 0}.
    expectTransform(canvas.deviceTransform(), {0, 0.5, -0.5, 0, 0, 0});
    canvas.restore();
    canvas.translate(0, 30);
    canvas.scale(1, -1);
    expectTransform(canvas.deviceTransform(), {1, 0, 0, -1, 0, 30});
    canvas.concatenate(AffineTransform::translation(3, 4));
    // The new translation is applied before the flip already in force, so its y of 4 lands at 30 -
    // 4 = 26. Applied after the flip it would give 34.
    expectTransform(canvas.deviceTransform(), {1, 0, 0, -1, 3, 26});
}

TEST(Canvas, ArcsKeepTheirDirectionUnderAFlip) {
    struct Case {
        bool flipped;
        bool clockwise;
        // The stroke is 2 wide on a radius of 7, so it covers distances 6 to 8 from the centre.
        // (14.9, 14.9) is about 6.9 away and (3, 10) exactly 7. Under the flip y becomes 20 - y,
        // which turns 14.9 into 5.1 and leaves (3, 10) in place.
        Point passes;
        Point avoids;
    };
    // The arc from 0 to 90° about (10, 10): angles growing pass 45°, shrinking
    // pass 180°. Flipping user space mirrors where that lands.
    const Case cases[] = {
        {false, false, {14.9, 14.9}, {3, 10}},
        {false, true, {3, 10}, {14.9, 14.9}},
        {true, false, {14.9, 5.1}, {3, 10}},
        {true, true, {3, 10}, {14.9, 5.1}},
    };
    for (const Case& c : cases) {
        const Image image = render(20, 20, [&](Canvas& canvas) {
            if (c.flipped) {
                canvas.translate(0, 20);
                canvas.scale(1, -1);
            }
            Path arc;
            arc.addArc({10, 10}, 7, 0, pi / 2, c.clockwise);
            canvas.stroke(arc, {.width = 2}, red);
        });
        SCOPED_TRACE(::testing::Message() << c.flipped << c.clockwise);
        // Only alpha is tested, and with a wide margin, because the curved edge is antialiased;
        // the avoided point must have no coverage whatever.
        EXPECT_GT(probe(image, c.passes.x, c.passes.y).a, 128);
        EXPECT_EQ(probe(image, c.avoids.x, c.avoids.y).a, 0);
    }
}

TEST(Canvas, SaveAndRestoreCoverTheWholeState) {
    const Image image = render(40, 40, [](Canvas& canvas) {
        canvas.save();
        canvas.translate(20, 20);
        canvas.clip(Rect(0, 0, 5, 5));
        canvas.setAlpha(0.3);
        canvas.setBlendMode(CanvasBlendMode::difference);
        canvas.setShadow({0, -10}, 0, black);
        canvas.restore();
        canvas.restore();  // unbalanced: ignored
        // Placed so that leaked state would show: the translation would move it to x 20 to 30, the
        // 5 × 5 clip would cut it, the alpha would thin it, and the shadow would appear at y 10 to
        // 20, where the second probe looks.
        canvas.fill(Rect(0, 20, 10, 10), red);
    });
    EXPECT_EQ(probe(image, 5, 25), opaqueRed);
    EXPECT_EQ(probe(image, 5, 15), empty);  // no shadow
}

TEST(Canvas, LayersCloseTheSavesLeftOpenInside) {
    const Image image = render(40, 40, [](Canvas& canvas) {
        canvas.beginTransparencyLayer();
        canvas.save();
        canvas.translate(20, 0);
        canvas.fill(Rect(0, 0, 10, 10), red);
        // The save above has no matching restore. Ending the layer must undo it too, or the
        // translation by 20 would carry over and the blue square would land at x 20 to 30, where
        // the last probe expects nothing.
        canvas.endTransparencyLayer();
        canvas.fill(Rect(0, 30, 10, 10), blue);  // no longer translated
        canvas.endTransparencyLayer();           // nothing left to end: ignored
    });
    EXPECT_EQ(probe(image, 25, 5), opaqueRed);
    EXPECT_EQ(probe(image, 5, 35), opaqueBlue);
    EXPECT_EQ(probe(image, 25, 35), empty);
}

TEST(Canvas, ClipsAndTheirBoundingBox) {
    Canvas canvas(30, 20, CanvasKind::transparent);
    EXPECT_EQ(canvas.clipBoundingBox(), Rect(0, 0, 30, 20));
    canvas.save();
    canvas.clip(Rect(5, 6, 10, 4));
    EXPECT_EQ(canvas.clipBoundingBox(), Rect(5, 6, 10, 4));
    canvas.translate(5, 0);
    // The clipped area stays where it is on the canvas, but the box is reported in current user
    // space. After moving the origin 5 to the right, the old x of 5 reads as 0.
    EXPECT_EQ(canvas.clipBoundingBox(), Rect(0, 6, 10, 4));
    // Clips intersect with what is already clipped, and this one has nothing in common with it, so
    // the box becomes null rather than a zero-sized rectangle somewhere. The restore below brings
    // the full canvas back for the circle.
    canvas.clip(Rect(100, 100, 1, 1));
    EXPECT_TRUE(canvas.clipBoundingBox().isNull());
    canvas.restore();

    canvas.save();
    Path circle;
    circle.addEllipse(Rect(0, 0, 20, 20));
    canvas.clip(circle);
    canvas.fill(Rect(0, 0, 30, 20), red);
    canvas.restore();
    const Image image = std::move(canvas).finish();
    EXPECT_EQ(probe(image, 10, 10), opaqueRed);
    // The corner lies inside the circle's bounding square but about 13.4 from its centre, beyond
    // the radius of 10, so a clip reduced to its bounding box would fail here.
    EXPECT_EQ(probe(image, 0.5, 0.5), empty);
    EXPECT_EQ(probe(image, 25, 10), empty);
}

TEST(Canvas, ShadowFallsByItsOffset) {
    const Image image = render(100, 100, [](Canvas& canvas) {
        canvas.setShadow({0, -10}, 4, black);
        canvas.fill(Rect(30, 40, 40, 30), Color{1, 1, 1, 1});
    });
    // The shadow, shifted down by 10, spans y 30 to 60 and so passes under this point. A tolerance
    // of 0 shows that the shape is painted over its shadow, which does not darken it.
    EXPECT_TRUE(near(probe(image, 50, 55), {255, 255, 255, 255}, 0));
    EXPECT_GT(probe(image, 50, 35).a, 200);  // below the shape
    EXPECT_EQ(probe(image, 50, 75).a, 0);    // above it
    EXPECT_GT(probe(image, 50, 35).a, probe(image, 50, 71).a);
}

TEST(Canvas, ShadowBlurSpreadsWithHalfTheBlurAsSigma) {
    // An edge's shadow follows the Gaussian's cumulative distribution: one σ
    // out, 15.9% of the colour remains; one σ in, 84.1%.
    const double blur = 20;
    const double sigma = blur / 2;
    const Image image = render(200, 20, [&](Canvas& canvas) {
        // The offset of 300 brings the shadow's right edge from x = -200 to x = 100, while the
        // shape itself stays off the canvas, so the probes read shadow alone. Its top and bottom
        // edges are far enough away for their blur not to reach the 20 visible rows.
        canvas.setShadow({300, 0}, blur, black);
        canvas.fill(Rect(-1000, -1000, 800, 3000), black);  // edge cast at x = 100
    });
    const auto expected = [&](double x) {
        // This is 255 times the part of the Gaussian beyond x: 127.5 at the edge itself, and about
        // 37 at x = 110.5, which is 1.05σ out.
        return 255 * 0.5 * std::erfc((x - 100) / (sigma * std::sqrt(2.0)));
    };
    // The added 0.5 puts each sample at a pixel's centre, where the formula is compared with that
    // pixel's alpha.
    for (const double x : {100.5 - sigma, 100.5, 100.5 + sigma, 100.5 + 2 * sigma}) {
        EXPECT_NEAR(probe(image, x, 10).a, expected(x), 4) << x;
    }
}

TEST(Canvas, ShadowOfAShapeOutsideTheCanvasOrClipStillFalls) {
    const Image image = render(100, 50, [](Canvas& canvas) {
        canvas.clip(Rect(0, 0, 50, 50));
        canvas.setShadow({130, 0}, 2, black);
        canvas.fill(Rect(-100, 10, 50, 20), red);  // shadow at x 30 ... 80, clipped at 50
        canvas.setShadow({-40, 0}, 0, Color{0, 0, 1, 1});
        canvas.fill(Rect(70, 35, 20, 10), red);  // shadow at x 30 ... 50
    });
    EXPECT_TRUE(near(probe(image, 40, 20), {0, 0, 0, 255}));
    EXPECT_EQ(probe(image, 60, 20), empty);
    EXPECT_TRUE(near(probe(image, 40, 40), opaqueBlue));
    // The second red rectangle itself covers this point. It must stay invisible because the clip
    // ends at x = 50, although its shadow shows inside the clip.
    EXPECT_EQ(probe(image, 80, 40), empty);
}

TEST(Canvas, TransparencyLayerDrawsAsOneOperation) {
    const auto twoSquares = [](Canvas& canvas) {
        canvas.fill(Rect(10, 50, 40, 30), red);
        canvas.fill(Rect(30, 50, 40, 30), red);
    };
    const auto withShadow = [&](bool layered) {
        return render(100, 100, [&](Canvas& canvas) {
            // Set before the layer begins, the shadow applies to the finished layer as a whole and
            // not to each fill inside it.
            canvas.setShadow({0, -30}, 0, Color{0, 0, 0, 0.5});
            if (layered) {
                canvas.beginTransparencyLayer();
            }
            twoSquares(canvas);
            if (layered) {
                canvas.endTransparencyLayer();
            }
        });
    };
    const Image layered = withShadow(true);
    EXPECT_TRUE(near(probe(layered, 40, 35), {0, 0, 0, 128}));  // where both shadows meet
    EXPECT_TRUE(near(probe(layered, 15, 35), {0, 0, 0, 128}));
    EXPECT_TRUE(near(probe(layered, 40, 60), opaqueRed));
    // Without a layer each square casts its own shadow, and the two overlap at x 30 to 50: 1 - 0.5
    // × 0.5 = 0.75, or 191. The layer casts only one there, hence 128 above.
    EXPECT_TRUE(near(probe(withShadow(false), 40, 35), {0, 0, 0, 191}));

    const Image faded = render(100, 100, [&](Canvas& canvas) {
        canvas.setAlpha(0.5);
        canvas.beginTransparencyLayer();
        twoSquares(canvas);
        canvas.endTransparencyLayer();
        canvas.fill(Rect(0, 0, 5, 5), red);  // the alpha is in force again after the layer
    });
    // The squares overlap here too. Fading the layer once gives 128; fading each square separately
    // would give 191, and applying the alpha both inside and at the end would give less than 128.
    EXPECT_TRUE(near(probe(faded, 40, 60), {128, 0, 0, 128}));
    EXPECT_TRUE(near(probe(faded, 2, 2), {128, 0, 0, 128}));
}

TEST(Canvas, ShadowAndAlphaMultiply) {
    const Image image = render(50, 50, [](Canvas& canvas) {
        canvas.setAlpha(0.5);
        canvas.setShadow({0, -20}, 0, black);
        canvas.fill(Rect(10, 30, 30, 15), red);
    });
    // The shape at y 30 to 45 casts its shadow at y 10 to 25. An opaque black shadow times an
    // alpha of 0.5 leaves 128.
    EXPECT_TRUE(near(probe(image, 25, 20), {0, 0, 0, 128}));
    EXPECT_TRUE(near(probe(image, 25, 40), {128, 0, 0, 128}));
}

// The PDF blend functions, per component.
double blend(CanvasBlendMode mode, double cb, double cs) {
    const auto multiply = [](double b, double s) { return b * s; };
    const auto screen = [](double b, double s) { return b + s - b * s; };
    const auto hardLight = [&](double b, double s) {
        return s <= 0.5 ? multiply(b, 2 * s) : screen(b, 2 * s - 1);
    };
    switch (mode) {
        case CanvasBlendMode::normal:
            return cs;
        case CanvasBlendMode::multiply:
            return multiply(cb, cs);
        case CanvasBlendMode::screen:
            return screen(cb, cs);
        case CanvasBlendMode::overlay:
            // Overlay is hard light with the roles swapped, so the backdrop chooses the branch:
            // for cb 0.2 and cs 0.6 it multiplies 0.6 by 0.4 and gives 0.24.
            return hardLight(cs, cb);
        case CanvasBlendMode::darken:
            return std::min(cb, cs);
        case CanvasBlendMode::lighten:
            return std::max(cb, cs);
        case CanvasBlendMode::colorDodge:
            // The order of the tests matters: a black backdrop stays 0 even when cs is 1, where
            // the division would be 0 / 0. The second test then keeps the remaining cases from
            // dividing by zero.
            return cb == 0 ? 0 : cs == 1 ? 1 : std::min(1.0, cb / (1 - cs));
        case CanvasBlendMode::colorBurn:
            // The mirror image of colour dodge: a white backdrop stays 1 even when cs is 0, and
            // only after that does a cs of 0 give 0, so the division never sees a zero divisor.
            return cb == 1 ? 1 : cs == 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
        case CanvasBlendMode::softLight: {
            if (cs <= 0.5) {
                return cb - (1 - 2 * cs) * cb * (1 - cb);
            }
            // The two pieces meet at cb = 0.25, where both the polynomial and the square root give
            // 0.5.
            const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
            return cb + (2 * cs - 1) * (d - cb);
        }
        case CanvasBlendMode::hardLight:
            return hardLight(cb, cs);
        case CanvasBlendMode::difference:
            return std::abs(cb - cs);
        case CanvasBlendMode::exclusion:
            return cb + cs - 2 * cb * cs;
    }
    // Reached only when `mode` holds a value that none of the cases names.
    return cs;
}

TEST(Canvas, BlendModesFollowThePDFFormulas) {
    // Components chosen to reach both branches of the piecewise modes.
    const Color backdrop{51 / 255.0, 179 / 255.0, 102 / 255.0, 1};
    // Red is 0.2 under 0.6, green about 0.7 under 0.3, blue 0.4 under 0.9. In soft light, green
    // therefore takes the branch for cs up to 0.5, red the polynomial and blue the square root.
    const Color source{153 / 255.0, 77 / 255.0, 230 / 255.0, 1};
    const CanvasBlendMode modes[] = {
        CanvasBlendMode::normal,     CanvasBlendMode::multiply,   CanvasBlendMode::screen,
        CanvasBlendMode::overlay,    CanvasBlendMode::darken,     CanvasBlendMode::lighten,
        CanvasBlendMode::colorDodge, CanvasBlendMode::colorBurn,  CanvasBlendMode::softLight,
        CanvasBlendMode::hardLight,  CanvasBlendMode::difference, CanvasBlendMode::exclusion,
    };
    for (const CanvasBlendMode mode : modes) {
        for (const bool throughLayer : {false, true}) {
            const Image image = render(
                4, 4,
                [&](Canvas& canvas) {
                    // The backdrop goes down before the blend mode is set. Drawn under multiply,
                    // for instance, it would vanish into the opaque canvas's initial black.
                    canvas.fill(Rect(0, 0, 4, 4), backdrop);
                    canvas.setBlendMode(mode);
                    if (throughLayer) {
                        // The mode set outside must take effect when the layer is put back on the
                        // canvas. Since source and backdrop are both opaque, the result should
                        // match the direct fill.
                        canvas.beginTransparencyLayer();
                    }
                    canvas.fill(Rect(0, 0, 4, 4), source);
                    if (throughLayer) {
                        canvas.endTransparencyLayer();
                    }
                },
                CanvasKind::opaque);
            const auto component = [&](double cb, double cs) {
                // For multiply, red is 0.2 × 0.6 = 0.12, which rounds from 30.6 to 31.
                return static_cast<std::uint8_t>(std::lround(255 * blend(mode, cb, cs)));
            };
            const RGBA8 expected{component(backdrop.r, source.r), component(backdrop.g, source.g),
                                 component(backdrop.b, source.b), 255};
            EXPECT_TRUE(near(image.pixel(1, 1), expected))
                << "mode " << static_cast<int>(mode) << (throughLayer ? " through a layer" : "");
        }
    }
}

TEST(Canvas, TintPaintsTheColourThroughWhatWasDrawn) {
    const Image image = render(60, 20, [](Canvas& canvas) {
        canvas.fill(Rect(40, 5, 10, 10), blue);
        // Only the alpha of what the callback draws matters: the green disappears, the opaque
        // square turns fully red and the half-transparent one becomes red at half alpha.
        canvas.tint(
            [&] {
                canvas.fill(Rect(5, 5, 10, 10), Color{0, 1, 0, 1});
                canvas.fill(Rect(20, 5, 10, 10), Color{0, 1, 0, 0.5});
            },
            red);
    });
    EXPECT_EQ(probe(image, 10, 10), opaqueRed);
    EXPECT_TRUE(near(probe(image, 25, 10), {128, 0, 0, 128}, 1));
    EXPECT_EQ(probe(image, 17, 10), empty);
    EXPECT_EQ(probe(image, 45, 10), opaqueBlue);  // what lay outside stays
}

TEST(Canvas, MaskKeepsWhatItCovers) {
    PixelBuffer pixels(10, 10, PixelFormat::a8);
    // Row 0 is the top, so the upper half of the mask lets drawing through. Rows 5 to 9 are not
    // written, and the probe at y = 3 relies on them being zero.
    for (int y = 0; y < 5; ++y) {
        std::memset(pixels.row(y), 255, 10);
    }
    const Image mask(std::move(pixels), false);
    const Image image = render(30, 30, [&](Canvas& canvas) {
        canvas.withMask(mask, Rect(0, 0, 20, 20), [&] { canvas.fill(Rect(0, 0, 30, 30), red); });
    });
    // The 10 × 10 mask is stretched over 20 × 20 units, so its five filled rows cover y 10 to 20.
    EXPECT_EQ(probe(image, 10, 17), opaqueRed);  // the mask's top half
    EXPECT_EQ(probe(image, 10, 3), empty);
    EXPECT_EQ(probe(image, 25, 17), empty);  // outside the rect
    EXPECT_EQ(probe(image, 10, 25), empty);
}

TEST(Canvas, GradientsTakeStraightColoursAndExtendOnlyWhenAsked) {
    const std::vector<GradientStop> stops{{0, black}, {1, Color{1, 1, 1, 1}}};
    const auto linear = [&](GradientExtension extension) {
        return render(100, 4, [&](Canvas& canvas) {
            canvas.drawLinearGradient(stops, {20, 0}, {80, 0}, extension);
        });
    };
    const Image plain = linear({});
    // x = 50 is halfway between 20 and 80, so black and white mix to 127.5.
    EXPECT_TRUE(near(probe(plain, 50, 2), {128, 128, 128, 255}, 3));
    EXPECT_EQ(probe(plain, 10, 2), empty);
    EXPECT_EQ(probe(plain, 90, 2), empty);
    const Image extended = linear({.afterEnd = true});
    EXPECT_TRUE(near(probe(extended, 10, 2), {0, 0, 0, 255}));
    EXPECT_TRUE(near(probe(extended, 90, 2), {255, 255, 255, 255}));

    const Image translucent = render(10, 10, [](Canvas& canvas) {
        canvas.drawLinearGradient({{0, Color{1, 0, 0, 0.5}}, {1, Color{1, 0, 0, 0.5}}}, {0, 0},
                                  {0, 10});
    });
    // Both stops are the same straight colour, red 1 at alpha 0.5. Multiplying by alpha once gives
    // 128; doing it twice would leave red near 64.
    EXPECT_TRUE(near(probe(translucent, 5, 5), {128, 0, 0, 128}, 1));

    const auto radial = [&](GradientExtension extension) {
        return render(60, 60, [&](Canvas& canvas) {
            canvas.drawRadialGradient({{0, red}, {1, blue}}, {30.5, 30.5}, 0, {30.5, 30.5}, 20,
                                      extension);
        });
    };
    const Image disc = radial({});
    EXPECT_TRUE(near(probe(disc, 30, 30), opaqueRed, 3));
    // About 10 units from the centre on a radius of 20, the mix is half red and half blue. The
    // wider tolerance allows for the sample not lying at exactly half the radius.
    EXPECT_TRUE(near(probe(disc, 40, 30), {128, 0, 128, 255}, 8));
    EXPECT_EQ(probe(disc, 2, 2), empty);
    EXPECT_TRUE(near(probe(radial({.afterEnd = true}), 2, 2), opaqueBlue));
}

TEST(Canvas, KindsAndTheirImages) {
    const Image opaque = render(
        10, 10,
        [](Canvas& canvas) {
            canvas.fill(Rect(0, 0, 5, 10), Color{1, 0, 0, 0.5});
        },
        CanvasKind::opaque);
    EXPECT_TRUE(opaque.isOpaque());
    EXPECT_FALSE(opaque.hasAlpha());
    EXPECT_EQ(opaque.pixel(8, 5), (RGBA8{0, 0, 0, 255}));  // starts black, alpha bytes set
    // Half-transparent red over the initial black gives 128, while the image's alpha remains 255.
    EXPECT_TRUE(near(opaque.pixel(2, 5), {128, 0, 0, 255}, 1));

    const Image transparent = render(10, 10, [](Canvas&) {});
    EXPECT_TRUE(transparent.hasAlpha());
    EXPECT_EQ(transparent.pixel(3, 3), empty);

    const Image coverage = render(
        10, 10,
        [](Canvas& canvas) {
            canvas.fill(Rect(0, 0, 10, 5), Color{1, 1, 1, 0.5});
        },
        CanvasKind::alphaOnly);
    EXPECT_EQ(coverage.format(), PixelFormat::a8);
    EXPECT_TRUE(coverage.hasAlpha());
    // An alpha-only canvas keeps coverage and drops colour, so white at half alpha reads back as
    // zero colour with an alpha of 128.
    EXPECT_TRUE(near(probe(coverage, 5, 2), {0, 0, 0, 128}, 1));
    EXPECT_EQ(probe(coverage, 5, 7).a, 0);
}

TEST(Canvas, RefusedSizesThrowTheAllocationMessage) {
    // The wording depends on the kind: opaque sizes are reported as a "canvas", the other two
    // kinds as a "layer". Zero, negative and oversized dimensions must all be refused; 32768 is
    // one more than cairo's image surfaces allow per side.
    const struct {
        int width;
        int height;
        CanvasKind kind;
        const char* message;
    } cases[] = {
        {0, 0, CanvasKind::opaque, "Could not allocate a 0\u00d70 canvas."},
        {40000, 10, CanvasKind::transparent, "Could not allocate a 40000\u00d710 layer."},
        {10, 32768, CanvasKind::alphaOnly, "Could not allocate a 10\u00d732768 layer."},
        {-3, 5, CanvasKind::opaque, "Could not allocate a -3\u00d75 canvas."},
    };
    for (const auto& c : cases) {
        try {
            Canvas canvas(c.width, c.height, c.kind);
            // Reached only when the constructor accepts the size. An exception of another type is
            // not caught here and fails the test through GoogleTest.
            ADD_FAILURE() << c.message;
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::io);
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(Canvas, SingularTransformsDrawNothingUntilRestored) {
    const Image image = render(20, 20, [](Canvas& canvas) {
        canvas.save();
        // Scaling x by 0 flattens everything onto a line and has no inverse, so a clip cannot be
        // mapped back to user space and the box is expected to be null.
        canvas.scale(0, 1);
        canvas.fill(Rect(0, 0, 20, 20), red);
        canvas.clip(Rect(0, 0, 1, 1));
        EXPECT_TRUE(canvas.clipBoundingBox().isNull());
        canvas.restore();
        canvas.save();
        canvas.translate(std::nan(""), 0);
        canvas.drawImage(redTopRow(2, 2), Rect(0, 0, 20, 20));
        canvas.restore();
        // A cairo context given an invalid matrix enters an error state that lasts and ignores
        // later drawing. This fill shows that neither the zero scale nor the NaN left the canvas
        // in such a state.
        canvas.fill(Rect(0, 0, 10, 10), blue);
    });
    EXPECT_EQ(probe(image, 5, 5), opaqueBlue);
    EXPECT_EQ(probe(image, 15, 15), empty);
}

TEST(Canvas, CairoDrawingFollowsTheCanvasState) {
    const Image image = render(40, 40, [](Canvas& canvas) {
        canvas.setAlpha(0.5);
        canvas.setShadow({0, -20}, 0, black);
        drawWithCairo(canvas, [](cairo_t* cairo) {
            // Content laid out y-down, flipped locally into the top-left
            // 20 × 20 box.
            cairo_translate(cairo, 0, 40);
            cairo_scale(cairo, 1, -1);
            // The local flip maps y to 40 - y, so this rectangle covers user y 30 to 40. The
            // shadow offset is still measured in the canvas's own space and puts the shadow at y
            // 10 to 20, leaving y = 25 untouched.
            cairo_rectangle(cairo, 0, 0, 20, 10);
            cairo_set_source_rgb(cairo, 1, 0, 0);
            cairo_fill(cairo);
        });
    });
    EXPECT_TRUE(near(probe(image, 10, 35), {128, 0, 0, 128}));
    EXPECT_TRUE(near(probe(image, 10, 15), {0, 0, 0, 128}));
    EXPECT_EQ(probe(image, 10, 25), empty);
}

// Everything at once: gradients, a blurred shadow, an image, a tint, a layer
// and a mask.
Image scene(const Image& picture, const Image& mask) {
    return render(160, 120, [&](Canvas& canvas) {
        canvas.drawLinearGradient({{0, Color{0.2, 0.3, 0.9, 1}}, {1, Color{0.9, 0.4, 0.1, 1}}},
                                  {0, 0}, {160, 120}, {.beforeStart = true});
        canvas.save();
        canvas.setShadow({4, -8}, 14, Color{0, 0, 0, 0.4});
        canvas.fill(continuousRect(Rect(20, 30, 80, 60), 18), Color{1, 1, 1, 0.9});
        // Ends the shadow before the rest of the scene. The rotation that follows is not saved, so
        // it tilts everything drawn after it.
        canvas.restore();
        canvas.rotate(0.1);
        canvas.drawImage(picture, Rect(30, 40, 37, 23));
        canvas.tint([&] { canvas.drawImage(picture, Rect(100, 10, 30, 30)); }, Color{0, 0.5, 0, 1});
        canvas.setAlpha(0.7);
        canvas.beginTransparencyLayer();
        canvas.withMask(mask, Rect(110, 60, 40, 40),
                        [&] { canvas.fill(Rect(100, 50, 60, 60), red); });
        canvas.endTransparencyLayer();
    });
}

TEST(Canvas, DrawingOnManyThreadsGivesIdenticalPixels) {
    const Image picture = redTopRow(13, 9);
    const Image mask = render(
        16, 16,
        [](Canvas& canvas) {
            Path circle;
            circle.addEllipse(Rect(2, 2, 12, 12));
            canvas.fill(circle, black);
        },
        CanvasKind::alphaOnly);

    // Each task fills only the slot with its own index, so the vector needs no lock as long as it
    // is not resized. `parallel_for` returns after all eight are done, and the picture and mask
    // are only read.
    std::vector<std::optional<Image>> images(8);
    tbb::parallel_for(0, 8, [&](int index) { images[index] = scene(picture, mask); });
    const Image& first = *images[0];
    for (const auto& image : images) {
        for (int y = 0; y < first.height(); ++y) {
            // Rows are compared one by one over `width * 4` bytes, 640 here, so any padding at the
            // end of a row stays out of the comparison.
            ASSERT_EQ(std::memcmp(image->row(y), first.row(y), first.width() * 4), 0) << y;
        }
    }
}

}  // namespace
}  // namespace kelto

namespace kelto {
namespace {

TEST(CanvasFillRuleTest, EvenOddLeavesANestedRectAsAHole) {
    Canvas canvas(40, 40, CanvasKind::transparent);
    Path frame;
    frame.addRect({0, 0, 40, 40});
    // The centre lies inside both rectangles. Even-odd counts 2 crossings and leaves it empty; the
    // default rule sees two outlines running the same way, which add up instead of cancelling, and
    // fills it.
    frame.addRect({10, 10, 20, 20});
    canvas.fill(frame, {0, 0, 0, 1}, FillRule::evenOdd);
    Canvas winding(40, 40, CanvasKind::transparent);
    winding.fill(frame, {0, 0, 0, 1});
    const Image holed = std::move(canvas).finish();
    const Image solid = std::move(winding).finish();
    EXPECT_EQ(holed.pixel(20, 20).a, 0);
    EXPECT_EQ(holed.pixel(5, 5).a, 255);
    EXPECT_EQ(solid.pixel(20, 20).a, 255);
}

TEST(CanvasDashTest, DashedLineSkipsItsGapsAndBadPatternsDrawSolid) {
    auto strokeLine = [](std::vector<double> dash) {
        Canvas canvas(40, 4, CanvasKind::transparent);
        Path line;
        line.moveTo({0, 2});
        line.lineTo({40, 2});
        // A pattern of {10, 6} draws x 0 to 10, skips 10 to 16 and draws 16 to 26. The line is 2
        // wide around y = 2, so it fully covers image rows 1 and 2, and row 1 reads exactly 255.
        canvas.stroke(line, {.width = 2, .dash = std::move(dash)}, {0, 0, 0, 1});
        return std::move(canvas).finish();
    };
    const Image dashed = strokeLine({10, 6});
    EXPECT_EQ(dashed.pixel(5, 1).a, 255);   // inside the first run
    EXPECT_EQ(dashed.pixel(13, 1).a, 0);    // inside the first gap
    EXPECT_EQ(dashed.pixel(20, 1).a, 255);  // the second run
    // Cairo rejects a dash pattern that is all zeros or has a negative length. Such patterns must
    // fall back to a solid line, so x = 13, a gap in the valid pattern, is covered here.
    for (const auto& pattern : {std::vector<double>{0, 0}, std::vector<double>{-1, 4}}) {
        EXPECT_EQ(strokeLine(pattern).pixel(13, 1).a, 255);
    }
}

}  // namespace
}  // namespace kelto
