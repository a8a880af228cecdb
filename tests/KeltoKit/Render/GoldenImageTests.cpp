#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "KeltoKit/Platform/Drawing/Image.hpp"

#include "TestSupport/GoldenImage.hpp"

namespace kelto {
namespace {

// 100 × 10 opaque grey pixels, with the red component of the first
// `changed` pixels raised by `by`.
Image greyWithChanges(int changed, int by, int grey = 100) {
    PixelBuffer pixels(100, 10, PixelFormat::argb32);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 100; ++x) {
            const int red = y * 100 + x < changed ? grey + by : grey;
            const std::uint32_t word = 0xFF000000u | std::uint32_t(red) << 16 |
                                       std::uint32_t(grey) << 8 | std::uint32_t(grey);
            std::memcpy(pixels.row(y) + x * 4, &word, 4);
        }
    }
    return Image(std::move(pixels), true);
}

TEST(GoldenImage, AllowsAFewStrayPixelsAndASmallMeanError) {
    const Image golden = greyWithChanges(0, 0);
    const struct {
        Image actual;
        long long differing;
        bool within;
    } cases[] = {
        {greyWithChanges(0, 0), 0, true},
        // 8 is within a pixel's tolerance, 9 is not.
        {greyWithChanges(50, 8), 0, true},
        // One pixel in a thousand may differ; two may not.
        {greyWithChanges(1, 9), 1, true},
        {greyWithChanges(2, 9), 2, false},
        // Every pixel a little off: the mean error decides.
        {greyWithChanges(1000, 2), 0, true},
        {greyWithChanges(1000, 3), 0, false},
    };
    for (const auto& test : cases) {
        const testing::ImageDifference difference = testing::compareImages(test.actual, golden);
        EXPECT_EQ(difference.pixelCount, 1000);
        EXPECT_EQ(difference.differingPixels, test.differing);
        EXPECT_EQ(testing::isWithinGoldenTolerance(difference), test.within)
            << difference.differingPixels << " pixels, mean " << difference.meanAbsoluteError;
    }
    EXPECT_DOUBLE_EQ(testing::compareImages(greyWithChanges(1000, 2), golden).meanAbsoluteError,
                     0.5);
}

}  // namespace
}  // namespace kelto
