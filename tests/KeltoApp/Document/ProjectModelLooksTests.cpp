/*
 * Drives a ProjectModel through showing, creating, deleting, renaming, promoting and listing
 * looks, which are variants stored as patches over a base project. The tests usually type a
 * headline to leave an edit unsaved, run one look operation, and then compare three places: the
 * project the model shows, the project read back from the package, and the undo history. The
 * fixture's model, package, undo, runtime clock and ui are shared by the steps of a test. A test
 * that needs another project writes it to the package, drops the model and opens a new one, in
 * that order.
 */
#include <gtest/gtest.h>

#include "KeltoApp/Document/LookPromotion.hpp"
#include "LockHolder.hpp"
#include "LooksFixture.hpp"

namespace kelto::testing {
namespace {

using Look = app::ProjectModel::Look;

class ProjectModelLooks : public LooksFixture {};

TEST_F(ProjectModelLooks, ShowingTheShownLookAgainDoesNothingNotEvenASave) {
    typeHeadline("intro", "Pending");
    // Taken while the headline is still waiting to be saved, so equal bytes below mean that
    // showing the base again did not write the edit early. The count of 1 is the typing step,
    // which a real switch would have cleared.
    const std::string before = package.bytes();
    model->showVariant(std::nullopt);
    EXPECT_TRUE(model->hasPendingSave());
    EXPECT_EQ(package.bytes(), before);
    EXPECT_EQ(undo.undoCount(), 1U);

    // The same rule with a variant shown: the first call is a real switch, the last one is not, so
    // the edit typed between them stays both visible and unsaved.
    model->showVariant("bold");
    typeHeadline("intro", "Bolder");
    model->showVariant("bold");
    EXPECT_TRUE(model->hasPendingSave());
    EXPECT_EQ(shownHeadline("intro"), "Bolder");
}

// The id is rejected before any side effect of a switch: the shown look, the typed text and its
// single undo step all survive.
TEST_F(ProjectModelLooks, AnUnknownLookIsTheEnginesMessageAndNothingElse) {
    model->showVariant("bold");
    typeHeadline("intro", "Kept");
    model->showVariant("gone");
    EXPECT_EQ(toastText(), "No variant gone. Variants: bold, quiet.");
    EXPECT_EQ(model->variantID(), "bold");
    EXPECT_EQ(shownHeadline("intro"), "Kept");
    EXPECT_EQ(undo.undoCount(), 1U);
}

TEST_F(ProjectModelLooks, ShowingALookTakesItsPatchWritesTheEditsAndStartsAFreshHistory) {
    // Typed into the base on a slide whose headline bold leaves alone, so the text must show
    // through the patch after the switch and must also be in the package without the clock moving.
    typeHeadline("share", "Saved first");
    model->showVariant("bold");

    EXPECT_EQ(model->variantID(), "bold");
    EXPECT_EQ(shownHeadline("intro"), "Bold intro");
    EXPECT_EQ(shownHeadline("share"), "Saved first");
    EXPECT_EQ(headline(package.read(), "share"), "Saved first");
    // Text ownership follows the shown look: it holds that look's patch and starts with no claims.
    // For the base the patch is an empty object rather than a missing value, as the last check
    // shows.
    EXPECT_EQ(model->textOwnership().patch, model->baseProject().variant("bold")->patch);
    EXPECT_TRUE(model->textOwnership().claims.empty());
    EXPECT_FALSE(model->toldSharedText());
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_FALSE(model->hasPendingSave());

    model->showVariant(std::nullopt);
    EXPECT_EQ(shownHeadline("intro"), "The intro");
    EXPECT_EQ(model->textOwnership().patch, JSONValue(JSONValue::Object{}));
}

TEST_F(ProjectModelLooks, ShowingALookRepairsTheSelection) {
    Project base = projectWithLooks();
    // Builds a look that lacks the slide share by removing it from a copy, which gives the repair
    // a selection that no longer exists.
    base.variants.push_back(lookFrom(base, "short", std::nullopt, [](Project& look) {
        std::erase_if(look.slides, [](const Slide& slide) { return slide.id == "share"; });
    }));
    package.writeAsAgent(base);
    model.reset();
    openModel();
    struct Case {
        std::string name;
        std::optional<std::string> selection;
        std::optional<std::string> repaired;
    };
    const std::vector<Case> cases = {
        {"a slide the look keeps stays", "notes", "notes"},
        {"a slide the look lacks gives way to the first", "share", "intro"},
        {"a creative stays", "hero", "hero"},
        {"no selection becomes the first slide", std::nullopt, "intro"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Going back to the base first matters twice. The slide share exists there to be selected,
        // and showing short while it is already shown would do nothing, so later cases would never
        // reach the repair.
        model->showVariant(std::nullopt);
        model->setSelection(testCase.selection);
        model->showVariant("short");
        EXPECT_EQ(model->selection(), testCase.repaired);
    }
}

// Ids are lowercased, a space between words becomes a hyphen and trailing punctuation is dropped,
// while an accented letter stays. A name that leaves nothing usable gives look, then look-2 and
// look-3. The name is stored exactly as typed, even when it is only spaces, but an empty one is
// stored as no name.
TEST_F(ProjectModelLooks, NewLooksTakeTheirIdsFromTheirNames) {
    struct Case {
        std::string name;
        std::string id;
        std::optional<std::string> stored;
    };
    const std::vector<Case> cases = {
        {"Dark Mode!!", "dark-mode", "Dark Mode!!"},
        {"Café Tests", "café-tests", "Café Tests"},
        {"", "look", std::nullopt},
        {"!!!", "look-2", "!!!"},
        {"   ", "look-3", "   "},
    };
    // The cases share one model and build on each other: the empty name takes look, which is why
    // the next two need numbers. Reordering them changes the expected ids.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        model->createVariant(testCase.name);
        EXPECT_EQ(model->variantID(), testCase.id);
        const std::optional<Variant> stored = package.read().variant(testCase.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->name, testCase.stored);
    }
}

TEST_F(ProjectModelLooks, ANewLookCopiesTheShownLookWithItsUnsavedEdits) {
    model->showVariant("bold");
    // Left unsaved on purpose. The copy must start from what is shown, so resolving copy from the
    // package has to give this text and not bold's stored headline.
    typeHeadline("intro", "Unsaved bold");
    model->createVariant("Copy");

    EXPECT_EQ(model->variantID(), "copy");
    EXPECT_EQ(shownHeadline("intro"), "Unsaved bold");
    EXPECT_EQ(headline(package.read().resolved("copy"), "intro"), "Unsaved bold");
    EXPECT_EQ(undo.undoCount(), 0U);
}

TEST_F(ProjectModelLooks, ANewLookMadeFromTheBaseIsTheSameAsTheBase) {
    model->createVariant("Fresh");
    EXPECT_EQ(model->variantID(), "fresh");
    EXPECT_EQ(model->changesSummary("fresh"), "Same as the base");
    EXPECT_TRUE(package.read().variant("fresh").has_value());
}

// The shown project must not belong to a look that is gone, so the model ends on the base, and the
// look is missing from both the model and the package.
TEST_F(ProjectModelLooks, DeletingTheShownLookShowsTheBaseFirst) {
    model->showVariant("bold");
    model->deleteVariant("bold");
    EXPECT_EQ(model->variantID(), std::nullopt);
    EXPECT_EQ(shownHeadline("intro"), "The intro");
    EXPECT_FALSE(model->project().variant("bold").has_value());
    EXPECT_FALSE(package.read().variant("bold").has_value());
}

TEST_F(ProjectModelLooks, DeletingAnotherLookLeavesTheShownOneAndCannotBeUndone) {
    model->showVariant("bold");
    // An unsaved edit on the shown look. Deleting quiet writes it along with the deletion and
    // clears its undo step, so the count below is 0 although the edit itself is kept.
    typeHeadline("intro", "Bolder");
    model->deleteVariant("quiet");

    EXPECT_EQ(model->variantID(), "bold");
    EXPECT_EQ(shownHeadline("intro"), "Bolder");
    EXPECT_FALSE(model->baseProject().variant("quiet").has_value());
    const Project written = package.read();
    EXPECT_FALSE(written.variant("quiet").has_value());
    EXPECT_EQ(headline(written.resolved("bold"), "intro"), "Bolder");
    EXPECT_EQ(undo.undoCount(), 0U);
}

TEST_F(ProjectModelLooks, ARenameIsOneWriteAfterTheLastKeystrokeAndCannotBeUndone) {
    typeHeadline("intro", "Edited");
    // Lets the headline's own save finish, so the bytes taken next change only if the rename is
    // written.
    runtime.advance(1);
    const std::string before = package.bytes();
    // Every rename restarts the wait. After the loop 0.05 has passed since the last one, so the
    // next advance reaches 0.17 with nothing written, and the final 0.01 reaches 0.18, where the
    // write must be there. Counted from the first rename, the time would already be 0.27 at the
    // unchanged check.
    for (const std::string name : {"B", "Br", "Brash"}) {
        model->renameVariant("bold", name);
        runtime.advance(0.05);
    }
    EXPECT_EQ(model->looks()[1].name, "Brash");
    // The headline step typed earlier is gone too: a rename clears the history instead of adding a
    // step to it.
    EXPECT_EQ(undo.undoCount(), 0U);
    runtime.advance(0.12);
    EXPECT_EQ(package.bytes(), before);
    runtime.advance(0.01);
    EXPECT_EQ(package.read().variant("bold")->name, "Brash");
}

TEST_F(ProjectModelLooks, RenamingToNothingClearsTheNameAndTheListShowsTheId) {
    model->showVariant("bold");
    // An empty name is stored as no name, and the list then falls back to the id. The look's
    // content is untouched.
    model->renameVariant("bold", "");
    EXPECT_EQ(model->baseProject().variant("bold")->name, std::nullopt);
    EXPECT_EQ(model->looks()[1].name, "bold");
    EXPECT_EQ(shownHeadline("intro"), "Bold intro");
    // Renaming an unknown id must not disturb the pending rename of bold, which closing then
    // writes without waiting for the clock.
    model->renameVariant("gone", "Nothing");
    EXPECT_TRUE(model->close());
    EXPECT_EQ(package.read().variant("bold")->name, std::nullopt);
}

TEST_F(ProjectModelLooks, PromotingIsOneStepThatRestoresTheOldBase) {
    const Project before = model->project();
    model->setSelection("hero");
    model->promoteVariant("bold");

    EXPECT_EQ(model->variantID(), std::nullopt);
    EXPECT_EQ(shownHeadline("intro"), "Bold intro");
    EXPECT_EQ(model->selection(), "intro");
    EXPECT_EQ(toastText(), "Bold is the base now. The old base is the look Previous base.");
    // The promotion is in the package with no advance of the clock. The undo further down is
    // followed by an advance before its result is read back.
    EXPECT_EQ(headline(package.read(), "intro"), "Bold intro");
    ASSERT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(undo.undoLabel(), "Make Base");

    undo.undo();
    // Compares the whole project, so the undo must also take away the look made from the old base
    // and bring bold back.
    EXPECT_TRUE(model->project() == before);
    runtime.advance(1);
    EXPECT_EQ(headline(package.read(), "intro"), "The intro");
}

TEST_F(ProjectModelLooks, PromotionIsAskedFirstAndOnlyMakeBasePromotes) {
    // The answer is set before the call because the question is asked and answered inside it.
    ui.answer("Cancel");
    EXPECT_FALSE(app::confirmLookPromotion(*model, "bold", "Bold"));
    EXPECT_EQ(model->baseProject().variants.size(), 2U);
    EXPECT_EQ(undo.undoCount(), 0U);

    ui.answer("Make Base");
    EXPECT_TRUE(app::confirmLookPromotion(*model, "bold", "Bold"));
    EXPECT_EQ(undo.undoLabel(), "Make Base");
    EXPECT_EQ(shownHeadline("intro"), "Bold intro");

    ASSERT_EQ(ui.questions().size(), 2U);
    // The first question is the cancelled one, so its wording is checked independently of the
    // promotion that followed.
    const app::Question& asked = ui.questions().front();
    EXPECT_EQ(asked.title, "Make Bold the base?");
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Make Base", "Cancel"}));
    EXPECT_EQ(asked.informativeText,
              "Its slides become your main screenshots. The current base is kept as a look named "
              "Previous base, and the other looks stay as they are.");
}

TEST_F(ProjectModelLooks, PromotingAShownLookForgetsItsHistoryAndRepairsTargetAndLocale) {
    Project base = projectWithLooks();
    // This look has a single target and a single locale, so showing it while the locale is de-DE
    // forces both to be repaired. It has no name, which is why the message below uses its id.
    base.variants.push_back(lookFrom(base, "android", std::nullopt, [](Project& look) {
        look.targets = {"play.phone"};
        look.locales = {"en-US"};
    }));
    // Occupies the name that the old base would get, so the promotion has to pick Previous base 2.
    base.variants.push_back(Variant{
        .id = "previous-base", .name = "Previous base", .patch = JSONValue(JSONValue::Object{})});
    package.writeAsAgent(base);
    model.reset();
    openModel();
    model->setLocale("de-DE");
    model->showVariant("android");
    typeHeadline("intro", "Droid");
    model->promoteVariant("android");

    EXPECT_EQ(model->targetID(), "play.phone");
    EXPECT_EQ(model->locale(), "en-US");
    EXPECT_EQ(toastText(), "android is the base now. The old base is the look Previous base 2.");
    // Only the promotion is left to undo; the step that typed Droid is forgotten, though its text
    // is part of the new base.
    EXPECT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(shownHeadline("intro"), "Droid");
}

TEST_F(ProjectModelLooks, ALookThatCannotBePromotedIsTheEnginesMessage) {
    const Project before = model->project();
    model->promoteVariant("gone");
    EXPECT_EQ(toastText(), "No variant gone. Variants: bold, quiet.");
    EXPECT_TRUE(model->project() == before);
    EXPECT_EQ(undo.undoCount(), 0U);
}

// The base comes first with no id, then the looks in stored order. The shown look's entry is the
// very snapshot the model displays, so it includes the unsaved headline. A look without a name is
// listed under its id.
TEST_F(ProjectModelLooks, TheLooksListHasTheBaseFirstAndTheShownLookLive) {
    model->showVariant("quiet");
    typeHeadline("notes", "Live");
    const std::vector<Look> looks = model->looks();
    ASSERT_EQ(looks.size(), 3U);
    EXPECT_EQ(looks[0].id, std::nullopt);
    EXPECT_EQ(looks[0].name, "Base");
    EXPECT_EQ(headline(*looks[0].project, "intro"), "The intro");
    EXPECT_EQ(looks[1].name, "Bold");
    EXPECT_EQ(headline(*looks[1].project, "intro"), "Bold intro");
    EXPECT_EQ(looks[2].id, "quiet");
    EXPECT_EQ(looks[2].name, "quiet");
    EXPECT_EQ(looks[2].project, model->projectSnapshot());
}

TEST_F(ProjectModelLooks, TheLooksListResolvesAgainOnlyWhenTheBaseChanges) {
    const std::vector<Look> first = model->looks();
    // Comparing the pointers and not the contents shows that the resolved project is reused
    // between calls. An edit to the base must give a new one, because the look inherits whatever
    // its patch does not replace.
    EXPECT_EQ(model->looks()[1].project, first[1].project);
    typeHeadline("share", "Changed base");
    const std::vector<Look> changed = model->looks();
    EXPECT_NE(changed[1].project, first[1].project);
    EXPECT_EQ(headline(*changed[1].project, "share"), "Changed base");
}

TEST_F(ProjectModelLooks, ALookThatDoesNotApplyIsListedWithItsMessage) {
    // The patch puts a string where the list of slides belongs, so it cannot be applied. The look
    // still gets an entry, with a null project and an error text, so callers must check the
    // project before using it.
    Project base = FixturePackage::sampleProject();
    base.variants = {Variant{.id = "broken",
                             .name = std::nullopt,
                             .patch = JSONValue(JSONValue::Object{{"slides", "not slides"}})}};
    package.writeAsAgent(base);
    model.reset();
    openModel();
    const std::vector<Look> looks = model->looks();
    ASSERT_EQ(looks.size(), 2U);
    EXPECT_EQ(looks[1].project, nullptr);
    EXPECT_FALSE(looks[1].error.value_or("").empty());

    Project bare = FixturePackage::sampleProject();
    package.writeAsAgent(bare);
    model.reset();
    openModel();
    ASSERT_EQ(model->looks().size(), 1U);
    EXPECT_EQ(model->looks()[0].name, "Base");
}

// When the unsaved edits cannot be written, an operation that would clear
// the history or replace the shown project must leave both alone.
TEST_F(ProjectModelLooks, ALookOperationWhoseSaveFailsChangesNothing) {
    // Each operation runs with an unsaved headline on bold while another holder has the package
    // locked.
    struct Case {
        std::string name;
        std::function<void(app::ProjectModel&)> operation;
    };
    const std::vector<Case> cases = {
        {"show", [](app::ProjectModel& shown) { shown.showVariant("quiet"); }},
        {"create", [](app::ProjectModel& shown) { shown.createVariant("New"); }},
        {"delete", [](app::ProjectModel& shown) { shown.deleteVariant("bold"); }},
        {"promote", [](app::ProjectModel& shown) { shown.promoteVariant("quiet"); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        model.reset();
        openModel({.lockPatience = 0.2});
        // The undo history outlives the model, so steps left from the previous case would spoil
        // the count of 1 below.
        undo.removeAll();
        model->showVariant("bold");
        // The text differs per case because the previous case saved its own on closing; the same
        // text again would not be a change.
        typeHeadline("intro", "Unsaved before " + testCase.name);
        const std::string before = package.bytes();
        LockHolder other(package);

        testCase.operation(*model);

        EXPECT_EQ(toastText(), "Couldn't save: Notes.kelto is locked by another program.");
        EXPECT_EQ(model->variantID(), "bold");
        EXPECT_EQ(shownHeadline("intro"), "Unsaved before " + testCase.name);
        EXPECT_EQ(model->baseProject().variants.size(), 2U);
        EXPECT_EQ(undo.undoCount(), 1U);
        EXPECT_EQ(package.bytes(), before);
        // The lock must go before closing, since closing writes the headline that could not be
        // saved earlier and the next case reopens the package.
        other.release();
        EXPECT_TRUE(model->close());
    }
}

}  // namespace
}  // namespace kelto::testing
