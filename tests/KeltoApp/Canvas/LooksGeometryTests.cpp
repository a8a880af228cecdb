/*
 * Pins the arithmetic that lays out the looks canvas, in its grid of every look and in its row of
 * a single slide. Small made-up looks give the counts of slides and columns. Those counts, the
 * offered size and the store target's aspect then give the thumbnail's size, and the last test
 * turns thumbnail, zoom, row and column into rectangles. The expected values are written as sums
 * of margins and gaps, so a changed constant shows which term moved.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/LooksGeometry.hpp"

namespace kelto::app {
namespace {

namespace Looks = LooksGeometry;

// The 6.9-inch iPhone's width over its height.
const double looksIphoneAspect = 1320.0 / 2868;

// The slides carry nothing but distinct ids, which is enough because the tests here only count
// them.
ProjectModel::Look drawnLook(int slides) {
    Project project;
    for (int index = 0; index < slides; ++index) {
        project.slides.push_back(Slide{.id = "s" + std::to_string(index)});
    }
    return {.name = "Look", .project = std::make_shared<const Project>(project)};
}

// No project is set, only an error, which is what marks a look as one that cannot be drawn.
ProjectModel::Look brokenLook() {
    return {.id = "broken", .name = "Broken", .error = "The patch no longer applies."};
}

TEST(LooksGeometry, TheSlideCountIgnoresLooksThatCannotBeDrawn) {
    struct Case {
        std::string name;
        std::vector<ProjectModel::Look> looks;
        int count;
        int columns;
    };
    // The count is that of the longest drawable look, not a sum: 5 and 3 slides give 5. With
    // nothing to draw the count is 0, yet one column remains for the layout to work with.
    const std::vector<Case> cases = {
        {"base and a shorter look", {drawnLook(5), drawnLook(3)}, 5, 5},
        {"a broken look adds nothing", {drawnLook(2), brokenLook()}, 2, 2},
        {"all broken: one column", {brokenLook(), brokenLook()}, 0, 1},
        {"no looks", {}, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Looks::slideCount(c.looks), c.count) << c.name;
        EXPECT_EQ(Looks::columns(Looks::slideCount(c.looks)), c.columns) << c.name;
    }
    EXPECT_DOUBLE_EQ(Looks::aspect(StoreTarget::iphone69()), looksIphoneAspect);
    EXPECT_DOUBLE_EQ(Looks::aspect(StoreTarget{}), 1);
}

TEST(LooksGeometry, TheGridsThumbnailsFitTheRowsAndColumnsWithinTheirBounds) {
    const double a = looksIphoneAspect;
    struct Case {
        std::string name;
        Size offered;
        int entries;
        int columns;
        double height;
    };
    // The smaller of the row height and the column width decides. In the second case (800 − 246) ÷
    // 5 − 12 leaves 98.8 of width, about 215 high, well under the 389 the two rows would allow.
    // The third case works out near 41 and is raised to 110.
    const std::vector<Case> cases = {
        // (900 − 54 − 3 × 34) ÷ 3 binds before the columns.
        {"rows bind", {1400, 900}, 3, 5, 248},
        {"columns bind", {800, 900}, 2, 5, ((800.0 - 246) / 5 - 12) / a},
        {"narrow window: the floor", {400, 900}, 2, 5, 110},
        {"huge window: the ceiling", {5000, 2000}, 1, 1, 520},
    };
    for (const Case& c : cases) {
        const Size thumb = Looks::gridThumb(c.offered, c.entries, c.columns, a);
        EXPECT_NEAR(thumb.height, c.height, 1e-9) << c.name;
        EXPECT_NEAR(thumb.width, a * c.height, 1e-9) << c.name;
    }
    // A gap follows each thumbnail but the last across, so five columns take 5 × 112 − 12 = 548.
    const Size unit = Looks::gridUnit({100, 200}, 3, 5);
    EXPECT_DOUBLE_EQ(unit.width, 112 * 5 - 12);
    EXPECT_DOUBLE_EQ(unit.height, 216 * 3 + 36);
}

TEST(LooksGeometry, OneSlidePositionIsComparedLarger) {
    const double a = looksIphoneAspect;
    struct Case {
        std::string name;
        Size offered;
        int entries;
        double height;
    };
    // The height loses 110 to fixed parts, so 900 leaves 790 and 200 leaves 90, which the floor
    // lifts to 160. Across, four entries share 800 less 80 of margin and three gaps of 28, which
    // is 159 each.
    const std::vector<Case> cases = {
        {"height binds", {1400, 900}, 3, 790},
        {"width binds", {800, 900}, 4, ((800.0 - 80 - 84) / 4) / a},
        {"low window: the floor", {1400, 200}, 3, 160},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Looks::singleThumb(c.offered, c.entries, a).height, c.height, 1e-9) << c.name;
    }
    EXPECT_DOUBLE_EQ(Looks::singleUnit({100, 200}, 3).width, 128 * 3 - 28);
}

TEST(LooksGeometry, PlacesInTheContentScaleWithTheZoom) {
    const Size thumb{100, 200};
    // Row 1 at zoom 2: below the numbers and one row of 2 × (200 + 16) + 2 × 18.
    const Rect cell = Looks::gridCell(thumb, 2, 1, 2);
    // Column 2 at zoom 2 starts at 230 + 448 = 678. The 230 for the row headers stays unscaled
    // while thumbnails and gaps double.
    EXPECT_DOUBLE_EQ(cell.x(), 230 + 2 * 2 * 112);
    EXPECT_DOUBLE_EQ(cell.y(), 34 + 2 * 234 + 2 * 8);
    EXPECT_DOUBLE_EQ(cell.width(), 200);
    // A broken look spans every column, and at least one thumbnail.
    EXPECT_DOUBLE_EQ(Looks::gridBroken(thumb, 1, 0, 3).width(), 3 * 112 - 12);
    // Without the minimum, zero columns would give 0 × 112 − 12, a negative width.
    EXPECT_DOUBLE_EQ(Looks::gridBroken(thumb, 1, 0, 0).width(), 100);
    // A slide number must start where its column's thumbnails start.
    EXPECT_DOUBLE_EQ(Looks::gridNumber(thumb, 1, 1).x(), Looks::gridCell(thumb, 1, 0, 1).x());
    const Rect caption = Looks::singleCaption(thumb, 1, 1);
    EXPECT_DOUBLE_EQ(caption.x(), 40 + 128);
    EXPECT_DOUBLE_EQ(caption.y(), 8 + 200 + 10);
}

}  // namespace
}  // namespace kelto::app
