/*
 * These tests check how a look is stored as a patch and turned back into a whole project. A test
 * copies a base, changes the copy, takes look.patch(base) as a JSON tree and then either compares
 * its compact text or feeds it to base.applying() and expects the look again. Resolving a look by
 * its id takes the same road, starting from a patch the project already holds in its variants.
 * Patches that leave no valid project must end in an error that names the look and the path of the
 * bad value. The last tests pin the spelling of those paths and of look ids.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/ProjectFixtures.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {
namespace {

using testing::fullProject;
using testing::slideNamed;
using testing::text;

// The notes app with a symbol "star" after the badge.
Project small() {
    Project project = testing::notesProject();
    // The first slide is "intro", so its elements are now badge, star. With two of them, a test
    // can remove one and still have a neighbour that the patch must not mention.
    project.slides[0].elements.push_back(
        SlideElement{.id = "star", .kind = SlideElement::Kind::symbol});
    return project;
}

// The reference points into the project, so a change through it changes the project. The first
// creative must have a motion with a transition, as the full fixture's does.
MotionTransition& headerTransition(Project& project) {
    return *project.creatives.at(0).motion->transition;
}

TEST(ProjectLooks, PatchNamesOnlyWhatChanged) {
    const Project base = small();

    // The list of looks is not part of a look: a difference in variants gives an empty patch in
    // both directions.
    Project withLooks = base;
    withLooks.variants = {Variant{.id = "dark", .patch = JSONValue::Object{{"appName", "X"}}}};
    EXPECT_EQ(text(withLooks.patch(base)), "{}");
    EXPECT_EQ(text(base.patch(withLooks)), "{}");

    // A headline is patched locale by locale, so the English text stays out of the patch.
    Project german = base;
    slideNamed(german, "intro").headline.values["de-DE"] = "Überall";
    EXPECT_EQ(text(german.patch(base)), R"({"slides":{"intro":{"headline":{"de-DE":"Überall"}}}})");

    // A removed list item is written as null under its id. The star that stays is not named,
    // because neither its content nor its order changed.
    Project withoutBadge = base;
    std::erase_if(slideNamed(withoutBadge, "intro").elements,
                  [](const SlideElement& element) { return element.id == "badge"; });
    EXPECT_EQ(text(withoutBadge.patch(base)),
              R"({"slides":{"intro":{"elements":{"badge":null}}}})");

    // Added slides can be written as an object keyed by id when their order is that of the sorted
    // keys: "share" comes before "teams" both in the list and in the patch. Each new slide is
    // written out whole, with its id and archetype, because the base has nothing to fill in.
    Project appended = base;
    appended.slides.push_back(Slide{.id = "share", .headline = LocalizedText("Share")});
    appended.slides.push_back(Slide{.id = "teams", .headline = LocalizedText("Teams")});
    EXPECT_EQ(
        text(appended.patch(base)),
        R"({"slides":{"share":{"archetype":"hero","headline":{"en-US":"Share"},"id":"share"},)"
        R"("teams":{"archetype":"hero","headline":{"en-US":"Teams"},"id":"teams"}}})");
    const Project applied = base.applying(Variant{.id = "more", .patch = appended.patch(base)});
    EXPECT_EQ(applied, appended);

    // New slides in descending id order cannot be appended by id.
    Project descending = base;
    // Here "teams" comes before "share", an order that sorted keys would lose. The patch therefore
    // has to carry the slides as an array, which replaces the whole list.
    descending.slides.push_back(Slide{.id = "teams", .headline = LocalizedText("Teams")});
    descending.slides.push_back(Slide{.id = "share", .headline = LocalizedText("Share")});
    const JSONValue wholeList = descending.patch(base);
    // This has to stop the test on failure, because the next line reads through the pointer.
    ASSERT_NE(wholeList.object(), nullptr);
    EXPECT_NE(wholeList.object()->at("slides").array(), nullptr);
    EXPECT_EQ(base.applying(Variant{.id = "more", .patch = wholeList}), descending);
}

// Every look made from the full fixture comes back from its own patch.
TEST(ProjectLooks, ApplyingThePatchGivesTheLookBack) {
    using Change = std::function<void(Project&)>;
    // The base change runs before the look is copied from the base, so it is part of both. Only
    // the look change should end up in the patch.
    struct Case {
        std::string name;
        Change base;
        Change look;
    };
    const Change none = [](Project&) {};
    const std::vector<Case> cases = {
        {"app renamed", none, [](Project& p) { p.appName = "Jobbly Max"; }},
        {"one headline locale", none,
         [](Project& p) { slideNamed(p, "today").headline.values["fr-FR"] = "Bonjour"; }},
        {"slide removed from a spread", none,
         [](Project& p) {
             std::erase_if(p.slides, [](const Slide& s) { return s.id == "plan"; });
         }},
        {"slides reversed", none, [](Project& p) { std::ranges::reverse(p.slides); }},
        {"element changed", none,
         [](Project& p) { slideNamed(p, "today").elements.at(2).opacity = 0.25; }},
        {"element moved to the front", none,
         [](Project& p) {
             // The last element moves to the front and the others keep their order, so the ids are
             // the same and only their order differs.
             auto& elements = slideNamed(p, "proof").elements;
             std::rotate(elements.begin(), elements.end() - 1, elements.end());
         }},
        {"first element of a slide", none,
         [](Project& p) { slideNamed(p, "plan").elements.push_back(SlideElement{.id = "note"}); }},
        {"all elements of a slide removed", none,
         [](Project& p) { slideNamed(p, "proof").elements.clear(); }},
        {"spread element removed", none, [](Project& p) { p.spreads.at(0).elements.clear(); }},
        {"spread removed", none, [](Project& p) { p.spreads.clear(); }},
        {"creative removed", none, [](Project& p) { p.creatives.pop_back(); }},
        {"one transition style", none,
         [](Project& p) { headerTransition(p).elements->at("device") = TransitionStyle::fade; }},
        {"transition styles where there were none",
         [](Project& p) { headerTransition(p).elements.reset(); },
         [](Project& p) {
             // The base of this case has no map of styles at all, so the patch has to create one,
             // not change an entry.
             headerTransition(p).elements = {{"badge", TransitionStyle::rise}};
         }},
        {"transition styles removed", none,
         [](Project& p) { headerTransition(p).elements.reset(); }},
        {"keyframe track changed", none,
         [](Project& p) { p.creatives.at(0).motion->tracks->at("camera").at(1).scale = 1.2; }},
        {"locales and theme", none,
         [](Project& p) {
             p.locales.push_back("ja-JP");
             p.theme.accent = RGBColor::fromHex("#123456").value();
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The fixture is read again for each case, so no change leaks into the next one.
        Project base = fullProject();
        testCase.base(base);
        Project look = base;
        testCase.look(look);
        // Applying a patch gives a project without looks and with repaired spreads. The expected
        // look has to be brought into the same state, or the comparison would fail for reasons
        // that have nothing to do with the patch, for instance when a slide of a spread was
        // removed.
        look.variants.clear();
        look.repairSpreads();

        const JSONValue patch = look.patch(base);
        EXPECT_EQ(base.applying(Variant{.id = "look", .patch = patch}), look);
    }
}

// The changed style is all the patch says, and applying it keeps the other
// styles of the map.
TEST(ProjectLooks, OneTransitionStylePatchesTheMapAlone) {
    const Project base = fullProject();
    Project look = base;
    headerTransition(look).elements->at("device") = TransitionStyle::fade;
    const JSONValue patch = look.patch(base);
    // The creative is addressed by its id, "header", and the style by its element, "device".
    // Nothing else on the way down is repeated.
    EXPECT_EQ(
        text(patch),
        R"({"creatives":{"header":{"motion":{"transition":{"elements":{"device":"fade"}}}}}})");
    Project applied = base.applying(Variant{.id = "look", .patch = patch});
    // The map still has its five styles: the patch replaced one entry and left the other four.
    EXPECT_EQ(headerTransition(applied).elements->size(), 5u);
    EXPECT_EQ(headerTransition(applied), headerTransition(look));
}

TEST(ProjectLooks, ResolvingNamesTheLookOrListsTheLooks) {
    Project project = small();
    // Without a look id the project itself comes back.
    EXPECT_EQ(project.resolved(std::nullopt), project);
    try {
        project.resolved("calm");
        // Reaching this line means that nothing was thrown, and it ends the test.
        FAIL() << "resolved";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::notFound);
        EXPECT_STREQ(error.what(), "No variant calm. Variants: none.");
    }

    // Two looks share the id "calm" to show which one counts. The patch of "dark" is never applied
    // here; it only has to be found.
    project.variants = {
        Variant{.id = "calm", .patch = JSONValue::Object{{"appName", "Calm Notes"}}},
        Variant{.id = "dark", .patch = JSONValue::Object{{"variants", JSONValue::Array{}}}},
        Variant{.id = "calm", .patch = JSONValue::Object{{"appName", "Second"}}},
    };
    // Unlike a resolved look, the project that comes back without an id keeps its variants.
    EXPECT_EQ(project.resolved(std::nullopt), project);
    const Project calm = project.resolved("calm");
    // The first of the two looks named "calm" wins; the second would give "Second".
    EXPECT_EQ(calm.appName, "Calm Notes");
    EXPECT_TRUE(calm.variants.empty());
    EXPECT_EQ(project.variant("dark")->id, "dark");
    // Ids are compared exactly, upper and lower case included.
    EXPECT_EQ(project.variant("Dark"), std::nullopt);
    try {
        project.resolved("bright");
        FAIL() << "resolved";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::notFound);
        // The message lists the ids in stored order and keeps the duplicate.
        EXPECT_STREQ(error.what(), "No variant bright. Variants: calm, dark, calm.");
    }
}

TEST(ProjectLooks, PatchesThatDoNotMakeAProjectSayWhereAndWhy) {
    Project base = small();
    // One spread is in place beforehand, so a spread added by a patch is reported as spreads[1].
    base.spreads = {Spread{.id = "pair", .slides = {"intro", "sync"}}};
    struct Case {
        std::string patch;
        std::string message;
    };
    // The paths count positions in the patched project, not in the patch: "sync" is slides[1], and
    // a slide added to intro and sync becomes slides[2]. A patch that is not an object fails at
    // the root, whose path is empty, hence "at :".
    const std::vector<Case> cases = {
        {R"("dark")", "Variant v has the wrong kind of value at : expected Object"},
        {R"({"slides": {"sync": {"id": null}}})", "Variant v leaves slides[1].id missing."},
        {R"({"slides": {"new": {"headline": null}}})",
         "Variant v leaves slides[2].headline empty."},
        {R"({"slides": "none"})",
         "Variant v has the wrong kind of value at slides: expected Array"},
        {R"({"theme": {"accent": "blue"}})",
         "Variant v doesn't make a valid project at theme.accent: Invalid color blue. Use "
         "#RRGGBB."},
        {R"({"slides": [{"id": "a", "headline": "A"}, {"id": "a", "headline": "B"}]})",
         "Variant v has two slides with the id a. Give each its own id, or patch slides by id: "
         "{\"slides\": {\"a\": {…}}}."},
        {R"({"spreads": {"b": {}}})", "Variant v leaves spreads[1].slides missing."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.patch);
        try {
            base.applying(Variant{.id = "v", .patch = decodeJSON<JSONValue>(testCase.patch)});
            // This records the failure and lets the loop go on, so one bad case does not hide the
            // rest.
            ADD_FAILURE() << "applied";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
            EXPECT_EQ(error.what(), testCase.message);
        }
    }

    // A slide and a spread may share an id; a spread left with one member
    // is repaired away.
    const Project shared =
        base.applying(Variant{.id = "v",
                              .patch = decodeJSON<JSONValue>(
                                  R"({"spreads": {"intro": {"slides": ["intro", "sync"]}}})")});
    EXPECT_EQ(shared.spreads.size(), 2u);
    // Removing "sync" leaves the spread "pair" with "intro" alone, and one slide is too few for a
    // spread.
    const Project repaired = base.applying(
        Variant{.id = "v", .patch = decodeJSON<JSONValue>(R"({"slides": {"sync": null}})")});
    EXPECT_TRUE(repaired.spreads.empty());
}

TEST(ProjectLooks, PathsReadAsUsersWriteThem) {
    EXPECT_EQ(Project::path(CodingPath()), "");
    // Indexes stand in brackets with no dot before them, and a key after an index gets a dot.
    EXPECT_EQ(Project::path(CodingPath().appending("slides").appending(2).appending("headline")),
              "slides[2].headline");
    // A path may start with an index, and a dot at its end is dropped.
    EXPECT_EQ(Project::path(CodingPath().appending(0).appending("x.")), "[0].x");
}

TEST(ProjectLooks, LookIDsAreASCIIWordsThatCanNameAFolder) {
    for (const char* id : {"test-b", "Poster_2", "a", "0"}) {
        EXPECT_TRUE(Variant::isValidID(id)) << id;
    }
    // Each of these breaks the rule in its own way, among them the empty id, a dot, a space,
    // letters outside ASCII and a slash.
    for (const char* id : {"", "a.b", "a b", "\u00E9t\u00E9", "..", "a/b", "-\n"}) {
        EXPECT_FALSE(Variant::isValidID(id)) << id;
    }
}

}  // namespace
}  // namespace kelto
