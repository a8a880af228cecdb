/*
 * Checks reading and typing text through the model: which string a layout yields in the current
 * locale, and what setText writes, merges, removes or ignores. A layout's owner and id lead to a
 * built-in field of a slide or creative, or to a free element on a slide or spread. Edits change
 * the current locale's string, become undo steps and are saved after a delay, which the tests
 * reach by advancing virtual time.
 */
#include <gtest/gtest.h>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "ModelFixture.hpp"

namespace kelto::testing {
namespace {

ElementLayout builtIn(const std::string& owner, const std::string& id, const std::string& label) {
    ElementLayout layout;
    layout.id = id;
    layout.owner = ElementOwner::slide(owner);
    layout.label = label;
    return layout;
}

Project textProject() {
    Project project = FixturePackage::sampleProject();
    // The eyebrow has only an "en-US" string and the note only an "en" one, so reading either in
    // de-DE has to fall back to English.
    project.slides[0].eyebrow = LocalizedText(std::map<std::string, std::string>{{"en-US", "New"}});
    project.slides[0].elements = {SlideElement{
        .id = "note",
        .text = LocalizedText(std::map<std::string, std::string>{{"en", "Plain English"}})}};
    project.spreads = {Spread{.id = "pair",
                              .slides = {"intro", "notes"},
                              .elements = {SlideElement{.id = "banner", .text = "Across"}}}};
    project.creatives = {
        Creative{.canvas = "ios.header", .slide = Slide{.id = "hero", .headline = "Hero words"}}};
    return project;
}

class ProjectModelText : public ModelFixture {
protected:
    ProjectModelText() : ModelFixture(textProject()) {}
};

TEST_F(ProjectModelText, ReadsTheTextOfEveryKindOfLayoutInTheLocale) {
    model->setLocale("de-DE");
    ElementLayout spreadText;
    spreadText.id = "banner";
    spreadText.owner = ElementOwner::spread("pair");
    struct Case {
        std::string name;
        ElementLayout layout;
        std::optional<std::string> text;
    };
    // With de-DE set, the headline gives its own "Die intro", while texts without a German string
    // give what they have. An absent optional text, an element without text and a missing slide
    // all read as nullopt.
    const std::vector<Case> cases = {
        {"a headline in its own locale", builtIn("intro", "headline", "Headline"), "Die intro"},
        {"an eyebrow falling back to English", builtIn("intro", "eyebrow", "Eyebrow"), "New"},
        {"a missing subhead", builtIn("intro", "subhead", "Subhead"), std::nullopt},
        {"a creative's headline", builtIn("hero", "headline", "Headline"), "Hero words"},
        {"a free element on a slide", builtIn("intro", "note", "Text"), "Plain English"},
        {"a free element on a spread", spreadText, "Across"},
        {"a device has no text", builtIn("intro", "device", "Device"), std::nullopt},
        {"a slide that is gone", builtIn("gone", "headline", "Headline"), std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(model->text(testCase.layout), testCase.text);
    }
}

TEST_F(ProjectModelText, TypingIntoAHeadlineIsOneStepNamedAfterIt) {
    const ElementLayout field = builtIn("intro", "headline", "Headline");
    // The keystrokes are 0.3 s apart, so "T", "Ty" and "Typed" merge, and one undo returns to "The
    // intro" instead of "Ty". The German string must survive, since typing touches the current
    // locale alone.
    model->setText(field, "T");
    runtime.advance(0.3);
    model->setText(field, "Ty");
    runtime.advance(0.3);
    model->setText(field, "Typed");
    EXPECT_EQ(shownHeadline("intro"), "Typed");
    EXPECT_EQ(model->project().slide("intro")->headline.values.at("de-DE"), "Die intro");
    ASSERT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(undo.undoLabel(), "Edit Headline");
    // Saving is delayed, so the package is read only after a second of virtual time.
    runtime.advance(1);
    EXPECT_EQ(headline(package.read(), "intro"), "Typed");
    undo.undo();
    EXPECT_EQ(shownHeadline("intro"), "The intro");
}

TEST_F(ProjectModelText, ClearingRemovesTheLocalesStringAndEmptyOptionalTexts) {
    // An empty text erases the locale's entry instead of storing an empty string, which would hide
    // the fallback to other locales.
    model->setText(builtIn("intro", "headline", "Headline"), "");
    const Slide intro = *model->project().slide("intro");
    EXPECT_FALSE(intro.headline.values.contains("en-US"));
    EXPECT_TRUE(intro.headline.values.contains("de-DE"));

    // The eyebrow had en-US as its sole string, so clearing it leaves nothing and the whole
    // optional is reset; the headline above still had its German one.
    model->setText(builtIn("intro", "eyebrow", "Eyebrow"), "");
    EXPECT_EQ(model->project().slide("intro")->eyebrow, std::nullopt);

    // Setting an absent optional text creates it with a string for the current locale only.
    model->setText(builtIn("notes", "subhead", "Subhead"), "Added");
    EXPECT_EQ(model->project().slide("notes")->subhead,
              LocalizedText(std::map<std::string, std::string>{{"en-US", "Added"}}));
    EXPECT_EQ(undo.undoLabel(), "Edit Subhead");
}

// No virtual time passes between these edits, so time alone would let them merge. They differ in
// field or board, which makes four steps.
TEST_F(ProjectModelText, EditsOfTwoTextsOrTwoBoardsAreSeparateSteps) {
    model->setText(builtIn("intro", "headline", "Headline"), "A");
    model->setText(builtIn("intro", "eyebrow", "Eyebrow"), "B");
    model->setText(builtIn("notes", "headline", "Headline"), "C");
    model->setText(builtIn("hero", "headline", "Headline"), "D");
    EXPECT_EQ(undo.undoCount(), 4U);
    EXPECT_EQ(model->project().creative("hero")->slide.headline.values.at("en-US"), "D");
}

TEST_F(ProjectModelText, TextsThatCannotBeSetChangeNothing) {
    const Project before = model->project();
    model->setText(builtIn("gone", "headline", "Headline"), "Nowhere");
    // Typing the words already shown counts as no change, so it adds no step and schedules no
    // save, just like the missing slide above.
    model->setText(builtIn("intro", "headline", "Headline"), "The intro");
    EXPECT_TRUE(model->project() == before);
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_FALSE(model->hasPendingSave());
}

}  // namespace
}  // namespace kelto::testing
