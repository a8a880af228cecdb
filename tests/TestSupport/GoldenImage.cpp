/*
 * Compares a drawing with a stored PNG and turns the outcome into a test result. matchesGolden
 * either rewrites the golden in update mode, or loads it, checks its size, measures the
 * differences and holds them against the limits. When that fails, it saves the drawing, and for
 * equal sizes a picture of the differences, and names the files in its message. The size check has
 * to come before any pixel work, because the loops run over the drawing's size and read both
 * images at the same positions.
 */
#include "TestSupport/GoldenImage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "KeltoKit/Platform/Codecs/Images.hpp"

namespace kelto::testing {
namespace {

// Both folders are macros that the build has to define as path strings.
const std::filesystem::path goldensFolder = KELTO_GOLDENS_DIR;
const std::filesystem::path failuresFolder = KELTO_GOLDEN_FAILURES_DIR;

const char* const updateHint =
    "if the change is intended, run UPDATE_GOLDENS=1 scripts/test "
    "and review the new golden by eye";

// Only the exact value "1" switches updating on; unset, "0" or "true" all leave the comparison
// running.
bool isUpdating() {
    const char* value = std::getenv("UPDATE_GOLDENS");
    return value != nullptr && std::string(value) == "1";
}

void setPixel(PixelBuffer& pixels, int x, int y, RGBA8 colour) {
    // Packs alpha into the highest byte of a native 32-bit word, so opaque orange (255, 170, 0)
    // becomes 0xFFFFAA00. Copying the bytes avoids writing through a cast pointer.
    const std::uint32_t word = std::uint32_t(colour.a) << 24 | std::uint32_t(colour.r) << 16 |
                               std::uint32_t(colour.g) << 8 | std::uint32_t(colour.b);
    std::memcpy(pixels.row(y) + static_cast<std::size_t>(x) * 4, &word, 4);
}

// The golden faded to grey, pixels beyond the tolerance in red and those
// within it that differ at all in orange.
Image differencePicture(const Image& actual, const Image& expected) {
    PixelBuffer pixels(actual.width(), actual.height(), PixelFormat::argb32);
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const RGBA8 a = actual.pixel(x, y);
            const RGBA8 e = expected.pixel(x, y);
            const int difference = largestChannelDifference(a, e);
            RGBA8 shown;
            if (difference > goldenChannelTolerance) {
                shown = {255, 0, 0, 255};
            } else if (difference > 0) {
                shown = {255, 170, 0, 255};
            } else {
                // Squeezes the golden's brightness into 160 to 224, black to white, so that the
                // marked pixels stand out against a pale picture.
                const auto grey = static_cast<std::uint8_t>(160 + (e.r + e.g + e.b) / 3 * 64 / 255);
                shown = {grey, grey, grey, 255};
            }
            setPixel(pixels, x, y, shown);
        }
    }
    return Image(std::move(pixels), true);
}

// An absent file is an ordinary answer here, which lets matchesGolden report it with its own
// message.
std::optional<Image> loadGolden(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    return Images::load(path);
}

}  // namespace

// One channel is enough to make pixels differ: (10, 20, 30, 255) against (12, 15, 30, 255) gives
// 5.
int largestChannelDifference(RGBA8 a, RGBA8 b) {
    return std::max(
        {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// Expects images of equal size. The sum takes in every difference, however small, while the pixel
// count takes in only those beyond the tolerance.
ImageDifference compareImages(const Image& actual, const Image& expected) {
    ImageDifference result;
    long long total = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const RGBA8 a = actual.pixel(x, y);
            const RGBA8 e = expected.pixel(x, y);
            total += std::abs(a.r - e.r) + std::abs(a.g - e.g) + std::abs(a.b - e.b) +
                     std::abs(a.a - e.a);
            if (largestChannelDifference(a, e) > goldenChannelTolerance) {
                ++result.differingPixels;
            }
        }
    }
    result.pixelCount = static_cast<long long>(actual.width()) * actual.height();
    // Averages over channels, not pixels: if all four channels are off by 1 everywhere, the error
    // is 1. An image without pixels gives 0 instead of dividing by zero.
    result.meanAbsoluteError =
        result.pixelCount > 0 ? double(total) / double(result.pixelCount * 4) : 0;
    return result;
}

bool isWithinGoldenTolerance(const ImageDifference& difference) {
    const double matching =
        difference.pixelCount > 0
            ? double(difference.pixelCount - difference.differingPixels) / difference.pixelCount
            : 1;
    // Both limits must hold. The share catches strong errors in a limited area; the mean catches a
    // faint shift across the whole picture that stays within the channel tolerance.
    return matching >= goldenMatchingShare && difference.meanAbsoluteError <= goldenMeanErrorLimit;
}

::testing::AssertionResult matchesGolden(const Image& actual, const std::string& name) {
    const std::filesystem::path goldenPath = goldensFolder / (name + ".png");
    // Update mode returns before the golden is read, so such a run compares nothing and overwrites
    // what was there.
    if (isUpdating()) {
        Images::write(actual, goldenPath, ImageType::png());
        return ::testing::AssertionSuccess() << "wrote " << goldenPath;
    }
    const std::filesystem::path actualPath = failuresFolder / (name + "-actual.png");
    const std::filesystem::path diffPath = failuresFolder / (name + "-diff.png");

    const std::optional<Image> golden = loadGolden(goldenPath);
    if (!golden) {
        // Saved before the failure is returned, so that the path in the message leads to a picture
        // that can be looked at.
        Images::write(actual, actualPath, ImageType::png());
        return ::testing::AssertionFailure()
               << "there is no golden " << goldenPath << "; the drawing is in " << actualPath
               << "; " << updateHint;
    }
    if (golden->width() != actual.width() || golden->height() != actual.height()) {
        Images::write(actual, actualPath, ImageType::png());
        return ::testing::AssertionFailure()
               << "the drawing is " << actual.width() << "×" << actual.height()
               << " pixels but the golden " << goldenPath << " is " << golden->width() << "×"
               << golden->height() << "; the drawing is in " << actualPath << "; " << updateHint;
    }
    const ImageDifference difference = compareImages(actual, *golden);
    if (isWithinGoldenTolerance(difference)) {
        return ::testing::AssertionSuccess();
    }
    Images::write(actual, actualPath, ImageType::png());
    Images::write(differencePicture(actual, *golden), diffPath, ImageType::png());
    std::ostringstream message;
    // Three significant digits, not three decimals: 0.01234 prints as 0.0123.
    message.precision(3);
    message << name << ": "
            << 100.0 * double(difference.differingPixels) / double(difference.pixelCount)
            << "% of the pixels differ from " << goldenPath << " by more than "
            << goldenChannelTolerance << " in a channel (at most "
            << 100 * (1 - goldenMatchingShare) << "% may), mean absolute error "
            << difference.meanAbsoluteError << " (at most " << goldenMeanErrorLimit
            << "); the drawing is in " << actualPath << " and its differences in red in "
            << diffPath << "; " << updateHint;
    return ::testing::AssertionFailure() << message.str();
}

}  // namespace kelto::testing
