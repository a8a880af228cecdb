/*
 * Checks the arithmetic that lays a board out on the editor's stage: its size at zoom one, the
 * scale it is rendered at, the panel's width, the corner and fit of a canvas, and the numbers in
 * the slide row. The functions take plain values, so no window or renderer is needed. The larger
 * tests walk a table of cases, while the last one works on the editor design's project. Zero, NaN
 * and infinite sizes are covered because they must still give a usable answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/StageGeometry.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"

namespace kelto::app {
namespace {

namespace Stage = StageGeometry;

// The 6.9-inch iPhone: 1320 × 2868 pixels.
Stage::Board iphone(int slices = 1) {
    return {.targetWidth = 1320, .targetHeight = 2868, .slices = slices};
}

// At zoom one the board takes the largest size of its aspect that fits both the free width (the
// pane less 96) and the free height (the pane less 24 and the chrome). For the spread, 1000 − 24 −
// 190 leaves 786, and three slides side by side are 3 × 1320 ÷ 2868 times as wide as that.
TEST(StageGeometry, TheBoardAtZoomOneFitsTheFreeArea) {
    struct Case {
        std::string name;
        Stage::Board board;
        Size pane;
        double chrome;
        double reserve;
        double corner;
        double aspect;
        Size unit;
    };
    const double tall = 1320.0 / 2868;
    // The chrome of 204 would leave 772 high, but 1000 − 96 = 904 wide at an aspect of 2 gives
    // only 452, so the sides bind.
    const Stage::Board creative{
        .targetWidth = 2000, .targetHeight = 1000, .isCreative = true, .hasMotion = true};
    // The last three rows are fallbacks. In a 100 × 100 pane the free height is negative, yet the
    // board keeps a height of 120. A target width of zero or NaN gives no usable ratio, so the
    // aspect becomes 1 and the free width of 600 − 96 = 504 sets both sides.
    const std::vector<Case> cases = {
        // 1000 − 24 − 158 = 818 high binds before (1200 − 96) ÷ aspect.
        {"lone slide, height binds",
         iphone(),
         {1200, 1000},
         158,
         144,
         0.04,
         tall,
         {tall * 818, 818}},
        // (500 − 96) ÷ aspect is under the free height: the sides bind.
        {"lone slide, sides bind", iphone(), {500, 1400}, 158, 144, 0.04, tall, {404, 404 / tall}},
        {"spread of three",
         iphone(3),
         {2000, 1000},
         46 + 144,
         144,
         0.04,
         3 * tall,
         {3 * tall * 786, 786}},
        {"creative in motion", creative, {1000, 1000}, 14 + 190, 190, 0.012, 2, {904, 452}},
        {"tiny pane", iphone(), {100, 100}, 158, 144, 0.04, tall, {tall * 120, 120}},
        {"target without a size",
         {.targetWidth = 0, .targetHeight = 2868},
         {600, 1000},
         158,
         144,
         0.04,
         1,
         {504, 504}},
        {"target of NaN size",
         {.targetWidth = std::numeric_limits<double>::quiet_NaN(), .targetHeight = 10},
         {600, 1000},
         158,
         144,
         0.04,
         1,
         {504, 504}},
    };
    for (const Case& test : cases) {
        EXPECT_DOUBLE_EQ(Stage::chromeHeight(test.board), test.chrome) << test.name;
        EXPECT_DOUBLE_EQ(Stage::bottomReserve(test.board), test.reserve) << test.name;
        EXPECT_DOUBLE_EQ(Stage::cornerFraction(test.board), test.corner) << test.name;
        EXPECT_DOUBLE_EQ(Stage::aspect(test.board), test.aspect) << test.name;
        const Size unit = Stage::unitSize(test.board, test.pane);
        EXPECT_NEAR(unit.width, test.unit.width, 1e-9) << test.name;
        EXPECT_NEAR(unit.height, test.unit.height, 1e-9) << test.name;
    }
}

TEST(StageGeometry, TheRenderScaleRoundsUpToTwentiethsWithinTheTargetsSize) {
    struct Case {
        double zoom;
        double unitHeight;
        double displayScale;
        double targetHeight;
        double scale;
    };
    const std::vector<Case> cases = {
        {1, 800, 2, 2868, 0.60},
        {4, 800, 2, 2868, 1.0},
        {1, 10, 1, 2868, 0.05},
        // Exactly on a step stays there.
        {1, 1434, 1, 2868, 0.5},
        {1, 800, 2, 0, 0.05},
        {std::numeric_limits<double>::quiet_NaN(), 800, 2, 2868, 0.05},
        {std::numeric_limits<double>::infinity(), 800, 2, 2868, 1.0},
    };
    for (const Case& test : cases) {
        EXPECT_DOUBLE_EQ(
            Stage::renderScale(test.zoom, test.unitHeight, test.displayScale, test.targetHeight),
            test.scale)
            << test.zoom << " × " << test.unitHeight << " × " << test.displayScale << " ÷ "
            << test.targetHeight;
    }
}

TEST(StageGeometry, ThePanelSpansTheStageBetween420And620Points) {
    // The stage's width less its side insets of 48.
    EXPECT_EQ(Stage::panelWidth(300), 420);
    // The inset counts on both sides: 596 − 2 × 48 = 500. The other two widths leave 204 and 934,
    // which the limits turn into 420 and 620.
    EXPECT_EQ(Stage::panelWidth(596), 500);
    EXPECT_EQ(Stage::panelWidth(1030), 620);
}

TEST(StageGeometry, TheDisplayFactorCornerAndFitOfACanvas) {
    EXPECT_DOUBLE_EQ(Stage::displayFactor(1320, 3, 1320), 1.0 / 3);
    EXPECT_EQ(Stage::displayFactor(800, 1, 0), 0);
    EXPECT_EQ(Stage::displayFactor(800, 1, std::numeric_limits<double>::infinity()), 0);
    // The corner is a fraction of one slice's width, not of the whole canvas: 900 ÷ 3 × 0.04 = 12.
    // The creative has 1000 × 0.012 = 12.
    EXPECT_DOUBLE_EQ(Stage::corner(iphone(3), 900), 12);
    EXPECT_DOUBLE_EQ(Stage::corner({.isCreative = true}, 1000), 12);
    // Only the ratio of the sides counts: 3960 × 2868 is ten times 396 × 286.8, while one slide's
    // picture is three times too narrow. With a zero side there is no ratio to compare, and the
    // answer is yes.
    EXPECT_TRUE(Stage::fits({3960, 2868}, {396, 286.8}));
    EXPECT_FALSE(Stage::fits({1320, 2868}, {396, 286.8}));
    EXPECT_TRUE(Stage::fits({1320, 0}, {396, 286.8}));
    EXPECT_TRUE(Stage::fits({1320, 2868}, {0, 0}));
}

TEST(StageGeometry, TheNumberRowCountsInTheWholeSet) {
    Project project = testing::EditorDesign::project();
    // Three slides ahead of the spread: its slides are the fourth and fifth.
    for (const char* id : {"a", "b", "c"}) {
        // Each insert goes to the front, so the order becomes c, b, a; only their count matters
        // for the numbers below.
        project.slides.insert(project.slides.begin(), Slide{.id = id});
    }
    // Asking for one slide of a spread returns the ids of the whole spread in order.
    const std::vector<std::string> ids = Stage::boardIDs(project, testing::EditorDesign::textOnly);
    EXPECT_EQ(ids, (std::vector<std::string>{testing::EditorDesign::deviceTop,
                                             testing::EditorDesign::textOnly}));
    const auto cells = Stage::numberRow(project, {"device-top", "text-only", "missing"},
                                        testing::EditorDesign::textOnly);
    ASSERT_EQ(cells.size(), 3U);
    EXPECT_EQ(cells[0].number, 5);
    EXPECT_EQ(cells[1].number, 6);
    EXPECT_EQ(cells[2].number, 3);  // no such slide: its place in the row
    EXPECT_FALSE(cells[0].isShown);
    EXPECT_TRUE(cells[1].isShown);

    const StoreTarget target = StoreTarget::iphone69();
    EXPECT_EQ(Stage::board(project, testing::EditorDesign::hero, target).slices, 1);
    EXPECT_EQ(Stage::board(project, testing::EditorDesign::deviceTop, target).slices, 2);
    const Stage::Board art = Stage::board(project, testing::EditorDesign::creative, target);
    EXPECT_TRUE(art.isCreative);
    EXPECT_TRUE(art.hasMotion);
}

}  // namespace
}  // namespace kelto::app
