/*
 * Covers how slide text gets its style, and how finished elements are then ordered, checked and
 * measured. The first tests turn a slide, a target and a theme into a style context, ask it for a
 * text spec by role, and compare size, tracking, colour and emphasis. The later ones build
 * elements by hand and pass them straight to the sorting, font, safe-area and ink-bounds code.
 * Each test makes its own input, so none depends on another having run. The ink numbers rest on
 * the bench typesetter advancing each letter by half the text size, so a different bench font
 * would change them.
 */
#include <gtest/gtest.h>

#include "SlideLayoutFixtures.hpp"

namespace kelto {
namespace {

using testing::LayoutBench;

// The theme comes in by value, so a context is built from a copy: a test that edits its theme
// afterwards must call this again to see the change. Locale and package path are fixed because no
// test here varies them.
SlideLayoutSteps::StyleContext slideContext(const Slide& slide, const StoreTarget& target,
                                            double headlineScale = 1,
                                            Theme theme = Theme::kelto()) {
    return SlideLayoutSteps::StyleContext::forSlide(theme, slide, target, "en-US", headlineScale,
                                                    "/package");
}

TEST(SlideLayoutStyle, RoleSizesFollowTheTypeUnit) {
    const Slide slide = testing::headlineSlide("Hi");
    const auto context = slideContext(slide, StoreTarget::iphone69());
    EXPECT_DOUBLE_EQ(context.unit, 1319.28);
    const auto spec = [&](TextRole role) {
        return context.spec(role, "x", std::nullopt, TextAlign::center, std::nullopt);
    };
    EXPECT_NEAR(spec(TextRole::headline).size, 121.37, 0.005);
    EXPECT_NEAR(spec(TextRole::subhead).size, 52.77, 0.005);
    EXPECT_DOUBLE_EQ(spec(TextRole::eyebrow).size, 0.034 * 1319.28);
    EXPECT_DOUBLE_EQ(spec(TextRole::caption).size, 0.03 * 1319.28);
    EXPECT_EQ(spec(TextRole::headline).weight, Theme::kelto().headlineWeight);
    EXPECT_EQ(spec(TextRole::headline).color, Theme::kelto().foreground);
    EXPECT_EQ(spec(TextRole::eyebrow).color, Theme::kelto().accent);
    EXPECT_EQ(spec(TextRole::subhead).color, Theme::kelto().muted);
    EXPECT_TRUE(spec(TextRole::eyebrow).uppercase);

    // The headline scale multiplies the role's size rather than replacing it: 0.092 * 1319.28 *
    // 1.45 is about 175.99.
    const auto textOnly = slideContext(slide, StoreTarget::iphone69(), 1.45);
    EXPECT_DOUBLE_EQ(
        textOnly.spec(TextRole::headline, "x", std::nullopt, TextAlign::center, std::nullopt).size,
        0.092 * 1319.28 * 1.45);
}

// The minimum size is a floor, not a fixed size: a small role is raised to it, while the headline
// keeps its plain fraction of the unit. The floor belongs to the target, 110 for search and 130
// for the universal canvas.
TEST(SlideLayoutStyle, SearchResultsFloorTheSmallRolesButNotTheHeadline) {
    const StoreTarget& search = StoreTarget::appStoreSearch();
    const auto context = slideContext(testing::headlineSlide("Hi"), search);
    // Guards the test's premise. If 0.034 of the unit were already 110 or more, the eyebrow would
    // pass without the floor doing anything.
    ASSERT_LT(0.034 * context.unit, 110);
    EXPECT_DOUBLE_EQ(context.minText, 110);
    EXPECT_DOUBLE_EQ(
        context.spec(TextRole::eyebrow, "x", std::nullopt, TextAlign::left, std::nullopt).size,
        110);
    EXPECT_DOUBLE_EQ(
        context.spec(TextRole::headline, "x", std::nullopt, TextAlign::left, std::nullopt).size,
        0.092 * context.unit);
    EXPECT_DOUBLE_EQ(
        slideContext(testing::headlineSlide("Hi"), StoreTarget::appStoreUniversal()).minText, 130);
}

TEST(SlideLayoutStyle, StylesScaleAndTrack) {
    Theme theme = Theme::kelto();
    // The theme's own headline scale is in force for every spec below, so each expected size
    // carries the factor 1.2.
    theme.textStyles = std::map<std::string, TextStyle>{{"headline", TextStyle{.scale = 1.2}}};
    const auto context =
        slideContext(testing::headlineSlide("Hi"), StoreTarget::iphone69(), 1, theme);
    const double base = 0.092 * context.unit;
    const auto headline = [&](const std::optional<TextStyle>& style) {
        return context.spec(TextRole::headline, "x", std::nullopt, TextAlign::center, style);
    };
    // The theme's scale and the element's multiply: 1.2 * 1.5 = 1.8. If the element's scale
    // replaced the theme's, the factor would be 1.5.
    EXPECT_NEAR(headline(TextStyle{.scale = 1.5}).size, base * 1.8, 1e-9);
    // A scale of 9 counts as 5, on top of the theme's 1.2.
    EXPECT_NEAR(headline(TextStyle{.scale = 9}).size, base * 1.2 * 5, 1e-9);

    // Tracking goes by precedence. With nothing set, the headline gets the tight -0.012; uppercase
    // loosens that default to 0.005; a tracking given in the element's style beats both, as 0.1
    // does here.
    EXPECT_DOUBLE_EQ(headline(std::nullopt).tracking, -0.012);
    EXPECT_DOUBLE_EQ(headline(TextStyle{.uppercase = true}).tracking, 0.005);
    EXPECT_DOUBLE_EQ(headline(TextStyle{.tracking = 0.1, .uppercase = true}).tracking, 0.1);
    // A theme tracking also counts as explicit, so it beats the uppercase default: the result is
    // 0.02, not 0.005. The new context is needed because the first was built from a copy of the
    // theme.
    theme.textStyles->at("headline").tracking = 0.02;
    const auto tracked =
        slideContext(testing::headlineSlide("Hi"), StoreTarget::iphone69(), 1, theme);
    EXPECT_DOUBLE_EQ(tracked
                         .spec(TextRole::headline, "x", std::nullopt, TextAlign::center,
                               TextStyle{.uppercase = true})
                         .tracking,
                     0.02);
}

// The theme's sticker stays a sticker only on the headline. Subhead and caption fall back to a
// highlight and the eyebrow to plain colour, unless a more specific setting names a style.
TEST(SlideLayoutStyle, StickerEmphasisBecomesAHighlightOnSmallRoles) {
    Theme theme = Theme::kelto();
    theme.emphasisStyle = EmphasisStyle::sticker;
    const auto context =
        slideContext(testing::headlineSlide("Hi"), StoreTarget::iphone69(), 1, theme);
    const auto emphasis = [&](TextRole role, const std::optional<TextStyle>& style = {}) {
        return context.spec(role, "x", std::nullopt, TextAlign::center, style).emphasisStyle;
    };
    EXPECT_EQ(emphasis(TextRole::headline), EmphasisStyle::sticker);
    EXPECT_EQ(emphasis(TextRole::subhead), EmphasisStyle::highlight);
    EXPECT_EQ(emphasis(TextRole::caption), EmphasisStyle::highlight);
    EXPECT_EQ(emphasis(TextRole::eyebrow), EmphasisStyle::color);
    // A style set on the element itself is taken as it is, even on the eyebrow, which otherwise
    // drops to colour.
    EXPECT_EQ(emphasis(TextRole::eyebrow, TextStyle{.emphasisStyle = EmphasisStyle::marker}),
              EmphasisStyle::marker);

    // The slide's own emphasis comes before the theme's. Since it is a marker and not a sticker,
    // the subhead keeps it instead of turning it into a highlight.
    Slide slide = testing::headlineSlide("Hi");
    slide.emphasisStyle = EmphasisStyle::marker;
    const auto own = slideContext(slide, StoreTarget::iphone69(), 1, theme);
    EXPECT_EQ(own.spec(TextRole::subhead, "x", std::nullopt, TextAlign::center, std::nullopt)
                  .emphasisStyle,
              EmphasisStyle::marker);
}

TEST(SlideLayoutStyle, InvertedSlidesUseTheInvertedPaletteAndTheSlideAccent) {
    Slide slide = testing::headlineSlide("Hi");
    slide.inverted = true;
    slide.accent = RGBColor{0, 1, 0, 1};
    const auto context = slideContext(slide, StoreTarget::iphone69());
    EXPECT_EQ(context.fg, Theme::kelto().invertedForeground);
    // Muted text on an inverted slide has no palette entry of its own here: it is the inverted
    // foreground with its alpha set to 0.72.
    RGBColor muted = Theme::kelto().invertedForeground;
    muted.a = 0.72;
    EXPECT_EQ(context.muted, muted);
    // The slide's accent is written into the context's theme, so code that reads the accent from
    // there gets the slide's colour.
    EXPECT_EQ(context.theme.accent, (RGBColor{0, 1, 0, 1}));
}

// Elements with equal z must keep their input order, since that decides which one is painted over
// the other. Here both elements at z 1 stay in the order they were added, between 0 and 2.
TEST(SlideLayoutStyle, SortIsStableByZ) {
    std::vector<ElementLayout> elements(4);
    const double zs[] = {2, 1, 1, 0};
    const char* ids[] = {"two", "first-one", "second-one", "zero"};
    for (int i = 0; i < 4; ++i) {
        elements[i].id = ids[i];
        elements[i].z = zs[i];
    }
    std::vector<std::string> order;
    for (const ElementLayout& element : SlideLayoutSteps::sorted(elements)) {
        order.push_back(element.id);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"zero", "first-one", "second-one", "two"}));
}

