/*
 * Checks how an edited look is split on saving between the look's patch and the shared base. A
 * typical test resolves a look over the base, edits that copy, hands it to savingLook and compares
 * the stored patch, the base and the look resolved again. Edits of texts the look does not own go
 * to the base, where looks without their own version pick them up; other edits stay in the patch.
 * Ownership comes from the look's patch unless an explicit claim overrides it. A full patch is
 * used when sharing would change the look.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/ProjectFixtures.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {
namespace {

using testing::json;
using testing::slideNamed;
using testing::text;

// Looks calm (a theme change) and dark (a slide setting); neither owns a text.
Project savedLooksProject() {
    Project project = testing::notesProject();
    project.creatives = {Creative{
        .canvas = "header",
        .slide =
            Slide{.id = "art", .eyebrow = LocalizedText("Hi"), .headline = LocalizedText("")}}};
    project.variants = {
        Variant{.id = "calm", .name = "Calm", .patch = json(R"({"theme": {"accent": "#112233"}})")},
        Variant{.id = "dark", .patch = json(R"({"slides": {"sync": {"inverted": true}}})")},
    };
    return project;
}

// Owns only the en-US headline, so de-DE still comes from the base.
const Variant ownsHeadline{
    .id = "own", .patch = json(R"({"slides": {"intro": {"headline": {"en-US": "Own words"}}}})")};

// The slide must exist, since the lookup result is dereferenced, and its headline needs an en-US
// entry, since at throws std::out_of_range without one.
std::string englishHeadline(const Project& project, const std::string& slideID) {
    return project.slide(slideID)->headline.values.at("en-US");
}

std::string patchOf(const Project& project, const std::string& lookID) {
    return text(project.variant(lookID)->patch);
}

// What the editor hands over: the look as shown, then edited.
Project shown(const Project& project, const std::string& lookID) {
    return project.resolved(lookID);
}

TEST(LookSaving, AnEditOfATextTheLookDoesNotOwnGoesToTheBase) {
    Project project = savedLooksProject();
    project.variants.push_back(ownsHeadline);
    Project edited = shown(project, "calm");
    slideNamed(edited, "intro").headline.values["en-US"] = "Write anywhere";

    // No ownership is passed, so calm's patch decides. It holds only theme.accent and does not
    // cover the headline, so the new words go to the base and the patch stays unchanged. Dark has
    // no headline either and follows the base; own keeps its words.
    const Project saved = project.savingLook("calm", edited, std::nullopt);
    EXPECT_EQ(englishHeadline(saved, "intro"), "Write anywhere");
    EXPECT_EQ(saved.slide("intro")->headline.values.at("de-DE"), "Schneller");
    EXPECT_EQ(patchOf(saved, "calm"), R"({"theme":{"accent":"#112233"}})");
    EXPECT_EQ(englishHeadline(saved.resolved("dark"), "intro"), "Write anywhere");
    EXPECT_EQ(englishHeadline(saved.resolved("own"), "intro"), "Own words");
    EXPECT_EQ(text(saved.resolved("calm")), text(edited));
    // The other looks and the order of the list stay as they were.
    EXPECT_EQ(saved.variants.size(), 3u);
    for (std::size_t index : {1u, 2u}) {
        EXPECT_EQ(saved.variants[index], project.variants[index]);
    }
    EXPECT_EQ(saved.variants[0].name, "Calm");
}

TEST(LookSaving, OwnedEditsRemovalsAndNewTextsStayInTheLook) {
    struct Case {
        std::string name;
        std::string look;
        void (*edit)(Project&);
        std::string patch;
    };
    // Removing a locale from the base would take it from the other looks too, so the patch records
    // it as null, and the en-US edit of the same text stays beside it. A text the base lacks has
    // nothing to share, so it stays in the look as well.
    const std::vector<Case> cases = {
        {"an owned text", "own",
         [](Project& p) { slideNamed(p, "intro").headline.values["en-US"] = "Mine"; },
         R"({"slides":{"intro":{"headline":{"en-US":"Mine"}}}})"},
        {"a removed locale, with an edit beside it", "calm",
         [](Project& p) {
             slideNamed(p, "intro").headline.values.erase("de-DE");
             slideNamed(p, "intro").headline.values["en-US"] = "Only English";
         },
         R"({"slides":{"intro":{"headline":{"de-DE":null,"en-US":"Only English"}}},)"
         R"("theme":{"accent":"#112233"}})"},
        {"an optional text the base lacks", "calm",
         [](Project& p) { slideNamed(p, "intro").subhead = LocalizedText("More"); },
         R"({"slides":{"intro":{"subhead":{"en-US":"More"}}},"theme":{"accent":"#112233"}})"},
        {"a new element's text", "calm",
         [](Project& p) {
             slideNamed(p, "sync").elements.push_back(
                 SlideElement{.id = "tag", .text = LocalizedText("Tag")});
         },
         R"({"slides":{"sync":{"elements":[{"id":"tag","kind":"text","text":{"en-US":"Tag"}}]}},)"
         R"("theme":{"accent":"#112233"}})"},
        {"a change that is not a text", "calm",
         [](Project& p) { slideNamed(p, "intro").inverted = true; },
         R"({"slides":{"intro":{"inverted":true}},"theme":{"accent":"#112233"}})"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Project project = savedLooksProject();
        project.variants.push_back(ownsHeadline);
        Project edited = shown(project, testCase.look);
        testCase.edit(edited);

        const Project saved = project.savingLook(testCase.look, edited, std::nullopt);
        EXPECT_EQ(patchOf(saved, testCase.look), testCase.patch);
        // Only the looks are copied from the result, so equal texts mean that the base members did
        // not change.
        Project expectedBase = project;
        expectedBase.variants = saved.variants;
        EXPECT_EQ(text(saved), text(expectedBase));
        EXPECT_EQ(text(saved.resolved(testCase.look)), text(edited));
    }
}

// A look that reorders the slides holds them all as one list: nothing under
// it can follow the base, while the rest of the patch is split as usual.
TEST(LookSaving, AReplacedListSharesNothingBelowIt) {
    Project project = savedLooksProject();
    Project reordered = project.resolved("calm");
    std::ranges::reverse(reordered.slides);
    // The difference to the base now holds the slides as one list, because their order changed,
    // plus calm's accent.
    project.variants[0].patch = reordered.patch(project);

    // The three edits take different ways. The headline lies inside the list and stays in the
    // look, so the base keeps "Write faster". The eyebrow lies outside it and goes to the base,
    // which leaves no creatives in the patch. The muted colour is not a text and joins accent in
    // the theme.
    Project edited = shown(project, "calm");
    slideNamed(edited, "intro").headline.values["en-US"] = "Reordered";
    edited.creatives[0].slide.eyebrow = LocalizedText("Hello");
    edited.theme.muted = RGBColor::fromHex("#222222").value();

    const Project saved = project.savingLook("calm", edited, std::nullopt);
    EXPECT_EQ(englishHeadline(saved, "intro"), "Write faster");
    EXPECT_EQ(saved.creatives[0].slide.eyebrow, LocalizedText("Hello"));
    const JSONValue patch = saved.variant("calm")->patch;
    EXPECT_NE(patch.valueAt({"slides"})->array(), nullptr);
    EXPECT_EQ(text(*patch.valueAt({"theme"})), R"({"accent":"#112233","muted":"#222222"})");
    EXPECT_EQ(patch.valueAt({"creatives"}), nullptr);
    EXPECT_EQ(text(saved.resolved("calm")), text(edited));
}

TEST(LookSaving, OwnedTextsArePinnedWithTheLocalesTheLookOwned) {
    // A true claim pins every locale of a text that equals the base.
    Project project = savedLooksProject();
    // Nothing was edited, so a plain difference would hold the accent alone. The claim adds the
    // headline with both base locales, which keeps later base edits out of it.
    const Project claimed =
        project.savingLook("calm", shown(project, "calm"),
                           TextOwnership{.patch = project.variants[0].patch,
                                         .claims = {{"slides/intro/headline", true}}});
    EXPECT_EQ(patchOf(claimed, "calm"),
              R"({"slides":{"intro":{"headline":{"de-DE":"Schneller","en-US":"Write faster"}}},)"
              R"("theme":{"accent":"#112233"}})");

    // An owned headline edited back to the base's words stays owned, with
    // the one locale the look had.
    project.variants.push_back(ownsHeadline);
    Project edited = shown(project, "own");
    slideNamed(edited, "intro").headline.values["en-US"] = "Write faster";
    // The headline no longer differs from the base, so without pinning the patch would be empty
    // and the look would start to follow the base.
    const Project pinned = project.savingLook("own", edited, std::nullopt);
    EXPECT_EQ(patchOf(pinned, "own"),
              R"({"slides":{"intro":{"headline":{"en-US":"Write faster"}}}})");

    // A false claim is never pinned: the look's text goes to the base.
    Project takenBack = shown(project, "own");
    slideNamed(takenBack, "intro").headline.values["en-US"] = "Shared again";
    // The patch still covers the headline, but the claim overrides it; with that text shared, the
    // look has nothing left to store.
    const Project released = project.savingLook(
        "own", takenBack,
        TextOwnership{.patch = ownsHeadline.patch, .claims = {{"slides/intro/headline", false}}});
    EXPECT_EQ(patchOf(released, "own"), "{}");
    EXPECT_EQ(englishHeadline(released, "intro"), "Shared again");
}

// An element id is not escaped in a key: a look that owns the text of the
// element "a/b" cannot find it to pin it, so later base edits reach it.
TEST(LookSaving, AnOwnedTextUnderAnIDWithASlashIsNotPinned) {
    Project project = savedLooksProject();
    slideNamed(project, "intro")
        .elements.push_back(SlideElement{.id = "a/b", .text = LocalizedText("Base")});
    // The look's text equals the base's, so the difference is empty and pinning alone could keep
    // it. The key slides/intro/elements/a/b/text splits into six pieces instead of five, so the
    // element is not found and the patch ends up as {}.
    project.variants[0].patch =
        json(R"({"slides": {"intro": {"elements": {"a/b": {"text": {"en-US": "Base"}}}}}})");
    const Project saved = project.savingLook("calm", shown(project, "calm"), std::nullopt);
    EXPECT_EQ(patchOf(saved, "calm"), "{}");
}

TEST(LookSaving, FallsBackToTheFullPatchWhenSharingWouldChangeTheLook) {
    // Two elements share an id: pinning the first one's text patches both,
    // so the look would no longer show what was edited.
    Project project = savedLooksProject();
    slideNamed(project, "intro")
        .elements.push_back(SlideElement{.id = "badge", .text = LocalizedText("Second")});
    Project edited = shown(project, "calm");
    // This edit would normally go to the base. Falling back puts it in the patch with the rest, so
    // the base eyebrow stays "Hi".
    edited.creatives[0].slide.eyebrow = LocalizedText("Shared");
    const Project saved =
        project.savingLook("calm", edited,
                           TextOwnership{.patch = project.variants[0].patch,
                                         .claims = {{"slides/intro/elements/badge/text", true}}});
    Project expected = project;
    expected.variants[0].patch = edited.patch(project);
    EXPECT_EQ(text(saved), text(expected));
    EXPECT_EQ(saved.creatives[0].slide.eyebrow, LocalizedText("Hi"));

    // When neither way makes a valid look, the shared edit still goes in.
    Project broken = shown(project, "calm");
    // A second slide with the first one's id makes the look invalid, whether or not texts are
    // shared.
    broken.slides.push_back(broken.slides[0]);
    broken.creatives[0].slide.eyebrow = LocalizedText("Shared");
    const Project kept = project.savingLook("calm", broken, std::nullopt);
    EXPECT_EQ(kept.creatives[0].slide.eyebrow, LocalizedText("Shared"));
    EXPECT_NE(kept.variant("calm")->patch.valueAt({"slides"})->array(), nullptr);
    // Saving itself does not throw; the error appears when the look is resolved.
    EXPECT_THROW(kept.resolved("calm"), KeltoError);
}

TEST(LookSaving, AnUnknownLookIsNamedWithTheLooksThereAre) {
    struct Case {
        Project project;
        std::string message;
    };
    Project withoutLooks = savedLooksProject();
    withoutLooks.variants.clear();
    // The message lists look ids, not names, hence calm and not Calm.
    const std::vector<Case> cases = {
        {savedLooksProject(), "No variant x. Variants: calm, dark."},
        {withoutLooks, "No variant x. Variants: none."},
    };
    for (const Case& testCase : cases) {
        try {
            testCase.project.savingLook("x", testCase.project, std::nullopt);
            ADD_FAILURE() << "saved";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::notFound);
            EXPECT_STREQ(error.what(), testCase.message.c_str());
        }
    }
}

}  // namespace
}  // namespace kelto
