/*
 * Checks how TextLayout::fit() picks a font size for a text in a box, and how little of an
 * overlong text gets typeset on the way. The fake typesetter keeps the sums simple: a glyph is
 * half its size wide and a plain line as high as its size. fit() starts at the style's size,
 * shrinks by 5 % a step and reports overflow at a floor given as a fraction of the start.
 * typesetWithin() and typesetUnwrapped() are tested for where they cut a text. The last tests
 * cover word widths, ink spans, slants and font lookup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Platform/Text/Unicode.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "TestSupport/FakeTypesetter.hpp"

namespace kelto {
namespace {

using testing::FakeTypesetter;

TextLayout::Style style100() {
    return {.size = 100, .color = {0, 0, 0, 1}, .emphasis = {0, 0, 1, 1}};
}

// The first size of 100 × 0.95ⁿ at or below `limit`, as fitting steps.
double firstStepAtOrBelow(double limit) {
    // Multiplying step by step gives the same rounding as fitting does. For a limit of 62.5 the
    // ninth step is 63.02 and the tenth, 59.87, is returned. The limit must be above 0, or the
    // loop would not end.
    double size = 100;
    while (size > limit) {
        size *= 0.95;
    }
    return size;
}

TEST(TextLayoutFit, AcceptsTheStartingSizeWhenTheTextFits) {
    const FakeTypesetter typesetter;
    const auto fitted = TextLayout::fit(typesetter, "Two words", style100(), {1000, 150}, 0.5);
    EXPECT_FALSE(fitted.overflow);
    EXPECT_DOUBLE_EQ(fitted.fontSize, 100);
    EXPECT_EQ(fitted.lineCount, 1);
    // The width is the box's 1000, not the 450 px of the nine characters; only the height follows
    // the text.
    EXPECT_EQ(fitted.size, (Size{1000, 100}));
    EXPECT_DOUBLE_EQ(fitted.style.size, 100);
    EXPECT_EQ(fitted.attributed.text, "Two words");
}

TEST(TextLayoutFit, FiveHardLinesNeverWrapIntoASixth) {
    const FakeTypesetter typesetter;
    // "long words here" is 750 px wide at 100: one line only below 400 ÷ 15 × 2.
    const auto fitted =
        TextLayout::fit(typesetter, "a\nb\nc\nd\nlong words here", style100(), {400, 10'000}, 0.3);
    EXPECT_FALSE(fitted.overflow);
    // At 100 a line holds 8 characters, so the last written line would wrap into three and make
    // seven in all. At 51.33 its 15 characters take 385 px and stay on one line.
    EXPECT_EQ(fitted.lineCount, 5);
    EXPECT_NEAR(fitted.fontSize, firstStepAtOrBelow(400.0 / 15 * 2), 1e-9);
}

TEST(TextLayoutFit, UpToThreeHardLinesMayWrapIntoThree) {
    const FakeTypesetter typesetter;
    // 8 characters a line at 100: "one two" and "three" wrap into 3 lines.
    const auto wrapped =
        TextLayout::fit(typesetter, "one two three", style100(), {400, 10'000}, 0.5);
    EXPECT_DOUBLE_EQ(wrapped.fontSize, 100);
    EXPECT_EQ(wrapped.lineCount, 2);
    const auto shrunk =
        TextLayout::fit(typesetter, "aa bb cc dd ee", style100(), {200, 10'000}, 0.5);
    // At 100 only 4 characters fit, which puts each of the five words on its own line. From 80
    // down, two words of 5 characters with their space take at most 200 px, so three lines are
    // enough.
    EXPECT_LE(shrunk.lineCount, 3);
    EXPECT_LT(shrunk.fontSize, 100);
    // An explicit limit wins.
    const auto single =
        TextLayout::fit(typesetter, "one two three", style100(), {400, 10'000}, 0.2, 1);
    // All 13 characters fit on one line from about 61.5 down, well above the floor of 20.
    EXPECT_EQ(single.lineCount, 1);
}

TEST(TextLayoutFit, AWordWiderThanTheBoxShrinksATallBox) {
    const FakeTypesetter typesetter;
    const auto fitted =
        TextLayout::fit(typesetter, "Incomprehensible", style100(), {500, 10'000}, 0.5);
    EXPECT_FALSE(fitted.overflow);
    EXPECT_EQ(fitted.lineCount, 1);
    // The height would allow any number of lines, but a word is not broken to fit: 16 letters are
    // 800 px wide at 100 and need a size of at most 62.5.
    EXPECT_NEAR(fitted.fontSize, firstStepAtOrBelow(500.0 / 16 * 2), 1e-9);
}

TEST(TextLayoutFit, OverflowsAtExactlyTheFloor) {
    const FakeTypesetter typesetter;
    const auto floor = TextLayout::fit(typesetter, "Hi", style100(), {1000, 10}, 0.5);
    EXPECT_TRUE(floor.overflow);
    // The steps go from 51.33 to 48.77 and would skip the floor, so the last try is made at 50
    // itself.
    EXPECT_DOUBLE_EQ(floor.fontSize, 50);
    // The height is what the text takes up, not clamped to the box's 10, so a caller can see by
    // how much it overflows.
    EXPECT_EQ(floor.size, (Size{1000, 50}));
    EXPECT_DOUBLE_EQ(floor.style.size, 50);
    // With a floor of 1 the smallest size is the starting size, and no shrinking is left to do.
    const auto atOnce = TextLayout::fit(typesetter, "Hi", style100(), {1000, 10}, 1);
    EXPECT_TRUE(atOnce.overflow);
    EXPECT_DOUBLE_EQ(atOnce.fontSize, 100);
}

// The fake typesetter, counting the layouts asked of it.
class CountingTypesetter final : public Typesetter {
public:
    TextFrame layout(const AttributedText& text, double width) const override {
        ++layouts;
        return fake.layout(text, width);
    }
    void drawLine(Canvas& canvas, const TextFrame& frame, std::size_t index, Point origin,
                  double slant) const override {
        fake.drawLine(canvas, frame, index, origin, slant);
    }
    Path linePath(const TextFrame& frame, std::size_t index, Point origin,
                  double slant) const override {
        return fake.linePath(frame, index, origin, slant);
    }
    std::vector<LineRange> visualRanges(const TextFrame& frame, std::size_t index,
                                        std::size_t begin, std::size_t end) const override {
        return fake.visualRanges(frame, index, begin, end);
    }
    std::optional<FontInfo> findFont(const std::string& family, int weight, bool italic,
                                     double size) const override {
        return fake.findFont(family, weight, italic, size);
    }
    std::string systemFamily() const override { return fake.systemFamily(); }
    void addFontFiles(const std::vector<std::filesystem::path>& files) const override {
        fake.addFontFiles(files);
    }

    FakeTypesetter fake;
    // The typesetter's methods are const, so the counter has to be mutable to change inside
    // layout().
    mutable int layouts = 0;
};

TEST(TextLayoutFit, ATextTooLongForItsBoxAtTheSmallestSizeIsNotTriedBetween) {
    std::string text;
    // This makes 10,000 characters. At the floor of 50 a line holds 40 and the box has room for
    // six lines, so at most 240 could fit.
    for (int word = 0; word < 2000; ++word) {
        text += "word ";
    }
    CountingTypesetter typesetter;
    const auto fitted = TextLayout::fit(typesetter, text, style100(), {1000, 300}, 0.5);
    EXPECT_TRUE(fitted.overflow);
    EXPECT_DOUBLE_EQ(fitted.fontSize, 50);
    // The starting size and the smallest; no word is measured on its own.
    EXPECT_EQ(typesetter.layouts, 2);

    // A text that fits at the smallest size still gets the largest size
    // that fits: every step down to it.
    typesetter.layouts = 0;
    const auto shrunk =
        TextLayout::fit(typesetter, "Incomprehensible", style100(), {500, 10'000}, 0.5);
    EXPECT_FALSE(shrunk.overflow);
    EXPECT_NEAR(shrunk.fontSize, firstStepAtOrBelow(500.0 / 16 * 2), 1e-9);
}

// `piece` repeated to at least `bytes` bytes.
std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    // Pieces are added whole, so no UTF-8 sequence is split and the result may pass `bytes` by up
    // to one byte less than a piece. An empty piece would loop forever.
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

TEST(TextLayoutFit, ATextFarTooLongIsTypesetOnlyAsFarAsItsBoxNeeds) {
    struct Case {
        const char* name;
        std::string text;
        // Only a lower bound, because the text behind the cut is not wrapped and its exact number
        // of lines stays unknown.
        int leastLines;
    };
    const Case cases[] = {
        {"words", repeated("plan your **week** with calm focus ", 2'000'000), 4},
        {"han", repeated("\u4E00\u9031\u9593\u306E\u4E88\u5B9A\u3002", 2'000'000), 4},
        {"hebrew", repeated("\u05EA\u05DB\u05E0\u05E0\u05D5 \u05D0\u05EA ", 2'000'000), 4},
        {"one word", std::string(2'000'000, 'a'), 4},
        {"scaled lines", repeated("{0.5}a few words\n", 2'000'000), 4},
        // Every written line is a line, however far from the part typeset.
        {"written lines", repeated("a\n", 2'000'000), 1'000'000},
    };
    for (const Case& test : cases) {
        const FakeTypesetter typesetter;
        const auto fitted = TextLayout::fit(typesetter, test.text, style100(), {1000, 300}, 0.5);
        EXPECT_TRUE(fitted.overflow) << test.name;
        EXPECT_DOUBLE_EQ(fitted.fontSize, 50) << test.name;
        EXPECT_GE(fitted.lineCount, test.leastLines) << test.name;
        // The texts are at least 2,000,000 bytes long, so this fails as soon as one layout is
        // handed the whole text, at whichever size.
        EXPECT_LT(typesetter.longestLayout(), 20'000u) << test.name;
    }
}

TEST(TextLayoutFit, ATextThatFitsIsTypesetWholeHoweverDenseItIs) {
    // Lines at a fifth of the size hold 25 times the characters a box
    // holds at the size asked for; fitting still sets all of them.
    const std::string text = "{0.2}" + repeated("aaaa ", 12'000) + "\n{0.2}**end**";
    const FakeTypesetter typesetter;
    // At 20 px a line holds 100 characters, so the 12,000 make about 120 lines, roughly 2400 px
    // high and within the box. The limit of 1000 lines is passed so that the line count does not
    // force a smaller size.
    const auto fitted = TextLayout::fit(typesetter, text, style100(), {1000, 3000}, 0.5, 1000);
    const AttributedText whole = TextLayout::attributed(typesetter, text, style100());
    const TextFrame frame = typesetter.layout(whole, 1000);
    EXPECT_FALSE(fitted.overflow);
    EXPECT_DOUBLE_EQ(fitted.fontSize, 100);
    // Comparing text and runs with the uncut version shows that nothing was dropped, which the
    // size and the overflow flag alone would not reveal.
    EXPECT_EQ(fitted.attributed, whole);
    EXPECT_EQ(fitted.lineCount, static_cast<int>(frame.lines.size()));
    EXPECT_DOUBLE_EQ(fitted.size.height, std::ceil(frame.height()));
}

TEST(TextLayoutBounded, ACutSplitsNoClusterAndNoMarkup) {
    // A combined accent, a family of joined emoji and a marker late in its
    // written line, then a scale prefix, a run of three stars and a marker:
    // the cuts of the widths below fall on every byte of the piece.
    const std::string piece =
        "caf\u00E9 e\u0301 \U0001F469\u200D\U0001F469\u200D\U0001F467 plain words then "
        "**late**\n{0.5}small a***b **bold**\n";
    const std::string text = repeated(piece, 40 * piece.size());
    for (const EmphasisStyle emphasis : {EmphasisStyle::sticker, EmphasisStyle::highlight}) {
        for (const bool uppercase : {false, true}) {
            TextLayout::Style style = style100();
            style.emphasisStyle = emphasis;
            style.uppercase = uppercase;
            const FakeTypesetter typesetter;
            const AttributedText whole = TextLayout::attributed(typesetter, text, style);
            // Each pixel of width changes how much text fills the box and so moves the cut; one
            // width would test only one position in the piece.
            for (double width = 100; width < 400; width += 1) {
                const auto bounded =
                    TextLayout::typesetWithin(typesetter, text, style, {width, 2000});
                // Without a cut the part would equal the whole text, and the checks below would
                // pass without testing anything.
                ASSERT_TRUE(bounded.cut) << width;
                const AttributedText& part = bounded.attributed;
                ASSERT_TRUE(whole.text.starts_with(part.text)) << width;
                // A boundary maps to itself, while an offset inside the joined emoji or between a
                // letter and its accent does not.
                EXPECT_EQ(Unicode::graphemeBoundaryFrom(whole.text, part.text.size()),
                          part.text.size())
                    << width;
                // The part's runs are the whole text's, the last one shortened.
                for (const TextRun& run : part.runs) {
                    const TextRun* same = whole.runAt(run.begin);
                    ASSERT_NE(same, nullptr) << width;
                    TextRun shortened = *same;
                    // Only the run at the cut gets a new end; the others must match in full. A
                    // marker split by the cut would show as a run with the wrong style or end.
                    shortened.end = std::min(same->end, part.text.size());
                    EXPECT_EQ(run, shortened) << width << " at " << run.begin;
                }
                // Its lines pass the box.
                EXPECT_GT(bounded.frame.height(), 2000.5) << width;
            }
        }
    }
}

TEST(TextLayoutBounded, ACharacterOfThousandsOfCodePointsIsCutInsideIt) {
    // One grapheme cluster holds any number of code points; past 32 the
    // part ends inside it. Many long clusters are bounded by code points.
    struct Case {
        const char* name;
        std::string text;
        std::string part;  // as typeset; empty: the part is only bounded
    };
    // The accent takes two bytes, so 62 bytes are 31 marks, which with their letter or space make
    // 32 code points. The other parts also come to 32: 112 bytes are 16 pairs of a four-byte emoji
    // and a three-byte joiner, and 96 bytes are 32 jamo of three bytes.
    const std::string accent = "\u0301";
    const Case cases[] = {
        {"a letter under 40,000 marks", "A" + repeated(accent, 80'000),
         "A" + repeated(accent, 62)},
        // The marks are the space's.
        {"200,000 marks after words", "plan " + repeated("\u0300", 400'000),
         "plan " + repeated("\u0300", 62)},
        {"100,000 joined emoji", repeated("\U0001F469\u200D", 700'000),
         repeated("\U0001F469\u200D", 112)},
        {"1,000,000 leading jamo", repeated("\u1100", 3'000'000), repeated("\u1100", 96)},
        {"**marked** marks", "**A" + repeated(accent, 80'000) + "**", "A" + repeated(accent, 62)},
        {"letters of 20 marks each", repeated("e" + repeated(accent, 40) + " ", 2'000'000), ""},
    };
    for (const Case& test : cases) {
        const FakeTypesetter typesetter;
        // The cut part is compared with the text after markup is resolved, so the stars of the
        // marked case appear in neither.
        const std::string whole = TextLayout::attributed(typesetter, test.text, style100()).text;
        const auto within = TextLayout::typesetWithin(typesetter, test.text, style100(), {1000, 300});
        EXPECT_TRUE(within.cut) << test.name;
        // A cut may fall inside a cluster here, but still not inside the bytes of one code point.
        EXPECT_TRUE(Unicode::isValidUTF8(within.attributed.text)) << test.name;
        EXPECT_TRUE(whole.starts_with(within.attributed.text)) << test.name;
        if (!test.part.empty()) {
            EXPECT_EQ(within.attributed.text, test.part) << test.name;
        }
        // Without wrapping there is only a width to pass, so the cut has to work without a box
        // height too.
        const auto unwrapped = TextLayout::typesetUnwrapped(typesetter, test.text, style100(), 1000);
        EXPECT_TRUE(unwrapped.cut) << test.name;
        const auto fitted = TextLayout::fit(typesetter, test.text, style100(), {1000, 300}, 0.5);
        EXPECT_TRUE(fitted.overflow) << test.name;
        EXPECT_LT(typesetter.longestLayout(), 64'000u) << test.name;
    }
}

TEST(TextLayoutFit, RoundsTheHeightUpAndCountsEmptyText) {
    const FakeTypesetter typesetter;
    TextLayout::Style style = style100();
    style.lineHeight = 1.234;
    const auto fitted = TextLayout::fit(typesetter, "a\n\nb", style, {1000, 1000}, 0.5);
    EXPECT_EQ(fitted.lineCount, 3);
    // The empty line counts like the others: three lines of 123.4 px make 370.2, rounded up to
    // 371.
    EXPECT_DOUBLE_EQ(fitted.size.height, std::ceil(3 * 123.4));
    // Empty text has no lines and no height, so it fits even a box of height 0.
    const auto empty = TextLayout::fit(typesetter, "", style100(), {1000, 0}, 0.5);
    EXPECT_FALSE(empty.overflow);
    EXPECT_EQ(empty.lineCount, 0);
    EXPECT_DOUBLE_EQ(empty.size.height, 0);
}

TEST(TextLayoutFit, ASizeThatIsNoPositiveNumberOverflowsAtOnce) {
    const FakeTypesetter typesetter;
    // NaN fails every comparison and infinity stays infinite when multiplied by 0.95, so neither
    // would end a loop that shrinks until the text fits. The result has no lines at all.
    for (double size : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        TextLayout::Style style = style100();
        style.size = size;
        const auto fitted = TextLayout::fit(typesetter, "Hi", style, {1000, 1000}, 0.5);
        EXPECT_TRUE(fitted.overflow) << size;
        EXPECT_EQ(fitted.lineCount, 0) << size;
    }
    // A floor of 0 would never be reached; the steps stop at the smallest size.
    const auto tiny = TextLayout::fit(typesetter, "Hi", style100(), {1000, -1}, 0);
    // No text is lower than a height of -1, so each size fails and only the smallest size can end
    // the search.
    EXPECT_TRUE(tiny.overflow);
    EXPECT_GT(tiny.fontSize, 0);
}

TEST(TextLayoutFit, WidestWordUsesEachLinesScale) {
    const FakeTypesetter typesetter;
    // At half size "abcdef" takes 6 × 25 = 150 px, and "abc" takes 3 × 50 = 150 without its stars.
    // Ignoring the scale would give 300.
    EXPECT_DOUBLE_EQ(TextLayout::widestWordWidth(typesetter, "{0.5}abcdef\nab **abc**", style100()),
                     150);
    EXPECT_DOUBLE_EQ(TextLayout::widestWordWidth(typesetter, "\n \n", style100()), 0);
}

TEST(TextLayout, InkSpanCoversTheGlyphsOfAlignedLines) {
    const FakeTypesetter typesetter;
    TextSpec spec{.text = "ab\nabcd ", .size = 100, .alignment = TextAlign::center};
    const auto span = TextLayout::inkSpan(typesetter, spec, 1000);
    // The span joins both centred lines: "ab" reaches from 450 to 550 and lies within the wider
    // "abcd".
    ASSERT_TRUE(span);
    // The trailing space hangs: "abcd" is centred on its own 200 px.
    EXPECT_DOUBLE_EQ(span->lower, 400);
    EXPECT_DOUBLE_EQ(span->upper, 600);
    spec.text = "  \n ";
    // Spaces leave no ink, so there is no span, rather than one of zero width.
    EXPECT_FALSE(TextLayout::inkSpan(typesetter, spec, 1000));
}

TEST(TextLayout, ItalicWithoutAnItalicFaceSlantsElevenDegrees) {
    const FakeTypesetter typesetter;
    struct Case {
        std::optional<std::string> family;
        double slant;
        double expectedSlant;
        bool italicRuns;
    };
    const Case cases[] = {
        {std::nullopt, 0, 0, true},      // the system font has a true italic
        {"Upright Sans", 0, 11, false},  // sheared instead
        {"Upright Sans", 5, 5, false},   // an explicit slant wins
        {"Unknown", 0, 0, true},         // drawn in the system font
    };
    for (const Case& test : cases) {
        const TextSpec spec{
            .text = "x", .size = 40, .family = test.family, .slant = test.slant, .italic = true};
        const auto style = TextLayout::Style::from(typesetter, spec);
        // The 11 degrees only stand in for a missing italic face; they are not added to a slant
        // that was set, so 5 stays 5.
        EXPECT_DOUBLE_EQ(style.slant, test.expectedSlant) << test.family.value_or("system");
        // A family that is sheared must not ask for italic runs as well.
        EXPECT_EQ(TextLayout::attributed(typesetter, "x", style).runs[0].italic, test.italicRuns);
    }
}

TEST(TextLayout, FontSourceOfSystemNamesAndUnknownFamilies) {
    const FakeTypesetter typesetter;
    for (const char* name : {"SF Pro Display", "sf pro display", "SYSTEM", "San Francisco"}) {
        EXPECT_EQ(TextLayout::fontSource(typesetter, name, "/p"), TextLayout::FontSource::system);
    }
    EXPECT_EQ(TextLayout::fontSource(typesetter, "Unknown", "/p"), TextLayout::FontSource::missing);
    // The name matches in another letter case, and the family counts as local because its font
    // does not belong to the package at /p.
    EXPECT_EQ(TextLayout::fontSource(typesetter, "upright sans", "/p"),
              TextLayout::FontSource::local);
    // The source above is reported as missing, yet layout still gets a usable font: the system
    // family, here Inter.
    EXPECT_EQ(TextLayout::font(typesetter, 10, FontWeight::bold, "Unknown").family, "Inter");
}

}  // namespace
}  // namespace kelto