// Builds a text element owned by slide "a", which is why issues about it carry a uid such as
// "slide:a/headline". Rotation, draw scale and the like keep their defaults until a test sets
// them.
ElementLayout textElement(std::string id, TextSpec spec, Rect frame) {
    ElementLayout element;
    element.id = std::move(id);
    // Copied from the element, not from the parameter, which the line above has moved from.
    element.label = element.id;
    element.owner = ElementOwner::slide("a");
    element.kind = ElementLayout::Kind::text;
    element.frame = frame;
    element.content = std::move(spec);
    return element;
}

// Findings are reported per family, not per element: three elements use "Nowhere" but give one
// warning. "Inter" gives none, and a font found only on this computer is just an info, since the
// render still works here.
TEST(SlideLayoutStyle, EachFamilyIsReportedOnce) {
    const LayoutBench bench;
    std::vector<ElementLayout> elements;
    for (const char* family : {"Nowhere", "Nowhere", "Inter", "Upright Sans", "Nowhere", ""}) {
        TextSpec spec{.text = "x", .size = 10};
        spec.family = std::string(family);
        elements.push_back(textElement("t", spec, {0, 0, 10, 10}));
    }
    std::vector<Issue> issues;
    // The callback collects findings in the order they are raised, so the checks below also pin
    // that order: the missing family first, then the local one.
    SlideLayoutSteps::fontIssues(
        bench.typesetter, elements, bench.root(),
        [&](Issue::Severity severity, const std::string& code, const std::string& message) {
            issues.emplace_back(severity, code, message);
        });
    ASSERT_EQ(issues.size(), 2U);
    EXPECT_EQ(issues[0], Issue(Issue::Severity::warning, "font.missing",
                               "Font Nowhere isn't in the project's fonts/ or installed on this "
                               "computer, so the system font is used. Add the .ttf or .otf with "
                               "asset_add, or pick another family."));
    EXPECT_EQ(issues[1], Issue(Issue::Severity::info, "font.local",
                               "Font Upright Sans comes from this computer, not the project's "
                               "fonts/: renders on another computer will use the system font. "
                               "Add the font file with asset_add."));
}

