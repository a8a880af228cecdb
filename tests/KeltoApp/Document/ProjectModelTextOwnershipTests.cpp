/*
 * Checks whether a text edited while a look is shown belongs to that look or to the base, and what
 * this does to the saved project. The model derives a scope from the shown variant and from claims
 * held in textOwnership(), and a save then writes the text to the base or to the look alone. The
 * tests show a look, edit or claim a text, advance virtual time past the save, and read the
 * package back, resolving a look where its own words matter.
 */
#include <gtest/gtest.h>

#include "LooksFixture.hpp"

namespace kelto::testing {
namespace {

constexpr const char* sharedTextNotice =
    "Text you fixed here changed in every look. To test other words, set the text to This look.";

// The looks project with two more looks: "badged" gives the notes slide an
// eyebrow that the base lacks, "reversed" orders the slides its own way.
Project ownershipProject() {
    Project base = projectWithLooks();
    base.variants.push_back(lookFrom(base, "badged", std::nullopt, [](Project& look) {
        look.modifyBoard("notes", [](Slide& board) { board.eyebrow = LocalizedText("New"); });
    }));
    base.variants.push_back(lookFrom(base, "reversed", std::nullopt,
                                     [](Project& look) { std::ranges::reverse(look.slides); }));
    return base;
}

class ProjectModelTextOwnership : public LooksFixture {
protected:
    ProjectModelTextOwnership() : LooksFixture(ownershipProject()) {}
};

TEST_F(ProjectModelTextOwnership, TheScopeOfATextFollowsTheShownLook) {
    struct Case {
        std::optional<std::string> look;
        ElementLayout layout;
        std::optional<LookTextScope> scope;
    };
    // The scope depends on the shown look as much as on the text: the notes headline is shared in
    // "bold" but locked in "reversed", whose slide order differs from the base. With the base
    // shown there is no scope at all.
    const std::vector<Case> cases = {
        {std::nullopt, boardText("intro", "headline"), std::nullopt},
        {"bold", boardText("intro", "headline"), LookTextScope::own},
        {"bold", boardText("notes", "headline"), LookTextScope::shared},
        {"bold", boardText("hero", "headline"), LookTextScope::shared},
        {"badged", boardText("notes", "eyebrow"), LookTextScope::onlyHere},
        {"reversed", boardText("notes", "headline"), LookTextScope::locked},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.look.value_or("the base"));
        model->showVariant(testCase.look);
        EXPECT_EQ(model->textScope(testCase.layout), testCase.scope);
    }
}

TEST_F(ProjectModelTextOwnership, OnTheBaseTheOwnershipOperationsDoNothing) {
    model->makeTextLookOnly(boardText("intro", "headline"));
    model->useBaseText(boardText("intro", "headline"));
    EXPECT_TRUE(model->textOwnership().claims.empty());
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_FALSE(model->hasPendingSave());
}

TEST_F(ProjectModelTextOwnership, ATextMadeTheLooksOwnStaysItsOwnAfterTheSave) {
    model->showVariant("bold");
    // The claim makes the text the look's own before its words differ from the base, and claiming
    // is not an undo step.
    model->makeTextLookOnly(boardText("notes", "headline"));
    EXPECT_EQ(scopeOf("notes", "headline"), LookTextScope::own);
    EXPECT_EQ(undo.undoCount(), 0U);

    typeHeadline("notes", "Only in bold");
    runtime.advance(1);
    // Once saved, the differing words themselves mark the text as the look's own, so the claim is
    // dropped and the scope still holds.
    EXPECT_TRUE(model->textOwnership().claims.empty());
    EXPECT_EQ(scopeOf("notes", "headline"), LookTextScope::own);
    const Project written = package.read();
    EXPECT_EQ(headline(written, "notes"), "The notes");
    EXPECT_EQ(headline(written.resolved("bold"), "notes"), "Only in bold");
}

TEST_F(ProjectModelTextOwnership, ASharedFixReachesEveryLookWithTheNoticeOnce) {
    model->showVariant("bold");
    typeHeadline("notes", "Fixed");
    runtime.advance(1);
    const Project written = package.read();
    EXPECT_EQ(headline(written, "notes"), "Fixed");
    EXPECT_EQ(headline(written.resolved("badged"), "notes"), "Fixed");
    EXPECT_EQ(toastText(), sharedTextNotice);
    EXPECT_TRUE(model->toldSharedText());

    runtime.advance(5);
    // The notice was already given for this look, so the second shared fix is saved without a
    // toast.
    typeHeadline("share", "Fixed again");
    runtime.advance(1);
    EXPECT_EQ(headline(package.read(), "share"), "Fixed again");
    EXPECT_EQ(model->toast(), std::nullopt);

    // Showing another look clears the flag, so the notice is tracked per showing of a look and not
    // once per project.
    model->showVariant("badged");
    EXPECT_FALSE(model->toldSharedText());
}

TEST_F(ProjectModelTextOwnership, UsingTheBaseTextIsOneStepThatUndoesWithItsScope) {
    model->showVariant("bold");
    model->useBaseText(boardText("intro", "headline"));
    EXPECT_EQ(shownHeadline("intro"), "The intro");
    EXPECT_EQ(scopeOf("intro", "headline"), LookTextScope::shared);
    ASSERT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(undo.undoLabel(), "Use Base Text");

    // The undo has to restore the words and the scope together; otherwise "Bold intro" would be
    // back on screen but still count as shared.
    undo.undo();
    EXPECT_EQ(shownHeadline("intro"), "Bold intro");
    EXPECT_EQ(scopeOf("intro", "headline"), LookTextScope::own);
}

TEST_F(ProjectModelTextOwnership, UsingTheBaseTextOfATextOnlyTheLookHasDoesNothing) {
    model->showVariant("badged");
    // The base has no eyebrow on notes, so there are no words to go back to and the call must not
    // delete the look's text.
    model->useBaseText(boardText("notes", "eyebrow"));
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_TRUE(model->textOwnership().claims.empty());
    EXPECT_FALSE(model->hasPendingSave());
}

}  // namespace
}  // namespace kelto::testing
