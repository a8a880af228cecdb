/*
 * Checks the model's edits around spreads: layout overrides, joining and leaving, moving an
 * element between a slide and its spread, and backgrounds. Setting a background also decides
 * whether a slide's content is inverted, from how dark the fill is behind it. Rapid background
 * changes to the same slide or spread merge into one undo step, so the tests move the clock by
 * hand. Most cases call start() again to get a clean project and undo stack.
 */
#include <gtest/gtest.h>

#include "EditingFixture.hpp"

namespace kelto::testing {
namespace {

const Fill black{Fill::Solid{RGBColor(0, 0, 0, 1)}};
const Fill white{Fill::Solid{RGBColor(1, 1, 1, 1)}};

// Sets up the awkward cases on purpose. The id badge-1 exists both on slide a and on the spread
// s1, the second spread has no slides, d belongs to no spread, and the creative's override is
// filed under its own canvas.
Project twoSpreadsProject() {
    Project project = projectWithSlides({"a", "b", "c", "d"});
    project.targets = {iphone, ipad};
    project.slides[0].overrides = {{iphone, SlideOverride{.deviceWidth = 0.7}}};
    project.slides[0].elements = {SlideElement{.id = "badge-1"}};
    project.spreads = {
        Spread{.id = "s1",
               .slides = {"a", "b", "c"},
               .elements = {SlideElement{.id = "badge-1"}, SlideElement{.id = "banner"}}},
        Spread{.id = "empty"}};
    project.creatives = {Creative{
        .canvas = "ios.header",
        .slide = Slide{.id = "header",
                       .overrides = {{"ios.header", SlideOverride{.headlineScale = 0.9}}}}}};
    return project;
}

class ProjectModelSpreads : public EditingFixture {
protected:
    ProjectModelSpreads() : EditingFixture(twoSpreadsProject()) {}

