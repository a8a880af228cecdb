/*
 * Lays out slides with the pinned real typesetter and checks the result against what that same
 * typesetter measures. PangoBench joins a font registry, an engine and a temporary package folder
 * to the typesetter. A test composes a slide through it, picks elements out of the result and
 * typesets their text again at the frame's width to compare heights and line counts. The
 * comparison starts from the spec the layout left in the element, so it uses the size that fitting
 * settled on. The cases run from fitted screenshot texts over a creative and a hand placement to
 * headlines far beyond their box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KeltoKit/Render/Paint/LayerRenderer.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "SlideLayoutFixtures.hpp"
#include "TestSupport/FontFixtures.hpp"

// The layout on real fonts: Inter through Pango. Exact numbers belong to the
// fake typesetter; here the layout must agree with the typesetter's own
// measure and keep its promises.
namespace kelto {
namespace {

using SE = SlideLayoutEngine;
using testing::findElement;

// Members are initialised in the order they are declared. The registry takes the typesetter and
// the engine takes both, so neither may move above what it needs.
struct PangoBench {
    const Typesetter& typesetter = testing::pinnedTypesetter();
    FontRegistry fonts{typesetter};
    testing::TemporaryFolder package;
    SE engine{testing::builtinCatalog(), typesetter, fonts};

    ComposedSlide layout(const Slide& slide, const StoreTarget& target,
                         const std::string& locale = "en-US") {
        Project project = testing::LayoutBench::projectWith(slide);
        // The family has to be set before the layout runs, because the engine reads it from the
        // project's theme and not from the slide.
        project.theme.fontFamily = "Inter";
        return engine.layout(project, package.path(), slide, target, locale);
    }

    // The typesetter's own height of a laid-out text in its frame's width.
    double measuredHeight(const ElementLayout& element) const {
        // std::get throws for an element that does not hold a text, so only text elements may be
        // passed in.
        const auto& spec = std::get<TextSpec>(element.content);
        const AttributedText text = TextLayout::attributed(
            typesetter, spec.text, TextLayout::Style::from(typesetter, spec));
        return typesetter.layout(text, element.frame.width()).height();
    }

    std::size_t lineCount(const ElementLayout& element) const {
        const auto& spec = std::get<TextSpec>(element.content);
        const AttributedText text = TextLayout::attributed(
            typesetter, spec.text, TextLayout::Style::from(typesetter, spec));
        // Counts the lines after wrapping at the frame's width, so a headline written as one line
        // can count as several.
        return typesetter.layout(text, element.frame.width()).lines.size();
    }
};

Slide copySlide() {
    Slide slide = testing::headlineSlide(
        "Plan every trip with **friends** and keep the whole itinerary in one place");
    slide.eyebrow = LocalizedText("Travel together");
    slide.subhead = LocalizedText("Flights, stays and dinners, shared with everyone going along.");
    return slide;
}

TEST(SlideLayoutPango, ScreenshotTextsFitInThreeLinesAtTheirMeasuredHeights) {
    PangoBench bench;
    for (const StoreTarget& target :
         {StoreTarget::iphone69(), StoreTarget::ipad13(), StoreTarget::playPhone()}) {
        const ComposedSlide composed = bench.layout(copySlide(), target);
        for (const char* id : {"eyebrow", "headline", "subhead"}) {
            const ElementLayout* element = findElement(composed.elements, id);
            ASSERT_NE(element, nullptr) << target.id << " " << id;
            // Frame heights are rounded up to whole pixels, so a frame may be taller than the
            // measured text by a little under one.
            EXPECT_NEAR(element->frame.height(), bench.measuredHeight(*element), 1)
                << target.id << " " << id;
            // Ink is what the glyphs cover, which can differ from their advance widths. Half a
            // pixel of overhang is accepted on either side.
            const auto ink = bench.engine.inkBounds(*element);
            EXPECT_GE(ink.minX(), element->frame.minX() - 0.5) << target.id << " " << id;
            EXPECT_LE(ink.maxX(), element->frame.maxX() + 0.5) << target.id << " " << id;
        }
        const ElementLayout& headline = *findElement(composed.elements, "headline");
        EXPECT_LE(bench.lineCount(headline), 3U) << target.id;
        EXPECT_LE(headline.frame.height(), 0.17 * target.height) << target.id;
        EXPECT_EQ(std::ranges::count(composed.issues, "text.offcanvas", &Issue::code), 0);
        EXPECT_EQ(std::ranges::count(composed.issues, "text.overflow", &Issue::code), 0);
    }
}

TEST(SlideLayoutPango, CreativeTextsShareTheColumnBesideTheDevice) {
    PangoBench bench;
    const StoreTarget& canvas = StoreTarget::appStoreHeader();
    Slide slide = copySlide();
    slide.headline = LocalizedText("Plan trips **together**");
    slide.device = DeviceSlot{.screenshot = ""};
    const ComposedSlide composed = bench.layout(slide, canvas);
    const ElementLayout& device = *findElement(composed.elements, "device");
    // Starting from opposite infinities lets the first text set both ends, so the loop needs no
    // special first step.
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    for (const char* id : {"eyebrow", "headline", "subhead"}) {
        const ElementLayout& element = *findElement(composed.elements, id);
        EXPECT_NEAR(element.frame.height(), bench.measuredHeight(element), 1) << id;
        EXPECT_LE(element.frame.maxX(), device.frame.minX()) << id;
        EXPECT_EQ(std::get<TextSpec>(element.content).alignment, TextAlign::left);
        top = std::min(top, element.frame.minY());
        bottom = std::max(bottom, element.frame.maxY());
    }
    // The safe area is optional on a target, so this dereference needs a canvas that has one.
    const Rect safe = *canvas.safeArea;
    EXPECT_GE(top, safe.minY() - 0.5);
    EXPECT_LE(bottom, safe.maxY() + 0.5);
    // The headline was written as one line and keeps to it.
    EXPECT_EQ(bench.lineCount(*findElement(composed.elements, "headline")), 1U);
    EXPECT_EQ(std::ranges::count(composed.issues, "text.overflow", &Issue::code), 0);
}

TEST(SlideLayoutPango, HandPlacedTextGrowsToItsMeasuredHeight) {
    PangoBench bench;
    Slide slide = copySlide();
    // Placements are fractions of the canvas with x and y at the element's centre. No height is
    // given, so the text's height follows from wrapping at 0.4 of the width.
    slide.overrides[StoreTarget::iphone69().id].placements = std::map<std::string, Placement>{
        {"headline", Placement{.x = 0.5, .y = 0.5, .width = 0.4, .fontScale = 1.2}}};
    const ComposedSlide composed = bench.layout(slide, StoreTarget::iphone69());
    const ElementLayout& headline = *composed.element("slide:a/headline");
    EXPECT_NEAR(headline.frame.height(), bench.measuredHeight(headline), 1);
    // The limit of three lines that the fitted headline keeps to does not hold for a hand-placed
    // one, which wraps as far as its narrow width makes it.
    EXPECT_GT(bench.lineCount(headline), 3U);
    EXPECT_NEAR(headline.frame.midY(), 0.5 * StoreTarget::iphone69().height, 1e-9);
}

// Headlines far too long for any box, which an agent can store, in
// scripts that break lines differently: laid out at the smallest size with
// their finding, and drawn into a layer of their box.
TEST(SlideLayoutPango, AHeadlineOfMillionsOfCharactersDrawsItsBox) {
    struct Case {
        const char* locale;
        std::string words;
        std::size_t length;
    };
    const Case cases[] = {
        {"en-US", "plan your whole **week** with calm focus and fewer tabs ", 20'000},
        {"en-US", "plan your whole **week** with calm focus and fewer tabs ", 2'000'000},
        {"ja", "\u4E00\u9031\u9593\u306E**\u4E88\u5B9A**\u3092\u7ACB\u3066\u3088\u3046\u3002",
         2'000'000},
        {"he",
         "\u05EA\u05DB\u05E0\u05E0\u05D5 \u05D0\u05EA **\u05DB\u05DC** "
         "\u05D4\u05E9\u05D1\u05D5\u05E2 ",
         2'000'000},
    };
    PangoBench bench;
    const StoreTarget& target = StoreTarget::iphone69();
    for (const Case& test : cases) {
        std::string text;
        // Length counts UTF-8 bytes, not characters. One Japanese unit has 12 characters of three
        // bytes and four asterisks, 40 bytes in all, so 2,000,000 bytes take 50,000 repeats and
        // hold 600,000 characters.
        while (text.size() < test.length) {
            text += test.words;
        }
        const ComposedSlide composed =
            bench.layout(testing::headlineSlide(text), target, test.locale);
        EXPECT_EQ(std::ranges::count(composed.issues, "text.overflow", &Issue::code), 1)
            << test.locale << " " << test.length;
        EXPECT_EQ(std::ranges::count(composed.issues, "text.lines", &Issue::code), 1)
            << test.locale << " " << test.length;
        const ElementLayout& headline = *findElement(composed.elements, "headline");
        EXPECT_LT(headline.frame.height(), target.height / 2);
        const Image layer = LayerRenderer::render(headline, 1, bench.typesetter);
        // The bleed is added above and below the frame. Rounding up, plus one more pixel, leaves
        // room for a layer that starts between two pixels.
        EXPECT_LE(layer.height(), std::ceil(headline.frame.height() + 2 * headline.bleed) + 1);
    }
}

}  // namespace
}  // namespace kelto
