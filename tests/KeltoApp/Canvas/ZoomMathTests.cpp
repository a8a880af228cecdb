/*
 * Checks the pure arithmetic of zooming: the scale at which a board fits its window, the bounds on
 * zoom and pinch, and the scroll offsets that hold a point still or centre it. The tests build on
 * each other's ideas: the fit feeds the lower bound of the display scale, and a change of scale
 * then needs a new offset within the scroll extent. Each runs on plain numbers, without a widget,
 * and includes input such as NaN or an empty window that must not reach the layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/ZoomMath.hpp"

namespace kelto::app {
namespace {

using Mode = ProjectModel::Mode;

// NaN compares false with every bound, so an ordinary clamp would hand it on unchanged; the
// functions have to catch it themselves.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double unbounded = std::numeric_limits<double>::infinity();

// A 400 × 800 point board in a 1000 × 800 window: at scale 1 it fills the
// height and leaves 600 points of width.
ZoomMath::Frame tallBoard(Point alignment = {0.5, 0.5}, ZoomMath::Margins fixed = {}) {
    return {.viewport = {1000, 800}, .unit = {400, 800}, .fixed = fixed, .alignment = alignment};
}

// The fit is the smaller of (window − margins) ÷ board over the two axes, never under 0.05. With
// margins of 20 all round, (440 − 40) ÷ 200 and (840 − 40) ÷ 400 both give 2. Board sides under
// one point count as one, which avoids a division by zero: a 300 × 200 window then gives min(300,
// 200) = 200.
TEST(ZoomMath, FitTakesTheSmallerSideAndNeverFallsBelowTheFloor) {
    struct Case {
        std::string name;
        ZoomMath::Frame frame;
        double fit;
    };
    const std::vector<Case> cases = {
        {"height decides", tallBoard(), 1.0},
        {"margins do not scale",
         {.viewport = {440, 840}, .unit = {200, 400}, .fixed = {20, 20, 20, 20}},
         2.0},
        {"tiny window", {.viewport = {10, 10}, .unit = {1000, 1000}}, 0.05},
        {"zero window", {.viewport = {0, 0}, .unit = {1000, 1000}}, 0.05},
        {"negative window", {.viewport = {-50, -50}, .unit = {100, 100}}, 0.05},
        {"window inside the margins",
         {.viewport = {100, 100}, .unit = {100, 100}, .fixed = {80, 80, 80, 80}},
         0.05},
        {"0 × 0 board counts as 1 × 1", {.viewport = {300, 200}, .unit = {0, 0}}, 200},
        {"half-point board counts as one point", {.viewport = {300, 200}, .unit = {0.5, 0.5}}, 200},
        {"window not measured", {.viewport = {notANumber, 800}, .unit = {400, 800}}, 0.05},
    };
    for (const Case& test : cases) {
        EXPECT_DOUBLE_EQ(ZoomMath::fit(test.frame), test.fit) << test.name;
    }
}

// The lower bound is the smaller of the fit and 0.5, so a board whose fit is below 50 % can still
// be seen whole. The upper bound is 4 for a slide and 3 for the overview and looks. Zoom × pinch
// is held between them: in looks, 2 × 2 = 4 is shown as 3. A zoom that is not finite falls back to
// the fit, while an unusable pinch counts as 1.
TEST(ZoomMath, DisplayScaleHoldsZoomAndPinchToTheModesBounds) {
    struct Case {
        std::string name;
        Mode mode;
        double fit;
        double zoom;
        double pinch;
        double shown;
    };
    const std::vector<Case> cases = {
        {"slide may zoom out to a fit below 50 %", Mode::slide, 0.3, 0.1, 1, 0.3},
        {"slide zooms out to 50 % when the fit is larger", Mode::slide, 0.8, 0.1, 1, 0.5},
        {"overview zooms out to its fit", Mode::overview, 0.3, 0.1, 1, 0.3},
        {"overview zooms out to 50 %", Mode::overview, 0.8, 0.2, 1, 0.5},
        {"slide zooms in to 4", Mode::slide, 0.8, 10, 1, 4},
        {"overview zooms in to 3", Mode::overview, 0.3, 10, 1, 3},
        {"looks zooms in to 3", Mode::looks, 0.8, 2, 2, 3},
        {"a pinch multiplies the zoom", Mode::slide, 0.8, 1.5, 2, 3},
        {"a pinch never passes 4", Mode::slide, 0.8, 2, 3, 4},
        {"a pinch never passes the lower bound", Mode::slide, 0.8, 1, 0.1, 0.5},
        {"a zoom that is no number means the fit", Mode::slide, 0.8, notANumber, 1, 0.8},
        {"an infinite zoom means the fit", Mode::overview, 0.3, unbounded, 1, 0.3},
        {"a pinch that is no number means no pinch", Mode::slide, 0.8, 2, notANumber, 2},
        {"a pinch of zero means no pinch", Mode::slide, 0.8, 2, 0, 2},
    };
    for (const Case& test : cases) {
        EXPECT_DOUBLE_EQ(ZoomMath::displayScale(test.mode, test.fit, test.zoom, test.pinch),
                         test.shown)
            << test.name;
    }
}

// The board point under the anchor is (offset + anchor − margin − slack) ÷ old scale, and the new
// offset puts it back under the anchor at the new scale. The slack is the part of the window the
// board leaves free, shared out by the alignment. Centred from 2 to 4: 200 points are free, 100 of
// them on the left, so the point is (500 − 100) ÷ 2 = 200 and the offset 200 × 4 − 500 = 300.
TEST(ZoomMath, AnchorStepKeepsTheAnchoredPointAndStaysInsideTheExtent) {
    struct Case {
        std::string name;
        ZoomMath::Frame frame;
        Point anchor;
        Point offset;
        double oldScale;
        double newScale;
        Point expected;
    };
    const Point centre{500, 400};
    // An alignment is the share of the slack that goes before the board: 0 puts it at the leading
    // edge, 1 at the trailing one. From scale 2 to 4 this changes the sideways offset to 500 and
    // 100, against 300 when centred.
    const Point leading{0, 0.5};
    const Point trailing{1, 0.5};
    const std::vector<Case> cases = {
        // Menu zoom: the board point under the window's centre stays there.
        {"narrower than the window: the slack places it",
         tallBoard(),
         centre,
         {0, 0},
         1,
         2,
         {0, 400}},
        {"growing past the window, centred", tallBoard(), centre, {0, 400}, 2, 4, {300, 1200}},
        {"growing past the window, leading",
         tallBoard(leading),
         centre,
         {0, 400},
         2,
         4,
         {500, 1200}},
        {"growing past the window, trailing",
         tallBoard(trailing),
         centre,
         {0, 400},
         2,
         4,
         {100, 1200}},
        {"leading and narrower: the slack is 0",
         tallBoard(leading),
         centre,
         {0, 0},
         1,
         2,
         {0, 400}},
        {"margins stay unscaled",
         tallBoard({0.5, 0.5}, {.top = 20, .leading = 40, .bottom = 20, .trailing = 40}),
         centre,
         {0, 0},
         2,
         4,
         {340, 380}},
        // Pinch: the point under the pinch's start stays there.
        {"pinch at a corner of a wide board",
         {.viewport = {1000, 800}, .unit = {1000, 800}},
         {200, 150},
         {300, 500},
         2,
         3,
         {550, 825}},
        {"zooming out below the window goes back to 0",
         tallBoard(),
         centre,
         {300, 1200},
         4,
         1,
         {0, 0}},
        {"never below 0", tallBoard(), {0, 0}, {0, 0}, 2, 4, {0, 0}},
        {"never past the extent", tallBoard(), {1000, 800}, {700, 2400}, 4, 5, {1000, 3200}},
        {"same scale changes nothing", tallBoard(), centre, {0, 34}, 2, 2, {0, 34}},
        {"no old scale changes nothing", tallBoard(), centre, {0, 34}, 0, 2, {0, 34}},
        {"a scale that is no number changes nothing",
         tallBoard(),
         centre,
         {0, 34},
         2,
         notANumber,
         {0, 34}},
    };
    for (const Case& test : cases) {
        const Point moved = ZoomMath::anchoredOffset(test.frame, test.anchor, test.offset,
                                                     test.oldScale, test.newScale);
        EXPECT_DOUBLE_EQ(moved.x, test.expected.x) << test.name;
        EXPECT_DOUBLE_EQ(moved.y, test.expected.y) << test.name;
        // With a scale of NaN there is no meaningful extent to compare with; the unchanged offset
        // has been checked already.
        if (!std::isfinite(test.newScale)) {
            continue;
        }
        // The extent is recomputed at the new scale, as that is the one the offset must be valid
        // for. In the \"never past the extent\" row the anchor alone would ask for 425 × 5 − 1000
        // = 1125 sideways, but a board 2000 wide scrolls only 1000.
        const Size extent = ZoomMath::scrollExtent(test.frame, test.newScale);
        EXPECT_TRUE(moved.x >= 0 && moved.x <= extent.width) << test.name;
        EXPECT_TRUE(moved.y >= 0 && moved.y <= extent.height) << test.name;
    }
}

TEST(ZoomMath, CentringScrollsAsFarAsTheBoardAllows) {
    // The point is given in scaled board points and the offset is that point less half the window,
    // so (800, 1600) − (500, 400) = (300, 1200).
    const ZoomMath::Frame frame = tallBoard();
    // At scale 4 the board is 1600 × 3200: 600 × 2400 to scroll.
    EXPECT_EQ(ZoomMath::centringOffset(frame, 4, {800, 1600}), (Point{300, 1200}));
    // Near the corners the wanted offsets are (−400, −300) and (1100, 2800), which are held to the
    // ends of the scroll range.
    EXPECT_EQ(ZoomMath::centringOffset(frame, 4, {100, 100}), (Point{0, 0}));
    EXPECT_EQ(ZoomMath::centringOffset(frame, 4, {1600, 3200}), (Point{600, 2400}));
    // At scale 1 the board is narrower than the window and exactly as high, so there is nothing to
    // scroll on either axis.
    EXPECT_EQ(ZoomMath::centringOffset(frame, 1, {200, 400}), (Point{0, 0}));
}

}  // namespace
}  // namespace kelto::app
