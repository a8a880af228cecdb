/*
 * Checks how items are laid out in rows with a gap of 10, and that the height worked out for a
 * width agrees with the placement. Each case gives sizes and a width and expects every item's top
 * left corner.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/RowWrap.hpp"

namespace kelto::app {
namespace {

TEST(RowWrap, ItemsWrapOntoAsFewEvenLinesAsTheWidthAllows) {
    const QSize tile(40, 50);
    const std::vector<QSize> six(6, tile);
    struct Case {
        const char* name;
        std::vector<QSize> items;
        int width;
        std::vector<QPoint> origins;
        int height;
    };
    // Six tiles take 6 × 40 + 5 × 10 = 290, so at 289 they need two lines, which are evened out to
    // three each. Three tiles need 140, so 139 allows two a line, and three lines are 3 × 50 + 2 ×
    // 10 = 170 high. The short item sits (50 - 20) / 2 = 15 down. The wide item with a neighbour
    // needs 150 and so stands alone at 149.
    const Case cases[] = {
        {"one line when all fit",
         six,
         290,
         {{0, 0}, {50, 0}, {100, 0}, {150, 0}, {200, 0}, {250, 0}},
         50},
        {"three and three, not five and one",
         six,
         289,
         {{0, 0}, {50, 0}, {100, 0}, {0, 60}, {50, 60}, {100, 60}},
         110},
        {"two by three when three don't fit",
         six,
         139,
         {{0, 0}, {50, 0}, {0, 60}, {50, 60}, {0, 120}, {50, 120}},
         170},
        {"one a line, the widest running past", {QSize(80, 50), tile}, 60, {{0, 0}, {0, 60}}, 110},
        {"a short item centred in its line", {tile, QSize(20, 20)}, 100, {{0, 0}, {50, 15}}, 50},
        {"a wide item that fits no pair",
         {tile, QSize(100, 50), tile},
         149,
         {{0, 0}, {0, 60}, {0, 120}},
         170},
        {"nothing", {}, 100, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QRect> placed = RowWrap::place(c.items, c.width, 10);
        ASSERT_EQ(placed.size(), c.items.size());
        std::vector<QPoint> origins;
        for (std::size_t index = 0; index < placed.size(); ++index) {
            // Items are only moved; even one wider than the line keeps its size.
            EXPECT_EQ(placed[index].size(), c.items[index]);
            origins.push_back(placed[index].topLeft());
        }
        EXPECT_EQ(origins, c.origins);
        EXPECT_EQ(RowWrap::height(c.items, c.width, 10), c.height);
    }
}

}  // namespace
}  // namespace kelto::app
