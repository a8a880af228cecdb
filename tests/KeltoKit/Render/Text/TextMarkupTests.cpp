/*
 * Checks how marked-up text becomes styled runs. A number in braces at the start of a line scales
 * that line, and pairs of asterisks switch emphasis on and off. The first tests read the markup by
 * itself, as a scale, as plain text and as the spans to hide. The later ones build attributed text
 * with a fake typesetter and check each run's size, spacing and colour. The last checks the choice
 * between white and dark ink that coloured backgrounds rely on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Render/Paint/LayerRenderer.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"
#include "KeltoKit/Render/Text/TextMarkup.hpp"

#include "TestSupport/FakeTypesetter.hpp"

namespace kelto {
namespace {

using testing::FakeTypesetter;

// Text, emphasis and block each get a colour of their own, so a wrong pick in an expected run
// shows which one was taken.
const RGBColor red{1, 0, 0, 1};
const RGBColor blue{0, 0, 1, 1};
const RGBColor green{0, 0.5, 0, 1};

TextLayout::Style baseStyle() {
    return {.size = 100, .color = red, .emphasis = blue};
}

// A run holds offsets into the whole string, with the end exclusive.
std::string runText(const AttributedText& text, const TextRun& run) {
    return text.text.substr(run.begin, run.end - run.begin);
}

TEST(TextMarkup, ReadsALineScaleOnlyFromANumberAboveZero) {
    struct Case {
        std::string_view line;
        std::optional<double> scale;
    };
    // Scales are held between 0.2 and 3: 0.1 rises to 0.2, while 5, infinity and the overflowing
    // 1e400 drop to 3. A plus sign and hexadecimal floats are read. Zero, negatives, NaN, spaces
    // inside the braces, a missing brace or anything before the opening one mean there is no scale
    // at all.
    const Case cases[] = {
        {"{0.7}Small", 0.7}, {"{5}Big", 3},   {"{0.1}x", 0.2}, {"{+0.5}x", 0.5}, {"{0x1p-1}x", 0.5},
        {"{inf}x", 3},       {"{1e400}x", 3}, {"{.5}x", 0.5},  {"{abc}x", {}},   {"{0}x", {}},
        {"{-1}x", {}},       {"{ 1}x", {}},   {"{nan}x", {}},  {"{1 }x", {}},    {"{}x", {}},
        {"{1", {}},          {" {1}x", {}},   {"x{1}", {}},
    };
    for (const Case& test : cases) {
        const auto scale = TextLayout::lineScale(test.line);
        ASSERT_EQ(scale.has_value(), test.scale.has_value()) << test.line;
        if (scale) {
            EXPECT_DOUBLE_EQ(scale->scale, *test.scale) << test.line;
            // The rest begins right after the closing brace, so a caller can go on with the line
            // without its prefix.
            EXPECT_EQ(scale->rest, test.line.substr(test.line.find('}') + 1));
        }
    }
}

TEST(TextMarkup, PlainDropsValidPrefixesAndMarkers) {
    // The "{2}" stays because it is not at the start of its line.
    EXPECT_EQ(TextMarkup::plain("{0.7}Small **line**\nBig {2} line"), "Small line\nBig {2} line");
    // An invalid prefix remains as text, while four asterisks are two markers and vanish, leaving
    // both spaces around them.
    EXPECT_EQ(TextMarkup::plain("{abc} and **** \n{0}x"), "{abc} and  \n{0}x");
    EXPECT_EQ(TextMarkup::plain(""), "");
}

// The editor hides exactly these stretches, so they must be what the board
// leaves unset.
TEST(TextMarkup, SpansAreThePrefixAndEveryMarkerTheBoardLeavesUnset) {
    using Span = TextMarkup::Span;
    struct Case {
        std::string_view line;
        std::vector<Span> spans;
    };
    // Offsets are half-open and count from the start of the line, and the flag is true for a
    // marker, false for a prefix. In "***x*" the first two asterisks form the marker, and the
    // third and the last stay as text. "{0}" is no valid scale, so in "{0}**x" only the marker at
    // 3 to 5 is a span.
    const Case cases[] = {
        {"{0.7}a **b**", {{0, 5, false}, {7, 9, true}, {10, 12, true}}},
        {"***x*", {{0, 2, true}}},
        {"a****", {{1, 3, true}, {3, 5, true}}},
        {"{0}**x", {{3, 5, true}}},
        {"{0.5}**", {{0, 5, false}, {5, 7, true}}},
        {"x{2}*", {}},
    };
    for (const Case& test : cases) {
        const std::vector<Span> spans = TextMarkup::spans(test.line);
        EXPECT_EQ(spans, test.spans) << test.line;
        std::string shown(test.line);
        // Erasing from the last span backwards keeps the offsets of the earlier ones valid.
        for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
            shown.erase(span->start, span->end - span->start);
        }
        EXPECT_EQ(shown, TextMarkup::plain(test.line)) << test.line;
    }
}

TEST(TextLayoutAttributed, ScalesLinesAndMarksEmphasisAcrossBreaks) {
    const FakeTypesetter typesetter;
    const AttributedText text =
        TextLayout::attributed(typesetter, "{0.5}a **b**\n**c\nd** e ****f", baseStyle());
    EXPECT_EQ(text.text, "a b\nc\nd e f");
    struct Expected {
        std::string text;
        double size;
        bool emphasis;
    };
    // A line break is a run of its own, with the size of the line it ends and the emphasis in
    // force there: the first is plain at 50, the second emphasised at 100. The scale ends with its
    // line, but emphasis carries on. The "****" opens and closes at once, which leaves no empty
    // run but still splits " e " from "f".
    const std::vector<Expected> expected = {
        {"a ", 50, false}, {"b", 50, true},  {"\n", 50, false},   {"c", 100, true},
        {"\n", 100, true}, {"d", 100, true}, {" e ", 100, false}, {"f", 100, false},
    };
    ASSERT_EQ(text.runs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TextRun& run = text.runs[i];
        EXPECT_EQ(runText(text, run), expected[i].text) << i;
        EXPECT_DOUBLE_EQ(run.size, expected[i].size) << i;
        EXPECT_EQ(run.emphasis, expected[i].emphasis) << i;
        EXPECT_DOUBLE_EQ(run.lineHeight, run.size) << i;
        EXPECT_DOUBLE_EQ(run.capHeight, 0.7 * run.size) << i;
    }
    // An unclosed marker emphasises the rest of the text.
    const AttributedText open = TextLayout::attributed(typesetter, "a **b\nc", baseStyle());
    EXPECT_TRUE(open.runs.back().emphasis);
    EXPECT_EQ(runText(open, open.runs.back()), "c");
}

TEST(TextLayoutAttributed, UpperCasesBeforeReadingTheMarkup) {
    const FakeTypesetter typesetter;
    TextLayout::Style style = baseStyle();
    style.uppercase = true;
    const AttributedText text =
        TextLayout::attributed(typesetter, "{0.5}stra\u00DFe **inf**", style);
    // The sharp s becomes two letters, and both the scale prefix and the markers still work after
    // the change of case.
    EXPECT_EQ(text.text, "STRASSE INF");
    EXPECT_DOUBLE_EQ(text.runs.front().size, 50);
    EXPECT_TRUE(text.runs.back().emphasis);
}

TEST(TextLayoutAttributed, SetsKernLineHeightAndTheStickerFactor) {
    const FakeTypesetter typesetter;
    TextLayout::Style style = baseStyle();
    style.tracking = 0.1;
    style.lineHeight = 1.2;
    style.alignment = TextAlignment::center;
    const TextRun run = TextLayout::attributed(typesetter, "{0.5}x", style).runs.front();
    // Tracking and line height follow the scaled size of 50, not the base size of 100: 0.1 × 50 =
    // 5 and 1.2 × 50 = 60.
    EXPECT_DOUBLE_EQ(run.kern, 5);
    EXPECT_DOUBLE_EQ(run.lineHeight, 60);
    EXPECT_EQ(run.alignment, TextAlignment::center);
    // Sticker lines are set 1.18 times further apart, on top of the style's own line height.
    style.emphasisStyle = EmphasisStyle::sticker;
    EXPECT_DOUBLE_EQ(TextLayout::attributed(typesetter, "x", style).runs.front().lineHeight,
                     1.2 * 100 * 1.18);
}

// The colour of the run "b" (emphasised) and "a" (not) in "a **b**\nc" and of
// "c", on a line of its own without emphasis.
struct RunColors {
    RGBColor plain;
    RGBColor emphasised;
    RGBColor otherLine;
};

RunColors runColors(const TextLayout::Style& style) {
    const FakeTypesetter typesetter;
    const AttributedText text = TextLayout::attributed(typesetter, "a **b**\nc", style);
    // Runs carry a Color and the palette is RGBColor, so the channels are copied across for the
    // comparison.
    const auto rgb = [](const Color& c) { return RGBColor{c.r, c.g, c.b, c.a}; };
    // Run 0 is "a ", run 1 is "b", and the last run holds "c".
    return {rgb(text.runs[0].color), rgb(text.runs[1].color), rgb(text.runs.back().color)};
}

TEST(TextLayoutAttributed, ColoursRunsByEmphasisStyle) {
    const RGBColor white = TextLayout::white;
    const RGBColor ink = TextLayout::darkInk;
    struct Case {
        const char* name;
        EmphasisStyle style;
        std::optional<RGBColor> block;
        RunColors expected;
    };
    // With a block, emphasised words take the emphasis colour even though the style is marker,
    // which alone would leave them red. A sticker colours by line instead of by word, so the plain
    // "a" turns white along with "b".
    const Case cases[] = {
        {"color", EmphasisStyle::color, {}, {red, blue, red}},
        // Emphasised words sit on a blue box: the ink that reads on blue.
        {"highlight", EmphasisStyle::highlight, {}, {red, white, red}},
        {"marker", EmphasisStyle::marker, {}, {red, red, red}},
        {"block", EmphasisStyle::marker, green, {red, blue, red}},
        // Whole lines on strips: blue for a line with emphasis, white paper
        // otherwise, where the dark ink reads better than red.
        {"sticker", EmphasisStyle::sticker, {}, {white, white, ink}},
    };
    for (const Case& test : cases) {
        TextLayout::Style style = baseStyle();
        style.emphasisStyle = test.style;
        style.block = test.block;
        const RunColors colors = runColors(style);
        EXPECT_EQ(colors.plain, test.expected.plain) << test.name;
        EXPECT_EQ(colors.emphasised, test.expected.emphasised) << test.name;
        EXPECT_EQ(colors.otherLine, test.expected.otherLine) << test.name;
    }
}

TEST(TextLayoutAttributed, ChoosesTheInksOfMarksAndPaper) {
    TextLayout::Style style = baseStyle();
    style.emphasisStyle = EmphasisStyle::highlight;
    const RGBColor yellow{1, 1, 0, 1};
    style.mark = MarkStyle{.color = yellow};
    // The ink is chosen against the mark's own colour when it has one: dark on yellow, where the
    // blue emphasis colour gave white.
    EXPECT_EQ(runColors(style).emphasised, TextLayout::darkInk);
    style.mark->textColor = green;
    // An explicit text colour wins over the ink chosen by contrast.
    EXPECT_EQ(runColors(style).emphasised, green);

    style.emphasisStyle = EmphasisStyle::sticker;
    style.mark = MarkStyle{.paper = RGBColor{0, 0, 0, 1}};
    // Black paper replaces the white default, so the unemphasised line now needs white ink.
    EXPECT_EQ(runColors(style).otherLine, TextLayout::white);
    // On white paper a colour that reads well beats the later candidates.
    style.color = RGBColor{0, 0, 0, 1};
    style.mark = std::nullopt;
    EXPECT_EQ(runColors(style).otherLine, (RGBColor{0, 0, 0, 1}));
}

TEST(TextLayout, OnColorPicksTheInkWithMoreContrast) {
    EXPECT_EQ(TextLayout::onColor(TextLayout::darkInk), TextLayout::white);
    EXPECT_EQ(TextLayout::onColor(TextLayout::white), TextLayout::darkInk);
    // Around the grey where both contrasts are equal: white up to it.
    const auto contrastGap = [](double grey) {
        const RGBColor color{grey, grey, grey, 1};
        return TextLayout::white.contrast(color) - TextLayout::darkInk.contrast(color);
    };
    // Bisection: white does at least as well as dark ink at low, and dark ink does better at high.
    // Each step moves one end to the middle without breaking that.
    double low = 0, high = 1;
    // Far more halvings than a double can resolve between 0 and 1, so low and high end as
    // neighbouring values and the two checks below test the exact switch. A tie moves low, so it
    // counts as white.
    for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) / 2;
        (contrastGap(mid) >= 0 ? low : high) = mid;
    }
    EXPECT_EQ(TextLayout::onColor({low, low, low, 1}), TextLayout::white);
    EXPECT_EQ(TextLayout::onColor({high, high, high, 1}), TextLayout::darkInk);
}

}  // namespace
}  // namespace kelto
