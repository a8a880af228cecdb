#include <gtest/gtest.h>

#include <vector>

#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "TestSupport/FontFixtures.hpp"

// Emphasis marks on the real typesetter, in text that runs right to left or
// both ways: each box is measured against the ink of the glyphs it is for,
// drawn alone.
namespace kelto {
namespace {

using testing::pinnedTypesetter;

constexpr double fontSize = 96;
constexpr int canvasWidth = 1600;
constexpr int canvasHeight = 400;
// Room above the first line for its ascenders.
const Rect frameRect(0, 0, canvasWidth, 320);

struct Laid {
    TextLayout::Fitted fitted;
    TextFrame frame;
};

Laid laid(std::string_view text, EmphasisStyle emphasisStyle) {
    const TextLayout::Style style{.size = fontSize,
                                  .weight = FontWeight::bold,
                                  .color = {0.1, 0.1, 0.1, 1},
                                  .emphasis = {0.9, 0.2, 0.1, 1},
                                  .emphasisStyle = emphasisStyle};
    Laid result{TextLayout::fit(pinnedTypesetter(), text, style, {canvasWidth, 300}, 1), {}};
    result.frame = pinnedTypesetter().layout(result.fitted.attributed, canvasWidth);
    return result;
}

// The canvas columns where the glyphs of the emphasised runs (or of the
// others) put ink, each drawn with the other runs transparent.
std::vector<int> inkColumns(const Laid& text, bool emphasised) {
    AttributedText alone = text.fitted.attributed;
    for (TextRun& run : alone.runs) {
        run.color = {0, 0, 0, run.emphasis == emphasised ? 1.0 : 0.0};
    }
    const TextFrame frame = pinnedTypesetter().layout(alone, canvasWidth);
    Canvas canvas(canvasWidth, canvasHeight, CanvasKind::transparent);
    EXPECT_EQ(frame.lines.size(), text.frame.lines.size());
    for (std::size_t index = 0; index < frame.lines.size(); ++index) {
        // Colours leave the glyphs where they were.
        EXPECT_EQ(frame.lines[index].carets, text.frame.lines.at(index).carets);
        pinnedTypesetter().drawLine(canvas, frame, index,
                                    TextLayout::lineOrigin(frame.lines[index], frameRect), 0);
    }
    const Image image = std::move(canvas).finish();
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y).a > 64) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

struct BoxCase {
    const char* name;
    const char* text;
    EmphasisStyle style;
    std::size_t boxes;
};

// Every column of the emphasised ink lies in a box with the pad to spare, each
// box is no wider than its ink, the pad and a side bearing on each side, and
// no ink of other words is boxed: only the emphasised words take the ink
// meant for the box.
void expectBoxesHoldTheirInk(const BoxCase& test) {
    const Laid text = laid(test.text, test.style);
    ASSERT_EQ(text.frame.lines.size(), 1u);
    const auto boxes =
        TextLayout::markBoxes(pinnedTypesetter(), text.fitted, text.frame, frameRect);
    ASSERT_EQ(boxes.size(), test.boxes);
    const double pad = fontSize * (test.style == EmphasisStyle::highlight ? 0.14 : 0.06);
    const double bearing = 0.1 * fontSize;
    const double pixel = 1;

    std::vector<std::vector<int>> inkOfBox(boxes.size());
    std::vector<int> unboxed;
    for (const int column : inkColumns(text, true)) {
        bool held = false;
        for (std::size_t index = 0; index < boxes.size(); ++index) {
            const Rect& box = boxes[index].box;
            if (box.minX() + pad - pixel <= column && column + 1 <= box.maxX() - pad + pixel) {
                inkOfBox[index].push_back(column);
                held = true;
            }
        }
        if (!held) {
            unboxed.push_back(column);
        }
    }
    EXPECT_TRUE(unboxed.empty()) << "emphasised ink from x " << unboxed.front() << " to "
                                 << unboxed.back() << " lacks its box or pad";
    for (std::size_t index = 0; index < boxes.size(); ++index) {
        const Rect& box = boxes[index].box;
        if (inkOfBox[index].empty()) {
            ADD_FAILURE() << "box " << index << " holds no emphasised ink";
            continue;
        }
        EXPECT_LE(inkOfBox[index].front(), box.minX() + pad + bearing) << "box " << index;
        EXPECT_GE(inkOfBox[index].back() + 1, box.maxX() - pad - bearing) << "box " << index;
    }

    std::vector<int> boxedPlain;
    for (const int column : inkColumns(text, false)) {
        for (const auto& box : boxes) {
            if (column + 1 > box.box.minX() && column < box.box.maxX()) {
                boxedPlain.push_back(column);
            }
        }
    }
    EXPECT_TRUE(boxedPlain.empty()) << "ink of other words from x " << boxedPlain.front() << " to "
                                    << boxedPlain.back() << " inside a box";
}

TEST(TextLayoutMarksPango, EachBoxHoldsItsWordsInkWithThePadOnBothSides) {
    const BoxCase cases[] = {
        {"Latin", "Plan your **day** with ease", EmphasisStyle::highlight, 1},
        {"Arabic", "خطط ليومك **بسهولة** تامة", EmphasisStyle::highlight, 1},
        {"Arabic, marker", "خطط ليومك **بسهولة** تامة", EmphasisStyle::marker, 1},
        {"a Latin word in Arabic", "تطبيق **Tidy** للمهام", EmphasisStyle::highlight, 1},
        {"Hebrew", "תכנן את היום **בקלות** ובמהירות", EmphasisStyle::highlight, 1},
        {"Hebrew, marker", "תכנן את היום **בקלות** ובמהירות", EmphasisStyle::marker, 1},
        // Set as "Tidy app מחר": "app" comes between the emphasised words,
        // and the space between them ends up beside "app".
        {"Hebrew and Latin reordered apart", "**מחר Tidy** app", EmphasisStyle::highlight, 2},
    };
    for (const BoxCase& test : cases) {
        SCOPED_TRACE(test.name);
        expectBoxesHoldTheirInk(test);
    }
}

TEST(TextLayoutMarksPango, HighlightsCollideWhereTheirBoxesMeetTheNextLine) {
    struct Case {
        const char* name;
        const char* text;
        TextAlign alignment;
        double lineHeight;
        bool collides;
    };
    const Case cases[] = {
        {"under the word", "**بسهولة** خطط ليومك\nتامة", TextAlign::right, 0.6, true},
        {"under the word, lines apart", "**بسهولة** خطط ليومك\nتامة", TextAlign::right, 1.5, false},
        {"under other words", "**بسهولة** خطط ليومك\nتامة", TextAlign::left, 0.6, false},
        // The next line reaches under the Latin word, not to its left end.
        {"under a Latin word in Arabic", "تطبيق **Tidy** للمهام\nتطبيق جيد", TextAlign::right, 0.6,
         true},
        // The block reaches only the dots under ي and ب, far less of the
        // line's ink than its body would be, yet the word reads wrong. Half
        // the feet of j and y under it, the Latin words still read.
        {"over the dots of the line above", "يحبه\n**٥٠ ألف شخص**", TextAlign::center, 1.14, true},
        {"below the dots of the line above", "يحبه\n**٥٠ ألف شخص**", TextAlign::center, 1.3, false},
        {"over the descenders of the line above", "Enjoy every day\n**simply sorted**",
         TextAlign::center, 1.06, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const TextSpec spec{.text = test.text,
                            .size = fontSize,
                            .weight = FontWeight::bold,
                            .alignment = test.alignment,
                            .lineHeight = test.lineHeight,
                            .emphasisStyle = EmphasisStyle::highlight};
        EXPECT_EQ(TextLayout::marksCollide(pinnedTypesetter(), spec, canvasWidth), test.collides);
    }
}

}  // namespace
}  // namespace kelto
