/*
 * Runs whole slides through the layout entry point and checks the composed result: the issues
 * raised and their order, the sorting of elements, the description of the board and the
 * registration of project fonts. A LayoutBench supplies the engine and typesetter. Tests that need
 * free elements set the engine's answer callback before calling layout, since the callback is what
 * turns each request into an element. Most other tests place a single headline through a
 * per-target override.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "SlideLayoutFixtures.hpp"

namespace kelto {
namespace {

using testing::codesOf;
using testing::countOf;
using testing::findIssue;
using testing::headlineSlide;
using testing::LayoutBench;

const StoreTarget& phone = StoreTarget::iphone69();

// The placement is stored under the target's id, so it takes effect only when the slide is laid
// out for that same target. Passing a different target to the layout call would test the default
// placement instead.
Slide placedHeadline(const std::string& text, const Placement& placement,
                     const StoreTarget& target = phone) {
    Slide slide = headlineSlide(text);
    slide.overrides[target.id].placements =
        std::map<std::string, Placement>{{"headline", placement}};
    return slide;
}

TEST(SlideLayoutEntry, TextMayPokeOutByTwoPixels) {
    const LayoutBench bench;
    const Placement centre{.x = 0.5, .y = 0.5, .width = 0.5};
    const auto reference = bench.layout(placedHeadline("Hello", centre), phone);
    // Measures where the ink starts with the text centred, because the ink is narrower than its
    // frame and the limit applies to the ink.
    const double inkLeft = bench.engine.inkBounds(*reference.element("slide:a/headline")).minX();
    const auto pokingOut = [&](double pixels) {
        Placement placement = centre;
        // Placements are fractions of the slide width, so the pixel shift is divided by it. If the
        // ink began at 400, asking for 1.99 would shift the text by -401.99 pixels and leave its
        // ink starting at -1.99.
        placement.x = 0.5 + (-pixels - inkLeft) / phone.width;
        return bench.layout(placedHeadline("Hello", placement), phone).issues;
    };
    // The two probes sit 0.01 pixels either side of the limit of 2, so a changed tolerance or a
    // small drift in the ink measurement fails the test.
    EXPECT_TRUE(pokingOut(1.99).empty());
    const auto outside = pokingOut(2.01);
    ASSERT_EQ(outside.size(), 1U);
    EXPECT_EQ(outside[0],
              Issue(Issue::Severity::warning, "text.offcanvas",
                    "Headline runs past the edge of the slide.", "a", phone.id, "en-US"));

    // The same finding says "canvas" instead of "slide" for this target, so the wording depends on
    // the target.
    const StoreTarget& canvas = StoreTarget::appStoreHeader();
    const auto creative = bench.layout(
        placedHeadline("Hello", Placement{.x = 0, .y = 0.5, .width = 0.5}, canvas), canvas);
    EXPECT_EQ(findIssue(creative.issues, "text.offcanvas")->message,
              "Headline runs past the edge of the canvas.");
}

TEST(SlideLayoutEntry, AFrameWiderThanTheSlideIsFineWhileItsInkStaysInside) {
    const LayoutBench bench;
    const auto result =
        bench.layout(placedHeadline("Hi", Placement{.x = 0.5, .y = 0.5, .width = 2}), phone);
    EXPECT_GT(result.element("slide:a/headline")->frame.width(), phone.width);
    EXPECT_TRUE(result.issues.empty());
}

TEST(SlideLayoutEntry, ATurnedTextIsMeasuredByItsTurnedInk) {
    const LayoutBench bench;
    // A line about 1000 px wide near the top: upright it fits, turned by a
    // quarter it reaches far above the slide.
    Placement placement{.x = 0.5, .y = 0.05, .width = 0.9};
    const std::string text = "Wide enough line";
    EXPECT_TRUE(bench.layout(placedHeadline(text, placement), phone).issues.empty());
    // Only the rotation changes between the two layouts, so the new finding can come only from
    // measuring the turned ink.
    placement.rotation = 90;
    const auto turned = bench.layout(placedHeadline(text, placement), phone);
    EXPECT_EQ(codesOf(turned.issues), std::vector<std::string>{"text.offcanvas"});
    EXPECT_EQ(turned.element("slide:a/headline")->rotation, 90);
}

TEST(SlideLayoutEntry, DecorativeTextsAreNeverOffCanvas) {
    const LayoutBench bench;
    Slide slide = headlineSlide("Hello");
    // Both elements get the same text at the same place on the right edge and differ only in the
    // decorative flag. A single finding, naming the note, therefore shows that the flag is what
    // silences the other.
    slide.elements = {SlideElement{.id = "flourish"}, SlideElement{.id = "note"}};
    // The callback holds the bench by reference and runs inside bench.layout, so it must be set
    // before that call. It is cleared once the result is in hand.
    bench.engine.answer = [&](const SlideLayoutSteps::FreeElementRequest& request) {
        ElementLayout element = SlideLayoutSteps::textElement(
            bench.typesetter, request.element.id,
            request.element.id == "note" ? "Note" : "Flourish", request.owner,
            TextSpec{.text = "Off the edge", .size = 80}, Placement{.x = 1, .y = 0.5, .width = 0.5},
            request.defaultZ, 1, false, request.canvasWidth, request.canvasHeight,
            testing::ignoredFindings);
        element.decorative = request.element.id == "flourish";
        return element;
    };
    const auto result = bench.layout(slide, phone);
    bench.engine.answer = nullptr;
    ASSERT_EQ(countOf(result.issues, "text.offcanvas"), 1);
    EXPECT_EQ(findIssue(result.issues, "text.offcanvas")->message,
              "Note runs past the edge of the slide.");
}

TEST(SlideLayoutEntry, SafeAreaFindingsFollowTheOffCanvasOnes) {
    const LayoutBench bench;
    const StoreTarget& canvas = StoreTarget::appStoreHeader();
    Slide slide = placedHeadline("Hello", Placement{.x = 0, .y = 0.5, .width = 0.5}, canvas);
    slide.device = DeviceSlot{.screenshot = ""};
    const auto result = bench.layout(slide, canvas);
    // Compared as an ordered list, so the sequence matters as well as the codes: the capture
    // finding, then off-canvas, then safe area.
    EXPECT_EQ(codesOf(result.issues),
              (std::vector<std::string>{"capture.none", "text.offcanvas", "creative.safe-area"}));
    EXPECT_EQ(findIssue(result.issues, "creative.safe-area")->element, "slide:a/headline");
}

TEST(SlideLayoutEntry, TheComposedSlideIsSortedAndDescribesItsBoard) {
    LayoutBench bench;
    Slide slide = headlineSlide("Hello");
    slide.device = DeviceSlot{.screenshot = ""};
    slide.background = Fill{Fill::Solid{{0.2, 0.3, 0.4, 1}}};
    slide.elements = {SlideElement{.id = "below"}};
    bench.engine.answer = [](const SlideLayoutSteps::FreeElementRequest& request) {
        ElementLayout element;
        element.id = request.element.id;
        element.owner = request.owner;
        element.kind = ElementLayout::Kind::shape;
        // Placed beneath the others by its z of -1, which is why it must come first in the sorted
        // ids.
        element.z = -1;
        return std::optional(element);
    };
    const ComposedSlide composed = bench.layout(slide, phone, "fr-FR");
    std::vector<std::string> ids;
    for (const ElementLayout& element : composed.elements) {
        ids.push_back(element.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"below", "device", "headline"}));
    EXPECT_EQ(composed.slideID, "a");
    // A slide laid out alone is a board of one: a single id, no spread, no spanning background,
    // and one slice background that is the slide's own fill.
    EXPECT_EQ(composed.slideIDs, std::vector<std::string>{"a"});
    EXPECT_FALSE(composed.spreadID);
    EXPECT_FALSE(composed.spanningBackground);
    EXPECT_EQ(composed.sliceBackgrounds, std::vector<Fill>{*slide.background});
    EXPECT_EQ(composed.target, phone);
    EXPECT_EQ(composed.locale, "fr-FR");
    // The device slot names no frame, so this id is filled in during layout.
    EXPECT_EQ(composed.frameID, "iphone-17-pro-max");
    EXPECT_TRUE(composed.headlineFontSize);
}

TEST(SlideLayoutEntry, ProjectFontsAreRegisteredFirst) {
    const LayoutBench bench;
    std::filesystem::create_directories(bench.root() / "fonts");
    // The content need not be a valid font, because the test checks only which paths are handed to
    // the typesetter.
    std::ofstream(bench.root() / "fonts" / "Brand.ttf") << "not really a font";
    bench.layout(headlineSlide("Hello"), phone);
    const auto added = bench.typesetter.addedFontFiles();
    // One batch holding one file is expected, so registering the folder twice in a single layout
    // would fail here.
    ASSERT_EQ(added.size(), 1U);
    ASSERT_EQ(added[0].size(), 1U);
    EXPECT_EQ(added[0][0].filename(), "Brand.ttf");
}

}  // namespace
}  // namespace kelto
