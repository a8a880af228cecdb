/*
 * Checks the drawings ComponentLayout makes from component specs, down to exact rectangles,
 * colours and the order of parts. Most tests pass a spec through make(), which supplies a fixed
 * theme, slide colours, language and package path, and then pick parts out by index with std::get
 * or by type with partsOf(). Rectangles go through sameRect(), because many are sums of fractions.
 * The expected numbers are chained: a part's left edge is the previous part's right edge plus a
 * gap, so one changed measure moves the parts after it and the total size.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "KeltoKit/Render/Layout/ComponentLayout.hpp"

#include "TestSupport/FakeTypesetter.hpp"

// Geometry on the fake typesetter: a code point advances half its size plus
// the tracking, a line is its line height high, so every measure is exact.
namespace kelto {
namespace {

using testing::FakeTypesetter;
using Style = ComponentSpec::Style;
using Kind = ComponentSpec::Kind;
using Card = ComponentDrawing::Card;
using Text = ComponentDrawing::Text;
using Stars = ComponentDrawing::Stars;
using Symbol = ComponentDrawing::Symbol;

constexpr RGBColor white{1, 1, 1, 1};
// The two slide colours differ in all four channels, alpha included, so a part that takes the
// wrong one cannot compare equal by chance.
const RGBColor slideFg{0.1, 0.2, 0.3, 1};
const RGBColor slideMuted{0.4, 0.5, 0.6, 0.7};
const Theme theme = Theme::kelto();  // accent #C8216A, dark enough for white ink

ComponentDrawing make(const ComponentSpec& spec, const Theme& onTheme = theme) {
    // One typesetter is shared by all calls of this helper, so anything it records mixes the
    // calls. The test that reads longestLayout() therefore makes typesetters of its own.
    static const FakeTypesetter typesetter;
    return ComponentLayout::make(typesetter, spec, onTheme, slideFg, slideMuted, "en-US",
                                 "/p/App.kelto");
}

// Copies the parts that hold a T, in the order of the drawing. Callers often read the result with
// at(0), which throws when there is no such part and so fails the test instead of reading past the
// end.
template <typename T>
std::vector<T> partsOf(const ComponentDrawing& drawing) {
    std::vector<T> found;
    for (const auto& part : drawing.parts) {
        if (const auto* payload = std::get_if<T>(&part)) {
            found.push_back(*payload);
        }
    }
    return found;
}

::testing::AssertionResult sameRect(const Rect& actual, const Rect& expected) {
    // Expected values such as 2.3 * 100 / 2 - 59 are not exact in binary, so edges are compared
    // with an absolute tolerance far below a pixel. A NaN fails, since no comparison with it is
    // true.
    const auto close = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    if (close(actual.minX(), expected.minX()) && close(actual.minY(), expected.minY()) &&
        close(actual.width(), expected.width()) && close(actual.height(), expected.height())) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.minX() << ", " << actual.minY() << ", " << actual.width() << ", "
           << actual.height() << ") is not (" << expected.minX() << ", " << expected.minY() << ", "
           << expected.width() << ", " << expected.height() << ")";
}

TEST(ComponentLayout, MeasuresAreTheOneLineWidthPlusTwoAndTheRoundedUpHeight) {
    const FakeTypesetter typesetter;
    const TextSpec spec{.text = "Hi **you**\nthere", .size = 40, .lineHeight = 1.18};
    // "Hi you" and "there" on one line: 11 advances of 20.
    EXPECT_EQ(ComponentLayout::naturalWidth(typesetter, spec), 222);
    // The two extra pixels are added to an empty text as well, so a natural width is not zero.
    EXPECT_EQ(ComponentLayout::naturalWidth(typesetter, TextSpec{.text = "", .size = 40}), 2);
    // The line break counts here, though 222 would fit on one line of 1000. The fitted width is
    // the column that was offered, not the width of the text.
    const TextLayout::Fitted fitted = ComponentLayout::fitted(typesetter, spec, 1000);
    EXPECT_EQ(fitted.size, (Size{1000, 95}));  // 2 × 47.2 rounded up
    EXPECT_EQ(fitted.lineCount, 2);
    EXPECT_EQ(fitted.fontSize, 40);
    EXPECT_FALSE(fitted.overflow);
}

// The text has a little over two million characters of 50 px, about 100 million px on one line,
// yet its width stops at 100,000 plus the usual 2. Without such a limit the cost of measuring
// would grow with whatever text a slide holds.
TEST(ComponentLayout, AHugeTextIsMeasuredNoWiderAndNoDeeperThanTheCountedDepth) {
    const FakeTypesetter typesetter;
    std::string words;
    while (words.size() < 2'000'000) {
        words += "so many words ";
    }
    const TextSpec spec{.text = words, .size = 100, .lineHeight = 1.18};
    EXPECT_EQ(ComponentLayout::naturalWidth(typesetter, spec), 100'002);
    const TextLayout::Fitted fitted = ComponentLayout::fitted(typesetter, spec, 1000);
    // At 118 px a line, 847 lines end at 99,946. The 848th still starts above 100,000, so it is
    // counted, while the height itself is cut at 100,000.
    EXPECT_EQ(fitted.size.height, 100'000);
    // The lines above that depth: 118 px each.
    EXPECT_EQ(fitted.lineCount, 848);
    EXPECT_LT(typesetter.longestLayout(), 200'000u);

    // A title on one line is set in a column as wide as the widest line
    // measured, and as deep as lines are counted: a part of the text fills it.
    const FakeTypesetter drawn;
    const ComponentDrawing rating =
        ComponentLayout::make(drawn, {.type = Kind::rating, .title = LocalizedText(words)}, theme,
                              slideFg, slideMuted, "en-US", "/p/App.kelto");
    // A rating's title is set 4 wider than its natural width, here 100,002 + 4.
    EXPECT_DOUBLE_EQ(partsOf<Text>(rating).at(0).rect.width(), 100'006);
    EXPECT_LT(drawn.longestLayout(), 20'000u);
}

TEST(ComponentLayout, TextsAreSetInTheLocaleOfTheSlide) {
    const ComponentDrawing drawing = make({.type = Kind::notification,
                                           .title = LocalizedText("Hi"),
                                           .subtitle = LocalizedText("Yo")});
    const std::vector<Text> texts = partsOf<Text>(drawing);
    // Without this check an empty list would skip the loop and the test would pass having compared
    // nothing.
    ASSERT_FALSE(texts.empty());
    for (const Text& text : texts) {
        EXPECT_EQ(text.spec.language, "en-US") << text.spec.text;
    }
}

TEST(ComponentLayout, RatingWithoutValueHasFiveGoldStarsAndTheTitleInTheTextColour) {
    const ComponentDrawing drawing = make({.type = Kind::rating, .title = LocalizedText("Loved")});
    ASSERT_EQ(drawing.parts.size(), 3u);
    // std::get throws when the part is of another type, so reading by index also fixes the order:
    // the card first, then the stars, then the title.
    const auto stars = std::get<Stars>(drawing.parts[1]);
    // The pill is 2.3 × 100 = 230 high, with its middle at 115. Stars 92 high therefore start at
    // 115 - 46 = 69, after a left padding of 95.
    EXPECT_TRUE(sameRect(stars.rect, Rect(95, 69, 516, 92)));
    EXPECT_EQ(stars.value, 5);
    EXPECT_EQ(stars.color, ComponentLayout::gold);
    EXPECT_EQ(stars.empty, ComponentLayout::gold.withAlpha(0.28));
    const auto title = std::get<Text>(drawing.parts[2]);
    EXPECT_EQ(title.spec.text, "Loved");
    EXPECT_EQ(title.spec.color, TextLayout::darkInk);
    EXPECT_EQ(title.spec.weight, FontWeight::semibold);
    // After the stars' right edge and a gap of 42; 4 wider than its 252.
    EXPECT_TRUE(sameRect(title.rect, Rect(653, 2.3 * 100 / 2 - 59, 256, 118)));
    // "Loved" is 5 × 50 + 2 = 252 wide. The pill counts that natural width and not the 256 of the
    // title's rectangle, so the 4 extra pixels reach into the right padding.
    EXPECT_DOUBLE_EQ(drawing.size.width, 653 + 252 + 95);
    const auto card = std::get<Card>(drawing.parts[0]);
    EXPECT_EQ(card.color, white);
    // A radius of half the height makes both ends full half circles, which is what turns the card
    // into a pill.
    EXPECT_DOUBLE_EQ(card.radius, drawing.size.height / 2);
}

TEST(ComponentLayout, RatingValueIsShownWithOneDecimalAndMutesTheTitle) {
    const ComponentDrawing drawing =
        make({.type = Kind::rating, .title = LocalizedText("Loved"), .value = 4.76});
    const auto texts = partsOf<Text>(drawing);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].spec.text, "4.8");
    EXPECT_EQ(texts[0].spec.weight, FontWeight::heavy);
    // The value starts 50 after the stars' right edge at 611. "4.8" is 3 × 50 + 2 = 152 wide, so
    // it ends at 813, and the gap of 42 puts the title at 855. As with the title, the rectangle is
    // 4 wider than the text.
    EXPECT_TRUE(sameRect(texts[0].rect, Rect(661, 2.3 * 100 / 2 - 59, 156, 118)));
    EXPECT_EQ(texts[1].spec.color, TextLayout::darkInk.withAlpha(0.58));
    EXPECT_TRUE(sameRect(texts[1].rect, Rect(855, 2.3 * 100 / 2 - 59, 256, 118)));
    EXPECT_DOUBLE_EQ(drawing.size.width, 855 + 252 + 95);
    // The stars carry the value as given; painting fills 76 % of the fifth.
    EXPECT_EQ(partsOf<Stars>(drawing).at(0).value, 4.76);
    // Without a title the pill ends after the value.
    EXPECT_DOUBLE_EQ(make({.type = Kind::rating, .value = 4.76}).size.width, 813 + 95);
}

TEST(ComponentLayout, EmptyBadgeIsAPillAroundOneSpace) {
    const ComponentDrawing drawing = make({.type = Kind::badge});
    // A badge without a title sets a single space, so the pill keeps a text and its width is 190 +
    // 52 = 242 rather than the bare padding.
    EXPECT_DOUBLE_EQ(drawing.size.width, 2 * 95 + 52);  // " " is 50 wide, plus 2
    const auto texts = partsOf<Text>(drawing);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].spec.text, " ");
    EXPECT_TRUE(partsOf<Symbol>(drawing).empty());
}

TEST(ComponentLayout, BadgeSymbolIsInTheHighlightAndMovesTheText) {
    const ComponentDrawing drawing =
        make({.type = Kind::badge, .title = LocalizedText("New"), .symbol = "star.fill"});
    const auto symbol = partsOf<Symbol>(drawing).at(0);
    EXPECT_EQ(symbol.name, "star.fill");
    EXPECT_TRUE(
        sameRect(symbol.rect, Rect(95, (2.3 * 100 - 1.15 * 100) / 2, 1.15 * 100, 1.15 * 100)));
    // adjusted() may give no colour, and the accent is then used as it is. The expectation repeats
    // that fallback, so it holds for a theme accent of either kind.
    EXPECT_EQ(symbol.color, theme.accent.adjusted(3, white).value_or(theme.accent));
    // The symbol is 115 wide and followed by a gap of 42: 95 + 115 + 42 = 252.
    EXPECT_EQ(partsOf<Text>(drawing).at(0).rect.minX(), 252);
    EXPECT_DOUBLE_EQ(drawing.size.width, 252 + 152 + 95);
}

TEST(ComponentLayout, CalloutIsAnAccentPillWithATailUnlessClear) {
    const ComponentDrawing callout =
        make({.type = Kind::callout, .title = LocalizedText("Tap here")});
    ASSERT_EQ(callout.parts.size(), 3u);
    EXPECT_EQ(std::get<Card>(callout.parts[0]).color, theme.accent);
    const auto tail = std::get<ComponentDrawing::Tail>(callout.parts[1]);
    // The tail starts at 228, two pixels above the pill's lower edge at 230, so the two overlap.
    // It ends at 228 + 64 = 292, which is the height of the whole drawing.
    EXPECT_TRUE(sameRect(tail.rect, Rect(140, 2.28 * 100, 93, 64)));
    EXPECT_EQ(tail.color, theme.accent);
    const auto text = std::get<Text>(callout.parts[2]);
    EXPECT_EQ(text.spec.weight, FontWeight::bold);
    EXPECT_EQ(text.spec.color, white);
    EXPECT_EQ(callout.size, (Size{95 + 402 + 95, 292}));

    // A short callout keeps its tail inside the pill.
    const ComponentDrawing shortOne = make({.type = Kind::callout});
    // The tail normally starts at 140, but not further right than the width less 124. Being 93
    // wide, it then ends 31 before the pill's right edge, inside the drawing.
    EXPECT_DOUBLE_EQ(partsOf<ComponentDrawing::Tail>(shortOne).at(0).rect.minX(),
                     shortOne.size.width - 124);

    // Clear leaves out the card, the tail and the side padding, so the width is the text's own
    // 402. The height stays that of the pill, and the text takes the slide's colour as it has no
    // accent behind it.
    const ComponentDrawing clear =
        make({.type = Kind::callout, .style = Style::clear, .title = LocalizedText("Tap here")});
    ASSERT_EQ(clear.parts.size(), 1u);
    EXPECT_EQ(std::get<Text>(clear.parts[0]).spec.color, slideFg);
    EXPECT_DOUBLE_EQ(clear.size.width, 402);
    // 2.3 × 100 as computed: a hair under 230, never rounded.
    EXPECT_LT(clear.size.height, 230);
    EXPECT_NEAR(clear.size.height, 230, 1e-9);
}

TEST(ComponentLayout, ClearNotificationIsLaidOutAsLight) {
    ComponentSpec spec{.type = Kind::notification,
                       .title = LocalizedText("Hi"),
                       .subtitle = LocalizedText("Your order shipped")};
    // The first drawing leaves the style unset. Whole drawings are compared, so unset, light and
    // clear have to agree in all their parts and in size.
    const ComponentDrawing light = make(spec);
    spec.style = Style::light;
    EXPECT_EQ(make(spec), light);
    spec.style = Style::clear;
    EXPECT_EQ(make(spec), light);
}

TEST(ComponentLayout, NotificationGeometry) {
    const ComponentDrawing drawing =
        make({.type = Kind::notification, .title = LocalizedText("Hi")});
    ASSERT_EQ(drawing.parts.size(), 5u);
    EXPECT_EQ(drawing.size, (Size{1000, 180}));  // the icon's 104 + 76
    const auto card = std::get<Card>(drawing.parts[0]);
    EXPECT_TRUE(sameRect(card.rect, Rect(0, 0, 1000, 180)));
    EXPECT_EQ(card.radius, 58);
    const auto icon = std::get<Card>(drawing.parts[1]);
    // The icon is padded by 38 on all sides: 38 + 104 + 38 = 180 gives the height. The text column
    // starts 30 after it, at 172, and ends at 1000 - 38 = 962, which leaves 790.
    EXPECT_TRUE(sameRect(icon.rect, Rect(38, 38, 104, 104)));
    EXPECT_EQ(icon.color, theme.accent);
    const auto bell = std::get<Symbol>(drawing.parts[2]);
    // A symbol that was not set falls back to the bell, unlike the empty name at the end of this
    // test.
    EXPECT_EQ(bell.name, "bell.fill");
    EXPECT_TRUE(
        sameRect(bell.rect, Rect(38 + 24.96, 38 + 24.96, 104 - 2 * 24.96, 104 - 2 * 24.96)));
    EXPECT_EQ(bell.color, white);
    // "now" is 50 wide; the title takes the rest of the 790 column but 20.
    const auto title = std::get<Text>(drawing.parts[3]);
    EXPECT_TRUE(sameRect(title.rect, Rect(172, 66, 720, 48)));
    const auto now = std::get<Text>(drawing.parts[4]);
    EXPECT_EQ(now.spec.text, "now");
    EXPECT_EQ(now.spec.alignment, TextAlign::right);
    EXPECT_TRUE(sameRect(now.rect, Rect(912, 70, 50, 38)));

    // An empty symbol name stays empty: it paints nothing.
    const ComponentDrawing blank =
        make({.type = Kind::notification, .title = LocalizedText("Hi"), .symbol = ""});
    EXPECT_EQ(partsOf<Symbol>(blank).at(0).name, "");
}

TEST(ComponentLayout, NotificationImageIsAlwaysInsideThePackage) {
    // Joining an absolute path with std::filesystem discards the folder on its left. Leading
    // slashes have to be dropped first, or the last two names would point outside the package.
    for (const std::string image : {"icons/app.png", "/icons/app.png", "//icons/app.png"}) {
        const ComponentDrawing drawing =
            make({.type = Kind::notification, .title = LocalizedText("Hi"), .image = image});
        const auto icons = partsOf<ComponentDrawing::Image>(drawing);
        ASSERT_EQ(icons.size(), 1u) << image;
        EXPECT_EQ(icons[0].path, "/p/App.kelto/icons/app.png");
        EXPECT_NEAR(icons[0].radius, 0.225 * 104, 1e-12);
        // The image takes the place of the bell; the two are not stacked.
        EXPECT_TRUE(partsOf<Symbol>(drawing).empty());
    }
}

TEST(ComponentLayout, AwardTextColumnIsAtLeast200) {
    const ComponentDrawing drawing = make({.type = Kind::award, .title = LocalizedText("A")});
    // Clear by default: no card and no padding.
    EXPECT_TRUE(partsOf<Card>(drawing).empty());
    // Two laurels of 125 and two gaps of 30 frame the text column. "A" alone is narrower than 200,
    // so the minimum decides: the column runs from 155 to 355 and the right laurel starts at 385.
    EXPECT_EQ(drawing.size, (Size{250 + 60 + 200, 310}));
    const auto laurels = partsOf<ComponentDrawing::Laurel>(drawing);
    ASSERT_EQ(laurels.size(), 2u);
    EXPECT_TRUE(sameRect(laurels[0].rect, Rect(0, 0, 125, 310)));
    EXPECT_FALSE(laurels[0].mirrored);
    EXPECT_TRUE(sameRect(laurels[1].rect, Rect(385, 0, 125, 310)));
    EXPECT_TRUE(laurels[1].mirrored);
    EXPECT_EQ(laurels[0].color, slideFg.withAlpha(0.9));
    const auto title = partsOf<Text>(drawing).at(0);
    EXPECT_TRUE(title.spec.uppercase);
    EXPECT_TRUE(sameRect(title.rect, Rect(155, 155 - 46.5, 200, 93)));
}

TEST(ComponentLayout, ChecklistRows) {
    const ComponentDrawing drawing = make(
        {.type = Kind::checklist,
         .style = Style::light,
         .items = std::vector<LocalizedText>{LocalizedText("Fast"), LocalizedText(""),
                                             LocalizedText("Works offline on every device you own"),
                                             LocalizedText("Private")}});
    const auto checks = partsOf<ComponentDrawing::Check>(drawing);
    const auto texts = partsOf<Text>(drawing);
    ASSERT_EQ(checks.size(), 3u);  // the empty item is dropped
    ASSERT_EQ(texts.size(), 3u);
    // One line (64 high) is centred on the check; two lines (128) start at
    // the row's top, the check centred on the first line.
    EXPECT_TRUE(sameRect(checks[0].rect, Rect(60, 60, 66, 66)));
    // A text of 64 beside a check of 66 leaves 2 to share, so it starts 1 lower, at 61. The column
    // starts at 60 + 66 + 30 = 156 and ends at the right padding: 1000 - 60 - 156 = 784.
    EXPECT_TRUE(sameRect(texts[0].rect, Rect(156, 61, 784, 64)));
    EXPECT_TRUE(sameRect(checks[1].rect, Rect(60, 160.75, 66, 66)));
    // Rows are as high as the taller of check and text, with 34 between them: 60 + 66 + 34 = 160,
    // then 160 + 128 + 34 = 322. The dropped item leaves no second gap behind.
    EXPECT_TRUE(sameRect(texts[1].rect, Rect(156, 160, 784, 128)));
    EXPECT_TRUE(sameRect(checks[2].rect, Rect(60, 322, 66, 66)));
    EXPECT_EQ(drawing.size, (Size{1000, 322 + 66 + 60}));
    EXPECT_EQ(checks[0].mark, white);
    EXPECT_EQ(checks[0].fill, theme.accent.adjusted(3, white).value_or(theme.accent));
}

TEST(ComponentLayout, ChecklistOfEmptyItemsIsJustTheCard) {
    const auto empties = std::vector<LocalizedText>{LocalizedText(""), LocalizedText("")};
    const ComponentDrawing light =
        make({.type = Kind::checklist, .style = Style::light, .items = empties});
    ASSERT_EQ(light.parts.size(), 1u);
    // With no rows left, the card is its upper and lower padding of 60 each.
    EXPECT_TRUE(sameRect(std::get<Card>(light.parts[0]).rect, Rect(0, 0, 1000, 120)));
    EXPECT_EQ(light.size, (Size{1000, 120}));
    const ComponentDrawing clear = make({.type = Kind::checklist, .items = empties});
    EXPECT_TRUE(clear.parts.empty());
    // Clear has no padding to fall back on, yet the drawing keeps a height of 10 instead of
    // collapsing to zero. A spec with no items at all gives the same size.
    EXPECT_EQ(clear.size, (Size{1000, 10}));
    EXPECT_EQ(make({.type = Kind::checklist}).size, (Size{1000, 10}));
}

TEST(ComponentLayout, ReviewAndStatGeometry) {
    const ComponentDrawing review = make({.type = Kind::review,
                                          .title = LocalizedText("Great"),
                                          .subtitle = LocalizedText("Ana"),
                                          .value = 4});
    ASSERT_EQ(review.parts.size(), 4u);
    // Inside a padding of 64 the parts are stacked: stars to 110, a gap of 30, the quote from 140
    // to 206, a gap of 24, the name from 230 to 275, and 64 below makes 339.
    EXPECT_TRUE(sameRect(std::get<Stars>(review.parts[1]).rect, Rect(64, 64, 262, 46)));
    EXPECT_TRUE(sameRect(std::get<Text>(review.parts[2]).rect, Rect(64, 140, 872, 66)));
    EXPECT_TRUE(sameRect(std::get<Text>(review.parts[3]).rect, Rect(64, 230, 872, 45)));
    EXPECT_EQ(review.size, (Size{1000, 339}));
    // The quote is there even when empty.
    EXPECT_EQ(partsOf<Text>(make({.type = Kind::review})).size(), 1u);

    const ComponentDrawing stat = make(
        {.type = Kind::stat, .title = LocalizedText("4M"), .subtitle = LocalizedText("users")});
    const auto texts = partsOf<Text>(stat);
    ASSERT_EQ(texts.size(), 2u);
    // Clear: the number in the highlight colour, which is the accent itself.
    EXPECT_EQ(texts[0].spec.color, theme.accent);
    EXPECT_TRUE(sameRect(texts[0].rect, Rect(0, 0, 303, 320)));
    // Both texts share one column of 303, the width of the drawing. The label starts 20 below the
    // number: 320 + 20 = 340, and 340 + 107 = 447 is the total height.
    EXPECT_TRUE(sameRect(texts[1].rect, Rect(0, 340, 303, 107)));
    EXPECT_EQ(stat.size, (Size{303, 447}));
}

TEST(ComponentLayout, MarkupStaysInTheTextAndEmphasisIsTheHighlight) {
    const ComponentDrawing drawing = make({.type = Kind::rating,
                                           .style = Style::dark,
                                           .title = LocalizedText("Loved by **millions**")});
    const auto title = partsOf<Text>(drawing).at(0);
    // The asterisks have to survive layout, because whoever sets the text finds the emphasised
    // words by them.
    EXPECT_EQ(title.spec.text, "Loved by **millions**");
    EXPECT_EQ(title.spec.emphasis,
              theme.accent.adjusted(3, TextLayout::darkInk).value_or(theme.accent));
    EXPECT_EQ(title.spec.emphasisStyle, EmphasisStyle::color);
    EXPECT_FALSE(title.spec.block);
    // The markup does not count towards the width: 17 advances of 50.
    EXPECT_TRUE(sameRect(title.rect, Rect(653, 2.3 * 100 / 2 - 59, 856, 118)));
}

TEST(ComponentLayout, PalettePerStyle) {
    Theme bright = theme;
    bright.accent = *RGBColor::fromHex("#FFE066");  // luminance above 0.55
    Theme deep = theme;
    deep.accent = *RGBColor::fromHex("#1F6FEB");
    const RGBColor ink = TextLayout::darkInk;
    // One expected palette. An empty card means that no card is drawn at all, which is not the
    // same as a transparent one.
    struct Case {
        Style style;
        const Theme* theme;
        std::optional<RGBColor> card;
        RGBColor text;
        RGBColor muted;
        RGBColor highlight;
    };
    // Highlights on light and dark cards are the accent adjusted against the card's colour. On an
    // accent card that would be the accent against itself, so the ink is expected there instead,
    // and clear uses the accent unchanged.
    const auto adjusted = [](const Theme& t, const RGBColor& against) {
        return t.accent.adjusted(3, against).value_or(t.accent);
    };
    const Case cases[] = {
        {Style::light, &deep, white, ink, ink.withAlpha(0.58), adjusted(deep, white)},
        {Style::light, &bright, white, ink, ink.withAlpha(0.58), adjusted(bright, white)},
        {Style::dark, &deep, ink, white, white.withAlpha(0.66), adjusted(deep, ink)},
        {Style::accent, &deep, deep.accent, white, white.withAlpha(0.78), white},
        {Style::accent, &bright, bright.accent, ink, ink.withAlpha(0.78), ink},
        {Style::clear, &deep, std::nullopt, slideFg, slideMuted, deep.accent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.style));
        SCOPED_TRACE(c.theme->accent.hex());
        // The value is needed to see both text colours in one drawing: with it the first text is
        // the value in the full colour and the title is muted, without it the title alone would
        // take the full colour.
        const ComponentDrawing rating = make(
            {.type = Kind::rating, .style = c.style, .title = LocalizedText("Loved"), .value = 4},
            *c.theme);
        const auto cards = partsOf<Card>(rating);
        EXPECT_EQ(cards.empty() ? std::nullopt : std::optional(cards[0].color), c.card);
        const auto texts = partsOf<Text>(rating);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].spec.color, c.text);
        EXPECT_EQ(texts[1].spec.color, c.muted);
        EXPECT_EQ(texts[0].spec.emphasis, c.highlight);
        EXPECT_EQ(texts[0].spec.family, c.theme->fontFamily);
    }
}

}  // namespace
}  // namespace kelto
