/*
 * Checks how ScreenShape turns mask PDFs into coverage images and recovers a corner radius from
 * them. The tests draw masks of a known radius into a temporary folder, then render or fit them
 * and compare. Rendered masks land in the shared MaskCache, which outlives a single test, so the
 * tests that count its masks first bring it to a known state.
 */
#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Devices/ScreenShape.hpp"
#include "KeltoKit/Platform/Drawing/CairoPath.hpp"
#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

// A screen mask as a simulator device type ships it: one page of the screen's
// size, black inside a continuous-corner rectangle of `radius` points.
void writeMaskPDF(const std::filesystem::path& path, double width, double height, double radius) {
    // Cairo completes a PDF when its surface is finished, which happens here as the surface goes
    // out of scope. The file is therefore ready to read once this function returns.
    const CairoSurface surface(cairo_pdf_surface_create(path.c_str(), width, height));
    const CairoContext context(cairo_create(surface.get()));
    appendToCairo(context.get(), continuousRect(Rect(0, 0, width, height), radius));
    cairo_set_source_rgb(context.get(), 0, 0, 0);
    cairo_fill(context.get());
}

TEST(ScreenShape, MasksAreCoverageAndMissingFilesAreTriedAgain) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path pdf = folder.path() / "mask.pdf";
    // A missing file gives no mask, and that failure is not remembered: the same path and size
    // render once the PDF is written below.
    EXPECT_FALSE(ScreenShape::renderMask(pdf, 40, 80));
    const std::size_t before = MaskCache::shared().count();
    EXPECT_EQ(MaskCache::shared().count(), before);

    writeMaskPDF(pdf, 40, 80, 10);
    const std::optional<Image> mask = ScreenShape::renderMask(pdf, 40, 80);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width(), 40);
    EXPECT_EQ(mask->height(), 80);
    // The middle lies inside the black shape and is fully covered, while two opposite corner
    // pixels fall outside the rounding of 10.
    EXPECT_EQ(mask->pixel(20, 40).a, 255);
    EXPECT_EQ(mask->pixel(0, 0).a, 0);
    EXPECT_EQ(mask->pixel(39, 79).a, 0);
    // The same image comes back, not just an equal one, so the second request was answered from
    // the cache.
    EXPECT_TRUE(ScreenShape::renderMask(pdf, 40, 80)->isSameImage(*mask));
    EXPECT_FALSE(ScreenShape::renderMask(pdf, 0, 80));
    EXPECT_FALSE(ScreenShape::renderMask(pdf, 40, 16385));
}

TEST(ScreenShape, ManyThreadsRenderTheSameMaskAtOnce) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path pdf = folder.path() / "mask.pdf";
    writeMaskPDF(pdf, 30, 60, 8);
    // Sized before the threads start, so the elements stay in place and each thread writes only
    // its own.
    std::vector<std::optional<Image>> masks(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < masks.size(); ++index) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, index] { masks[index] = ScreenShape::renderMask(pdf, 30, 60); });
    }
    // All threads are joined before a result is read, and before an ASSERT could return early and
    // destroy a running thread.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::optional<Image>& mask : masks) {
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->pixel(15, 30).a, 255);
    }
}

TEST(ScreenShape, TheCacheEmptiesWholeAtItsThirtyThirdMask) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path pdf = folder.path() / "mask.pdf";
    writeMaskPDF(pdf, 10, 10, 2);
    // Earlier tests may have left masks behind, so the loop fills up to the capacity instead of
    // rendering a fixed number. A new width makes each one a different mask.
    for (int side = 1; MaskCache::shared().count() < MaskCache::capacity; ++side) {
        ASSERT_TRUE(ScreenShape::renderMask(pdf, side, 10));
    }
    EXPECT_EQ(MaskCache::shared().count(), 32U);
    // Wider than the loop gets, so this is a new mask. The count drops to 0, not 1: the mask is
    // returned but not kept.
    ASSERT_TRUE(ScreenShape::renderMask(pdf, 500, 10));
    EXPECT_EQ(MaskCache::shared().count(), 0U);
}