// Text is judged by its ink and a device by its frame. The header target suits this because it
// sets no minimum text size, so text at size 20 raises no second issue.
TEST(SlideLayoutStyle, SafeAreaChecks) {
    const LayoutBench bench;
    const StoreTarget& target = StoreTarget::appStoreHeader();
    const Rect safe = *target.safeArea;
    const auto check = [&](const ElementLayout& element) {
        return SlideLayoutSteps::safeAreaIssues(bench.typesetter, {element}, safe, target, "a",
                                                "en-US");
    };
    // A box of text whose ink fills its frame: "xx" at size 20 is 20 wide.
    const TextSpec text{.text = "xx", .size = 20, .lineHeight = 1};
    // Pushes the text past the left edge by the given number of pixels. The vertical position
    // stays inside the safe area, so only that edge can cause an issue.
    const auto headline = [&](double outside) {
        return textElement("headline", text, Rect(safe.minX() - outside, safe.midY(), 20, 20));
    };
    // A small overhang is tolerated: 3 pixels pass and 5 are reported, so the limit lies between
    // them.
    EXPECT_TRUE(check(headline(3)).empty());
    const auto outside = check(headline(5));
    ASSERT_EQ(outside.size(), 1U);
    EXPECT_EQ(outside[0],
              Issue(Issue::Severity::warning, "creative.safe-area",
                    "headline reaches outside the safe area, where some devices crop or cover "
                    "it. Keep every word inside the safe area.",
                    "a", target.id, "en-US", "slide:a/headline"));

    ElementLayout device;
    device.id = "device";
    device.label = "Device";
    device.kind = ElementLayout::Kind::device;
    device.frame = Rect(0, 0, 50, 50);
    // The device must lie wholly outside for "creative.outside" to apply, so a header whose safe
    // area reached this corner would stop the test here.
    ASSERT_FALSE(device.frame.intersects(safe));
    EXPECT_EQ(testing::codesOf(check(device)), std::vector<std::string>{"creative.outside"});
    // Each variant below copies the device and changes one field, so the missing issue can be put
    // down to that field alone: another kind, a fade, or the decorative flag.
    ElementLayout shape = device;
    shape.kind = ElementLayout::Kind::shape;
    EXPECT_TRUE(check(shape).empty());
    ElementLayout faded = device;
    faded.fade = 0.4;
    EXPECT_TRUE(check(faded).empty());
    ElementLayout decorative = device;
    decorative.decorative = true;
    EXPECT_TRUE(check(decorative).empty());
}

