/*
 * Lays out text with real fonts and checks the numbers and shapes that come back. A text and its
 * runs go through layout, which gives a frame of lines; the frame and a line's index then go to
 * linePath, drawLine, visualRanges or missingGlyphCount. Positions in the text are UTF-8 byte
 * offsets. Line tops grow downwards from the top of the frame, while ink boxes and glyph paths are
 * measured from the baseline with y growing upwards. Later tests cover the choice of fonts by
 * language and fonts added while a typesetter is in use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"

#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using testing::pinnedTypesetter;

// One run covers the whole text in bytes. Its end is read from the attributed text, because the
// parameter has been moved from by then. An empty text gives a run from 0 to 0.
AttributedText plainText(std::string text, double size, double lineHeight,
                         TextAlignment alignment = TextAlignment::left, int weight = 400) {
    AttributedText attributed{std::move(text), {}};
    attributed.runs.push_back(TextRun{.begin = 0,
                                      .end = attributed.text.size(),
                                      .family = "Inter",
                                      .size = size,
                                      .weight = weight,
                                      .color = {0, 0, 0, 1},
                                      .lineHeight = lineHeight,
                                      .alignment = alignment});
    return attributed;
}

TEST(PangoTypesetter, StacksFixedHeightLinesFromTheTop) {
    const TextFrame frame =
        pinnedTypesetter().layout(plainText("Hello world wide web\n\nlast\n", 100, 130), 600);
    // Two wrapped lines, the empty paragraph, the last line; no line after the final "\n".
    ASSERT_EQ(frame.lines.size(), 4u);
    // The empty paragraph takes a full line height though it has no ink, so four lines make 520.
    EXPECT_DOUBLE_EQ(frame.height(), 4 * 130);
    for (std::size_t i = 0; i < frame.lines.size(); ++i) {
        const TextLine& line = frame.lines[i];
        EXPECT_DOUBLE_EQ(line.top, 130.0 * i);
        // Extra leading above: the baseline sits one descent above the line's bottom.
        EXPECT_GT(line.baseline, line.top + 130 - 0.35 * 100);
        EXPECT_LT(line.baseline, line.top + 130 - 0.15 * 100);
    }
    EXPECT_EQ(frame.lines[0].begin, 0u);
    // Wrapped lines meet without a gap: the byte where one ends is where the next begins, so the
    // space at the break belongs to one of them.
    EXPECT_EQ(frame.lines[0].end, frame.lines[1].begin);
    EXPECT_TRUE(frame.lines[2].ink.isNull());
    EXPECT_FALSE(frame.lines[3].ink.isNull());
    // An empty text has no lines at all, unlike an empty paragraph between two line breaks.
    EXPECT_TRUE(pinnedTypesetter().layout(plainText("", 100, 100), 600).lines.empty());
}

TEST(PangoTypesetter, BreaksAWordWiderThanTheColumn) {
    const TextFrame frame =
        pinnedTypesetter().layout(plainText("Incomprehensibilities", 100, 100), 300);
    ASSERT_GT(frame.lines.size(), 1u);
    for (const TextLine& line : frame.lines) {
        // No space offers a break here, so the word itself must be split. The small allowance
        // takes up rounding.
        EXPECT_LE(line.width, 300 + 0.01);
    }
}

TEST(PangoTypesetter, PlacesLinesByAbsoluteAlignment) {
    const auto& typesetter = pinnedTypesetter();
    const TextFrame left = typesetter.layout(plainText("Hi", 50, 50, TextAlignment::left), 400);
    const TextFrame centre = typesetter.layout(plainText("Hi", 50, 50, TextAlignment::center), 400);
    const TextFrame right = typesetter.layout(plainText("Hi", 50, 50, TextAlignment::right), 400);
    // The left-aligned line gives the natural width from which the other two positions are worked
    // out. A width of 60, say, would put the centred line at 170 and the right one at 340.
    const double width = left.lines[0].width;
    EXPECT_DOUBLE_EQ(left.lines[0].x, 0);
    EXPECT_DOUBLE_EQ(centre.lines[0].x, (400 - width) / 2);
    EXPECT_DOUBLE_EQ(right.lines[0].x, 400 - width);
    // Right-to-left text ends at the right edge too.
    const TextFrame arabic = typesetter.layout(
        plainText("\u0645\u0631\u062D\u0628\u0627 \u0628\u0643", 50, 60, TextAlignment::right),
        400);
    ASSERT_EQ(arabic.lines.size(), 1u);
    const TextLine& line = arabic.lines[0];
    // The line's box must meet the edge almost exactly, but its ink may stop up to 5 short of it,
    // since glyphs have blank space at their sides. Ink positions are relative to the line's x,
    // hence the sums.
    EXPECT_NEAR(line.x + line.width, 400, 0.01);
    EXPECT_NEAR(line.x + line.ink.maxX(), 400, 5);
    EXPECT_GT(line.x + line.ink.minX(), 100);
}

TEST(PangoTypesetter, MeasuresTheSameAtEveryWidthAndTakesUnlimitedColumns) {
    const auto& typesetter = pinnedTypesetter();
    const AttributedText text = plainText("A headline that wraps", 80, 90);
    // Infinity-like widths and NaN mean a column without a limit. Turned into Pango's integer
    // units unchecked, they would have no usable value.
    for (double width : {unlimitedTextWidth, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(typesetter.layout(text, width).lines.size(), 1u) << width;
    }
    // Zero is a real width, not a sign for unlimited. The text has four words, so more than five
    // lines shows that words are broken too.
    EXPECT_GT(typesetter.layout(text, 0).lines.size(), 5u);
    // Sizes beyond Pango's units are held, not overflowed.
    EXPECT_EQ(typesetter.layout(plainText("Huge", 1e12, 1e12), 1000).lines.size(), 4u);
}

TEST(PangoTypesetter, FindsFamiliesWeightsAndItalicFaces) {
    const auto& typesetter = pinnedTypesetter();
    // The family is matched without regard to case, and the result carries the font's own
    // spelling. The cap height is scaled to the size asked for: about 0.727 of it, so 72.7 at 100.
    const auto inter = typesetter.findFont("inter", 700, true, 100);
    ASSERT_TRUE(inter);
    EXPECT_EQ(inter->family, "Inter");
    EXPECT_EQ(inter->weight, 700);
    EXPECT_TRUE(inter->italic);
    EXPECT_TRUE(inter->hasItalicFace);
    EXPECT_TRUE(inter->isSystemFile);
    EXPECT_EQ(inter->file.filename(), "Inter-BoldItalic.otf");
    EXPECT_NEAR(inter->capHeight, 72.7, 1);
    // A family without italics is found upright, never slanted by fontconfig.
    const auto arabic = typesetter.findFont("Noto Sans Arabic", 400, true, 20);
    ASSERT_TRUE(arabic);
    EXPECT_FALSE(arabic->italic);
    EXPECT_FALSE(arabic->hasItalicFace);
    // Fontconfig by itself would offer its nearest substitute for an unknown family. Here the
    // caller gets nothing, and so can tell that the font is absent.
    EXPECT_FALSE(typesetter.findFont("No Such Family", 400, false, 20));
    EXPECT_FALSE(typesetter.findFont("", 400, false, 20));
}

TEST(PangoTypesetter, BoldIsWiderThanRegular) {
    const auto& typesetter = pinnedTypesetter();
    // The column is wide enough to keep the text on one line; if it wrapped, the first line's
    // width would measure only part of the text.
    const double regular = typesetter.layout(plainText("Wide words", 60, 60), 1e6).lines[0].width;
    const double bold =
        typesetter.layout(plainText("Wide words", 60, 60, TextAlignment::left, 700), 1e6)
            .lines[0]
            .width;
    EXPECT_GT(bold, regular);
}

TEST(PangoTypesetter, GlyphPathsLieWhereLinesAreDrawnAndShearWithTheSlant) {
    const auto& typesetter = pinnedTypesetter();
    const TextFrame frame = typesetter.layout(plainText("H", 100, 100), 1000);
    // The point passed in is where the line's baseline starts, so the path's box is the ink box
    // moved by 10 and 50. The last argument is the slant in degrees.
    const Rect upright = typesetter.linePath(frame, 0, {10, 50}, 0).boundingBox();
    const Rect& ink = frame.lines[0].ink;
    EXPECT_NEAR(upright.minX(), 10 + ink.minX(), 0.5);
    EXPECT_NEAR(upright.minY(), 50 + ink.minY(), 0.5);
    EXPECT_NEAR(upright.maxY(), 50 + ink.maxY(), 0.5);
    // Sheared about the origin on the baseline: the top moves right by tan θ × height.
    const Rect slanted = typesetter.linePath(frame, 0, {10, 50}, 20).boundingBox();
    // With y growing upwards, maxY − 50 is the height of the H above its baseline. For a height of
    // 72.7 and a slant of 20 degrees, the right edge moves by 0.364 × 72.7, about 26.5.
    EXPECT_NEAR(slanted.maxX() - upright.maxX(), std::tan(20 * M_PI / 180) * (upright.maxY() - 50),
                1);
    // An index past the last line gives an empty path instead of failing.
    EXPECT_TRUE(typesetter.linePath(frame, 7, {0, 0}, 0).isEmpty());
    // Lines far from the canvas's origin (low on a tall slide, or long) keep every glyph.
    const TextFrame row =
        typesetter.layout(plainText("HHHH HHHH HHHH", 100, 100), unlimitedTextWidth);
    const Path near = typesetter.linePath(row, 0, {0, 0}, 0);
    const Path far = typesetter.linePath(row, 0, {3000, 5000}, 0);
    // Equal element counts show that no glyph was dropped on the way. The box alone would miss one
    // lost from the middle of the row.
    EXPECT_EQ(far.elements().size(), near.elements().size());
    EXPECT_NEAR(far.boundingBox().maxX(), near.boundingBox().maxX() + 3000, 0.01);
}

// Text in `language`, in Inter, black.
AttributedText textIn(std::string language, std::string text, double size = 60) {
    AttributedText attributed = plainText(std::move(text), size, size * 1.2);
    attributed.language = std::move(language);
    return attributed;
}

// Glyph outlines are closed contours; cairo follows each close with a move.
int contourCount(const Path& path) {
    // Closes are counted because the extra moves would make the sum too high. An "o" counts two,
    // its outer and inner edge.
    return static_cast<int>(
        std::ranges::count(path.elements(), PathElement::Kind::close, &PathElement::kind));
}

TEST(PangoTypesetter, FindsAFontForEveryCharacterOfTheStoreLanguages) {
    const auto& typesetter = pinnedTypesetter();
    const struct {
        const char* language;
        const char* text;
    } headlines[] = {
        {"ja", "旅の計画を、もっと簡単に。"},
        {"zh-Hans", "轻松规划每一次旅行"},
        {"zh-Hant", "輕鬆規劃每一次旅行"},
        {"ko", "모든 여행을 쉽게 계획하세요"},
        {"th", "วางแผนทุกการเดินทางได้ง่ายๆ"},
        {"hi", "हर यात्रा की योजना आसानी से बनाएं"},
        {"he", "תכננו כל טיול בקלות"},
        {"ar", "خطط لكل رحلة بسهولة"},
        {"en-US", "Pack light \u2708\uFE0F\U0001F392 go far"},
    };
    for (const auto& headline : headlines) {
        // The column is wide enough for each headline to stay on one line.
        const TextFrame frame = typesetter.layout(textIn(headline.language, headline.text), 2000);
        ASSERT_EQ(frame.lines.size(), 1u) << headline.language;
        // The emoji headline includes U+FE0F, a selector that draws nothing, which must not count
        // as missing.
        EXPECT_EQ(typesetter.missingGlyphCount(frame), 0u) << headline.language;
    }
    // A character no font has is counted, so the count above can fail.
    EXPECT_EQ(typesetter.missingGlyphCount(typesetter.layout(textIn("en", "a\U0010FFFDb"), 2000)),
              1u);
}

// A locale becomes a lower-case tag with hyphens and, for Chinese, Japanese and Korean, the family
// that draws its forms. Chinese is reduced to language and region: a script alone picks cn or tw,
// and a region that fits the script is kept, so zh-Hans-SG gives zh-sg. Where they disagree the
// script wins, so zh-Hans-HK gives zh-cn. Macau keeps its own tag but shares the Hong Kong family.
// Malformed locales give an empty value, not an error.
TEST(PangoLanguage, ReadsLocalesAsPangoAndFontconfigKnowThem) {
    const struct {
        const char* locale;
        PangoLanguage language;
    } cases[] = {
        {"ja", {"ja", "Noto Sans CJK JP"}},
        {"ja-JP", {"ja-jp", "Noto Sans CJK JP"}},
        {"ko-KR", {"ko-kr", "Noto Sans CJK KR"}},
        {"zh", {"zh-cn", "Noto Sans CJK SC"}},
        {"zh-Hans", {"zh-cn", "Noto Sans CJK SC"}},
        {"zh-CN", {"zh-cn", "Noto Sans CJK SC"}},
        {"zh-Hans-SG", {"zh-sg", "Noto Sans CJK SC"}},
        {"zh-Hans-HK", {"zh-cn", "Noto Sans CJK SC"}},
        {"zh-Hant", {"zh-tw", "Noto Sans CJK TC"}},
        {"zh-Hant-TW", {"zh-tw", "Noto Sans CJK TC"}},
        {"zh_TW", {"zh-tw", "Noto Sans CJK TC"}},
        {"zh-HK", {"zh-hk", "Noto Sans CJK HK"}},
        {"zh-Hant-MO", {"zh-mo", "Noto Sans CJK HK"}},
        {"ZH-HANT-HK", {"zh-hk", "Noto Sans CJK HK"}},
        {"de-DE", {"de-de", ""}},
        {"sr-Latn-RS", {"sr-latn-rs", ""}},
        {"es-419", {"es-419", ""}},
        {"", {}},
        {"en--US", {}},
        {"-ja", {}},
        {"ja JP", {}},
        {"ja-\u00C9", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PangoLanguage::of(c.locale), c.language) << '"' << c.locale << '"';
    }
}

TEST(PangoTypesetter, IdeographsTakeTheFormsOfTheTextsRegion) {
    const auto& typesetter = pinnedTypesetter();
    // Both outlines of a pair start from the same origin and size, so paths that differ can only
    // come from different glyph shapes.
    const auto outline = [&](const char* language, const char* text) {
        return typesetter.linePath(typesetter.layout(textIn(language, text, 100), 1000), 0, {0, 0},
                                   0);
    };
    // Each pair is one character that the two regions write differently.
    const struct {
        const char* text;
        const char* language;
        const char* other;
    } pairs[] = {
        {"直", "ja", "zh-Hans"},    {"骨", "ja", "zh-Hans"}, {"骨", "zh-Hans", "zh-Hant"},
        {"直", "zh-Hant", "zh-HK"}, {"骨", "ko", "zh-Hans"},
    };
    for (const auto& pair : pairs) {
        const Path path = outline(pair.language, pair.text);
        // An empty path would differ from a real outline and let the next check pass without
        // proof.
        ASSERT_FALSE(path.isEmpty()) << pair.text << " in " << pair.language;
        EXPECT_NE(path, outline(pair.other, pair.text))
            << pair.text << " in " << pair.language << " and " << pair.other;
    }
    // Spellings of one region give one form.
    EXPECT_EQ(outline("zh-Hant", "骨"), outline("zh-TW", "骨"));
    EXPECT_EQ(outline("ja", "直"), outline("ja-JP", "直"));
}

// Returns the number of clearly coloured pixels, or -1 if the text did not come out as one line;
// that fails the callers' "more than 100" as well.
int colouredPixels(const Typesetter& typesetter, const std::string& text) {
    const TextFrame frame = typesetter.layout(textIn("en-US", text, 80), 1000);
    if (frame.lines.size() != 1) {
        return -1;
    }
    Canvas canvas(400, 160, CanvasKind::transparent);
    typesetter.drawLine(canvas, frame, 0, {10, 40}, 0);
    const Image image = std::move(canvas).finish();
    // The text is black, so a pixel whose channels differ can only be the emoji's.
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const RGBA8 pixel = image.pixel(x, y);
            // Grey from smoothed black edges has equal channels and a spread of 0, and so do
            // untouched pixels. A pixel of 200, 120, 40 has a spread of 160 and counts.
            const int spread =
                std::max({pixel.r, pixel.g, pixel.b}) - std::min({pixel.r, pixel.g, pixel.b});
            coloured += spread > 60 ? 1 : 0;
        }
    }
    return coloured;
}

TEST(PangoTypesetter, DrawsEmojiInColour) {
    EXPECT_GT(colouredPixels(pinnedTypesetter(), "Go \U0001F680"), 100);

    // DejaVu Sans, on nearly every Linux machine, has black-and-white faces
    // for the emoticons; the colour font must still win over it.
    const std::filesystem::path dejaVu = "/usr/share/fonts/truetype/dejavu";
    // The first check has already run by now; only the part that needs DejaVu is skipped.
    if (!std::filesystem::is_directory(dejaVu)) {
        GTEST_SKIP() << "no DejaVu fonts on this machine";
    }
    testing::TemporaryFolder cache;
    FontEnvironment environment = testing::pinnedFontEnvironment(cache.path());
    // The folder goes in front of the others, and the environment feeds a FontConfig of its own,
    // so the typesetter used by the other tests does not gain these fonts. The cache folder is
    // declared before both and so outlives them.
    environment.systemFolders.insert(environment.systemFolders.begin(), dejaVu);
    const PangoTypesetter withDejaVu(std::make_shared<FontConfig>(environment));
    EXPECT_GT(colouredPixels(withDejaVu, "Day \U0001F600"), 100);
}

// Pango can put a hyphen where it breaks inside a word, which would add ink and width that the
// text does not have. The unbroken word serves as the measure: the contours and widths of the
// pieces must add up to its own.
TEST(PangoTypesetter, BreaksAnOverWideWordWithoutAddingHyphens) {
    const auto& typesetter = pinnedTypesetter();
    const AttributedText word = textIn("de-DE", "Donaudampfschifffahrtsgesellschaft", 100);
    const TextFrame whole = typesetter.layout(word, unlimitedTextWidth);
    const TextFrame broken = typesetter.layout(word, 400);
    ASSERT_EQ(whole.lines.size(), 1u);
    ASSERT_GT(broken.lines.size(), 2u);
    // Every letter has its contours once; a hyphen would add one per break.
    int contours = 0;
    double width = 0;
    for (std::size_t index = 0; index < broken.lines.size(); ++index) {
        const TextLine& line = broken.lines[index];
        contours += contourCount(typesetter.linePath(broken, index, {0, 0}, 0));
        width += line.width;
        // The line ends where its last character does.
        EXPECT_NEAR(line.carets.back().second, line.width, 0.01) << index;
    }
    EXPECT_EQ(contours, contourCount(typesetter.linePath(whole, 0, {0, 0}, 0)));
    EXPECT_NEAR(width, whole.lines[0].width, 2);
}

// A byte range is turned into stretches from left to right, measured from the line's own origin.
// One range can give several stretches when the text mixes directions, and bytes outside the line
// are ignored, so a selection over several lines can be passed unchanged for each of them.
TEST(PangoTypesetter, VisualRangesLieWhereTheCharactersAreInEitherDirection) {
    const auto& typesetter = pinnedTypesetter();
    // Wrapped right to left: Pango moves such lines to its own right edge,
    // yet whole lines still span from their origin.
    const std::string hebrew = "תכנן את היום בקלות ובמהירות";
    const TextFrame wrapped = typesetter.layout(plainText(hebrew, 100, 100), 800);
    ASSERT_EQ(wrapped.lines.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const TextLine& line = wrapped.lines[index];
        const auto whole = typesetter.visualRanges(wrapped, index, line.begin, line.end);
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_NEAR(whole[0].left, 0, 0.01);
        EXPECT_NEAR(whole[0].right, line.width, 0.01);
        // Bytes of other lines add nothing.
        EXPECT_EQ(typesetter.visualRanges(wrapped, index, 0, hebrew.size()), whole);
    }
    // The first word is the rightmost.
    const auto first = typesetter.visualRanges(wrapped, 0, 0, hebrew.find(' '));
    // Each Hebrew letter takes two bytes, so the first word is bytes 0 to 8. It reads first and
    // therefore ends at the line's right edge.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NEAR(first[0].right, wrapped.lines[0].width, 0.01);
    EXPECT_GT(first[0].left, wrapped.lines[0].width / 2);

    // Set as "Tidy app מחר": the first two words are apart, "app" between.
    const std::string mixed = "מחר Tidy app";
    const TextFrame line = typesetter.layout(plainText(mixed, 100, 100), unlimitedTextWidth);
    // The range is bytes 0 to 11, the Hebrew word, a space and "Tidy". The Hebrew opening makes
    // the line run right to left, so these neighbours in the text are drawn at opposite ends:
    // "Tidy" comes first in the result and the Hebrew word second.
    const auto apart = typesetter.visualRanges(line, 0, 0, mixed.find(" app"));
    const auto app = typesetter.visualRanges(line, 0, mixed.find("app"), mixed.size());
    ASSERT_EQ(apart.size(), 2u);
    ASSERT_EQ(app.size(), 1u);
    EXPECT_LT(apart[0].right, app[0].left);
    EXPECT_LE(app[0].right, apart[1].left);
    EXPECT_TRUE(typesetter.visualRanges(line, 0, mixed.size(), mixed.size() + 4).empty());
}

// The typesetter and the test share one FontConfig, whose generation starts at 1 and rises when
// files are added. The failed lookups beforehand matter: they give this thread a chance to hold on
// to the old set of fonts, which it must drop once the generation changes. Each helper thread is
// joined before the next step, so lookups and additions do not overlap here.
TEST(FontConfig, AddingFilesPublishesANewGenerationSeenByEveryThread) {
    testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "fonts");
    std::filesystem::copy_file(testing::notoFolder / "NotoSansArmenian-Regular.ttf",
                               folder / "fonts/Project.ttf");
    auto fonts = std::make_shared<FontConfig>(FontEnvironment{
        .systemFolders = {testing::interFolder}, .cacheFolders = {folder / "cache"}});
    const PangoTypesetter typesetter(fonts);
    EXPECT_EQ(fonts->generation(), 1u);
    // A thread that has typeset before the files were added.
    EXPECT_FALSE(typesetter.findFont("Noto Sans Armenian", 400, false, 20));
    std::thread([&] {
        EXPECT_FALSE(typesetter.findFont("Noto Sans Armenian", 400, false, 20));
    }).join();

    // An empty list must leave the generation alone, so that nothing is rebuilt for it.
    fonts->addFiles({});
    EXPECT_EQ(fonts->generation(), 1u);
    typesetter.addFontFiles({folder / "fonts/Project.ttf"});
    EXPECT_EQ(fonts->generation(), 2u);
    const auto found = typesetter.findFont("Noto Sans Armenian", 400, false, 20);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->file, folder / "fonts/Project.ttf");
    // The file was added later and is not from the system folders, which is what this flag tells
    // apart.
    EXPECT_FALSE(found->isSystemFile);
    std::thread([&] {
        EXPECT_TRUE(typesetter.findFont("Noto Sans Armenian", 400, false, 20));
    }).join();
}

}  // namespace
}  // namespace kelto

namespace kelto {
namespace {

// A tracked line must stay whole in a column as wide as the width the
// typesetter reported for it: measuring and breaking agree.
TEST(PangoTypesetter, ATrackedLineFitsTheWidthItReports) {
    const auto& typesetter = testing::pinnedTypesetter();
    // A fraction, a wide and a negative spacing are tried, since rounding each letter's share
    // could add up differently in measuring and in breaking.
    for (double kern : {5.16, 12.0, -3.0}) {
        AttributedText text{"AWARD WINNER", {}};
        text.runs.push_back(TextRun{.begin = 0,
                                    .end = text.text.size(),
                                    .family = "Inter",
                                    .size = 86,
                                    .weight = 700,
                                    .color = {0, 0, 0, 1},
                                    .kern = kern,
                                    .lineHeight = 100});
        const double natural =
            typesetter.layout(text, std::numeric_limits<double>::infinity()).lines.at(0).width;
        const TextFrame fitted = typesetter.layout(text, std::ceil(natural));
        EXPECT_EQ(fitted.lines.size(), 1u) << "kern " << kern << ", width " << natural;
        // Shows that the line above fitted closely, not by slack. For a kern of 12 the column is
        // 26 narrower than the line, for -3 it is 8 narrower, and both must wrap.
        const TextFrame narrower = typesetter.layout(text, natural - 2 * std::abs(kern) - 2);
        EXPECT_GT(narrower.lines.size(), 1u) << "kern " << kern;
    }
}

}  // namespace
}  // namespace kelto
