/*
 * Checks where the emphasis marks of set text fall: boxes behind emphasised words, strips behind
 * the lines of a sticker, and whether boxes run into the ink of a neighbouring line. A fake
 * typesetter with fixed glyph sizes turns each expected rectangle into plain arithmetic. The box
 * and strip tests fit a marked-up string, lay out the fitted text, then pass both results and one
 * shared frame to the function under test. The collision test starts from a spec, the font size
 * test from attributed text. Y grows upwards, so each later line has a smaller baseline.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "TestSupport/FakeTypesetter.hpp"

namespace kelto {
namespace {

using testing::FakeTypesetter;

const RGBColor blue{0, 0, 1, 1};

// The two must belong together: the frame is the layout of the fitted text's own attributed
// string.
struct Laid {
    TextLayout::Fitted fitted;
    TextFrame frame;
};

// The text fitted at 100 px in a 2000 px column and set in (0, 0, 2000, 1000):
// with the fake typesetter, glyphs are 50 px wide and the first baseline is
// at 1000 − (L − 20).
Laid laid(const FakeTypesetter& typesetter, std::string_view text, TextLayout::Style style) {
    // Size and emphasis colour are overwritten here, so a value a test puts in its style for
    // either has no effect.
    style.size = 100;
    style.emphasis = blue;
    Laid result{TextLayout::fit(typesetter, text, style, {2000, 10'000}, 1), {}};
    result.frame = typesetter.layout(result.fitted.attributed, 2000);
    return result;
}

// The width matches the layout width in laid(), and the height of 1000 is the top from which the
// expected baselines are counted down.
const Rect frameRect(0, 0, 2000, 1000);

// Box angles come in radians while the tilt setting is in degrees. Sticker strips keep their tilt
// in degrees and are compared without this.
double degrees(double radians) {
    return radians * 180 / M_PI;
}

TEST(TextLayoutMarks, HighlightBoxesHugTheTrimmedWords) {
    const FakeTypesetter typesetter;
    const Laid text = laid(typesetter, "an ** odd ** word **  **end",
                           {.emphasisStyle = EmphasisStyle::highlight});
    const auto boxes = TextLayout::markBoxes(typesetter, text.fitted, text.frame, frameRect);
    // "an  odd  word   end": the runs " odd " and "  " (blank: no box).
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].line, 0u);
    const double baseline = 1000 - 80;
    // The run " odd " starts at glyph 3, but its leading space is trimmed, so the word starts at 4
    // × 50 = 200. A pad of 14 on each side gives x 186 and width 178. Vertically the box runs from
    // 900 to 1012: 20 below the baseline and 22 above the 70 px cap height.
    EXPECT_EQ(boxes[0].box, Rect(4 * 50 - 14, baseline - 20, 3 * 50 + 28, 70 + 42));
    EXPECT_DOUBLE_EQ(boxes[0].radius, 10);
    EXPECT_DOUBLE_EQ(boxes[0].angle, 0);
}

TEST(TextLayoutMarks, MarkerBoxesAndTheirSettings) {
    const FakeTypesetter typesetter;
    const Laid plain = laid(typesetter, "**ab**", {.emphasisStyle = EmphasisStyle::marker});
    const auto boxes = TextLayout::markBoxes(typesetter, plain.fitted, plain.frame, frameRect);
    ASSERT_EQ(boxes.size(), 1u);
    // The marker defaults at 100 px: 6 px of pad on each side, a bottom edge 8 px below the
    // baseline, and 0.55 of the cap height, 38.5 px, as height.
    EXPECT_EQ(boxes[0].box, Rect(-6, 920 - 8, 100 + 12, 0.55 * 70));
    EXPECT_DOUBLE_EQ(boxes[0].radius, 0.3 * 0.55 * 70);

    const Laid tuned =
        laid(typesetter, "**ab**",
             {.emphasisStyle = EmphasisStyle::marker,
              .mark = MarkStyle{.padding = 0.1, .radius = 5, .height = 0.2, .offset = -0.5}});
    const auto box = TextLayout::markBoxes(typesetter, tuned.fitted, tuned.frame, frameRect).at(0);
    // Padding is a share of the font size (0.1 × 100 = 10), while height and offset are shares of
    // the cap height (0.2 × 70 = 14 and −0.5 × 70 = −35).
    EXPECT_EQ(box.box, Rect(-10, 920 - 35, 120, 14));
    // At most half the box's height.
    EXPECT_DOUBLE_EQ(box.radius, 7);
}

TEST(TextLayoutMarks, AnEmphasisAcrossABreakGivesABoxPerLineTiltedOppositeWays) {
    const FakeTypesetter typesetter;
    const Laid text =
        laid(typesetter, "a **bc\nde** f",
             {.emphasisStyle = EmphasisStyle::highlight, .mark = MarkStyle{.tilt = 3}});
    const auto boxes = TextLayout::markBoxes(typesetter, text.fitted, text.frame, frameRect);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].line, 0u);
    EXPECT_EQ(boxes[1].line, 1u);
    EXPECT_NEAR(degrees(boxes[0].angle), 3, 1e-12);
    EXPECT_NEAR(degrees(boxes[1].angle), -3, 1e-12);
    // Two glyphs, "a" and a space, come before the emphasis on the first line. On the second it
    // starts at 0, so the pad reaches left of the frame.
    EXPECT_DOUBLE_EQ(boxes[0].box.minX(), 100 - 14);
    EXPECT_DOUBLE_EQ(boxes[1].box.minX(), -14);
    EXPECT_DOUBLE_EQ(boxes[1].box.width(), 100 + 28);
}

TEST(TextLayoutMarks, ABlockBoxesEveryLineWithDefaultSettings) {
    const FakeTypesetter typesetter;
    // No word is emphasised and the style is marker, yet the block boxes both lines with the
    // highlight's 14 px pad. The padding of 1 and the tilt of 10 are there to be ignored.
    const Laid text = laid(typesetter, "ab\ncd",
                           {.emphasisStyle = EmphasisStyle::marker,
                            .block = RGBColor{0, 1, 0, 1},
                            .mark = MarkStyle{.padding = 1, .tilt = 10}});
    const auto boxes = TextLayout::markBoxes(typesetter, text.fitted, text.frame, frameRect);
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_DOUBLE_EQ(box.box.width(), 100 + 28);
        EXPECT_DOUBLE_EQ(box.angle, 0);
    }
    // The color style only recolours the words, so it yields no boxes.
    const Laid color = laid(typesetter, "**ab**", {.emphasisStyle = EmphasisStyle::color});
    EXPECT_TRUE(TextLayout::markBoxes(typesetter, color.fitted, color.frame, frameRect).empty());
}

TEST(TextLayoutMarks, StickerStripsAlternateTheirTiltOverEveryLine) {
    const FakeTypesetter typesetter;
    const TextLayout::Style sticker{.emphasisStyle = EmphasisStyle::sticker};
    const Laid three = laid(typesetter, "one\n**two**\nthree", sticker);
    const auto strips = TextLayout::stickerStrips(three.fitted, three.frame, frameRect);
    ASSERT_EQ(strips.size(), 3u);
    // Even lines lean one way and odd lines the other, by different default amounts.
    const double tilts[] = {-1.8, 1.5, -1.8};
    const Color white{1, 1, 1, 1};
    const Color emphasis{0, 0, 1, 1};
    // A line with emphasis gets a strip in the emphasis colour, the others white paper.
    const Color colors[] = {white, emphasis, white};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(strips[i].tilt, tilts[i]) << i;
        EXPECT_EQ(strips[i].color, colors[i]) << i;
        EXPECT_EQ(strips[i].emphasised, i == 1) << i;
    }
    // Line 1 at 118 px lines: baseline 1000 − (118 + 118 − 20).
    EXPECT_EQ(strips[1].box, Rect(-16, 1000 - 216 - 17, 150 + 32, 70 + 34));
    EXPECT_DOUBLE_EQ(strips[1].radius, 5);

    // A blank line gets no strip but keeps its place in the alternation.
    const Laid blank = laid(typesetter, "one\n\nthree", sticker);
    const auto kept = TextLayout::stickerStrips(blank.fitted, blank.frame, frameRect);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].line, 2u);
    EXPECT_DOUBLE_EQ(kept[1].tilt, -1.8);

    const Laid tuned =
        laid(typesetter, "a\nb",
             {.emphasisStyle = EmphasisStyle::sticker,
              .mark = MarkStyle{.paper = RGBColor{1, 1, 0, 0.5}, .tilt = 4, .opacity = 2}});
    const auto custom = TextLayout::stickerStrips(tuned.fitted, tuned.frame, frameRect);
    // A tilt setting replaces both default amounts, but the first line still takes the negative
    // side.
    EXPECT_DOUBLE_EQ(custom[0].tilt, -4);
    EXPECT_DOUBLE_EQ(custom[1].tilt, 4);
    EXPECT_EQ(custom[0].color, (Color{1, 1, 0, 1}));
}

TEST(TextLayoutMarks, HighlightBoxesCollideWithTheInkOfCloseLines) {
    const FakeTypesetter typesetter;
    TextSpec spec{.text = "**aaa\nbbb**",
                  .size = 100,
                  .lineHeight = 0.6,
                  .emphasisStyle = EmphasisStyle::highlight};
    // Lines are 60 px apart, but a highlight box reaches 92 px above its baseline, so the second
    // box covers the lower 32 px of the line above. At 150 px apart it stays clear.
    EXPECT_TRUE(TextLayout::marksCollide(typesetter, spec, 1000));
    spec.lineHeight = 1.5;
    EXPECT_FALSE(TextLayout::marksCollide(typesetter, spec, 1000));

    spec.lineHeight = 0.6;
    // With a single line there is no other ink to meet, however tight the line height.
    spec.text = "**aaa**";
    EXPECT_FALSE(TextLayout::marksCollide(typesetter, spec, 1000));
    spec.text = "**aaa\nbbb**";
    for (EmphasisStyle style : {EmphasisStyle::marker, EmphasisStyle::color}) {
        spec.emphasisStyle = style;
        EXPECT_FALSE(TextLayout::marksCollide(typesetter, spec, 1000));
    }
    spec.text = "aaa\nbbb";
    // The loop leaves the style at color, which does not collide, so the result below is due to
    // the block alone.
    spec.block = RGBColor{1, 0, 0, 1};
    EXPECT_TRUE(TextLayout::marksCollide(typesetter, spec, 1000));
}

TEST(TextLayoutMarks, FontSizeAtAnIndexFallsBackPastTheRuns) {
    const FakeTypesetter typesetter;
    const AttributedText text = TextLayout::attributed(typesetter, "{0.5}ab\ncd", {.size = 100});
    // The text is "ab\ncd": index 0 lies in the half-size line, index 3 is the "c" at full size,
    // and 99 is past the end. Only that last one takes the fallback size, with 0.7 of it as cap
    // height.
    EXPECT_EQ(TextLayout::fontSize(text, 0, 9), (TextLayout::FontMetrics{50, 35}));
    EXPECT_EQ(TextLayout::fontSize(text, 3, 9), (TextLayout::FontMetrics{100, 70}));
    EXPECT_EQ(TextLayout::fontSize(text, 99, 10), (TextLayout::FontMetrics{10, 7}));
}

}  // namespace
}  // namespace kelto
