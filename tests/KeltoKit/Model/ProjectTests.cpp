/*
 * These tests cover what a project does by itself, on small projects built in memory. Slides,
 * spreads and creatives are plain lists whose ids may repeat, so much is about which entry counts:
 * lookups, upsert and modifyBoard take the first match and leave later ones alone. repairSpreads
 * brings the spreads back in line after slides were changed, and nothing calls it on its own when
 * a list is edited directly. The last test makes sure that equality sees small differences, on
 * which comparisons of whole projects rely.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/KeltoInfo.hpp"
#include "KeltoKit/Model/Project.hpp"

namespace kelto {
namespace {

using IDs = std::vector<std::string>;

// The id is also the headline. Ids are not checked, and some tests repeat one on purpose.
Project withSlides(const IDs& ids) {
    Project project{.appName = "Jobbly", .locales = {"en-US"}, .theme = Theme::kelto()};
    for (const std::string& id : ids) {
        project.slides.push_back(Slide{.id = id, .headline = LocalizedText(id)});
    }
    return project;
}

// Names the input of a failed case, for example "slides [a,b,c], spreads [b,a]".
std::string describe(const IDs& slides, const std::vector<IDs>& spreads) {
    const auto join = [](const IDs& ids) {
        std::string text;
        for (const std::string& id : ids) {
            // The comma goes before an id once there is text already, so none is left at the end.
            text += (text.empty() ? "" : ",") + id;
        }
        return "[" + text + "]";
    };
    std::string text = "slides " + join(slides) + ", spreads";
    for (const IDs& spread : spreads) {
        text += " " + join(spread);
    }
    return text;
}

// The id is set on the slide, because a creative takes its own id from there.
Creative creativeNamed(const std::string& id, const std::string& canvas = "ios.header") {
    return Creative{.canvas = canvas, .slide = Slide{.id = id}};
}

TEST(Project, NewProjectWritesTheCurrentSchema) {
    // The numbers are written out here so that changing either version also means changing this
    // test.
    EXPECT_EQ(Project::currentSchemaVersion, 5);
    EXPECT_EQ(Project{}.schemaVersion, 5);
    EXPECT_EQ(KeltoInfo::version, "1.5.0");
}

TEST(Project, RepairKeepsContiguousMembersInSlideOrder) {
    struct Case {
        IDs slides;
        std::vector<IDs> spreads;
        std::vector<IDs> repaired;
    };
    // Repairing drops unknown members and puts the rest in slide order: x, a, b becomes a, b, and
    // c, b, a becomes a, b, c. What remains must be at least two different slides that stand next
    // to each other, or the spread goes: a, c has b between them, a, ghost leaves one slide, and
    // a, a, b names a twice. If a slide id repeats, its first place is enough for a, b to stay.
    // Two spreads may share a slide, so a, b and b, c both stay.
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, {{"b", "a"}}, {{"a", "b"}}},
        {{"a", "b", "c"}, {{"a", "c"}}, {}},
        {{"a", "b", "c"}, {{"a", "ghost"}}, {}},
        {{"a", "b", "c"}, {{"a", "a", "b"}}, {}},
        {{"a", "b", "c"}, {{"x", "a", "b"}}, {{"a", "b"}}},
        {{"a", "b", "a"}, {{"a", "b"}}, {{"a", "b"}}},
        {{"a", "b", "c"}, {{"x", "y"}, {"c", "b"}}, {{"b", "c"}}},
        {{"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}, {{"a", "b"}, {"b", "c"}}},
        {{"a", "b", "c"}, {{"c", "b", "a"}}, {{"a", "b", "c"}}},
        {{"a", "b", "c"}, {{}}, {}},
    };
    for (const Case& testCase : cases) {
        Project project = withSlides(testCase.slides);
        for (std::size_t index = 0; index < testCase.spreads.size(); ++index) {
            // The ids only tell the spreads apart; the comparison below looks at the members.
            project.spreads.push_back(Spread{.id = "spread-" + std::to_string(index + 1),
                                             .slides = testCase.spreads[index]});
        }
        project.repairSpreads();
        std::vector<IDs> repaired;
        for (const Spread& spread : project.spreads) {
            repaired.push_back(spread.slides);
        }
        EXPECT_EQ(repaired, testCase.repaired) << describe(testCase.slides, testCase.spreads);
    }
}

TEST(Project, RepairLeavesEverythingButTheMemberListAlone) {
    Project project = withSlides({"a", "b", "c"});
    // This spread carries a background, an element and an override, so that a repair which rebuilt
    // it from its members alone would be noticed.
    Spread kept{.id = "spread-2",
                .slides = {"c", "b"},
                .background = Fill{Fill::Solid{RGBColor(0, 0, 0, 1)}},
                .elements = {SlideElement{.id = "phone", .kind = SlideElement::Kind::device}}};
    setPlacement(kept.overrides, Placement{.x = 1, .y = 0.5, .width = 0.9}, "phone",
                 "ios.iphone-6.9");
    // The first spread has one unknown member and loses the other when a is deleted, so it has to
    // disappear.
    project.spreads = {Spread{.id = "spread-1", .slides = {"gone", "a"}}, kept};
    project.slides.erase(project.slides.begin());  // a is deleted

    project.repairSpreads();
    Spread expected = kept;
    // The members are the same two slides, now in slide order. Everything else must equal the
    // spread as it was.
    expected.slides = {"b", "c"};
    EXPECT_EQ(project.spreads, std::vector{expected});
}

TEST(Project, LookupsTakeTheFirstExactMatch) {
    Project project = withSlides({"a", "b", "a"});
    // Only the second "a" is inverted, which shows below which of the two a lookup returned.
    project.slides[2].inverted = true;
    // The slide "b" is in two spreads, and "s1" names slides that do not exist.
    project.spreads = {Spread{.id = "s1", .slides = {"x", "y"}},
                       Spread{.id = "s2", .slides = {"a", "b"}},
                       Spread{.id = "s3", .slides = {"b", "c"}}};
    // The first creative shares its id with a slide, and "header" appears twice with different
    // canvases. The last one sits on a screenshot target, which is not accepted as the canvas of a
    // creative.
    project.creatives = {creativeNamed("a", "ios.universal"), creativeNamed("header"),
                         creativeNamed("header", "ios.search-results"),
                         creativeNamed("misplaced", "ios.iphone-6.9")};

    EXPECT_FALSE(project.slide("a")->inverted);
    EXPECT_EQ(project.slide("A"), std::nullopt);
    EXPECT_EQ(project.slide("a "), std::nullopt);
    EXPECT_EQ(project.spread("s2")->slides, (IDs{"a", "b"}));
    EXPECT_EQ(project.spread("a"), std::nullopt);
    EXPECT_EQ(project.spreadContaining("b")->id, "s2");
    // The project has no slide "c". This lookup reads only the member lists of the spreads, so it
    // finds the id anyway.
    EXPECT_EQ(project.spreadContaining("c")->id, "s3");
    // The argument is the id of a slide; the id of a spread finds nothing.
    EXPECT_EQ(project.spreadContaining("s1"), std::nullopt);
    EXPECT_EQ(project.creative("header")->canvas, "ios.header");

    // A slide and a creative share "a": the board is the slide, the canvas
    // the creative's.
    EXPECT_EQ(project.board("a"), project.slides[0]);
    EXPECT_EQ(project.canvas("a"), StoreTarget::appStoreUniversal());
    // A creative's board is the slide inside it.
    EXPECT_EQ(project.board("header"), Slide{.id = "header"});
    EXPECT_EQ(project.canvas("header"), StoreTarget::appStoreHeader());
    // A plain slide has no canvas of its own.
    EXPECT_EQ(project.canvas("b"), std::nullopt);
    EXPECT_EQ(project.canvas("misplaced"), std::nullopt);
    EXPECT_EQ(project.board("nobody"), std::nullopt);
}

TEST(Project, UpsertReplacesTheFirstInPlaceOrAppends) {
    Project project = withSlides({"a", "b"});
    // The new slide takes the place of the old one, so the order and the number of slides stay as
    // they were.
    project.upsert(Slide{.id = "a", .headline = "new"});
    EXPECT_EQ(project.slides[0], (Slide{.id = "a", .headline = "new"}));
    EXPECT_EQ(project.slides.size(), 2u);
    project.upsert(Slide{.id = "c", .headline = "C"});
    EXPECT_EQ(project.slides.back().id, "c");
    EXPECT_EQ(project.slides.size(), 3u);

    project.creatives = {creativeNamed("x"), creativeNamed("h"), creativeNamed("h")};
    // Of the two creatives named "h" only the first is replaced; the second keeps its canvas.
    project.upsert(creativeNamed("h", "ios.universal"));
    EXPECT_EQ(project.creatives[1].canvas, "ios.universal");
    EXPECT_EQ(project.creatives[2].canvas, "ios.header");
    project.upsert(creativeNamed("y"));
    EXPECT_EQ(project.creatives.size(), 4u);
    EXPECT_EQ(project.creatives.back().id(), "y");
}

TEST(Project, ModifyBoardChangesOneSlideOrCreativeOnce) {
    Project project = withSlides({"shared", "b"});
    Motion motion{.fps = 60};
    project.creatives = {
        Creative{.canvas = "ios.header", .slide = Slide{.id = "shared"}},
        Creative{.canvas = "ios.header", .slide = Slide{.id = "h"}, .motion = motion}};

    // The counter shows that the change runs once for a board that is found and not at all for one
    // that is missing.
    int calls = 0;
    const auto invert = [&](Slide& slide) {
        ++calls;
        slide.inverted = true;
    };
    // The slide and the first creative are both named "shared". The slide comes first, and the
    // creative stays as it was.
    EXPECT_TRUE(project.modifyBoard("shared", invert));
    EXPECT_TRUE(project.slides[0].inverted);
    EXPECT_FALSE(project.creatives[0].slide.inverted);

    EXPECT_TRUE(project.modifyBoard("h", invert));
    EXPECT_TRUE(project.creatives[1].slide.inverted);
    // The change gets only the creative's slide, so motion and canvas are out of its reach.
    EXPECT_EQ(project.creatives[1].motion, motion);
    EXPECT_EQ(project.creatives[1].canvas, "ios.header");
    EXPECT_EQ(calls, 2);

    const Project before = project;
    EXPECT_FALSE(project.modifyBoard("nobody", invert));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(project, before);

    // Nothing is checked afterwards: a change of id sticks.
    EXPECT_TRUE(project.modifyBoard("b", [](Slide& slide) { slide.id = "renamed"; }));
    EXPECT_EQ(project.slides[1].id, "renamed");
}

TEST(Project, EqualityTrapsThatMustDiffer) {
    // The base leaves out the keys that the changes below add, such as shadow, scenes and items,
    // so each change turns an absent value into an empty or false one.
    const Project base = decodeJSON<Project>(R"({
      "schemaVersion": 5, "appName": "Jobbly", "locales": ["en-US", "de-DE"], "targets": [],
      "theme": {"background": "#FFFFFF", "invertedBackground": "#000000",
                "foreground": "#000000", "invertedForeground": "#FFFFFF",
                "accent": "#C8216A", "muted": "#777777", "headlineWeight": "bold"},
      "slides": [{"id": "a", "headline": "A", "elements": [
        {"id": "e", "kind": "component", "component": {"type": "checklist"}}]}],
      "creatives": [{"canvas": "ios.header", "id": "h", "motion": {"tracks": {"device": [
        {"t": 0}, {"t": 1, "x": 0.5}]}}}]
    })");
    // Present but empty is not the same as absent, and order counts in lists. Equality that
    // glossed over either would hide a real change.
    const std::vector<std::pair<std::string, void (*)(Project&)>> changes = {
        {"textSizeCaps", [](Project& p) { p.slides[0].textSizeCaps["headline"] = 100; }},
        {"shadow false", [](Project& p) { p.slides[0].elements[0].shadow = false; }},
        {"empty scenes", [](Project& p) { p.creatives[0].motion->scenes.emplace(); }},
        {"empty items", [](Project& p) { p.slides[0].elements[0].component->items.emplace(); }},
        {"locale order", [](Project& p) { std::swap(p.locales[0], p.locales[1]); }},
        {"keyframe order",
         [](Project& p) {
             auto& track = p.creatives[0].motion->tracks->at("device");
             std::swap(track[0], track[1]);
         }},
    };
    for (const auto& [name, change] : changes) {
        Project changed = base;
        change(changed);
        EXPECT_NE(changed, base) << name;
    }
    // Writing the project and reading it back must not lose or add anything.
    EXPECT_EQ(decodeJSON<Project>(encodeCanonicalJSON(base)), base);
}

}  // namespace
}  // namespace kelto
