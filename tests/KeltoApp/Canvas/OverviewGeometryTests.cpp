/*
 * Pins the arithmetic of the overview's row of slide tiles: the gaps between slides, the tile's
 * size for a given pane and target, and each tile's rectangle at a zoom. The last test feeds the
 * tile size into the general zoom calculation, to show that the two agree on what fits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoApp/Canvas/OverviewGeometry.hpp"
#include "KeltoApp/Canvas/ZoomMath.hpp"

namespace kelto::app {
namespace {

namespace Overview = OverviewGeometry;

// Slides and spreads use numbers from 1, so {3, 4} joins s3 and s4. Numbers are not checked
// against the count.
Project overviewSlides(int count, const std::vector<std::vector<int>>& spreads) {
    Project project;
    for (int index = 1; index <= count; ++index) {
        project.slides.push_back(Slide{.id = "s" + std::to_string(index)});
    }
    for (std::size_t spread = 0; spread < spreads.size(); ++spread) {
        Spread made{.id = "spread" + std::to_string(spread)};
        for (const int number : spreads[spread]) {
            made.slides.push_back("s" + std::to_string(number));
        }
        project.spreads.push_back(made);
    }
    return project;
}

TEST(OverviewGeometry, OnlyTheSlidesOfOneSpreadSitClose) {
    struct Case {
        std::string name;
        Project project;
        std::vector<double> gaps;
    };
    // Each gap lies before its slide, so the first is 0. It is 6 inside one spread and 22
    // elsewhere: slides 2 and 3 of the fourth case are both in spreads, but in different ones, and
    // stay 22 apart.
    const std::vector<Case> cases = {
        {"no slides", overviewSlides(0, {}), {}},
        {"one slide", overviewSlides(1, {}), {0}},
        {"slides 3 and 4 joined", overviewSlides(5, {{3, 4}}), {0, 22, 22, 6, 22}},
        {"two spreads side by side", overviewSlides(4, {{1, 2}, {3, 4}}), {0, 6, 22, 6}},
        {"a spread first", overviewSlides(3, {{1, 2, 3}}), {0, 6, 6}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Overview::gaps(c.project), c.gaps) << c.name;
    }
}

TEST(OverviewGeometry, TilesFollowThePaneAndTheTargetsShape) {
    const StoreTarget iphone = StoreTarget::iphone69();
    struct Case {
        double pane;
        double height;
    };
    // The pane loses 120 to fixed parts, so 280 is the last height to reach 160 unaided, and
    // smaller panes, even 0, are held there.
    for (const Case& c : std::vector<Case>{{900, 780}, {280, 160}, {200, 160}, {0, 160}}) {
        EXPECT_DOUBLE_EQ(Overview::tileHeight(c.pane), c.height) << c.pane;
    }
    EXPECT_DOUBLE_EQ(Overview::tileWidth(iphone, 2868), 1320);
    // A target without a size counts as square.
    EXPECT_DOUBLE_EQ(Overview::tileWidth(StoreTarget{}, 300), 300);

    const Project project = overviewSlides(5, {{3, 4}});
    const std::vector<Overview::Tile> tiles = Overview::tiles(project, {100, 200}, 2);
    ASSERT_EQ(tiles.size(), 5u);
    EXPECT_EQ(tiles[2].slideID, "s3");
    // 40 + 2 × (100 + 22 + 100 + 22): the gaps scale with the tiles.
    EXPECT_DOUBLE_EQ(tiles[2].rect.x(), 40 + 2 * 244);
    // Slide 4 follows its spread's neighbour at 100 + 6, doubled by the zoom to 212.
    EXPECT_DOUBLE_EQ(tiles[3].rect.x() - tiles[2].rect.x(), 2 * 106);
    // The margins of 40 and 36 stay unscaled, while the tile's 200 becomes 400.
    EXPECT_DOUBLE_EQ(tiles[0].rect.y(), 36);
    EXPECT_DOUBLE_EQ(tiles[0].rect.height(), 400);
    // Five tiles of 100 plus gaps of 22 + 22 + 6 + 22.
    EXPECT_DOUBLE_EQ(Overview::contentWidth(Overview::gaps(project), 100), 500 + 72);
}

TEST(OverviewGeometry, ALowPaneKeepsTheFloorAndFitsBelowOne) {
    // A pane of 279 is one short of the floor's need, since 160 + 120 is 280, so even there the
    // fit must drop below 1.
    for (const double pane : {279.0, 200.0}) {
        const double height = Overview::tileHeight(pane);
        const double width = Overview::tileWidth(StoreTarget::iphone69(), height);
        const ZoomMath::Frame frame{
            .viewport = {2000, pane}, .unit = {width, height}, .fixed = Overview::insets};
        EXPECT_DOUBLE_EQ(height, 160);
        EXPECT_LT(ZoomMath::fit(frame), 1) << pane;
    }
    // Above the floor the row's height fits exactly at zoom 1.
    const double height = Overview::tileHeight(700);
    // The height is 700 − 120 = 580, and the viewport is wide enough that only the height can
    // limit the fit.
    const ZoomMath::Frame roomy{
        .viewport = {4000, 700},
        .unit = {Overview::tileWidth(StoreTarget::iphone69(), height), height},
        .fixed = Overview::insets};
    EXPECT_DOUBLE_EQ(ZoomMath::fit(roomy), 1);
}

}  // namespace
}  // namespace kelto::app
