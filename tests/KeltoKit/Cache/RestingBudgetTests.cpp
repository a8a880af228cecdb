/*
 * Loads one oversized picture into the image cache and one oversized frame into the video frames,
 * then has a shared helper check each against its resting budget. Both sources are written to a
 * temporary folder first, so the caches load them from real files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Cache/VideoFrames.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"

#include "TestSupport/RecordingWriter.hpp"
#include "TestSupport/RestingBudgetCase.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

// Every byte, alpha included, is set to 0x80. Filling row by row writes just width × 4 bytes from
// each row's start, so it assumes nothing about how rows follow each other in memory.
Image greyImage(int width, int height) {
    PixelBuffer pixels(width, height, PixelFormat::argb32);
    for (int y = 0; y < height; ++y) {
        std::memset(pixels.row(y), 0x80, static_cast<std::size_t>(width) * 4);
    }
    return Image(std::move(pixels), true);
}

TEST(RestingBudget, NoCacheKeepsAPictureLargerThanItsRestingBudgetAtRest) {
    const testing::TemporaryFolder folder;
    // 4200 × 4200 decodes to 67 MiB, past the image cache's 64 MiB at rest.
    const auto photo = folder / "photo.jpg";
    Images::write(greyImage(4200, 4200), photo, ImageType::jpeg());
    ImageCache images(VideoFrames::shared());
    // One frame of 3000 × 3000 is 34 MiB, past the frames' 32 MiB at rest.
    const auto recording = folder / "large.mp4";
    testing::RecordingOptions options;
    options.width = 3000;
    options.height = 3000;
    options.frameCount = 1;
    options.pixel = [](int, int, int) { return RGBA8{128, 128, 128, 255}; };
    testing::writeRecording(recording, options);
    VideoFrames frames;

    // Budgets are in bytes: 32 << 20 is 33,554,432. The callbacks capture by reference, so the
    // caches and paths must outlive this table.
    const testing::RestingBudgetCase cases[] = {
        {"image cache", ImageCache::budget.atRest, [&] { images.image(photo); },
         [&] { return images.keptBytes(); }, [&] { images.rest(); }},
        {"video frames", std::int64_t{32} << 20, [&] { frames.frame(recording.string(), 0); },
         [&] { return frames.keptBytes(); }, [&] { frames.rest(); }},
    };
    for (const testing::RestingBudgetCase& c : cases) {
        testing::expectNothingOverTheBudgetAtRest(c);
    }
}

}  // namespace
}  // namespace kelto
