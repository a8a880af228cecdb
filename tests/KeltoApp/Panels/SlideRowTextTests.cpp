/*
 * Checks the rules for texts and shapes in the rows of the slide list, using plain values without
 * a view. The project decides which part of a spread's band a row draws and whether it carries the
 * label. Captions are taken from the text of a slide or creative with its markup removed, and have
 * fallbacks for empty text and unknown canvases.
 */
#include <gtest/gtest.h>

#include "KeltoApp/Panels/SlideRowText.hpp"

namespace kelto::testing {
namespace {

namespace Text = app::SlideRowText;

// Slides have nothing but ids here. The spread is whatever run a test passes, even one of a single
// slide.
Project fourSlides(std::vector<std::string> spread) {
    Project project;
    for (const char* id : {"a", "b", "c", "d"}) {
        project.slides.push_back(Slide{.id = id});
    }
    project.spreads.push_back(Spread{.id = "s", .slides = std::move(spread)});
    return project;
}

TEST(SpreadBand, InsetsAndRoundsOnlyTheEndsOfTheRun) {
    const QRectF row(0, 100, 240, 60);
    struct Case {
        std::vector<std::string> spread;
        std::string slide;
        std::optional<Text::SpreadBand> band;
    };
    // The sides are inset by 6, so a row 240 wide gives a band 228 wide. The first row also loses
    // 2 at the top and runs from 102 to 160, the last loses 2 at the bottom and ends at 158, and a
    // middle row keeps its full 60 so that the bands meet without a gap. A run of one is both
    // first and last: 60 - 2 - 2 = 56, rounded at both ends.
    const std::vector<Case> cases = {
        {{"b", "c", "d"}, "a", std::nullopt},
        {{"b", "c", "d"}, "b", Text::SpreadBand{QRectF(6, 102, 228, 58), 10, 0}},
        {{"b", "c", "d"}, "c", Text::SpreadBand{QRectF(6, 100, 228, 60), 0, 0}},
        {{"b", "c", "d"}, "d", Text::SpreadBand{QRectF(6, 100, 228, 58), 0, 10}},
        {{"c"}, "c", Text::SpreadBand{QRectF(6, 102, 228, 56), 10, 10}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Text::spreadBand(fourSlides(test.spread), test.slide, row), test.band)
            << test.slide;
    }
    const QPainterPath path = Text::bandPath(Text::SpreadBand{QRectF(6, 102, 228, 58), 10, 0});
    EXPECT_EQ(path.boundingRect(), QRectF(6, 102, 228, 58));
    // Rounded at the top corners only.
    EXPECT_FALSE(path.contains(QPointF(6.5, 102.5)));
    // This point is half a unit inside the left edge at 6 and the bottom edge at 160. It must be
    // filled because that corner is square, while the same distance from the top corner falls
    // outside its radius of 10.
    EXPECT_TRUE(path.contains(QPointF(6.5, 159.5)));
}

TEST(SlideRowText, SpreadLabelOnlyOnTheFirstRow) {
    const Project project = fourSlides({"b", "c", "d"});
    // The label counts the whole spread, not the slides that follow, and a slide outside the
    // spread has none.
    EXPECT_EQ(Text::spreadLabel(project, "b"), "Spread · 3 slides");
    EXPECT_EQ(Text::spreadLabel(project, "c"), std::nullopt);
    EXPECT_EQ(Text::spreadLabel(project, "a"), std::nullopt);
}

TEST(SlideRowText, SlideCaptionsAndTitles) {
    struct Case {
        std::optional<LocalizedText> eyebrow;
        LocalizedText headline;
        std::optional<std::string> shownEyebrow;
        std::string title;
    };
    // An empty eyebrow counts as none, and a filled one is shown in capitals. Titles lose the size
    // mark and the asterisks, and a line break becomes a space. A slide without a headline falls
    // back to its id, so its row still has a name.
    const std::vector<Case> cases = {
        {LocalizedText(""), "Plain", std::nullopt, "Plain"},
        {LocalizedText("New in 2.0"), "Plain", "NEW IN 2.0", "Plain"},
        {std::nullopt, "{1.2}Write faster\n**every day**", std::nullopt, "Write faster every day"},
        {std::nullopt, LocalizedText(), std::nullopt, "slide-id"},
    };
    for (const Case& test : cases) {
        const Slide slide{.id = "slide-id", .eyebrow = test.eyebrow, .headline = test.headline};
        EXPECT_EQ(Text::eyebrow(slide, "en-US"), test.shownEyebrow);
        EXPECT_EQ(Text::slideTitle(slide, "en-US"), test.title);
    }
}

TEST(SlideRowText, CreativeTitlesKindLinesAndMotion) {
    Creative art{.canvas = "ios.header", .slide = Slide{.id = "art", .headline = ""}};
    art.slide.elements = {
        SlideElement{.id = "empty", .kind = SlideElement::Kind::text},
        SlideElement{.id = "t1",
                     .kind = SlideElement::Kind::text,
                     .text = LocalizedText("  **Bold** line\nnext ")},
        SlideElement{
            .id = "t2", .kind = SlideElement::Kind::text, .text = LocalizedText("Second")}};
    // The element without text is passed over and the first one with text gives the title, trimmed
    // and freed of markup.
    EXPECT_EQ(Text::creativeTitle(art, "en-US"), "Bold line next");
    art.slide.elements.clear();
    // Unlike a slide, a creative without any text has no title at all and doesn't fall back to its
    // id.
    EXPECT_EQ(Text::creativeTitle(art, "en-US"), std::nullopt);
    art.slide.headline = "Header";
    EXPECT_EQ(Text::creativeTitle(art, "en-US"), "Header");

    EXPECT_EQ(Text::motionLength(art), std::nullopt);
    // Lengths are shown in whole seconds, so 9.6 reads as 10. A Motion left at its defaults gives
    // the same text.
    art.motion = Motion{.duration = 9.6};
    EXPECT_EQ(Text::motionLength(art), "10 s");
    art.motion = Motion{};
    EXPECT_EQ(Text::motionLength(art), "10 s");

    EXPECT_EQ(Text::canvasName(art), "HEADER");
    EXPECT_EQ(Text::canvasSymbol(art), "rectangle.topthird.inset.filled");
    // An unknown canvas still gets a row: its id in capitals serves as the name, with a symbol of
    // its own.
    art.canvas = "odd.canvas";
    EXPECT_EQ(Text::canvasName(art), "ODD.CANVAS");
    EXPECT_EQ(Text::canvasSymbol(art), "questionmark");
}

}  // namespace
}  // namespace kelto::testing