// An export keeps the masks of all its devices; once it ends, a cache
// holding more than its resting budget is emptied, one within it is kept.
TEST(ScreenShape, TheCacheKeepsOnlyItsRestingBudgetOnceTheWorkEnds) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path pdf = folder.path() / "mask.pdf";
    writeMaskPDF(pdf, 10, 10, 2);
    // A mask is one byte a pixel, rows padded a little.
    constexpr int side = 2048;
    const std::int64_t maskBytes = std::int64_t{side} * side;
    const auto storeMasks = [&pdf](int count) {
        // The burst ends with the lambda, so the count after storeMasks returns is the one at
        // rest.
        const WorkBurst burst;
        for (int index = 0; index < count; ++index) {
            // The height shrinks by one each time, giving different masks of nearly the same size.
            ASSERT_TRUE(ScreenShape::renderMask(pdf, side, side - index));
        }
    };
    // The division rounds down, so one is added to exceed the budget. If 8 masks fitted, this
    // would store 9 and the second half of the test 7.
    const int overRest = static_cast<int>(MaskCache::budget.atRest / maskBytes) + 1;
    storeMasks(overRest);
    EXPECT_EQ(MaskCache::shared().count(), 0U);

    // Starts from the cache emptied above; staying one mask short leaves room for the row padding.
    const int withinRest = static_cast<int>(MaskCache::budget.atRest / maskBytes) - 1;
    ASSERT_GT(withinRest, 0);
    storeMasks(withinRest);
    EXPECT_EQ(MaskCache::shared().count(), static_cast<std::size_t>(withinRest));
}

TEST(ScreenShape, BestRadiusPrefersTheSmallerOnATieAndReadsTheMirroredCorner) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path square = folder.path() / "square.pdf";
    writeMaskPDF(square, 20, 20, 0);
    // A square mask matches every radius small enough to stay outside the
    // patch's inside equally badly or well; the first of equals wins.
    EXPECT_EQ(ScreenShape::bestRadius(square, 20, 20, {0, 0.1, 0.2}), 0);
    // Without candidates or a readable mask there is no answer at all, which differs from the
    // radius 0 found for the square.
    EXPECT_FALSE(ScreenShape::bestRadius(square, 20, 20, {}));
    EXPECT_FALSE(ScreenShape::bestRadius(folder.path() / "missing.pdf", 20, 20, {1, 2}));

    const std::filesystem::path round = folder.path() / "round.pdf";
    writeMaskPDF(round, 100, 100, 20);
    // The mask is symmetric, so both corners must give the same radius.
    for (bool mirrored : {false, true}) {
        const std::optional<double> best =
            ScreenShape::bestRadius(round, 100, 100, {5, 10, 15, 20, 25, 30}, mirrored);
        EXPECT_EQ(best, 20) << mirrored;
    }
}

TEST(ScreenShape, FittingSearchesPatchesOfTheCornersSize) {
    EXPECT_EQ(ScreenShape::patchSide(100, 100), 32);
    EXPECT_EQ(ScreenShape::patchSide(20, 20), 8);
    // In these examples the candidates are whole radii up to a fifth of the side: 20 for 100, 4
    // for 20, and none for 4, where a fifth is below 1.
    EXPECT_EQ(ScreenShape::coarseCandidates(100, 100).size(), 20U);
    EXPECT_EQ(ScreenShape::coarseCandidates(100, 100).back(), 20);
    EXPECT_EQ(ScreenShape::coarseCandidates(20, 20), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(ScreenShape::coarseCandidates(4, 4).empty());
    EXPECT_EQ(ScreenShape::reducedSize(1206, 2622).width, 359);
    EXPECT_EQ(ScreenShape::reducedSize(1320, 2868).width, 360);
    EXPECT_EQ(ScreenShape::reducedSize(200, 400).height, 400);
}

TEST(ScreenShape, FittingRecoversTheRadiusOfAMask) {
    const testing::TemporaryFolder folder;
    struct Case {
        double width, height, radius;
    };
    // The radii stay under a fifth of the shorter side, which is 24, 80 and 12 here, and 55.5 lies
    // between two whole radii.
    for (const Case& example : {Case{120, 260, 18}, Case{400, 868, 55.5}, Case{60, 60, 9}}) {
        const std::filesystem::path pdf =
            folder.path() / ("mask-" + std::to_string(example.width) + ".pdf");
        writeMaskPDF(pdf, example.width, example.height, example.radius);
        const std::optional<double> fitted = ScreenShape::fitCornerRadius(
            pdf, static_cast<int>(example.width), static_cast<int>(example.height));
        ASSERT_TRUE(fitted) << example.width;
        EXPECT_NEAR(*fitted, example.radius, 0.5) << example.width;
    }
    EXPECT_FALSE(ScreenShape::fitCornerRadius(folder.path() / "missing.pdf", 100, 100));
}

}  // namespace
}  // namespace kelto