    // Looks among creatives as well as slides. The board must exist, as the result is dereferenced
    // unchecked.
    bool inverted(const std::string& slide) const {
        return model->project().board(slide)->inverted;
    }
};

// A slide's override is looked up under the edited target, so a's iPhone override doesn't count
// while the iPad is edited. A creative is tied to its canvas, so its override counts whatever the
// target. Clearing where there is none leaves no undo label, which means no step was taken.
TEST_F(ProjectModelSpreads, OverridesBelongToTheTargetBeingEdited) {
    struct Case {
        std::string name;
        std::string target;
        std::string board;
        bool has;
        std::optional<std::string> resetLabel;
    };
    const std::vector<Case> cases = {
        {"another target's override", ipad, "a", false, std::nullopt},
        {"the target's own", iphone, "a", true, "Reset iPhone Layout"},
        {"a creative's canvas", ipad, "header", true, "Reset Header Layout"},
        {"a slide without any", iphone, "b", false, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start(twoSpreadsProject());
        model->setTargetID(testCase.target);
        EXPECT_EQ(model->hasOverride(*model->project().board(testCase.board)), testCase.has);
        model->clearOverride(testCase.board);
        EXPECT_EQ(undo.undoLabel(), testCase.resetLabel);
        EXPECT_FALSE(model->hasOverride(*model->project().board(testCase.board)));
    }
}

TEST_F(ProjectModelSpreads, JoiningAndLeavingAreStepsOnlyWhenTheyChangeSomething) {
    // The last slide has no next one to join, and d is in no spread to leave, so both calls do
    // nothing.
    model->joinWithNext("d");
    model->leaveSpread("d");
    EXPECT_EQ(undo.undoCount(), 0U);

    // Slide c is already in s1, so joining extends that spread to d instead of making a new one.
    model->joinWithNext("c");
    EXPECT_EQ(undo.undoLabel(), "Join Slides");
    EXPECT_EQ(model->project().spreadContaining("d")->id, "s1");
    model->leaveSpread("a");
    EXPECT_EQ(undo.undoLabel(), "Leave Spread");
    EXPECT_FALSE(model->project().spreadContaining("a"));
}

// The element's frame is measured across the whole spread, so its centre divided by the slide
// width gives the slide: 2.5 widths falls on the third, c. A centre exactly on a seam belongs to
// the slide on the right. Centres beyond either end go to the nearest slide, so -0.7 gives a and
// 4.2 gives c.
TEST_F(ProjectModelSpreads, KeepingOnASlideTakesTheSlideUnderTheElementsCentre) {
    const double width = StoreTarget::iphone69().width;
    struct Case {
        std::string name;
        double centre;
        std::string slide;
    };
    const std::vector<Case> cases = {
        {"over the third slide", 2.5 * width, "c"},
        {"left of the board", -0.7 * width, "a"},
        {"right of the board", 4.2 * width, "c"},
        {"on the first seam", 1.0 * width, "b"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start(twoSpreadsProject());
        ElementLayout banner = laidOut(ElementOwner::spread("s1"), "banner");
        // The frame is 100 wide, so starting 50 to the left puts its centre exactly at the case's
        // value.
        banner.frame = Rect(testCase.centre - 50, 100, 100, 40);
        model->toggleSpan(banner);
        EXPECT_EQ(undo.undoLabel(), "Keep on Slide");
        EXPECT_EQ(model->selectedElement(), "slide:" + testCase.slide + "/banner");
        EXPECT_EQ(model->project().slide(testCase.slide)->elements.back().id, "banner");
    }
}

// The spread already has a badge-1, so the one coming from slide a must get a new id to stay
// unique there. The selection has to use that new id, or it would point at the other badge.
// Spanning adds it to the two elements already there, which makes three.
TEST_F(ProjectModelSpreads, SpanningSelectsTheElementUnderTheIDItGotOnTheSpread) {
    model->toggleSpan(laidOut(ElementOwner::slide("a"), "badge-1"));
    EXPECT_EQ(undo.undoLabel(), "Span the Spread");
    const Spread spread = *model->project().spread("s1");
    ASSERT_EQ(spread.elements.size(), 3U);
    EXPECT_NE(spread.elements.back().id, "badge-1");
    EXPECT_EQ(model->selectedElement(), "spread:s1/" + spread.elements.back().id);

    // None of these can move: d is in no spread, one spread has no slides to receive the element,
    // and the last doesn't exist.
    const std::size_t steps = undo.undoCount();
    model->toggleSpan(laidOut(ElementOwner::slide("d"), "badge-1"));
    model->toggleSpan(laidOut(ElementOwner::spread("empty"), "banner"));
    model->toggleSpan(laidOut(ElementOwner::spread("gone"), "banner"));
    EXPECT_EQ(undo.undoCount(), steps);
}

// Each slide is judged by its own part of the fill. The image is black on the left and white on
// the right, so of the two slides a is inverted and b isn't. Slide b starts out inverted, so the
// white case shows that the flag is cleared as well as set.
TEST_F(ProjectModelSpreads, ASpreadBackgroundInvertsEachSlideWhereItIsDarkBehindIt) {
    writeHalves(package.root() / "halves.png", Color{0, 0, 0, 1}, Color{1, 1, 1, 1}, 80, 60);
    Project pair = twoSpreadsProject();
    pair.spreads[0].slides = {"a", "b"};
    pair.slides[1].inverted = true;
    struct Case {
        std::string name;
        Fill fill;
        bool first;
        bool second;
    };
    const std::vector<Case> cases = {
        {"black", black, true, true},
        {"white", white, false, false},
        {"an image dark on the left", Fill{Fill::Image{.path = "halves.png"}}, true, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start(pair);
        model->setSpreadBackground("s1", testCase.fill);
        EXPECT_EQ(model->project().spread("s1")->background, testCase.fill);
        EXPECT_EQ(inverted("a"), testCase.first);
        EXPECT_EQ(inverted("b"), testCase.second);
        EXPECT_EQ(undo.undoLabel(), "Change Spread Background");
    }

    // Removing the background gives no brightness to judge by, so both slides keep what the image
    // case left them with.
    model->setSpreadBackground("s1", std::nullopt);
    EXPECT_EQ(model->project().spread("s1")->background, std::nullopt);
    EXPECT_TRUE(inverted("a"));
    EXPECT_FALSE(inverted("b"));
}

// Two changes to s1 that are 0.2 s apart merge into one step. The next comes just as soon but
// belongs to another spread, so it must start a new step, or one undo would take back both.
TEST_F(ProjectModelSpreads, EachSpreadsBackgroundDragIsItsOwnStep) {
    Project project = twoSpreadsProject();
    project.spreads[1].slides = {"c", "d"};
    project.spreads[0].slides = {"a", "b"};
    start(project);
    model->setSpreadBackground("s1", black);
    runtime.advance(0.2);
    model->setSpreadBackground("s1", white);
    EXPECT_EQ(undo.undoCount(), 1U);
    runtime.advance(0.2);
    model->setSpreadBackground("empty", black);
    EXPECT_EQ(undo.undoCount(), 2U);
}

TEST_F(ProjectModelSpreads, ASpreadWithNoSlidesTakesNoBackground) {
    model->setSpreadBackground("empty", black);
    model->setSpreadBackground("gone", black);
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_EQ(model->project().spread("empty")->background, std::nullopt);
}

// A fill's own brightness overrules the flag that is passed in: white asked for as dark still
// isn't inverted. Without a fill the flag decides, and the label says dark or light. The slide
// starts with a fill, so the cases without one also prove that it is removed.
TEST_F(ProjectModelSpreads, ASlideBackgroundDecidesInversionByItsBrightness) {
    struct Case {
        std::string name;
        std::optional<Fill> fill;
        bool dark;
        bool inverted;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"no fill, dark", std::nullopt, true, true, "Dark Background"},
        {"no fill, light", std::nullopt, false, false, "Light Background"},
        {"white, though dark is asked", white, true, false, "Change Background"},
        {"black", black, false, true, "Change Background"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Project project = twoSpreadsProject();
        project.slides[1].background = Fill{Fill::Solid{RGBColor(0.5, 0.2, 0.2, 1)}};
        start(project);
        model->setSlideBackground("b", testCase.fill, testCase.dark);
        EXPECT_EQ(model->project().slide("b")->background, testCase.fill);
        EXPECT_EQ(inverted("b"), testCase.inverted);
        EXPECT_EQ(undo.undoLabel(), testCase.label);
    }
}

TEST_F(ProjectModelSpreads, BackgroundDragsMergePerSlide) {
    model->setSlideBackground("a", black, false);
    runtime.advance(0.2);
    model->setSlideBackground("a", white, false);
    EXPECT_EQ(undo.undoCount(), 1U);
    // No time passes before this call, so it is the different slide, and not a pause, that starts
    // a new step.
    model->setSlideBackground("b", black, false);
    EXPECT_EQ(undo.undoCount(), 2U);
    // The same call takes a creative's id, and the creative too gets its inversion and a step of
    // its own.
    model->setSlideBackground("header", black, false);
    EXPECT_TRUE(inverted("header"));
    EXPECT_EQ(undo.undoCount(), 3U);
}

}  // namespace
}  // namespace kelto::testing
