/*
 * These tests check three-way merging, where ours and theirs are two changed copies of one base.
 * Project::merge has to keep the changes of both sides, let theirs win where both changed the same
 * value, and give theirs back untouched when a side cannot be written as JSON.
 * Project::mergeReporting does the same and also tells which of those things happened. The last
 * test goes one level down to JSONValue::merge3, where a member can be absent as well as null.
 * Results are mostly compared as compact canonical text, so that a failure shows the whole value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/ProjectFixtures.hpp"

namespace kelto {
namespace {

using testing::fullProject;
using testing::json;
using testing::slideNamed;
using testing::text;

// The id doubles as the English headline, and "a" gets the German one "a (de)". Two locales let a
// test change one and see that the other survives.
Slide slideWith(const std::string& id) {
    return Slide{.id = id, .headline = LocalizedText({{"en-US", id}, {"de-DE", id + " (de)"}})};
}

Project threeSlides() {
    Project project{.appName = "Notes",
                    .locales = {"en-US", "de-DE"},
                    .targets = {"ios.iphone-6.9"},
                    .theme = Theme::kelto()};
    project.slides = {slideWith("a"), slideWith("b"), slideWith("c")};
    return project;
}

// The predecessor must be in the project, since the slide goes one place past it. Inserting x
// after a in a, b, c gives a, x, b, c.
void insertAfter(Project& project, const std::string& predecessor, Slide slide) {
    const auto place = std::ranges::find(project.slides, predecessor, &Slide::id);
    project.slides.insert(std::next(place), std::move(slide));
}

// Only the slide list changes. A spread that names the slide keeps the name until the spreads are
// repaired.
void remove(Project& project, const std::string& id) {
    std::erase_if(project.slides, [&](const Slide& slide) { return slide.id == id; });
}

// Each id must name a slide of the project, and a slide whose id is left out is dropped.
void order(Project& project, const std::vector<std::string>& ids) {
    std::vector<Slide> slides;
    for (const std::string& id : ids) {
        slides.push_back(slideNamed(project, id));
    }
    // The list is replaced only after the loop, because slideNamed looks the slides up in the old
    // one.
    project.slides = std::move(slides);
}

std::vector<std::string> slideIDs(const Project& project) {
    std::vector<std::string> ids;
    for (const Slide& slide : project.slides) {
        ids.push_back(slide.id);
    }
    return ids;
}

// Absent and null must read differently in a comparison. A missing tree gives the bare word
// absent, which no JSON text can equal, since a string would have quotes; a null gives null.
std::string text(const std::optional<JSONValue>& tree) {
    return tree ? canonicalJSON(encodeJSON(*tree), JSONLayout::compact) : "absent";
}

TEST(ProjectMerge, KeepsBothSidesAndLetsTheirsWinConflicts) {
    using Change = std::function<void(Project&)>;
    // Ours and theirs are each applied to their own copy of the base, after the base change has
    // run.
    struct Case {
        std::string name;
        Change base;
        Change ours;
        Change theirs;
        // Applied to the base to give the expected result.
        Change expected;
    };
    const Change none = [](Project&) {};
    const RGBColor red = RGBColor::fromHex("#FF0000").value();
    const auto headline = [](const std::string& id, const std::string& locale,
                             const std::string& text) {
        // The strings are captured by value because the returned change runs long after the
        // arguments are gone.
        return [=](Project& p) { slideNamed(p, id).headline.values[locale] = text; };
    };
    const auto subhead = [](const std::string& id, const std::string& text) {
        return [=](Project& p) { slideNamed(p, id).subhead = LocalizedText(text); };
    };
    // Runs the two changes in the order given, to spell out a result that holds the work of both
    // sides.
    const auto both = [](Change first, Change second) {
        return [=](Project& p) {
            first(p);
            second(p);
        };
    };
    const auto slidesInOrder = [](std::vector<std::string> ids) {
        return [=](Project& p) { order(p, ids); };
    };
    // The cases capture these slides by reference, so they have to live as long as the list of
    // cases.
    Slide x = slideWith("x");
    Slide y = slideWith("y");
    Slide z = slideWith("z");
    const std::vector<Case> cases = {
        {"three equal", none, none, none, none},
        {"a headline and the theme", none, headline("a", "en-US", "Ours"),
         [&](Project& p) { p.theme.accent = red; },
         both(headline("a", "en-US", "Ours"), [&](Project& p) { p.theme.accent = red; })},
        {"one headline locale both ways", none, headline("a", "de-DE", "Unsere"),
         headline("a", "de-DE", "Ihre"), headline("a", "de-DE", "Ihre")},
        {"two texts of one slide", none, headline("b", "en-US", "Ours"), subhead("b", "Theirs"),
         both(headline("b", "en-US", "Ours"), subhead("b", "Theirs"))},
        {"an insertion and an append", none, [&](Project& p) { insertAfter(p, "a", x); },
         [&](Project& p) { p.slides.push_back(y); },
         [&](Project& p) {
             // Ours is a, x, b, c and theirs is a, b, c, y. Each new slide keeps its place after
             // its own predecessor, which gives a, x, b, c, y.
             insertAfter(p, "a", x);
             p.slides.push_back(y);
         }},
        {"ours moves, theirs edits", none, slidesInOrder({"c", "a", "b"}),
         headline("b", "en-US", "Theirs"),
         both(slidesInOrder({"c", "a", "b"}), headline("b", "en-US", "Theirs"))},
        {"both reorder, ours adds", none,
         [&](Project& p) {
             // Ours becomes c, b, z, a, while theirs is b, c, a.
             order(p, {"c", "b", "a"});
             insertAfter(p, "b", z);
         },
         slidesInOrder({"b", "c", "a"}),
         [&](Project& p) {
             // Theirs decides the order of the slides both sides know. The slide that only ours
             // has still follows b, so the result is b, z, c, a.
             order(p, {"b", "c", "a"});
             insertAfter(p, "b", z);
         }},
        {"both insert after one slide", [](Project& p) { remove(p, "c"); },
         [&](Project& p) { insertAfter(p, "a", x); }, [&](Project& p) { insertAfter(p, "a", y); },
         [&](Project& p) {
             // Inserting y first and then x at the same place gives a, x, y, b: where both sides
             // insert after one slide, ours comes first.
             insertAfter(p, "a", y);
             insertAfter(p, "a", x);
         }},
        {"ours deletes an unchanged slide", none, [](Project& p) { remove(p, "b"); }, none,
         [](Project& p) { remove(p, "b"); }},
        {"ours deletes what theirs edits", none, [](Project& p) { remove(p, "b"); },
         subhead("b", "Theirs"), subhead("b", "Theirs")},
        {"theirs deletes what ours edits", none, subhead("b", "Ours"),
         [](Project& p) { remove(p, "b"); }, [](Project& p) { remove(p, "b"); }},
        {"both add one id", none,
         [](Project& p) {
             // Both sides add a slide "n" that the base lacks. The two are merged as one slide,
             // field by field, and not added twice.
             Slide added = slideWith("n");
             added.subhead = LocalizedText("Ours");
             added.eyebrow = LocalizedText("New");
             p.slides.push_back(added);
         },
         [](Project& p) {
             Slide added = slideWith("n");
             added.subhead = LocalizedText("Theirs");
             added.inverted = true;
             p.slides.push_back(added);
         },
         [](Project& p) {
             // The subhead was set by both, so theirs wins. The eyebrow comes from ours alone and
             // the inversion from theirs alone.
             Slide added = slideWith("n");
             added.subhead = LocalizedText("Theirs");
             added.eyebrow = LocalizedText("New");
             added.inverted = true;
             p.slides.push_back(added);
         }},
        {"looks added and one patch changed by both",
         [](Project& p) {
             // The patch inside a look is a JSON tree of its own, and it merges member by member
             // like the rest of the project.
             p.variants = {Variant{.id = "calm", .patch = json(R"({"appName": "Calm"})")}};
         },
         [](Project& p) {
             p.variants[0].patch = json(R"({"appName": "Calm", "locales": ["en-US"]})");
             p.variants.push_back(Variant{.id = "dark", .patch = JSONValue::Object{}});
         },
         [](Project& p) {
             p.variants[0].patch =
                 json(R"({"appName": "Calm", "slides": {"a": {"inverted": true}}})");
             p.variants.push_back(Variant{.id = "bold", .name = "Bold", .patch = json("{}")});
         },
         [](Project& p) {
             // The patch of "calm" holds the locales from ours and the slides from theirs. The
             // added looks follow it, "dark" from ours before "bold" from theirs.
             p.variants = {
                 Variant{.id = "calm",
                         .patch = json(R"({"appName": "Calm", "locales": ["en-US"],)"
                                       R"( "slides": {"a": {"inverted": true}}})")},
                 Variant{.id = "dark", .patch = JSONValue::Object{}},
                 Variant{.id = "bold", .name = "Bold", .patch = json("{}")},
             };
         }},
        // The record does not check that element ids differ, so the list
        // cannot be merged by id.
        {"elements that share an id, and the locales",
         [](Project& p) {
             // Both elements have the id "e", so an id does not tell which of them a side changed.
             slideNamed(p, "a").elements = {SlideElement{.id = "e", .text = LocalizedText("1")},
                                            SlideElement{.id = "e", .text = LocalizedText("2")}};
         },
         [](Project& p) {
             slideNamed(p, "a").elements.at(0).opacity = 0.5;
             p.locales = {"en-US", "fr-FR"};
         },
         [](Project& p) {
             slideNamed(p, "a").elements.at(1).text = LocalizedText("Two");
             p.locales = {"en-US", "de-DE", "ja-JP"};
         },
         [](Project& p) {
             // The element list is taken whole from theirs, and the opacity that ours set is lost.
             // The locales are a plain list without ids and go the same way, so "fr-FR" does not
             // appear.
             slideNamed(p, "a").elements.at(1).text = LocalizedText("Two");
             p.locales = {"en-US", "de-DE", "ja-JP"};
         }},
        {"a spread that lost a slide", none,
         [](Project& p) {
             p.spreads = {Spread{.id = "all", .slides = {"a", "b", "c"}}};
         },
         [](Project& p) { remove(p, "b"); },
         [](Project& p) {
             // Theirs adds a spread over a, b and c while ours removes b. The merge repairs the
             // spread: b is dropped from its members, and a and c are now next to each other, so
             // the spread stays.
             remove(p, "b");
             p.spreads = {Spread{.id = "all", .slides = {"a", "c"}}};
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The base change comes first, so both sides and the expected result start from the same
        // changed base.
        Project base = threeSlides();
        testCase.base(base);
        Project ours = base;
        testCase.ours(ours);
        Project theirs = base;
        testCase.theirs(theirs);
        Project expected = base;
        testCase.expected(expected);

        const Project merged = Project::merge(base, ours, theirs);
        // The ids are compared first, because a wrong order is easier to read there than in the
        // full text of two projects.
        EXPECT_EQ(slideIDs(merged), slideIDs(expected));
        EXPECT_EQ(text(merged), text(expected));
    }
}

// A creative's styles per element stand under a keyed name but are an
// object: they merge style by style.
TEST(ProjectMerge, TransitionStylesMergeOneByOne) {
    const Project base = fullProject();
    // The return type has to be a reference; without it the lambda would return a copy, and the
    // changes below would not reach the project.
    const auto styles = [](Project & project) -> auto& {
        return *project.creatives.at(0).motion->transition->elements;
    };
    Project ours = base;
    styles(ours).at("device") = TransitionStyle::fade;
    Project theirs = base;
    // Theirs changes one style and removes another, while ours changes a third, so no entry is
    // touched by both.
    styles(theirs).at("badge") = TransitionStyle::rise;
    styles(theirs).erase("subhead");

    Project merged = Project::merge(base, ours, theirs);
    // Starting from theirs covers its change and its removal. Only the style from ours has to be
    // added.
    Project expected = theirs;
    styles(expected).at("device") = TransitionStyle::fade;
    EXPECT_EQ(styles(merged), styles(expected));
    EXPECT_EQ(text(merged), text(expected));
}

// Whatever cannot be merged gives the version on disk, exactly as it came.
TEST(ProjectMerge, FallsBackToTheirsWhenItCannotMerge) {
    Project base = threeSlides();
    // Two targets are set here, and only the app name and the spread of theirs differ from the
    // base.
    base.targets = {"ios.iphone-6.9", "ios.ipad-13"};
    Project theirs = base;
    theirs.appName = "Theirs";
    // A spread that repairing would drop shows that nothing touched theirs.
    theirs.spreads = {Spread{.id = "one", .slides = {"a"}}};

    // JSON has no number for infinity, so this project cannot be turned into the tree that merging
    // works on.
    Project unwritable = base;
    slideNamed(unwritable, "a").overrides["ios.iphone-6.9"].placements = {
        {"headline", Placement{.x = std::numeric_limits<double>::infinity(), .width = 0.5}}};
    EXPECT_EQ(text(Project::merge(base, unwritable, theirs)), text(theirs));
    // The base has to be written too, so an infinite number there stops the merge just as one in
    // ours does.
    EXPECT_TRUE(Project::merge(unwritable, base, theirs) == theirs);
}

TEST(ProjectMerge, ReportsWhatTheirsDecided) {
    struct Case {
        std::string name;
        std::function<void(Project&)> ours;
        std::function<void(Project&)> theirs;
        bool theirsWonConflict;
    };
    // This replaces the whole headline, so the German text goes on whichever side uses it. When
    // both sides use it, they agree on that removal and only the English words can clash.
    const auto headline = [](const std::string& words) {
        return [words](Project& p) {
            slideNamed(p, "a").headline = LocalizedText({{"en-US", words}});
        };
    };
    // A conflict needs both sides to change the same thing in different ways. Making the same
    // change twice is none. In the last case ours is b, a, c and theirs a, c, b, so the order
    // itself is the conflict.
    const std::vector<Case> cases = {
        {"changes to different slides", headline("Ours"),
         [](Project& p) { slideNamed(p, "b").inverted = true; }, false},
        {"the same change on both sides", headline("Same"), headline("Same"), false},
        {"one value changed differently", headline("Ours"), headline("Theirs"), true},
        {"theirs removes the slide ours changed", headline("Ours"),
         [](Project& p) { std::erase_if(p.slides, [](const Slide& s) { return s.id == "a"; }); },
         true},
        {"both reorder the slides differently",
         [](Project& p) { std::swap(p.slides[0], p.slides[1]); },
         [](Project& p) { std::swap(p.slides[1], p.slides[2]); }, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Project base = threeSlides();
        Project ours = base;
        testCase.ours(ours);
        Project theirs = base;
        testCase.theirs(theirs);
        const Project::MergeOutcome outcome = Project::mergeReporting(base, ours, theirs);
        EXPECT_EQ(outcome.theirsWonConflict, testCase.theirsWonConflict);
        // Winning a conflict and falling back are reported apart: here the merge went through,
        // even where theirs decided a value.
        EXPECT_FALSE(outcome.fellBackToTheirs);
        // Both entry points must give the same project.
        EXPECT_EQ(text(outcome.project), text(Project::merge(base, ours, theirs)));
    }
}

TEST(ProjectMerge, ReportsAFallBackToTheirs) {
    const Project base = threeSlides();
    Project theirs = base;
    theirs.appName = "Theirs";
    Project unwritable = base;
    // The infinite number makes ours impossible to write as JSON, which forces the fall back.
    slideNamed(unwritable, "a").overrides["ios.iphone-6.9"].placements = {
        {"headline", Placement{.x = std::numeric_limits<double>::infinity(), .width = 0.5}}};
    const Project::MergeOutcome outcome = Project::mergeReporting(base, unwritable, theirs);
    EXPECT_TRUE(outcome.fellBackToTheirs);
    EXPECT_TRUE(outcome.project == theirs);
}

TEST(ProjectMerge, TreesKeepAbsentAndNullApart) {
    using Tree = std::optional<JSONValue>;
    // A list is merged item by item only when it stands under one of these names. The cases use
    // "items" for such a list and "list" for one that is taken whole.
    const JSONValue::KeyedNames keyed{"items"};
    // In these trees std::nullopt means that there is no value at all, while JSONValue() is a null
    // that somebody wrote.
    struct Case {
        std::string name;
        Tree base;
        Tree ours;
        Tree theirs;
        Tree expected;
    };
    // Removing a value counts as a change. If ours removes a member that theirs changed, theirs
    // stays: base {"a": 1}, ours {} and theirs {"a": 2, "b": 3} give theirs. An item without an id
    // makes the whole list one value, so the change ours made to item "a" is lost too. An object
    // under a keyed name merges by member: a becomes 3 from theirs and b stays 2 from ours.
    const std::vector<Case> cases = {
        {"both absent", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"ours sets null where there was nothing", std::nullopt, JSONValue(), std::nullopt,
         JSONValue()},
        {"ours removes, theirs sets null", json("1"), std::nullopt, JSONValue(), JSONValue()},
        {"theirs removes what ours changed", json("1"), json("2"), std::nullopt, std::nullopt},
        {"both add one member", std::nullopt, json(R"({"a": 1})"), json(R"({"b": 2})"),
         json(R"({"a": 1, "b": 2})")},
        {"ours empties an object theirs changes", json(R"({"a": 1})"), json("{}"),
         json(R"({"a": 2, "b": 3})"), json(R"({"a": 2, "b": 3})")},
        {"ours changes the kind", json(R"({"a": 1})"), json("[1]"), json(R"({"a": 2})"),
         json(R"({"a": 2})")},
        {"an item without an id", json(R"({"items": [{"id": "a"}, {"v": 1}]})"),
         json(R"({"items": [{"id": "a", "v": 1}, {"v": 1}]})"),
         json(R"({"items": [{"id": "a"}, {"v": 2}]})"),
         json(R"({"items": [{"id": "a"}, {"v": 2}]})")},
        {"items merge only under a keyed name", json(R"({"list": [{"id": "a"}]})"),
         json(R"({"list": [{"id": "a"}, {"id": "b"}]})"),
         json(R"({"list": [{"id": "a"}, {"id": "c"}]})"),
         json(R"({"list": [{"id": "a"}, {"id": "c"}]})")},
        {"a keyed name over an object", json(R"({"items": {"a": 1}})"),
         json(R"({"items": {"a": 1, "b": 2}})"), json(R"({"items": {"a": 3}})"),
         json(R"({"items": {"a": 3, "b": 2}})")},
        // An item with nothing before it on its side goes first.
        {"a keyed list where the base had none", json("{}"), json(R"({"items": [{"id": "a"}]})"),
         json(R"({"items": [{"id": "b"}]})"), json(R"({"items": [{"id": "a"}, {"id": "b"}]})")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Both sides of the comparison go through the overload for optional trees, which keeps an
        // absent result apart from a null one.
        EXPECT_EQ(text(JSONValue::merge3(testCase.base, testCase.ours, testCase.theirs, keyed,
                                         std::nullopt)),
                  text(testCase.expected));
    }
}

}  // namespace
}  // namespace kelto
