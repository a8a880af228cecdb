#pragma once

#include <gtest/gtest.h>

#include <string>

#include "KeltoKit/Platform/Drawing/Image.hpp"

// Golden images: drawings compared with reviewed PNGs in tests/goldens, with
// a tolerance for the small differences of antialiasing and filtering.
//
// `UPDATE_GOLDENS=1 scripts/test` writes every golden from the drawing
// instead of comparing (and passes); review the new files by eye before
// committing them.
namespace kelto::testing {

// How far two images of one size are apart, compared as premultiplied 8-bit
// components.
struct ImageDifference {
    // Pixels whose largest channel difference is above the tolerance.
    long long differingPixels = 0;
    long long pixelCount = 0;
    // The mean of the absolute differences of all channels of all pixels.
    double meanAbsoluteError = 0;

    bool operator==(const ImageDifference&) const = default;
};

// The largest channel difference a pixel may have and still match.
inline constexpr int goldenChannelTolerance = 8;
// The share of pixels that must match, and the largest mean error allowed.
inline constexpr double goldenMatchingShare = 0.999;
inline constexpr double goldenMeanErrorLimit = 0.5;

// The largest difference of the two pixels' premultiplied 8-bit channels.
int largestChannelDifference(RGBA8 a, RGBA8 b);

// Both images must have the same size.
ImageDifference compareImages(const Image& actual, const Image& expected);
bool isWithinGoldenTolerance(const ImageDifference& difference);

// Compares `actual` with tests/goldens/<name>.png. On a failure the drawing
// and a picture of the differences are written into the build folder and
// the message says where. With UPDATE_GOLDENS=1 in the environment the
// golden is written from `actual` instead, and the comparison passes.
::testing::AssertionResult matchesGolden(const Image& actual, const std::string& name);

}  // namespace kelto::testing
