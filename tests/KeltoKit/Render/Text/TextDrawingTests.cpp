#include <gtest/gtest.h>

#include <cmath>

#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/FakeTypesetter.hpp"

// Pixel probes of drawn text. With the fake typesetter at 100 px, a text
// drawn at x 20 and top 250 has its first baseline at 170 (y up) and each
// glyph is the box of 50 × 90 px from 20 below its baseline: "a" covers
// [20, 70] × [150, 240] and "b" [70, 120] × [150, 240].
namespace kelto {
namespace {

using testing::FakeTypesetter;
using testing_support::near;
using testing_support::probe;

const RGBColor red{1, 0, 0, 1};
const RGBColor blue{0, 0, 1, 1};
const RGBColor green{0, 1, 0, 1};
const RGBColor yellow{1, 1, 0, 1};
const RGBA8 clear{0, 0, 0, 0};
const RGBA8 opaqueRed{255, 0, 0, 255};
const RGBA8 opaqueBlue{0, 0, 255, 255};
const RGBA8 opaqueGreen{0, 255, 0, 255};
const RGBA8 opaqueYellow{255, 255, 0, 255};
const RGBA8 opaqueWhite{255, 255, 255, 255};

Image drawn(std::string_view text, TextLayout::Style style) {
    const FakeTypesetter typesetter;
    style.size = 100;
    style.color = style.color == RGBColor{0, 0, 0, 1} ? red : style.color;
    style.emphasis = blue;
    const auto fitted = TextLayout::fit(typesetter, text, style, {300, 200}, 1);
    Canvas canvas(400, 300, CanvasKind::transparent);
    TextLayout::draw(typesetter, fitted, canvas, 20, 250);
    return std::move(canvas).finish();
}

TEST(TextLayoutDraw, DrawsGlyphsFromTheTopLeftCorner) {
    const Image image = drawn("ab", {});
    EXPECT_EQ(probe(image, 21, 151), opaqueRed);
    EXPECT_EQ(probe(image, 119, 239), opaqueRed);
    EXPECT_EQ(probe(image, 19, 200), clear);
    EXPECT_EQ(probe(image, 121, 200), clear);
    EXPECT_EQ(probe(image, 50, 241), clear);
}

TEST(TextLayoutDraw, LinesBelowTheFittedHeightAreLeftOut) {
    const FakeTypesetter typesetter;
    const TextLayout::Style style{.size = 100, .color = red, .emphasis = blue};
    const auto drawnAt = [&](double height) {
        TextLayout::Fitted fitted = TextLayout::fit(typesetter, "a\nb", style, {300, 1000}, 1);
        fitted.size.height = height;
        Canvas canvas(400, 300, CanvasKind::transparent);
        TextLayout::draw(typesetter, fitted, canvas, 20, 250);
        return std::move(canvas).finish();
    };
    // "b" on the second line covers [20, 70] × [50, 140].
    EXPECT_EQ(probe(drawnAt(200), 45, 100), opaqueRed);
    EXPECT_EQ(probe(drawnAt(100), 45, 100), clear);
    EXPECT_EQ(probe(drawnAt(100), 45, 200), opaqueRed);
    // The first line shows even in a box lower than it.
    EXPECT_EQ(probe(drawnAt(10), 45, 200), opaqueRed);
    EXPECT_EQ(probe(drawnAt(10), 45, 100), clear);
}

TEST(TextLayoutDraw, MarkersAreTranslucentUnlessTheirOpacityIsSet) {
    struct Case {
        std::optional<double> opacity;
        RGBA8 expected;
    };
    const Case cases[] = {
        {std::nullopt, {0, 0, 107, 107}},
        {2, opaqueBlue},
        {-1, clear},
    };
    for (const Case& test : cases) {
        TextLayout::Style style{.emphasisStyle = EmphasisStyle::marker};
        if (test.opacity) {
            style.mark = MarkStyle{.opacity = test.opacity};
        }
        const Image image = drawn("**ab**", style);
        // The band reaches 6 px left of the glyphs, from 8 below the baseline.
        EXPECT_TRUE(near(probe(image, 16, 180), test.expected, 1)) << test.opacity.value_or(-9);
        EXPECT_EQ(probe(image, 45, 200), opaqueRed);
    }
}

TEST(TextLayoutDraw, PaintsMarksThenShadowThenOutlineThenText) {
    const TextLayout::Style style{
        .emphasisStyle = EmphasisStyle::highlight,
        .effect = TextEffect{.outline = yellow, .shadow = green, .shadowX = 0.3, .shadowY = 0.3}};
    const Image image = drawn("**ab**", style);
    // Highlight box [6, 134] × [150, 262]; outline halo 10 px around the
    // glyphs; the shadow (stroked like the outline) 30 px right and down.
    EXPECT_EQ(probe(image, 45, 200), opaqueWhite);    // text over everything
    EXPECT_EQ(probe(image, 125, 200), opaqueYellow);  // outline over shadow and box
    EXPECT_EQ(probe(image, 132, 160), opaqueGreen);   // shadow over box
    EXPECT_EQ(probe(image, 145, 200), opaqueGreen);   // shadow alone
    EXPECT_EQ(probe(image, 8, 255), opaqueBlue);      // box alone
}

TEST(TextLayoutDraw, OutlineWidthIsAFractionOfTheSizeOutsideTheGlyphs) {
    const Image standard = drawn("ab", {.effect = TextEffect{.outline = yellow}});
    const Image thin = drawn("ab", {.effect = TextEffect{.outline = yellow, .outlineWidth = 0.05}});
    // 7 px left of the glyphs: inside a 10 px halo, outside a 5 px one.
    EXPECT_EQ(probe(standard, 13, 200), opaqueYellow);
    EXPECT_EQ(probe(thin, 13, 200), clear);
    EXPECT_EQ(probe(thin, 17, 200), opaqueYellow);
    EXPECT_EQ(probe(thin, 45, 200), opaqueRed);
}

TEST(TextLayoutDraw, AHardShadowSitsRightOfAndBelowTheText) {
    const Image image = drawn("ab", {.effect = TextEffect{.shadow = green}});
    // 7 px right and down: [27, 127] × [143, 233].
    EXPECT_EQ(probe(image, 124, 200), opaqueGreen);
    EXPECT_EQ(probe(image, 45, 146), opaqueGreen);
    EXPECT_EQ(probe(image, 18, 200), clear);
    EXPECT_EQ(probe(image, 122, 236), clear);
    EXPECT_EQ(probe(image, 45, 236), opaqueRed);
}

TEST(TextLayoutDraw, AGradientFillReachesBelowTheTextBox) {
    const Image image = drawn("ab", {.fill = Fill{Fill::Linear{{red, blue}, 180}}});
    // The gradient runs from the top (250) to 0.3 sizes below the box (120):
    // the glyphs' bottom row, at the box's bottom, is not yet all blue.
    const RGBA8 bottom = probe(image, 45, 150.5);
    EXPECT_NEAR(bottom.r, 255 * (1 - 99.5 / 130), 2);
    EXPECT_NEAR(bottom.b, 255 * 99.5 / 130, 2);
    EXPECT_NEAR(probe(image, 45, 239.5).r, 255 * (1 - 10.5 / 130), 2);
    EXPECT_EQ(probe(image, 10, 200), clear);
}

TEST(TextLayoutDraw, StickersDrawStripsAndTheirTextOnly) {
    const TextLayout::Style style{.color = RGBColor{0, 0, 0, 1},
                                  .emphasisStyle = EmphasisStyle::sticker,
                                  .effect = TextEffect{.outline = yellow, .shadow = green},
                                  .fill = Fill{Fill::Solid{yellow}}};
    const FakeTypesetter typesetter;
    TextLayout::Style sized = style;
    sized.size = 100;
    sized.emphasis = blue;
    const auto fitted = TextLayout::fit(typesetter, "ab\n**b**", sized, {300, 400}, 1);
    Canvas canvas(400, 300, CanvasKind::transparent);
    TextLayout::draw(typesetter, fitted, canvas, 20, 290);
    const Image image = std::move(canvas).finish();
    // Lines of 118 px: baselines at 290 − 98 = 192 and 74 (y up).
    EXPECT_EQ(probe(image, 8, 227), opaqueWhite);             // paper strip
    EXPECT_EQ(probe(image, 8, 109), opaqueBlue);              // emphasised strip
    EXPECT_EQ(probe(image, 45, 227), (RGBA8{0, 0, 0, 255}));  // paper ink, no fill
    EXPECT_EQ(probe(image, 45, 109), opaqueWhite);            // ink on the emphasis colour
    EXPECT_EQ(probe(image, 15, 227), opaqueWhite);            // no outline around the glyphs
    // The effect's shadow is the strips' shadow, 8 px right and down.
    EXPECT_EQ(probe(image, 140, 222), opaqueGreen);
}

TEST(TextLayoutDraw, ASlantShearsTheGlyphsButNotTheMarkBoxes) {
    const TextLayout::Style upright{.emphasisStyle = EmphasisStyle::highlight};
    TextLayout::Style slanted = upright;
    slanted.slant = 20;
    const Image straight = drawn("**ab**", upright);
    const Image sheared = drawn("**ab**", slanted);
    for (const Image* image : {&straight, &sheared}) {
        EXPECT_EQ(probe(*image, 8, 255), opaqueBlue);
        EXPECT_EQ(probe(*image, 132, 200), opaqueBlue);
    }
    // 65 px above the baseline the glyphs move right by tan 20° × 65 ≈ 23.7.
    EXPECT_EQ(probe(straight, 125, 235), opaqueBlue);
    EXPECT_EQ(probe(sheared, 125, 235), opaqueWhite);
    EXPECT_EQ(probe(sheared, 22, 235), opaqueBlue);
}

}  // namespace
}  // namespace kelto
