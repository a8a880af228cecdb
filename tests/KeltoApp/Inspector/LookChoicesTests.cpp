/*
 * Checks the LookChoices functions that feed the inspector's pickers and carry a pick back into
 * the model. The entry functions are flattened to text and value pairs so a whole list can be
 * compared at once. Edits go through a live model, and the tests then read the slide and the undo
 * labels, since a change has to write the right field and also leave the right step behind. The
 * look tests swap the design's own looks for ones made here, while the slide tests keep the
 * fixture's default design.
 */
#include <gtest/gtest.h>

#include "KeltoApp/Inspector/LookChoices.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;

// Every look made here carries the same patch, so entries can differ only through the id and the
// name.
Variant lookChoicesLook(std::string id, std::optional<std::string> name) {
    return Variant{.id = std::move(id),
                   .name = std::move(name),
                   .patch = JSONValue(JSONValue::Object{{"appName", "Other"}})};
}

// Replaces the design's own looks rather than adding to them, so a test can state the complete
// list it expects.
Project designWithTheseLooks(std::vector<Variant> looks) {
    Project project = EditorDesign::project();
    project.variants = std::move(looks);
    return project;
}

// A divider or action among the entries fails the test but still adds its pair, so the list
// comparison that follows shows where it sat. The check has to be an EXPECT, because an ASSERT
// can't be used in a function that returns a value.
std::vector<std::pair<std::string, std::string>> listedEntries(
    const std::vector<PickerEntry>& entries) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const PickerEntry& entry : entries) {
        EXPECT_EQ(entry.kind, PickerEntry::Kind::choice);
        pairs.emplace_back(entry.text.toStdString(), entry.value.toStdString());
    }
    return pairs;
}

// Written by hand instead of being laid out; the members not set here keep their defaults.
ElementLayout lookChoicesHeadline(const std::string& boardID) {
    return ElementLayout{.id = "headline",
                         .owner = ElementOwner::slide(boardID),
                         .kind = ElementLayout::Kind::text,
                         .label = "Headline"};
}

// One look without a name and two that share one: the first needs its id as text, the others can
// only be told apart by their ids.
class LookPickerTest : public testing::EditorFixture {
protected:
    LookPickerTest()
        : EditorFixture(designWithTheseLooks({lookChoicesLook("plain", std::nullopt),
                                              lookChoicesLook("warm-a", "Warm"),
                                              lookChoicesLook("warm-b", "Warm")})) {}
};

TEST_F(LookPickerTest, ListsBaseThenEveryLookByNameOrIdFromTheBaseEvenWhileALookIsShown) {
    // The nameless look shows its id as text. Both looks called Warm stay in the list, each with
    // its own id as value.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Base", ""}, {"plain", "plain"}, {"Warm", "warm-a"}, {"Warm", "warm-b"}};
    EXPECT_EQ(listedEntries(LookChoices::lookEntries(*model)), expected);
    EXPECT_EQ(LookChoices::shownLook(*model), LookChoices::baseValue);

    // The second of the two Warm looks is picked on purpose: a lookup by name would stop at
    // warm-a.
    LookChoices::chooseLook(*model, "warm-b");
    EXPECT_EQ(model->variantID(), "warm-b");
    EXPECT_EQ(LookChoices::shownLook(*model), "warm-b");
    EXPECT_EQ(listedEntries(LookChoices::lookEntries(*model)), expected);

    LookChoices::chooseLook(*model, LookChoices::baseValue);
    // Picking the base leaves the model with no look at all, not with a look whose id is the base
    // value.
    EXPECT_EQ(model->variantID(), std::nullopt);
}

class LookPickerWithoutLooksTest : public testing::EditorFixture {
protected:
    LookPickerWithoutLooksTest() : EditorFixture(designWithTheseLooks({})) {}
};

TEST_F(LookPickerWithoutLooksTest, ListsOnlyTheBase) {
    EXPECT_EQ(listedEntries(LookChoices::lookEntries(*model)),
              (std::vector<std::pair<std::string, std::string>>{{"Base", ""}}));
}

TEST(AccentStyleEntries, NameEveryStyleInDeclarationOrderAndReadBack) {
    // Text and value are separate: the style shown as Block has the value highlight.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Color", "color"}, {"Block", "highlight"}, {"Marker", "marker"}, {"Sticker", "sticker"}};
    EXPECT_EQ(listedEntries(LookChoices::accentStyleEntries()), expected);
    // Each style must survive the trip to its value and back, or a picker would show another style
    // than the one picked.
    for (const LookChoices::AccentStyle& accent : LookChoices::accentStyles()) {
        EXPECT_EQ(LookChoices::accentStyleNamed(LookChoices::accentStyleValue(accent.style)),
                  accent.style);
    }
    EXPECT_EQ(LookChoices::accentStyleNamed(""), std::nullopt);
    // Block is the text of a style, not its value, so it reads back as no style.
    EXPECT_EQ(LookChoices::accentStyleNamed("Block"), std::nullopt);
}

class SlideChangesTest : public testing::EditorFixture {
protected:
    // Returns a fresh copy on each call, so an expectation after an edit or an undo sees the
    // current slide. The board must exist, as the result is dereferenced unchecked.
    Slide hero() const { return *model->project().slide(EditorDesign::hero); }
};

