/*
 * Checks how a text spec becomes a placed element, and the content key that goes with it. The key
 * tests change one input at a time and expect a different string, then pin the exact format. The
 * element tests place a spec on a 1320 by 2868 canvas and compare frame, bleed and key with values
 * worked out by hand or by the same typesetter. One test instead runs a whole slide layout to
 * follow the locale down to the text. The key must follow what is painted but not where it sits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "SlideLayoutFixtures.hpp"

namespace kelto {
namespace {

using testing::ignoredFindings;
using testing::LayoutBench;

TextSpec baseSpec() {
    return TextSpec{.text = "Ship **faster**",
                    .size = 100,
                    .weight = FontWeight::bold,
                    .color = {0, 0, 0, 1},
                    .emphasis = {1, 0, 0, 1},
                    .alignment = TextAlign::center,
                    .lineHeight = 1.06,
                    .tracking = -0.012};
}

// If two specs that paint differently shared a key, anything that looks results up by key could
// show the wrong text. Each variation is therefore compared with the key of the unchanged spec.
TEST(SlideLayoutText, KeysTellApartEverythingThatPaints) {
    const TextSpec base = baseSpec();
    const std::string key = SlideLayoutSteps::textKey(base, 600, 1, false);

    struct Variation {
        const char* what;
        TextSpec spec;
        double width = 600;
        double opacity = 1;
        bool shadow = false;
    };
    std::vector<Variation> variations;
    // Starts from a fresh copy of the base each time, so changes don't add up. Width, opacity and
    // shadow keep the defaults of Variation, which match the arguments used for the base key.
    const auto vary = [&](const char* what, auto change) {
        TextSpec spec = base;
        change(spec);
        variations.push_back({what, spec});
    };
    vary("emphasis colour", [](TextSpec& s) { s.emphasis = {0, 0, 1, 1}; });
    vary("block", [](TextSpec& s) { s.block = RGBColor{1, 1, 0, 1}; });
    vary("mark padding", [](TextSpec& s) { s.mark = MarkStyle{.padding = 0.1}; });
    vary("shadow colour", [](TextSpec& s) {
        s.effect = TextEffect{.shadow = RGBColor{0, 0, 0, 1}};
    });
    vary("fill", [](TextSpec& s) {
        s.fill = Fill{Fill::Linear{{{1, 0, 0, 1}, {0, 0, 1, 1}}, 90}};
    });
    vary("italic", [](TextSpec& s) { s.italic = true; });
    vary("language", [](TextSpec& s) { s.language = "ja"; });
    // Dropping the asterisks changes the key because it holds the raw text, emphasis marks
    // included.
    vary("text", [](TextSpec& s) { s.text = "Ship faster"; });
    vary("size", [](TextSpec& s) { s.size = 100.5; });
    // These three keep the spec as it is and change only the arguments beside it, which must reach
    // the key as well.
    variations.push_back({"width", base, 601});
    variations.push_back({"opacity", base, 600, 0.5});
    variations.push_back({"shadow", base, 600, 1, true});

    for (const Variation& variation : variations) {
        EXPECT_NE(SlideLayoutSteps::textKey(variation.spec, variation.width, variation.opacity,
                                            variation.shadow),
                  key)
            << variation.what;
    }
    // Two mark styles that differ only in padding differ in their keys too.
    TextSpec marked = base;
    marked.mark = MarkStyle{.padding = 0.1};
    TextSpec otherMark = base;
    otherMark.mark = MarkStyle{.padding = 0.2};
    EXPECT_NE(SlideLayoutSteps::textKey(marked, 600, 1, false),
              SlideLayoutSteps::textKey(otherMark, 600, 1, false));
    // Same idea for the effect: both specs have a shadow with the same offset, so only its colour
    // can tell them apart.
    TextSpec shadowed = base;
    shadowed.effect = TextEffect{.shadow = RGBColor{0, 0, 0, 1}, .shadowX = 0.1};
    TextSpec otherShadow = shadowed;
    otherShadow.effect->shadow = RGBColor{0, 0, 1, 1};
    EXPECT_NE(SlideLayoutSteps::textKey(shadowed, 600, 1, false),
              SlideLayoutSteps::textKey(otherShadow, 600, 1, false));
}

// The whole string is pinned, so adding, dropping or reordering a field fails here. An absent part
// leaves a dash in its place, and whole numbers keep one decimal, as in 600.0.
TEST(SlideLayoutText, KeysWriteDashesAndDefaultsForAbsentParts) {
    const TextSpec plain = baseSpec();
    EXPECT_EQ(SlideLayoutSteps::textKey(plain, 600, 1, false),
              "text|-|-|ifalse|-|Ship **faster**|100.0|bold|-|-|#000000|#FF0000|center|1.06|"
              "-0.012|false|color|-|0.0|-|600.0|o1.0|sfalse");

    TextSpec outlined = plain;
    outlined.effect = TextEffect{.outline = RGBColor{1, 1, 1, 1}};
    const std::string key = SlideLayoutSteps::textKey(outlined, 600, 1, false);
    EXPECT_NE(key.find("|-9.0,-9.0|"), std::string::npos) << key;
    EXPECT_NE(key.find("|#FFFFFF,0.0,-|"), std::string::npos) << key;
}

// Position and width are fractions of the canvas: 0.8 * 1320 = 1056 wide, centred at 0.5 * 1320 =
// 660 and 0.3 * 2868 = 860.4. The placement's height of 0.9 would give 2581.2, but the text's own
// height is used.
TEST(SlideLayoutText, HandPlacedTextIsCentredOnItsPlacement) {
    const LayoutBench bench;
    const TextSpec spec = baseSpec();
    const Placement placement{.x = 0.5, .y = 0.3, .width = 0.8, .height = 0.9};
    const ElementLayout element = SlideLayoutSteps::textElement(
        bench.typesetter, "headline", "Headline", ElementOwner::slide("a"), spec, placement, 1, 1,
        false, 1320, 2868, ignoredFindings);

    // Works out the expected height by the same route, laying the styled text out at 1056 and
    // rounding up to a whole pixel.
    const AttributedText attributed = TextLayout::attributed(
        bench.typesetter, spec.text, TextLayout::Style::from(bench.typesetter, spec));
    const double height = std::ceil(bench.typesetter.layout(attributed, 1056).height());
    // An empty layout would make both heights zero and the comparison below meaningless.
    ASSERT_GT(height, 0);
    EXPECT_DOUBLE_EQ(element.frame.width(), 1056);
    EXPECT_DOUBLE_EQ(element.frame.height(), height);
    EXPECT_DOUBLE_EQ(element.frame.midX(), 660);
    EXPECT_NEAR(element.frame.midY(), 860.4, 1e-9);
    EXPECT_EQ(element.rotation, 0);
    EXPECT_TRUE(element.isManual);
    EXPECT_EQ(element.placement, placement);
    EXPECT_EQ(element.kind, ElementLayout::Kind::text);
    // Without a shadow the bleed is 0.3 of the text size, here 0.3 * 100.
    EXPECT_DOUBLE_EQ(element.bleed, 30);
    EXPECT_EQ(element.contentKey, SlideLayoutSteps::textKey(spec, 1056, 1, false));
    EXPECT_EQ(element.uid(), "slide:a/headline");
}

TEST(SlideLayoutText, TextsAreSetInTheLocaleTheSlideIsLaidOutFor) {
    const LayoutBench bench;
    // Kept in a variable because the element found below is a pointer into it.
    const ComposedSlide slide =
        bench.layout(testing::headlineSlide("旅の計画"), StoreTarget::iphone69(), "ja-JP");
    const ElementLayout* headline = testing::findElement(slide.elements, "headline");
    ASSERT_NE(headline, nullptr);
    const TextSpec& spec = std::get<TextSpec>(headline->content);
    EXPECT_EQ(spec.language, "ja-JP");
    // The spec holding the locale isn't enough: it must also reach the attributed text, which is
    // what the typesetter lays out.
    EXPECT_EQ(TextLayout::attributed(bench.typesetter, spec.text,
                                     TextLayout::Style::from(bench.typesetter, spec))
                  .language,
              "ja-JP");
}

// The font scale is applied before the bleed is taken: 100 * 1.5 = 150, and 0.3 of that is 45,
// which the check writes as 0.45 of the unscaled size. With a shadow the share doubles to 0.6,
// giving 90.
TEST(SlideLayoutText, FontScaleGrowsTheTextAndItsBleed) {
    const LayoutBench bench;
    const TextSpec spec = baseSpec();
    const Placement placement{.x = 0.5, .y = 0.5, .width = 0.8, .fontScale = 1.5, .rotation = 8};
    const ElementLayout element =
        SlideLayoutSteps::textElement(bench.typesetter, "t", "T", ElementOwner::slide("a"), spec,
                                      placement, 2, 0.5, false, 1320, 2868, ignoredFindings);
    const auto& scaled = std::get<TextSpec>(element.content);
    EXPECT_DOUBLE_EQ(scaled.size, 150);
    EXPECT_DOUBLE_EQ(element.bleed, 0.45 * spec.size);
    EXPECT_EQ(element.rotation, 8);
    EXPECT_EQ(element.z, 2);
    EXPECT_EQ(element.opacity, 0.5);

    const ElementLayout shadowed =
        SlideLayoutSteps::textElement(bench.typesetter, "t", "T", ElementOwner::slide("a"), spec,
                                      placement, 2, 1, true, 1320, 2868, ignoredFindings);
    EXPECT_DOUBLE_EQ(shadowed.bleed, 0.6 * 150);
    EXPECT_NE(shadowed.contentKey, element.contentKey);

    // Moving keeps the key.
    Placement moved = placement;
    moved.x = 0.2;
    moved.y = 0.9;
    EXPECT_EQ(SlideLayoutSteps::textElement(bench.typesetter, "t", "T", ElementOwner::slide("a"),
                                            spec, moved, 2, 0.5, false, 1320, 2868, ignoredFindings)
                  .contentKey,
              element.contentKey);
}

}  // namespace
}  // namespace kelto
