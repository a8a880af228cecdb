/*
 * Checks how motion poses change a composed board, first on one element through posed, then on a
 * whole board through apply. Poses give positions and moves as fractions of the canvas, so the
 * expected numbers follow from the 1000 by 500 board and the element centred at (250, 240). The
 * apply tests cover what happens across elements: which ones a pose reaches, which drop out when
 * faded, how the camera carries them along, and in what order they end up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KeltoKit/Render/Compose/MotionComposer.hpp"

namespace kelto {
namespace {

constexpr double width = 1000;
constexpr double height = 500;

ElementLayout element(std::string id, double z = 1) {
    ElementLayout result;
    result.id = std::move(id);
    // Matches the slideID that board sets; a pose does not reach an element with another owner.
    // The starting rotation of 10 lets a test tell a replaced angle from an added one.
    result.owner = ElementOwner::slide("a");
    result.frame = Rect(100, 200, 300, 80);  // centre (250, 240)
    result.rotation = 10;
    result.z = z;
    return result;
}

ComposedSlide board(std::vector<ElementLayout> elements) {
    ComposedSlide result;
    result.slideID = "a";
    result.slideIDs = {"a"};
    result.target.width = static_cast<int>(width);
    result.target.height = static_cast<int>(height);
    result.elements = std::move(elements);
    return result;
}

Point centreOf(const ElementLayout& e) {
    return {e.frame.midX(), e.frame.midY()};
}

TEST(MotionComposerPose, PosesMoveScaleTurnAndFadeAnElement) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string what;
        MotionPose pose;
        Point centre;
        double drawScale;
        double rotation;
        double fade;
    };
    // x and y place the centre, then dx and dy shift it: x 0.5 with dx 0.1 gives 500 + 100 = 600.
    // Rotation works the same way: 30 replaces the element's 10 and dRotation adds 5, giving 35,
    // while dRotation -15 alone gives -5. Scale stops at 0.01 from below and opacity stays within
    // 0 to 1. A value that is not finite counts as unset, so the element keeps its own.
    const std::vector<Case> cases = {
        {"identity", {}, {250, 240}, 1, 10, 1},
        {"placed centre", {.x = 0.5, .y = 0.2}, {500, 100}, 1, 10, 1},
        {"moved by the canvas", {.dx = 0.1, .dy = -0.1}, {350, 190}, 1, 10, 1},
        {"placed and moved", {.x = 0.5, .dx = 0.1}, {600, 240}, 1, 10, 1},
        {"scale", {.scale = 2}, {250, 240}, 2, 10, 1},
        {"scale 0", {.scale = 0}, {250, 240}, 0.01, 10, 1},
        {"scale -3", {.scale = -3}, {250, 240}, 0.01, 10, 1},
        {"rotation replaced and turned", {.rotation = 30, .dRotation = 5}, {250, 240}, 1, 35, 1},
        {"turned", {.dRotation = -15}, {250, 240}, 1, -5, 1},
        {"opacity", {.opacity = 0.25}, {250, 240}, 1, 10, 0.25},
        {"opacity above 1", {.opacity = 3}, {250, 240}, 1, 10, 1},
        {"opacity below 0", {.opacity = -1}, {250, 240}, 1, 10, 0},
        {"values that are not finite rest",
         {.x = nan,
          .y = inf,
          .dx = nan,
          .dy = -inf,
          .scale = nan,
          .rotation = nan,
          .dRotation = inf,
          .opacity = nan},
         {250, 240},
         1,
         10,
         1},
    };
    for (const Case& testCase : cases) {
        const ElementLayout posed =
            MotionComposer::posed(element("e"), testCase.pose, {width, height});
        EXPECT_NEAR(posed.frame.midX(), testCase.centre.x, 1e-9) << testCase.what;
        EXPECT_NEAR(posed.frame.midY(), testCase.centre.y, 1e-9) << testCase.what;
        // Scaling shows up in drawScale alone; the frame keeps its size, so layout numbers stay
        // unscaled.
        EXPECT_EQ(posed.frame.size, element("e").frame.size) << testCase.what;
        EXPECT_DOUBLE_EQ(posed.drawScale, testCase.drawScale) << testCase.what;
        EXPECT_DOUBLE_EQ(posed.rotation, testCase.rotation) << testCase.what;
        EXPECT_DOUBLE_EQ(posed.fade, testCase.fade) << testCase.what;
    }
}

TEST(MotionComposerApply, FadedOutElementsLeaveTheBoard) {
    ComposedSlide shown = board({element("a"), element("b", 2)});
    shown.sliceBackgrounds = {Fill{Fill::Solid{RGBColor{1, 0, 0, 1}}}};

    MotionFrame pose;
    pose.poses["a"] = MotionPose{.opacity = 0};
    const ComposedSlide withoutA = MotionComposer::apply(pose, shown);
    ASSERT_EQ(withoutA.elements.size(), 1U);
    EXPECT_EQ(withoutA.elements[0].id, "b");

    // Camera opacity fades the whole board, so 0.001 removes both elements, but the slice
    // backgrounds stay. The cutoff lies above 0.001 and below 0.0021, which the last case still
    // keeps.
    MotionFrame camera;
    camera.camera.opacity = 0.001;
    const ComposedSlide empty = MotionComposer::apply(camera, shown);
    EXPECT_TRUE(empty.elements.empty());
    EXPECT_EQ(empty.sliceBackgrounds, shown.sliceBackgrounds);

    MotionFrame faint;
    faint.poses["a"] = MotionPose{.opacity = 0.0021};
    EXPECT_EQ(MotionComposer::apply(faint, shown).elements.size(), 2U);
}

TEST(MotionComposerApply, OnlyTheBoardsOwnSlideIsPosed) {
    // All three elements share the id "a", so the owner decides: another slide's element and a
    // spread's element must come back unchanged, even though the spread also names "a".
    ElementLayout other = element("a");
    other.owner = ElementOwner::slide("b");
    ElementLayout spread = element("a");
    spread.owner = ElementOwner::spread("a");
    MotionFrame frame;
    frame.poses["a"] = MotionPose{.dx = 0.1};
    const ComposedSlide result = MotionComposer::apply(frame, board({element("a"), other, spread}));
    EXPECT_EQ(centreOf(result.elements[0]), (Point{350, 240}));
    EXPECT_EQ(result.elements[1], other);
    EXPECT_EQ(result.elements[2], spread);
}

// Offsets are taken from the anchor, by default the canvas centre (500, 250), so the element
// starts at (100, 0). A quarter turn makes that (0, 100), as y grows downwards, and adds 90 to its
// own rotation. Scale 2 doubles the offset to 200; scale 0 is held at 0.01 and leaves 1 px, hence
// 501. Moving the anchor to x 0.6 brings that point to the canvas centre, so elements shift left,
// whereas dx 0.1 shifts them right by 100.
TEST(MotionComposerApply, TheCameraMovesEveryElementAboutItsAnchor) {
    struct Case {
        std::string what;
        MotionPose camera;
        Point centre;
        double rotation;
        double drawScale;
    };
    // The element is centred 100 px right of the canvas centre.
    const std::vector<Case> cases = {
        {"a quarter turn", {.dRotation = 90}, {500, 350}, 100, 1},
        {"a half turn", {.rotation = 90, .dRotation = 90}, {400, 250}, 190, 1},
        {"scaled about the centre", {.scale = 2}, {700, 250}, 10, 2},
        {"scale 0", {.scale = 0}, {501, 250}, 10, 0.01},
        {"the anchor moved", {.x = 0.6}, {500, 250}, 10, 1},
        {"moved right", {.dx = 0.1}, {700, 250}, 10, 1},
        {"lift alone is active, and changes nothing", {.lift = true}, {600, 250}, 10, 1},
    };
    for (const Case& testCase : cases) {
        ElementLayout centred = element("a");
        centred.frame.origin = {600 - 150, 250 - 40};
        MotionFrame frame;
        frame.camera = testCase.camera;
        const ComposedSlide result = MotionComposer::apply(frame, board({centred}));
        ASSERT_EQ(result.elements.size(), 1U) << testCase.what;
        EXPECT_NEAR(result.elements[0].frame.midX(), testCase.centre.x, 1e-9) << testCase.what;
        EXPECT_NEAR(result.elements[0].frame.midY(), testCase.centre.y, 1e-9) << testCase.what;
        EXPECT_DOUBLE_EQ(result.elements[0].rotation, testCase.rotation) << testCase.what;
        EXPECT_DOUBLE_EQ(result.elements[0].drawScale, testCase.drawScale) << testCase.what;
    }
}

// Position in the result is the drawing order. The lifted element passes "second", which has the
// same z of 1, but stays below "above" at 1.001; its z is not raised to get there.
TEST(MotionComposerApply, LiftedElementsDrawLastAtTheirDepthKeepingTheirZ) {
    MotionFrame frame;
    frame.poses["first"] = MotionPose{.lift = true};
    const ComposedSlide result = MotionComposer::apply(
        frame, board({element("first", 1), element("second", 1), element("above", 1.001)}));
    std::vector<std::string> order;
    for (const ElementLayout& e : result.elements) {
        order.push_back(e.id);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "above"}));
    EXPECT_EQ(result.elements[1].z, 1);
}

}  // namespace
}  // namespace kelto