// What counts is the size as drawn, the spec's size times the draw scale. Both cases come to 100
// pixels: 100 * 1 against a minimum of 130, and 200 * 0.5 against 110. Without the draw scale, the
// second would pass at 200.
TEST(SlideLayoutStyle, SmallTextOnBothCanvases) {
    const LayoutBench bench;
    struct Case {
        const StoreTarget& target;
        double size;
        double drawScale;
        std::string message;
    };
    const Case cases[] = {
        {StoreTarget::appStoreUniversal(), 100, 1,
         "Caption is 100px; in search results that's under 130px, too small to read on iPhone. "
         "Make it bigger or drop it."},
        {StoreTarget::appStoreSearch(), 200, 0.5,
         "Caption is 100px; in search results that's under 110px, too small to read on iPhone. "
         "Make it bigger or drop it."},
    };
    for (const Case& example : cases) {
        const Rect safe = *example.target.safeArea;
        // Centred in the safe area so that the size finding is the only one.
        ElementLayout caption = textElement("caption", TextSpec{.text = "x", .size = example.size},
                                            Rect(safe.midX() - 10, safe.midY() - 10, 20, 20));
        // Messages open with the label, which the helper had set to the lowercase id.
        caption.label = "Caption";
        caption.drawScale = example.drawScale;
        const auto issues = SlideLayoutSteps::safeAreaIssues(bench.typesetter, {caption}, safe,
                                                             example.target, "a", "en-US");
        ASSERT_EQ(issues.size(), 1U) << example.target.id;
        EXPECT_EQ(issues[0].code, "creative.text-small");
        EXPECT_EQ(issues[0].severity, Issue::Severity::info);
        EXPECT_EQ(issues[0].message, example.message);
    }
    // Other canvases have no minimum.
    const Rect header = *StoreTarget::appStoreHeader().safeArea;
    const ElementLayout tiny = textElement("caption", TextSpec{.text = "x", .size = 10},
                                           Rect(header.midX(), header.midY(), 20, 20));
    EXPECT_TRUE(SlideLayoutSteps::safeAreaIssues(bench.typesetter, {tiny}, header,
                                                 StoreTarget::appStoreHeader(), "a", "en-US")
                    .empty());
}

TEST(SlideLayoutStyle, InkBoundsNarrowToTheInkAndTurnAboutTheFrame) {
    const LayoutBench bench;
    // Size 8: each of the 17 letters advances 4 px, so centred in 92 px
    // their ink runs from 12 to 80.
    const TextSpec centred{
        .text = "xxxxxxxxxxxxxxxxx", .size = 8, .alignment = TextAlign::center, .lineHeight = 1};
    // The 68 pixels of ink leave 24 of the 92 free, 12 on each side, so the left edge is 100 + 12
    // = 112. The height stays that of the frame.
    EXPECT_EQ(bench.engine.inkBounds(textElement("t", centred, Rect(100, 50, 92, 30))),
              Rect(112, 50, 68, 30));

    // Left-aligned in 200 px the ink is (100, 50, 68, 30); a quarter turn
    // goes about the frame's centre (200, 65), not the ink's.
    TextSpec left = centred;
    left.alignment = TextAlign::left;
    ElementLayout element = textElement("t", left, Rect(100, 50, 200, 30));
    element.rotation = 90;
    const Rect turned = bench.engine.inkBounds(element);
    // Relative to the centre (200, 65) the ink spans -100 to -32 across and -15 to 15 down. The
    // turn swaps the axes: x runs from 185 to 215 and y from -35 to 33. A turn the other way would
    // put the top at 97, so this also fixes the direction.
    EXPECT_NEAR(turned.minX(), 185, 1e-9);
    EXPECT_NEAR(turned.width(), 30, 1e-9);
    EXPECT_NEAR(turned.minY(), 65 - 100, 1e-9);
    EXPECT_NEAR(turned.height(), 68, 1e-9);

    // The draw scale too works about the frame's centre. At 0.5 the ink becomes (150, 57.5, 34,
    // 15), not a rectangle shrunk towards its own middle.
    element.rotation = 0;
    element.drawScale = 0.5;
    EXPECT_EQ(bench.engine.drawnInkBounds(element),
              scaledAbout(Rect(100, 50, 68, 30), 0.5, {200, 65}));

    ElementLayout device;
    device.kind = ElementLayout::Kind::device;
    device.frame = Rect(1, 2, 3, 4);
    // Only text is narrowed here; a device's ink bounds are simply its frame.
    EXPECT_EQ(bench.engine.inkBounds(device), device.frame);
}

}  // namespace
}  // namespace kelto