TEST_F(SlideChangesTest, EachChangeEditsItsFieldUnderItsOwnLabel) {
    const RGBColor lime(0.5, 1, 0, 1);
    LookChoices::apply(*model, EditorDesign::hero, LookChoices::layoutChange(Archetype::textOnly));
    LookChoices::apply(*model, EditorDesign::hero,
                       LookChoices::accentStyleChange(LookChoices::accentStyleNamed("highlight")));
    LookChoices::apply(*model, EditorDesign::hero, LookChoices::accentChange(lime));
    EXPECT_EQ(hero().archetype, Archetype::textOnly);
    EXPECT_EQ(hero().emphasisStyle, EmphasisStyle::highlight);
    EXPECT_EQ(hero().accent, lime);

    // An empty value clears the field, so the slide holds no style or accent of its own
    // afterwards.
    LookChoices::apply(*model, EditorDesign::hero, LookChoices::accentStyleChange(std::nullopt));
    LookChoices::apply(*model, EditorDesign::hero, LookChoices::accentChange(std::nullopt));
    EXPECT_EQ(hero().emphasisStyle, std::nullopt);
    EXPECT_EQ(hero().accent, std::nullopt);
    // Oldest step first. Clearing the style keeps the label of setting it, while clearing the
    // accent has its own, Reset Accent.
    EXPECT_EQ(undoLabels(),
              (std::vector<std::string>{"Change Layout", "Change Accent Style", "Change Accent",
                                        "Change Accent Style", "Reset Accent"}));
}

TEST_F(SlideChangesTest, AccentPicksInABurstMergeWhileTheResetStandsAlone) {
    // Three picks on one board in quick succession, as when dragging through colors, make a single
    // step.
    for (const RGBColor& color :
         {RGBColor(1, 0, 0, 1), RGBColor(0, 1, 0, 1), RGBColor(0, 0, 1, 1)}) {
        LookChoices::apply(*model, EditorDesign::hero, LookChoices::accentChange(color));
    }
    // Another board's picks never merge with these.
    LookChoices::apply(*model, EditorDesign::deviceTop,
                       LookChoices::accentChange(RGBColor(1, 1, 0, 1)));
    // Five applied changes give three steps: the merged burst, the other board's pick, and the
    // reset, which doesn't join the hero's earlier picks.
    LookChoices::apply(*model, EditorDesign::hero, LookChoices::accentChange(std::nullopt));
    EXPECT_EQ(undoLabels(),
              (std::vector<std::string>{"Change Accent", "Change Accent", "Reset Accent"}));
    // Undoing the reset alone brings back blue, the last color of the burst, which shows that the
    // merged step kept its final value.
    undo.stack().undo();
    EXPECT_EQ(hero().accent, RGBColor(0, 0, 1, 1));
}

TEST_F(SlideChangesTest, AChangeThatChangesNothingOrABoardThatHasGoneMakesNoStep) {
    // The hero board already has this layout and no accent, so the first two changes write what is
    // there. The third names a board the project doesn't hold.
    LookChoices::apply(*model, EditorDesign::hero, LookChoices::layoutChange(Archetype::hero));
    LookChoices::apply(*model, EditorDesign::hero, LookChoices::accentChange(std::nullopt));
    LookChoices::apply(*model, "gone", LookChoices::layoutChange(Archetype::textOnly));
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(model->hasPendingSave());
}

TEST(LayoutChoices, SlidesAndCreativesNameTheArchetypesTheirOwnWay) {
    // Returns the labels and checks the archetypes on the way: both kinds of board offer the same
    // three in the same order, and only the wording differs. Archetype::hero, for example, reads
    // Hero on a slide and Text Left on a creative.
    const auto labels = [](bool creative) {
        std::vector<std::string> texts;
        std::vector<Archetype> order;
        for (const LookChoices::LayoutChoice& choice : LookChoices::layoutChoices(creative)) {
            texts.push_back(choice.label.toStdString());
            order.push_back(choice.archetype);
        }
        EXPECT_EQ(order, (std::vector<Archetype>{Archetype::hero, Archetype::deviceTop,
                                                 Archetype::textOnly}));
        return texts;
    };
    EXPECT_EQ(labels(false), (std::vector<std::string>{"Hero", "Device Top", "Text"}));
    EXPECT_EQ(labels(true), (std::vector<std::string>{"Text Left", "Device Left", "Centered"}));
}

TEST_F(SlideChangesTest, AddingATextBringsItBackOpenedForEditing) {
    std::vector<std::string> titles;
    for (const LookChoices::BuiltInText& text : LookChoices::builtInTexts()) {
        titles.push_back(LookChoices::addTextTitle(text).toStdString());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Add eyebrow", "Add headline", "Add subhead"}));

    // addText is given no board, so the selection has to name it first.
    model->setSelection(EditorDesign::hero);
    LookChoices::addText(*model, LookChoices::builtInTexts()[0]);
    EXPECT_TRUE(hero().eyebrow.has_value());
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Add Eyebrow"}));
    // An ASSERT, because the next line dereferences the request.
    ASSERT_TRUE(model->inlineEditRequest());
    EXPECT_EQ(model->inlineEditRequest()->element, "slide:hero/eyebrow");
}

TEST_F(SlideChangesTest, TheChipsActionsClaimAndGiveBackTheLooksText) {
    const std::vector<LookChoices::ChipAction> actions = LookChoices::textChipActions();
    ASSERT_EQ(actions.size(), 2U);
    EXPECT_EQ(actions[0].title, "Change in This Look Only");
    EXPECT_EQ(actions[1].title, "Use the Base Text");

    // The scope is tested with a look shown: the text starts out shared, the first action makes it
    // the look's own, and the second makes it shared again.
    model->showVariant(EditorDesign::look);
    const ElementLayout headline = lookChoicesHeadline(EditorDesign::hero);
    EXPECT_EQ(model->textScope(headline), LookTextScope::shared);
    actions[0].run(*model, headline);
    EXPECT_EQ(model->textScope(headline), LookTextScope::own);
    actions[1].run(*model, headline);
    EXPECT_EQ(model->textScope(headline), LookTextScope::shared);
}

}  // namespace
}  // namespace kelto::app
