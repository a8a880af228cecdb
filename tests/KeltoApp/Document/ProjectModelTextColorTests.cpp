/*
 * Checks how the model reads, sets and applies suggested text colours, and how those edits reach
 * the undo history. A colour lives in one of two places: a slide's textColors map, keyed by field
 * id, for built-in texts, or the color member of a free element on a slide or spread. The tests
 * describe a text with an ElementLayout, hand it to the model, then compare the project and the
 * undo steps. Virtual time affects which edits merge, so the tests advance it by hand.
 */
#include <gtest/gtest.h>

#include "EditingFixture.hpp"

namespace kelto::testing {
namespace {

const RGBColor pureRed(1, 0, 0, 1);
const RGBColor blue(0, 0, 1, 1);

// The id "headline" names three different texts here: intro's built-in field, which has no colour,
// a blue free element on intro and a red free element on spread s1. A lookup by id alone would
// therefore read or change the wrong one.
Project colorProject() {
    Project project = projectWithSlides({"intro", "notes"});
    project.slides[0].textColors = {{"subhead", blue}};
    project.slides[0].elements = {SlideElement{.id = "headline", .color = blue},
                                  SlideElement{.id = "note", .color = pureRed}};
    project.spreads = {Spread{.id = "s1",
                              .slides = {"intro", "notes"},
                              .elements = {SlideElement{.id = "headline", .color = pureRed}}}};
    project.creatives = {
        Creative{.canvas = "ios.header", .slide = Slide{.id = "hero", .headline = "Hero"}}};
    return project;
}

class ProjectModelTextColors : public EditingFixture {
protected:
    ProjectModelTextColors() : EditingFixture(colorProject()) {}
};

ElementLayout field(const std::string& board, const std::string& id, const std::string& label) {
    return laidOut(ElementOwner::slide(board), id, ElementLayout::Kind::text, label);
}

TEST_F(ProjectModelTextColors, AColourIsReadWhereTheTextKeepsIt) {
    struct Case {
        std::string name;
        ElementLayout layout;
        std::optional<RGBColor> color;
    };
    // The first case expects no colour although intro has a blue free element called headline, so
    // a built-in field must not fall through to the elements. A missing board or element gives
    // nullopt rather than a failure.
    const std::vector<Case> cases = {
        {"a headline without its own colour", field("intro", "headline", "Headline"), std::nullopt},
        {"a subhead with one", field("intro", "subhead", "Subhead"), blue},
        {"a free text", field("intro", "note", "Text"), pureRed},
        {"a spread's free text called headline", laidOut(ElementOwner::spread("s1"), "headline"),
         pureRed},
        {"a board that is gone", field("gone", "headline", "Headline"), std::nullopt},
        {"an element that is gone", field("intro", "gone", "Text"), std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(model->textColor(testCase.layout), testCase.color);
    }
}

TEST_F(ProjectModelTextColors, ASlidesOwnTextsKeepTheirColourOnTheBoard) {
    const ElementLayout headline = field("intro", "headline", "Headline");
    model->setTextColor(headline, pureRed, "color");
    const Slide intro = *model->project().slide("intro");
    EXPECT_EQ(intro.textColors.at("headline"), pureRed);
    // The free element that happens to be called headline is not the field.
    EXPECT_EQ(intro.elements[0].color, blue);
    EXPECT_EQ(undo.undoLabel(), "Change Headline Color");

    runtime.advance(5);
    // Passing nullopt erases the map entry instead of storing a default colour, and the reset is
    // an undo step of its own.
    model->setTextColor(headline, std::nullopt);
    EXPECT_FALSE(model->project().slide("intro")->textColors.contains("headline"));
    EXPECT_EQ(undo.undoLabel(), "Change Headline Color");
    EXPECT_EQ(undo.undoCount(), 2U);

    // The creative's board is addressed with the same slide owner as an ordinary slide, although
    // it is stored in project.creatives.
    model->setTextColor(field("hero", "headline", "Headline"), pureRed);
    EXPECT_EQ(model->project().creative("hero")->slide.textColors.at("headline"), pureRed);
}

TEST_F(ProjectModelTextColors, ColourDragsMergePerField) {
    const ElementLayout headline = field("intro", "headline", "Headline");
    const ElementLayout subhead = field("intro", "subhead", "Subhead");
    // The three edits come 0.3 s apart on one field with one key, so they form a single step even
    // though the last colour equals the first.
    for (const RGBColor& color : {pureRed, blue, pureRed}) {
        model->setTextColor(headline, color, "color");
        runtime.advance(0.3);
    }
    EXPECT_EQ(undo.undoCount(), 1U);
    // Only 0.3 s have passed and the key is the same word, so neither time nor key separates this
    // edit from the drag; the different field does.
    model->setTextColor(subhead, pureRed, "color");
    EXPECT_EQ(undo.undoCount(), 2U);
    // The same word on another slide's headline is another step too.
    model->setTextColor(field("notes", "headline", "Headline"), pureRed, "color");
    EXPECT_EQ(undo.undoCount(), 3U);
}

TEST_F(ProjectModelTextColors, AFreeTextTakesTheColourItself) {
    const ElementLayout banner = laidOut(ElementOwner::spread("s1"), "headline");
    model->setTextColor(banner, blue, "color");
    EXPECT_EQ(model->project().spreads[0].elements[0].color, blue);
    EXPECT_EQ(undo.undoLabel(), "Change Color");
    runtime.advance(5);
    model->setTextColor(banner, std::nullopt);
    EXPECT_EQ(model->project().spreads[0].elements[0].color, std::nullopt);
    EXPECT_EQ(undo.undoLabel(), "Change Color");

    // Neither call may add a step: the first names a board that does not exist, and the second
    // sets the blue that subhead already has.
    const std::size_t steps = undo.undoCount();
    model->setTextColor(field("gone", "headline", "Headline"), pureRed);
    model->setTextColor(field("intro", "subhead", "Subhead"), blue);
    EXPECT_EQ(undo.undoCount(), steps);
}

TEST_F(ProjectModelTextColors, ASuggestedColourGoesToTheTextTheIssueNamesAndSelectsIt) {
    model->setSelection("intro");
    // A suggestion is applied to an element laid out on the selected board, so the layouts have to
    // be recorded before applySuggestedColor can find either text.
    recordLayout("intro", {field("intro", "headline", "Headline"), field("intro", "note", "Text")});
    const auto contrast = [](std::optional<std::string> element, std::optional<std::string> hex) {
        return Issue(Issue::Severity::warning, "text.contrast", "Low contrast.", "intro",
                     std::nullopt, std::nullopt, std::move(element), std::move(hex));
    };

    model->applySuggestedColor(contrast("slide:intro/headline", "#112233"));
    EXPECT_EQ(model->project().slide("intro")->textColors.at("headline"),
              RGBColor::fromHex("#112233"));
    EXPECT_EQ(model->selectedElement(), "slide:intro/headline");
    EXPECT_EQ(undo.undoLabel(), "Change Headline Color");

    // Again: nothing more to undo, but the headline is selected again.
    model->setSelectedElement(std::nullopt);
    model->applySuggestedColor(contrast("slide:intro/headline", "#112233"));
    EXPECT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(model->selectedElement(), "slide:intro/headline");

    // No virtual time passes between the two suggestions, yet they stay separate steps because
    // they colour different texts.
    model->applySuggestedColor(contrast("slide:intro/note", "#445566"));
    EXPECT_EQ(model->project().slide("intro")->elements[1].color, RGBColor::fromHex("#445566"));
    EXPECT_EQ(undo.undoCount(), 2U);

    struct Case {
        std::string name;
        Issue issue;
    };
    // Each of these leaves both the history and the selection alone. Only intro's headline and
    // note were recorded, so the notes headline is not found, and "#12345" has five digits, which
    // is no valid hex colour.
    const std::vector<Case> ignored = {
        {"another slide's element", contrast("slide:notes/headline", "#112233")},
        {"a colour that is not hex", contrast("slide:intro/headline", "#12345")},
        {"no element", contrast(std::nullopt, "#112233")},
        {"no suggestion", contrast("slide:intro/headline", std::nullopt)},
    };
    for (const Case& testCase : ignored) {
        SCOPED_TRACE(testCase.name);
        model->setSelectedElement(std::nullopt);
        model->applySuggestedColor(testCase.issue);
        EXPECT_EQ(undo.undoCount(), 2U);
        EXPECT_EQ(model->selectedElement(), std::nullopt);
    }

    model->setSelection("notes");  // laid out for nothing yet
    model->applySuggestedColor(contrast("slide:intro/headline", "#778899"));
    EXPECT_EQ(undo.undoCount(), 2U);
}

}  // namespace
}  // namespace kelto::testing
