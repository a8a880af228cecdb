/*
 * Checks swapping a look with the base design and the phrases that describe what a look changes.
 * Promoting a look makes its resolved design the new base and stores the old base as a look in the
 * same list slot, while other looks that apply are rewritten so that they still resolve to the
 * same design. The first test compares the serialized text of whole projects, so an unexpected
 * change in a written member shows up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "KeltoKit/Model/ProjectFixtures.hpp"

namespace kelto {
namespace {

using testing::json;
using testing::text;

using Phrases = std::vector<std::string>;

// The project is taken by value, so the caller's copy keeps its looks. Resolved projects carry no
// looks, so they must be cleared here before the texts can match.
Project withoutLooks(Project project) {
    project.variants.clear();
    return project;
}

// Looks calm (a headline and the accent) and dark (a slide setting and the
// app name), over slides intro and sync, a spread and a creative.
Project base() {
    Project project = testing::notesProject();
    // The ids pair and art matter to the phrase tests: a patch that names them changes an existing
    // spread or creative, while trio and new count as added.
    project.spreads = {Spread{.id = "pair", .slides = {"intro", "sync"}}};
    project.creatives = {Creative{.canvas = "header", .slide = Slide{.id = "art"}}};
    project.variants = {
        Variant{.id = "calm",
                .name = "Calm",
                .patch = json(R"({"slides": {"intro": {"headline": {"en-US": "Breathe"}}},
                                  "theme": {"accent": "#112233"}})")},
        Variant{.id = "dark", .patch = json(R"({"appName": "Notes Dark",
                                  "slides": {"sync": {"inverted": true}}})")},
    };
    return project;
}

TEST(LookPromotion, TheLookBecomesTheBaseAndTheOldBaseALook) {
    const Project project = base();
    const Project promoted = project.promoting("calm");

    EXPECT_EQ(text(withoutLooks(promoted)), text(project.resolved("calm")));
    ASSERT_EQ(promoted.variants.size(), 2u);
    EXPECT_EQ(promoted.variants[0].id, "previous-base");
    EXPECT_EQ(promoted.variants[0].name, "Previous base");
    EXPECT_EQ(promoted.variants[1].id, "dark");
    EXPECT_EQ(text(promoted.resolved("previous-base")), text(withoutLooks(project)));
    // Dark still shows its own design over the old base, not the calm one.
    EXPECT_EQ(text(promoted.resolved("dark")), text(project.resolved("dark")));
}

TEST(LookPromotion, TheOldBaseTakesTheFirstFreeID) {
    struct Case {
        std::vector<std::string> ids;
        std::string promoted;
        std::string id;
        std::string name;
    };
    // The first free number is taken, not one past the last: with only previous-base-2 in use,
    // plain previous-base is free. Promoting previous-base itself releases its id, so the old base
    // can take it again. The id and the name carry the same number.
    const std::vector<Case> cases = {
        {{"previous-base", "previous-base-2", "calm"},
         "calm",
         "previous-base-3",
         "Previous base 3"},
        {{"previous-base-2", "calm", "previous-base"},
         "calm",
         "previous-base-3",
         "Previous base 3"},
        {{"previous-base", "calm"}, "previous-base", "previous-base", "Previous base"},
        {{"calm", "previous-base-2"}, "calm", "previous-base", "Previous base"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.promoted);
        Project project = base();
        project.variants.clear();
        for (const std::string& id : testCase.ids) {
            project.variants.push_back(Variant{.id = id, .patch = json(R"({"appName": "X"})")});
        }
        const Project promoted = project.promoting(testCase.promoted);
        // The old base takes the promoted look's slot. In the second case calm is at index 1, so
        // previous-base-3 is expected there.
        const auto place =
            std::ranges::find(testCase.ids, testCase.promoted) - testCase.ids.begin();
        EXPECT_EQ(promoted.variants.at(place).id, testCase.id);
        EXPECT_EQ(promoted.variants.at(place).name, testCase.name);
    }
}

TEST(LookPromotion, ALookThatDoesNotApplyKeepsItsPatch) {
    Project project = base();
    // A string where the slides belong cannot be applied to the base, so this look has no design
    // to preserve and its patch is carried over unchanged.
    const Variant broken{.id = "broken", .patch = json(R"({"slides": "none"})")};
    project.variants.push_back(broken);
    const Project promoted = project.promoting("dark");
    EXPECT_EQ(promoted.variants.at(2), broken);
    EXPECT_EQ(promoted.variants.at(0).id, "calm");

    // Promoting the unusable look itself must fail as invalid, whereas a missing look fails as
    // notFound.
    try {
        project.promoting("broken");
        ADD_FAILURE() << "promoted";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
    }
    try {
        withoutLooks(project).promoting("calm");
        ADD_FAILURE() << "promoted";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::notFound);
        EXPECT_STREQ(error.what(), "No variant calm. Variants: none.");
    }
}

TEST(LookPromotion, ChangesNameWhatALookChangesOnceEach) {
    struct Case {
        std::string name;
        std::string patch;
        Phrases phrases;
    };
    // Phrases follow the sorted member order, not the order in the text: in the first case slides
    // come before theme, and background before headline, so accent is last. In that case intro
    // exists and is changed, share is new and adds a slide, and a null removes sync. A list
    // holding the same slides in another order gives slide order alone.
    const std::vector<Case> cases = {
        {"the worked example",
         R"({"appName": "Notes Pro", "locales": ["en-US"], "theme": {"accent": "#000000"},
             "slides": {"intro": {"headline": {"en-US": "Hi"}, "background": {"type": "solid"}},
                        "share": {"headline": "Share"}, "sync": null}})",
         {"app name", "languages", "backgrounds", "headlines", "adds slides", "removes slides",
          "accent"}},
        {"reordered slides", R"({"slides": [{"id": "sync"}, {"id": "intro"}]})", {"slide order"}},
        {"all spreads", R"({"spreads": []})", {"spreads"}},
        {"spreads by id",
         R"({"spreads": {"pair": {"background": {}}, "trio": {"slides": []}, "x": null}})",
         {"backgrounds", "adds spreads", "removes spreads"}},
        {"creatives",
         R"({"creatives": {"art": {"eyebrow": "Hi"}, "new": {}, "old": null}})",
         {"store art", "adds store art", "removes store art"}},
        {"elements",
         R"({"slides": {"intro": {"elements": {
                "a": {"kind": "text", "text": "A"}, "b": {"kind": "shape"}, "badge": {"opacity": 1},
                "c": null, "d": null, "e": {}, "f": 3}}}})",
         {"adds elements", "elements", "removes elements"}},
        {"elements given whole", R"({"slides": {"intro": {"elements": []}}})", {"elements"}},
        {"one phrase for two members",
         R"({"slides": {"intro": {"headline": "A"}, "sync": {"headline": "B"}},
             "theme": {"background": "#000000", "invertedBackground": "#FFFFFF"}})",
         {"headlines", "backgrounds"}},
        {"members without a phrase",
         R"({"schemaVersion": 6, "targets": []})",
         {"schema version", "targets"}},
        {"a patch that is not an object", R"("dark")", {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Project project = base();
        project.variants = {Variant{.id = "look", .patch = json(testCase.patch)}};
        EXPECT_EQ(project.changes("look"), testCase.phrases);
    }
    // An unknown look gives an empty list here, unlike promoting, which throws.
    EXPECT_EQ(base().changes("nope"), Phrases{});
}

TEST(LookPromotion, WordsAndTreatmentNames) {
    EXPECT_EQ(Project::words("schemaVersion"), "schema version");
    EXPECT_EQ(Project::words("targets"), "targets");
    EXPECT_EQ(Project::words("textSizeCaps"), "text size caps");
    // Each capital becomes a space and its small letter, even at the start, which leaves a leading
    // space. The next case shows that this goes beyond ASCII.
    EXPECT_EQ(Project::words("Title"), " title");
    EXPECT_EQ(Project::words("\u00FCber\u00C4nderung"), "\u00FCber \u00E4nderung");

    struct Case {
        int position;
        std::string name;
    };
    // Positions count from zero. 0 to 2 get a letter, while 3, 10 and -1 all share one name.
    for (const auto& [position, name] : std::vector<Case>{{0, "Treatment A"},
                                                          {1, "Treatment B"},
                                                          {2, "Treatment C"},
                                                          {3, "Extra"},
                                                          {10, "Extra"},
                                                          {-1, "Extra"}}) {
        EXPECT_EQ(Project::treatmentName(position), name) << position;
    }
}

}  // namespace
}  // namespace kelto
