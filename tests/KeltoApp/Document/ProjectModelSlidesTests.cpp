/*
 * Covers the structural edits of a project's boards: adding, duplicating, deleting and moving
 * slides, and adding creatives. Most tests start a small project, make one edit, and compare the
 * slide order, the selection and the undo label. Slides and creatives live in separate lists but
 * share one space of ids, so both matter when a new id is picked. Structural edits also repair
 * spreads, whose slides have to stay neighbours.
 */
#include <gtest/gtest.h>

#include "EditingFixture.hpp"

namespace kelto::testing {
namespace {

class ProjectModelSlides : public EditingFixture {};

// Builds a creative with no content of its own. Its slide's id serves as the creative's id, which
// is how the tests find it again.
Creative creative(const std::string& id, const std::string& canvas = "ios.header") {
    return Creative{.canvas = canvas, .slide = Slide{.id = id}};
}

// The search starts at the number of slides plus one and counts up until the id is free. Three
// slides including slide-4 start at 4, find it taken and get slide-5. Two slides start at 3, which
// a creative holds, and get slide-4.
TEST_F(ProjectModelSlides, NewIDsAreFreeAmongSlidesAndCreativesTogether) {
    struct Case {
        std::string name;
        Project project;
        std::string added;
    };
    Project blockedByCreative = projectWithSlides({"a", "b"});
    blockedByCreative.creatives = {creative("slide-3")};
    const std::vector<Case> cases = {
        {"the count plus one is taken", projectWithSlides({"b", "c", "slide-4"}), "slide-5"},
        {"a creative holds the id", blockedByCreative, "slide-4"},
        {"an empty set", projectWithSlides({}), "slide-1"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start(testCase.project);
        model->addSlide();
        EXPECT_EQ(model->selection(), testCase.added);
        EXPECT_EQ(shownSlideIDs().back(), testCase.added);
        EXPECT_EQ(undo.undoLabel(), "Add Slide");
    }
}

// A selected creative has no place in the slide list, so the new slide goes to the end, as it does
// with no selection. The id is slide-6 although the project also holds a creative: five slides
// plus one, with creatives left out of the count.
TEST_F(ProjectModelSlides, AddSlidePlacesAfterTheSelectedSlideElseAtTheEnd) {
    Project project = projectWithSlides({"a", "b", "c", "d", "e"});
    project.creatives = {creative("header")};
    struct Case {
        std::string name;
        std::optional<std::string> selection;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"the second of five", "b", {"a", "b", "slide-6", "c", "d", "e"}},
        {"the last", "e", {"a", "b", "c", "d", "e", "slide-6"}},
        {"a creative", "header", {"a", "b", "c", "d", "e", "slide-6"}},
        {"nothing", std::nullopt, {"a", "b", "c", "d", "e", "slide-6"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start(project, testCase.selection);
        model->addSlide();
        EXPECT_EQ(shownSlideIDs(), testCase.order);
    }
}

TEST_F(ProjectModelSlides, AStarterSlideSpeaksTheLocaleAndShowsTheFirstCapture) {
    model->setLocale("de-DE");
    model->addSlide();
    // The fixture's project has three slides, so the first one added is slide-4.
    Slide added = *model->project().slide("slide-4");
    EXPECT_EQ(added.eyebrow,
              LocalizedText(std::map<std::string, std::string>{{"de-DE", "FEATURE"}}));
    // The starter text is stored under the locale being edited and no other, so the whole map is
    // compared and not just one entry.
    EXPECT_EQ(
        added.headline.values,
        (std::map<std::string, std::string>{{"de-DE", "Say one thing.\n**Make it count.**"}}));
    EXPECT_EQ(added.archetype, Archetype::hero);
    // No captures have been set yet, so the starter slide comes without a device instead of
    // pointing at a picture that doesn't exist.
    EXPECT_EQ(added.device, std::nullopt);

    // The first capture is the first by name: home comes before today, although today is listed
    // first. The extension is kept exactly as found, including its case, because a file system may
    // tell JPG from jpg.
    struct Case {
        std::string name;
        std::map<std::string, std::string> captures;
        std::string screenshot;
    };
    const std::vector<Case> cases = {
        {"a PNG", {{"today", "png"}, {"home", "png"}}, "captures/{locale}/home.png"},
        {"a JPEG as found", {{"today", "jpg"}}, "captures/{locale}/today.jpg"},
        {"the case kept", {{"today", "JPG"}}, "captures/{locale}/today.JPG"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        setCaptures(testCase.captures);
        model->addSlide();
        // Adding a slide selects it, so the new one can be read without knowing its id.
        added = *model->selectedSlide();
        ASSERT_TRUE(added.device);
        EXPECT_EQ(added.device->screenshot, ScreenshotRef(testCase.screenshot));
        EXPECT_EQ(added.device->frame, std::nullopt);
    }
    // The captures of the last case still apply here, which gives today its upper-case extension.
    // A name without a capture falls back to png.
    EXPECT_EQ(model->capturePath("today"), "captures/{locale}/today.JPG");
    EXPECT_EQ(model->capturePath("unknown"), "captures/{locale}/unknown.png");
}

// The copy goes straight after its original, not after the selected slide: end is selected, yet
// intro's copy lands second. Its id counts up from the original's, and since intro-2 is taken it
// becomes intro-3.
TEST_F(ProjectModelSlides, DuplicatesSitBesideTheOriginalWithAFreeIDAndItsElements) {
    Project project = projectWithSlides({"intro", "intro-2", "end"});
    project.slides[0].elements = {SlideElement{.id = "badge"}};
    project.creatives = {creative("header"), creative("odd", "ios.future"), creative("last")};
    start(project, "end");

    model->duplicate("intro");
    EXPECT_EQ(shownSlideIDs(), (std::vector<std::string>{"intro", "intro-3", "intro-2", "end"}));
    EXPECT_EQ(model->selection(), "intro-3");
    EXPECT_EQ(model->project().slide("intro-3")->elements.front().id, "badge");
    EXPECT_EQ(undo.undoLabel(), "Duplicate Slide");

    struct Case {
        std::string original;
        std::string copy;
        std::string label;
    };
    // The label uses the canvas's display name. The canvas ios.future has none, so its label falls
    // back to the word Creative.
    for (const Case& testCase : {Case{"header", "header-2", "Duplicate Product page header"},
                                 Case{"odd", "odd-2", "Duplicate Creative"}}) {
        SCOPED_TRACE(testCase.original);
        model->duplicate(testCase.original);
        EXPECT_EQ(model->selection(), testCase.copy);
        EXPECT_EQ(undo.undoLabel(), testCase.label);
    }
    std::vector<std::string> creatives;
    for (const Creative& each : model->project().creatives) {
        creatives.push_back(each.id());
    }
    // Creatives are copied within their own list, each copy right behind its original, and last
    // stays last.
    EXPECT_EQ(creatives, (std::vector<std::string>{"header", "header-2", "odd", "odd-2", "last"}));

    const std::size_t steps = undo.undoCount();
    // An id that no board has is ignored without an undo step.
    model->duplicate("nothing");
    EXPECT_EQ(undo.undoCount(), steps);
}

// The copy a-2 separates a from b, but duplicating leaves the spread as it is. Deleting c, which
// isn't in the spread, runs the repair that finds the two slides no longer adjacent and removes
// it. Code that follows a duplicate must therefore cope with a spread whose slides aren't
// neighbours.
TEST_F(ProjectModelSlides, ADuplicateInsideASpreadWaitsForTheNextStructuralEdit) {
    Project project = projectWithSlides({"a", "b", "c"});
    project.spreads = {Spread{.id = "pair", .slides = {"a", "b"}}};
    start(project, "a");

    model->duplicate("a");
    EXPECT_EQ(shownSlideIDs(), (std::vector<std::string>{"a", "a-2", "b", "c"}));
    EXPECT_EQ(model->project().spread("pair")->slides, (std::vector<std::string>{"a", "b"}));

    model->deleteBoard("c");
    EXPECT_EQ(model->project().spread("pair"), std::nullopt);
}

// The selection goes to the next board of the same kind, or to the previous one when the last was
// deleted. The two kinds differ when none is left: after the only slide nothing is selected, even
// with creatives present, while after the only creative the first slide is. Deleting a board that
// isn't selected leaves the selection alone.
TEST_F(ProjectModelSlides, DeletingMovesTheSelectionToTheNeighbour) {
    Project twoCreatives = projectWithSlides({"a", "b", "c"});
    twoCreatives.creatives = {creative("header"), creative("search", "ios.search-results")};
    Project onlySlide = projectWithSlides({"a"});
    onlySlide.creatives = {creative("header")};
    Project onlyCreative = projectWithSlides({"a", "b"});
    onlyCreative.creatives = {creative("header")};
    struct Case {
        std::string name;
        Project project;
        std::optional<std::string> selection;
        std::string deleted;
        std::optional<std::string> selected;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"a middle slide", twoCreatives, "b", "b", "c", "Delete Slide"},
        {"the last slide", twoCreatives, "c", "c", "b", "Delete Slide"},
        {"the only slide, creatives left", onlySlide, "a", "a", std::nullopt, "Delete Slide"},
        {"a slide not selected", twoCreatives, "a", "c", "a", "Delete Slide"},
        {"the first creative", twoCreatives, "header", "header", "search",
         "Delete Product page header"},
        {"the last creative", twoCreatives, "search", "search", "header", "Delete Search results"},
        {"the only creative", onlyCreative, "header", "header", "a", "Delete Product page header"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start(testCase.project, testCase.selection);
        model->deleteBoard(testCase.deleted);
        EXPECT_FALSE(model->project().board(testCase.deleted));
        EXPECT_EQ(model->selection(), testCase.selected);
        EXPECT_EQ(undo.undoLabel(), testCase.label);
    }

    start(twoCreatives, "a");
    // An unknown id must leave no empty step on the undo stack.
    model->deleteBoard("gone");
    EXPECT_EQ(undo.undoCount(), 0U);
}

// A spread needs at least two slides, so losing b dissolves the pair. The second spread shows that
// the repair leaves intact ones alone.
TEST_F(ProjectModelSlides, DeletingOneSlideOfAPairRemovesTheSpread) {
    Project project = projectWithSlides({"a", "b", "c", "d"});
    project.spreads = {Spread{.id = "pair", .slides = {"a", "b"}},
                       Spread{.id = "rest", .slides = {"c", "d"}}};
    start(project, "a");
    model->deleteBoard("b");
    EXPECT_EQ(model->project().spread("pair"), std::nullopt);
    EXPECT_TRUE(model->project().spread("rest"));
}

// The cases build on each other in one project, so the second header finds its id taken and
// becomes header-2. Of the three canvases, search results is the one whose starter design has a
// device, and it picks up the capture set above with its jpeg extension.
TEST_F(ProjectModelSlides, CreativesGetTheirCanvasStemAndStarterDesign) {
    setCaptures({{"home", "jpeg"}});
    struct Case {
        const StoreTarget& canvas;
        std::string id;
        std::string label;
        Archetype archetype;
        std::string headline;
        bool device;
    };
    const std::vector<Case> cases = {
        {StoreTarget::appStoreHeader(), "header", "Add Product page header", Archetype::textOnly,
         "One clear idea.\n**Your brand.**", false},
        {StoreTarget::appStoreHeader(), "header-2", "Add Product page header", Archetype::textOnly,
         "One clear idea.\n**Your brand.**", false},
        {StoreTarget::appStoreSearch(), "search", "Add Search results", Archetype::hero,
         "Say what it does.\n**Show it.**", true},
        {StoreTarget::appStoreUniversal(), "universal", "Add Universal creative",
         Archetype::textOnly, "One clear idea.\n**Your brand.**", false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.id);
        model->addCreative(testCase.canvas);
        EXPECT_EQ(model->selection(), testCase.id);
        EXPECT_EQ(undo.undoLabel(), testCase.label);
        const Creative added = *model->project().creative(testCase.id);
        EXPECT_EQ(added.canvas, testCase.canvas.id);
        EXPECT_EQ(added.slide.archetype, testCase.archetype);
        EXPECT_EQ(added.slide.headline.values.at("en-US"), testCase.headline);
        EXPECT_EQ(added.slide.eyebrow, std::nullopt);
        EXPECT_EQ(added.slide.device.has_value(), testCase.device);
        EXPECT_EQ(added.motion, std::nullopt);
    }
    EXPECT_EQ(model->project().creative("search")->slide.device->screenshot,
              ScreenshotRef("captures/{locale}/home.jpeg"));
}

// The destination is a gap in the list as it was before the move, not an index in the result.
// Moving row 0 to 3 puts a before the old row 3, giving b, c, a, d. Rows 0 and 3 moved to 2 land
// together before c, in their old order: b, a, d, c. Destinations past either end are pulled back
// to it.
TEST_F(ProjectModelSlides, MovingIsAListMoveThatIgnoresRowsOutOfRange) {
    const Project project = projectWithSlides({"a", "b", "c", "d"});
    struct Case {
        std::string name;
        std::set<int> positions;
        int destination;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"one up", {2}, 0, {"c", "a", "b", "d"}},
        {"one down", {0}, 3, {"b", "c", "a", "d"}},
        {"to the end", {1}, 4, {"a", "c", "d", "b"}},
        {"two around the destination", {0, 3}, 2, {"b", "a", "d", "c"}},
        {"rows out of range ignored", {-1, 1, 9}, 0, {"b", "a", "c", "d"}},
        {"a destination past the end", {0}, 99, {"b", "c", "d", "a"}},
        {"a negative destination", {3}, -5, {"d", "a", "b", "c"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start(project, "b");
        model->move(testCase.positions, testCase.destination);
        EXPECT_EQ(shownSlideIDs(), testCase.order);
        EXPECT_EQ(undo.undoLabel(), "Reorder Slides");
        // The selection is held by id, so b stays selected wherever the move puts it.
        EXPECT_EQ(model->selection(), "b");
    }

    // Row 1 has a gap on each side, 1 and 2, and dropping it in either leaves the order as it was.
    // Such a move must neither add an undo step nor schedule a save.
    for (const Case& unchanged : {Case{"in place", {1}, 1, {}}, Case{"just after", {1}, 2, {}},
                                  Case{"nothing in range", {7, -2}, 0, {}}}) {
        SCOPED_TRACE(unchanged.name);
        start(project);
        model->move(unchanged.positions, unchanged.destination);
        EXPECT_EQ(undo.undoCount(), 0U);
        EXPECT_FALSE(model->hasPendingSave());
    }
}

TEST_F(ProjectModelSlides, MovingRepairsTheSpreadsItSplits) {
    Project project = projectWithSlides({"a", "b", "c"});
    project.spreads = {Spread{.id = "pair", .slides = {"a", "b"}}};
    start(project);
    // The order becomes b, c, a, so the pair's slides are no longer side by side and the spread
    // goes.
    model->move({0}, 3);
    EXPECT_EQ(model->project().spreads, std::vector<Spread>{});
}

}  // namespace
}  // namespace kelto::testing
