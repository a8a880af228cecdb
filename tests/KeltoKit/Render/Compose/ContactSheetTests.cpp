/*
 * Renders contact sheets, a single row of slide tiles on a plain ground, and checks their
 * measures, pixels, reports and errors. Geometry::of is tested on numbers alone, while the other
 * tests go through ContactSheet::render, mostly by way of sheetOf, with projects of plain coloured
 * slides from projectOf. The failure tests compare the exact size in the message, which tells a
 * sheet that was refused from a slide that was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/ContactSheet.hpp"

#include "TestSupport/DrawingProbes.hpp"

namespace kelto {
namespace {

const RGBA8 groundPixel{0xD3, 0xD8, 0xE0, 255};
const RGBColor red{1, 0, 0, 1};
const RGBColor blue{0, 0, 1, 1};

StoreTarget targetOf(int width, int height) {
    StoreTarget target;
    target.id = "test.target";
    target.width = width;
    target.height = height;
    return target;
}

Project projectOf(int slides, const RGBColor& background = red) {
    Project project;
    project.appName = "Test";
    project.theme = Theme::kelto();
    project.locales = {"en-US"};
    for (int index = 0; index < slides; ++index) {
        Slide slide;
        // The ids s0, s1 and so on are what the spread and the report checks refer to.
        slide.id = "s" + std::to_string(index);
        slide.archetype = Archetype::textOnly;
        slide.background = Fill{Fill::Solid{background}};
        project.slides.push_back(slide);
    }
    return project;
}

ContactSheet::Sheet sheetOf(const Project& project, const StoreTarget& target, int tileHeight) {
    // Text-only slides on a solid fill need neither a package folder nor a device, hence the
    // missing path and the empty catalogue.
    return ContactSheet::render(project, "/nonexistent", target, "en-US",
                                SlideRenderer(DeviceCatalog{}), tileHeight);
}

std::string allocationMessage(std::int64_t width, std::int64_t height) {
    return "Could not allocate a " + std::to_string(width) + "\u00d7" + std::to_string(height) +
           " canvas.";
}

// Accepts a KeltoError alone; another exception passes through and fails the test in gtest.
void expectError(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "expected: " << message;
    } catch (const KeltoError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

TEST(ContactSheetGeometry, TilesKeepTheTargetsShapeAThirtiethOfTheirHeightApart) {
    struct Case {
        int width, height;
        std::int64_t slides, tileHeight;
        std::int64_t tileWidth, gap, sheetWidth, sheetHeight;
    };
    // The tile width is tileHeight × width ÷ height, rounded: 900 × 1320 ÷ 2868 = 414.2 gives 414.
    // The gap is tileHeight ÷ 30 with the fraction dropped, so 29 gives 0 and 30 gives 1. The gap
    // also surrounds the row: two tiles of 15 with a gap of 1 make 1 + 2 × 16 = 33 wide and 30 + 2
    // = 32 high.
    const std::vector<Case> cases = {
        {1320, 2868, 5, 900, 414, 30, 30 + 5 * (414 + 30), 960},
        {1320, 2868, 3, 20, 9, 0, 27, 20},
        {1, 2, 1, 1, 1, 0, 1, 1},  // half a pixel rounds away from zero
        {300, 600, 2, 29, 15, 0, 30, 29},
        {300, 600, 2, 30, 15, 1, 33, 32},
        {3840, 1646, 1, 900, 2100, 30, 2160, 960},
    };
    for (const Case& c : cases) {
        const ContactSheet::Geometry geometry =
            ContactSheet::Geometry::of(targetOf(c.width, c.height), c.slides, c.tileHeight);
        EXPECT_EQ(geometry.tileWidth, c.tileWidth) << c.width << "x" << c.height;
        EXPECT_EQ(geometry.gap, c.gap) << c.tileHeight;
        EXPECT_EQ(geometry.width, c.sheetWidth) << c.tileHeight;
        EXPECT_EQ(geometry.height, c.sheetHeight) << c.tileHeight;
    }
}

TEST(ContactSheet, FiveSlidesMakeOneRowOfRoundedTilesOnTheGround) {
    // Every tile is reported once it is rendered, the count growing by one.
    std::vector<std::string> rendered;
    std::vector<std::size_t> counts;
    const ContactSheet::Sheet sheet = ContactSheet::render(
        projectOf(5), "/nonexistent", targetOf(300, 600), "en-US", SlideRenderer(DeviceCatalog{}),
        900, [&](const Slide& slide, std::size_t done) {
            // Appends without a lock, so calls of this callback must not overlap.
            rendered.push_back(slide.id);
            counts.push_back(done);
        });
    // The order in which tiles finish is left open, so the ids are sorted first; the counts have
    // to arrive in order.
    std::ranges::sort(rendered);
    EXPECT_EQ(rendered, (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4"}));
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 4, 5}));

    EXPECT_EQ(sheet.image.width(), 30 + 5 * (450 + 30));
    EXPECT_EQ(sheet.image.height(), 960);
    EXPECT_TRUE(sheet.image.isOpaque());
    ASSERT_EQ(sheet.reports.size(), 5U);
    EXPECT_EQ(sheet.reports[4].slide, "s4");
    // Reports give the slide's full size, not the 450 × 900 of its tile.
    EXPECT_EQ(sheet.reports[0].width, 300);
    EXPECT_EQ(sheet.reports[0].height, 600);

    const Image& image = sheet.image;
    for (int tile = 0; tile < 5; ++tile) {
        // A step of 480 is one tile and one gap, 450 + 30.
        const int left = 30 + tile * 480;
        // The middle shows the slide; the very corner, cut round, the ground.
        EXPECT_TRUE(testing_support::near(image.pixel(left + 225, 480), RGBA8{255, 0, 0, 255}, 4))
            << tile;
        EXPECT_TRUE(testing_support::near(image.pixel(left + 1, 31), groundPixel, 2)) << tile;
        // The tile ends at column left + 449 and row 929, so this pixel lies one in from the
        // bottom right corner, as the one above does from the top left.
        EXPECT_TRUE(testing_support::near(image.pixel(left + 448, 958 - 30), groundPixel, 2))
            << tile;
        // The middle of the gap, which no softened tile edge reaches, so the colour has to be
        // exact.
        EXPECT_TRUE(testing_support::near(image.pixel(left - 15, 480), groundPixel, 0)) << tile;
    }
    EXPECT_TRUE(testing_support::near(image.pixel(500, 15), groundPixel, 0));
}

TEST(ContactSheet, TheSlidesOfASpreadShowTheirOwnHalvesOfTheBoard) {
    Project project = projectOf(2);
    Spread spread;
    spread.id = "pair";
    spread.slides = {"s0", "s1"};
    spread.background = Fill{Fill::Linear{{red, blue}, 90}};
    project.spreads = {spread};

    const ContactSheet::Sheet sheet = sheetOf(project, targetOf(100, 200), 60);

    // 30 px wide tiles, 2 px apart: the left tile leans red, the right blue.
    const RGBA8 left = sheet.image.pixel(2 + 15, 32);
    const RGBA8 right = sheet.image.pixel(2 + 32 + 15, 32);
    // If each slide painted the whole gradient for itself, both middles would show the same even
    // mix and these comparisons would fail.
    EXPECT_GT(left.r, left.b);
    EXPECT_GT(right.b, right.r);
}

TEST(ContactSheet, NoSlidesAndSheetsNoCanvasCanHoldAreRefusedBeforeAnyTile) {
    expectError([] { sheetOf(projectOf(0), targetOf(300, 600), 900); },
                "The project has no slides.");
    // Tiles 40000 high are 20000 wide with a gap of 1333, which makes the sheet itself too large.
    expectError([] { sheetOf(projectOf(2), targetOf(300, 600), 40000); },
                allocationMessage(1333 + 2 * (20000 + 1333), 40000 + 2 * 1333));
    // A height of 0 makes the tile, the gap and so the sheet 0 as well.
    expectError([] { sheetOf(projectOf(1), targetOf(300, 600), 0); }, allocationMessage(0, 0));
    // Each tile is only 1800 × 900; it is the row of a hundred, 183030 wide, that does not fit.
    expectError([] { sheetOf(projectOf(100), targetOf(600, 300), 900); },
                allocationMessage(30 + 100 * (1800 + 30), 960));
}

TEST(ContactSheet, ATileThatFailsStopsTheSheetWithItsError) {
    Project project = projectOf(2);
    // Too wide for any canvas at full size, though its tile would fit.
    const StoreTarget wide = targetOf(40000, 100);
    // Tiles 20 high are 8000 wide with no gap, so the sheet of 16000 × 20 is accepted and the
    // error has to name the slide's own size.
    expectError([&] { sheetOf(project, wide, 20); }, allocationMessage(40000, 100));
}

}  // namespace
}  // namespace kelto
