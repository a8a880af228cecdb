/*
 * Exercises the edits that join slides into spreads, split them again and move elements between a
 * slide and its spread's board, along with the fresh ids and default placements those edits rely
 * on. Small builders assemble whole projects, each edit is wrapped as a function on a project, and
 * check runs it on a copy and compares the complete outcome, so an unwanted side effect shows as
 * well as a wrong result. The arithmetic throughout is that board x counts slides: the member at
 * index i covers i to i + 1, so an x of 1.25 is a quarter of the way across the second member.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/SpreadEditing.hpp"

namespace kelto {
namespace {

using IDs = std::vector<std::string>;

const std::string iphone = "ios.iphone-6.9";
const std::string phone = "play.phone";

// A hand placement; only x changes between a slide and its board.
Placement tiltedAt(double x) {
    // The height and the rotation differ from the defaults tested below, so an edit that dropped a
    // placement and fell back to a default would not pass by chance.
    return Placement{.x = x, .y = 0.4, .width = 0.3, .rotation = 12};
}

struct Placed {
    std::string element;
    std::string target;
    Placement placement;
};

using Overrides = std::map<std::string, SlideOverride>;

Overrides overrides(const std::vector<Placed>& placed) {
    Overrides result;
    for (const Placed& entry : placed) {
        // The placement goes first here, then element and target. Both of those are strings, so
        // swapping them would still compile and file the placement under the wrong key.
        setPlacement(result, entry.placement, entry.element, entry.target);
    }
    return result;
}

std::vector<SlideElement> elements(const IDs& ids) {
    std::vector<SlideElement> result;
    for (const std::string& id : ids) {
        // Shapes keep the fixtures minimal. Their slide default is 0.3 wide against 0.6 for a
        // board, which lets the tests tell which default was used.
        result.push_back(SlideElement{.id = id, .kind = SlideElement::Kind::shape});
    }
    return result;
}

Spread spread(const std::string& id, const IDs& members, const IDs& elementIDs = {},
              const std::vector<Placed>& placed = {}) {
    return Spread{.id = id,
                  .slides = members,
                  .elements = elements(elementIDs),
                  .overrides = overrides(placed)};
}

struct SlideContent {
    IDs elements;
    std::vector<Placed> placed;
};

// Slides with the given ids (and the given elements), targeting an iPhone
// and a Play phone, so a placement on one is borrowed by the other.
Project project(const IDs& slideIDs, const std::vector<Spread>& spreads = {},
                const std::map<std::string, SlideContent>& contents = {}) {
    // These settings are the same in every fixture, so two projects can differ only in their
    // slides, spreads and whatever a test adds by hand.
    Project result{.appName = "Jobbly",
                   .locales = {"en-US"},
                   .targets = {iphone, phone},
                   .theme = Theme::kelto(),
                   .spreads = spreads};
    for (const std::string& id : slideIDs) {
        Slide slide{.id = id, .headline = LocalizedText(id)};
        // Contents are looked up by slide id, so an entry whose id is not among slideIDs is
        // silently ignored. A slide without an entry stays empty.
        if (const auto content = contents.find(id); content != contents.end()) {
            slide.elements = elements(content->second.elements);
            slide.overrides = overrides(content->second.placed);
        }
        result.slides.push_back(std::move(slide));
    }
    return result;
}

using Edit = std::function<std::optional<std::string>(Project&)>;

Edit join(const std::string& slideID) {
    // The id is captured by value because the edit runs later, inside check, when the string
    // passed to join may already be gone. Joining reports nothing, so the wrapper returns nullopt
    // to fit the shared signature.
    return [=](Project& edited) -> std::optional<std::string> {
        joinWithNext(edited, slideID);
        return std::nullopt;
    };
}

Edit leave(const std::string& slideID) {
    return [=](Project& edited) -> std::optional<std::string> {
        leaveSpread(edited, slideID);
        return std::nullopt;
    };
}

Edit toSlide(const std::string& elementID, const std::string& spreadID, std::size_t index) {
    return [=](Project& edited) { return moveElementToSlide(edited, elementID, spreadID, index); };
}

Edit toSpread(const std::string& elementID, const std::string& slideID) {
    return [=](Project& edited) { return moveElementToSpread(edited, elementID, slideID); };
}

struct Case {
    std::string name;
    Project before;
    Edit edit;
    Project after;
    // Rows for joining and leaving omit this, which leaves it empty and so equal to what those
    // wrappers return. Moves name the id they expect, or nullopt when refused.
    std::optional<std::string> result;
};

void check(const std::vector<Case>& cases) {
    for (const Case& testCase : cases) {
        // Working on a copy leaves the row intact, and each row gets its own, so no case depends
        // on an earlier one.
        Project edited = testCase.before;
        // The edit has to run in this first expectation, since the two comparisons below look at
        // the project it changed.
        EXPECT_EQ(testCase.edit(edited), testCase.result) << testCase.name;
        // Compared as JSON for a readable difference, then as values.
        EXPECT_EQ(encodeCanonicalJSON(edited), encodeCanonicalJSON(testCase.after))
            << testCase.name;
        EXPECT_TRUE(edited == testCase.after) << testCase.name;
    }
}

TEST(SpreadEditing, JoiningMakesGrowsAndMergesSpreads) {
    // Expected merge of left and right below. The left spread has two members, so everything on
    // the right moves by 2: 0.5 becomes 2.5 on the iPhone and 0.75 becomes 2.75 on the Play phone.
    // The right's glow clashes and becomes glow-1, and its placements must be filed under the new
    // id.
    Spread merged = spread("s1", {"x", "a", "b", "c"}, {"glow", "glow-1"},
                           {{"glow", iphone, tiltedAt(1.25)},
                            {"glow-1", iphone, tiltedAt(2.5)},
                            {"glow-1", phone, tiltedAt(2.75)}});
    merged.overrides[iphone].archetype = Archetype::textOnly;
    Spread left = spread("s1", {"x", "a"}, {"glow"}, {{"glow", iphone, tiltedAt(1.25)}});
    left.overrides[iphone].archetype = Archetype::textOnly;
    Spread right = spread("s2", {"b", "c"}, {"glow"},
                          {{"glow", iphone, tiltedAt(0.5)}, {"glow", phone, tiltedAt(0.75)}});
    // Both sides set an archetype for the same target. The merged spread expects textOnly, so the
    // left's setting wins and hero is dropped.
    right.overrides[iphone].archetype = Archetype::hero;

    // Elements shift by the number of slides that end up before their spread's first member. When
    // loose slide a joins {b, c}, that is one, so 0.5 becomes 1.5; a slide added at the end shifts
    // nothing. In the overlapping case b is already at index 1 of the joined list, so 0.25 becomes
    // 1.25, not the 2.25 that the left's length would give. A spread that absorbs the slide before
    // it is also moved behind the others, and a new one takes the next free id, spread-2 here.
    check({
        {"two loose slides make a new spread at the end",
         project({"a", "b", "c", "d", "e"}, {spread("spread-1", {"d", "e"})}), join("a"),
         project({"a", "b", "c", "d", "e"},
                 {spread("spread-1", {"d", "e"}), spread("spread-2", {"a", "b"})})},
        {"the last slide has nothing to join", project({"a", "b", "c"}), join("c"),
         project({"a", "b", "c"})},
        {"an unknown slide", project({"a", "b"}), join("z"), project({"a", "b"})},
        {"a loose slide joins the spread after it, which moves right and to the end",
         project({"a", "b", "c", "d", "e"},
                 {spread("s", {"b", "c"}, {"glow"}, {{"glow", iphone, tiltedAt(0.5)}}),
                  spread("t", {"d", "e"})}),
         join("a"),
         project({"a", "b", "c", "d", "e"},
                 {spread("t", {"d", "e"}),
                  spread("s", {"a", "b", "c"}, {"glow"}, {{"glow", iphone, tiltedAt(1.5)}})})},
        {"a spread takes in the loose slide after it unchanged",
         project({"a", "b", "c"},
                 {spread("s", {"a", "b"}, {"glow"}, {{"glow", iphone, tiltedAt(1.5)}})}),
         join("b"),
         project({"a", "b", "c"},
                 {spread("s", {"a", "b", "c"}, {"glow"}, {{"glow", iphone, tiltedAt(1.5)}})})},
        {"two spreads merge; a clashing element is renamed and its placements follow",
         project({"x", "a", "b", "c"}, {left, right}), join("a"),
         project({"x", "a", "b", "c"}, {merged})},
        {"two slides of one spread", project({"a", "b", "c"}, {spread("s", {"a", "b", "c"})}),
         join("a"), project({"a", "b", "c"}, {spread("s", {"a", "b", "c"})})},
        {"overlapping spreads list no slide twice and shift by the right's first member",
         project({"a", "b", "c"},
                 {spread("s1", {"a", "b"}),
                  spread("s2", {"b", "c"}, {"badge"}, {{"badge", iphone, tiltedAt(0.25)}})}),
         join("b"),
         project({"a", "b", "c"},
                 {spread("s1", {"a", "b", "c"}, {"badge"}, {{"badge", iphone, tiltedAt(1.25)}})})},
    });
}

TEST(SpreadEditing, LeavingKeepsTheLongerSideAndMovesTheRestOntoSlides) {
    const IDs five = {"a", "b", "c", "d", "e"};
    const auto onBoard = [](const IDs& ids, std::vector<double> xs) {
        std::vector<Placed> placed;
        for (std::size_t index = 0; index < ids.size(); ++index) {
            // Pairs ids and xs by position, so xs must be at least as long as ids. Only the iPhone
            // is placed, which leaves the Play phone to borrow.
            placed.push_back({ids[index], iphone, tiltedAt(xs[index])});
        }
        return placed;
    };
    // A moved element gets an explicit placement for every project target;
    // the Play phone borrows the iPhone's.
    const auto onSlide = [](const std::string& id, double x) {
        return SlideContent{{id}, {{id, iphone, tiltedAt(x)}, {id, phone, tiltedAt(x)}}};
    };
    const IDs five_elements = {"e0", "e1", "e2", "e3", "e4"};
    Spread withBackground =
        spread("s", {"a", "b"}, {"e0", "e1"}, onBoard({"e0", "e1"}, {0.5, 1.5}));
    // The expected result of splitting this pair has no spread and two slides without a
    // background, so the fill goes with the spread and is not handed to either slide.
    withBackground.background = Fill{Fill::Solid{RGBColor(1, 0, 0, 1)}};

    // An element belongs to the member whose index is the whole part of its x, and loses that
    // index when it lands on the slide: with c leaving, e3 at 3.25 goes to d at 0.25. Two slides
    // remain on either side of c, and the earlier pair stays a spread. A side of one slide cannot,
    // so leaving the middle of three dissolves it. Indexes are held to the members: 1e308 counts
    // as index 2 and -5 as index 0, while x itself is not clamped. That holding has to come before
    // any conversion to an integer, which could not represent 1e308.
    check({
        {"leaving the middle of five: a tie keeps the slides before",
         project(five, {spread("s", five, five_elements,
                               onBoard(five_elements, {0.5, 1.5, 2.5, 3.25, 4.5}))}),
         leave("c"),
         project(
             five, {spread("s", {"a", "b"}, {"e0", "e1"}, onBoard({"e0", "e1"}, {0.5, 1.5}))},
             {{"c", onSlide("e2", 0.5)}, {"d", onSlide("e3", 0.25)}, {"e", onSlide("e4", 0.5)}})},
        {"leaving the first: the rest shift left by one",
         project({"a", "b", "c"}, {spread("s", {"a", "b", "c"}, {"e0", "e1", "e2"},
                                          onBoard({"e0", "e1", "e2"}, {0.5, 1.5, 2.5}))}),
         leave("a"),
         project({"a", "b", "c"},
                 {spread("s", {"b", "c"}, {"e1", "e2"}, onBoard({"e1", "e2"}, {0.5, 1.5}))},
                 {{"a", onSlide("e0", 0.5)}})},
        {"leaving a pair: every element moves onto its slide, the spread goes",
         project({"a", "b"}, {withBackground}), leave("b"),
         project({"a", "b"}, {}, {{"a", onSlide("e0", 0.5)}, {"b", onSlide("e1", 0.5)}})},
        {"leaving the middle of three: the one slide left keeps its elements",
         project({"a", "b", "c"},
                 {spread("s", {"a", "b", "c"}, {"e0", "e2"}, onBoard({"e0", "e2"}, {0.5, 2.5}))}),
         leave("b"),
         project({"a", "b", "c"}, {}, {{"a", onSlide("e0", 0.5)}, {"c", onSlide("e2", 0.5)}})},
        {"an x past the board or below it stands over the last or first member",
         project({"a", "b", "c"}, {spread("s", {"a", "b", "c"}, {"far", "neg"},
                                          onBoard({"far", "neg"}, {1e308, -5}))}),
         leave("b"),
         project({"a", "b", "c"}, {},
                 {{"a", onSlide("neg", -5)}, {"c", onSlide("far", 1e308 - 2)}})},
        {"a slide in no spread", project({"a", "b"}), leave("a"), project({"a", "b"})},
    });
}

TEST(SpreadEditing, AnUnplacedElementSitsAtTheBoardsCentre) {
    for (const IDs& members : {IDs{"a", "b"}, IDs{"a", "b", "c"}}) {
        Project edited = project(members, {spread("s", members, {"glow"})});
        // Both departures dissolve the spread: leaving a pair strands one slide, and taking b out
        // of three strands one on each side. Otherwise glow could stay on a board and never
        // receive a slide placement.
        leaveSpread(edited, members.size() == 2 ? "a" : "b");
        // At n / 2 the element stands over the second member, and lands on it
        // at the board's default placement moved by one slide.
        const Placement landed{
            .x = static_cast<double>(members.size()) * 0.5 - 1, .y = 0.5, .width = 0.6};
        // Stops the test when nothing landed on the second slide, since the placement checks would
        // then only repeat the same failure.
        ASSERT_EQ(edited.slides[1].elements.size(), 1u);
        EXPECT_EQ(edited.slides[1].placement("glow", iphone), landed);
        EXPECT_EQ(edited.slides[1].placement("glow", phone), landed);
        EXPECT_TRUE(edited.spreads.empty());
    }
}

TEST(SpreadEditing, MovingBetweenSlideAndSpread) {
    Project ab = project({"a", "b"}, {spread("s", {"a", "b"})},
                         {{"b", {{"badge"}, {{"badge", iphone, tiltedAt(0.25)}}}}});
    // Slide b is member 1, so 0.25 becomes 1.25. The Play phone had only a borrowed placement
    // before the move and has a written one afterwards.
    Project onSpread =
        project({"a", "b"},
                {spread("s", {"a", "b"}, {"badge"},
                        {{"badge", iphone, tiltedAt(1.25)}, {"badge", phone, tiltedAt(1.25)}})});
    Project clash =
        project({"a", "b"}, {spread("s", {"a", "b"}, {"glow"}, {{"glow", iphone, tiltedAt(1.5)}})},
                {{"a", {{"glow"}, {}}}});
    // The caller names the target slide, so x loses the index passed in, not the one it stands
    // over: at index 0 it stays 1.5 even though that lies beyond the slide. The slide's own glow
    // is left untouched.
    Project clashMoved =
        project({"a", "b"}, {spread("s", {"a", "b"})},
                {{"a",
                  {{"glow", "glow-1"},
                   {{"glow-1", iphone, tiltedAt(1.5)}, {"glow-1", phone, tiltedAt(1.5)}}}}});
    Project reverseClash =
        project({"a", "b"}, {spread("s", {"a", "b"}, {"glow"})}, {{"a", {{"glow"}, {}}}});
    // Neither glow has a placement. The moved one takes the shape's slide default, 0.3 wide at the
    // centre, plus index 0, and it is written for both targets so that it does not fall back to
    // the board's centre at 1.
    Project reverseMoved = project(
        {"a", "b"}, {spread("s", {"a", "b"}, {"glow", "glow-1"},
                            {{"glow-1", iphone, Placement{.x = 0.5, .y = 0.5, .width = 0.3}},
                             {"glow-1", phone, Placement{.x = 0.5, .y = 0.5, .width = 0.3}}})});

    // A move returns the id of whatever received the element, the spread or the slide. A refused
    // move returns nullopt and must leave the project exactly as it was. Index 2 is the first one
    // past a spread of two. Moving there and back does not restore the starting project, because
    // the Play phone's borrowed placement has become an explicit one.
    check({
        {"onto the spread: both targets get x plus the member index, the slide keeps none", ab,
         toSpread("badge", "b"), onSpread, "s"},
        {"and back onto its slide", onSpread, toSlide("badge", "s", 1),
         project({"a", "b"}, {spread("s", {"a", "b"})},
                 {{"b",
                   {{"badge"},
                    {{"badge", iphone, tiltedAt(0.25)}, {"badge", phone, tiltedAt(0.25)}}}}}),
         "b"},
        {"onto a slide that has the id: renamed", clash, toSlide("glow", "s", 0), clashMoved, "a"},
        {"onto a spread that has the id: renamed, at the slide's default", reverseClash,
         toSpread("glow", "a"), reverseMoved, "s"},
        {"an index outside the spread", onSpread, toSlide("badge", "s", 2), onSpread, std::nullopt},
        {"an unknown spread", onSpread, toSlide("badge", "t", 0), onSpread, std::nullopt},
        {"an unknown element", onSpread, toSlide("glow", "s", 0), onSpread, std::nullopt},
        {"a slide in no spread", project({"a"}, {}, {{"a", {{"glow"}, {}}}}), toSpread("glow", "a"),
         project({"a"}, {}, {{"a", {{"glow"}, {}}}}), std::nullopt},
        {"an element the slide lacks", ab, toSpread("glow", "b"), ab, std::nullopt},
    });
}

TEST(SpreadEditing, FreshIDs) {
    Project taken = project({"a", "b"}, {spread("spread-1", {"a", "b"}, {"text-3"})},
                            {{"a", {{"text-1"}, {}}}});
    // The creative already uses text-2, yet the first expectation below still hands that id out:
    // ids are compared with those on slides and spreads, not with those inside creatives.
    taken.creatives.push_back(Creative{
        .canvas = "ios.header", .slide = Slide{.id = "hero", .elements = elements({"text-2"})}});

    EXPECT_EQ(uniqueElementID(taken, "text"), "text-2");
    // Extra ids passed by the caller count as taken. With text-1 on the slide, text-2 passed in
    // and text-3 on the spread, text-4 is the first one free.
    EXPECT_EQ(uniqueElementID(taken, "text", {"text-2"}), "text-4");
    // The number is added even when the bare prefix is unused, and counting starts at 1.
    EXPECT_EQ(uniqueElementID(taken, "badge"), "badge-1");
    EXPECT_EQ(uniqueSpreadID(taken), "spread-2");
    EXPECT_EQ(uniqueSpreadID(project({"a"})), "spread-1");
}

TEST(SpreadEditing, DefaultPlacements) {
    struct Case {
        SlideElement element;
        double width;
    };
    const auto component = [](ComponentSpec::Kind kind) {
        return SlideElement{.id = "c",
                            .kind = SlideElement::Kind::component,
                            .component = ComponentSpec{.type = kind}};
    };
    // Every default is centred and only the width varies. A component with no spec gets the 0.3 of
    // an image, so the width lookup must cope with an absent spec.
    const std::vector<Case> cases = {
        {SlideElement{.id = "t", .kind = SlideElement::Kind::text}, 0.6},
        {SlideElement{.id = "i", .kind = SlideElement::Kind::image}, 0.3},
        {SlideElement{.id = "c", .kind = SlideElement::Kind::component}, 0.3},
        {component(ComponentSpec::Kind::rating), 0.7},
        {component(ComponentSpec::Kind::badge), 0.5},
        {component(ComponentSpec::Kind::award), 0.6},
        {component(ComponentSpec::Kind::review), 0.84},
        {component(ComponentSpec::Kind::stat), 0.42},
        {component(ComponentSpec::Kind::checklist), 0.74},
        {component(ComponentSpec::Kind::notification), 0.84},
        {component(ComponentSpec::Kind::callout), 0.5},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(defaultPlacement(testCase.element),
                  (Placement{.x = 0.5, .y = 0.5, .width = testCase.width}))
            << testCase.element.id;
    }
    // Three slides have their middle at 3 / 2 = 1.5. The width does not grow with the number of
    // slides.
    EXPECT_EQ(defaultSpreadPlacement(3), (Placement{.x = 1.5, .y = 0.5, .width = 0.6}));
}

}  // namespace
}  // namespace kelto
