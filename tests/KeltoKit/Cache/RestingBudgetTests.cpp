#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Cache/VideoFrames.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

#include "TestSupport/RecordingWriter.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

Image greyImage(int width, int height) {
    PixelBuffer pixels(width, height, PixelFormat::argb32);
    for (int y = 0; y < height; ++y) {
        std::memset(pixels.row(y), 0x80, static_cast<std::size_t>(width) * 4);
    }
    return Image(std::move(pixels), true);
}

// A cache with one picture larger than its whole resting budget: how it
// stores that picture, what it keeps, and how it rests.
struct Case {
    std::string name;
    std::int64_t restingBudget;
    std::function<void()> store;
    std::function<std::int64_t()> keptBytes;
    std::function<void()> rest;
};

// While work runs the picture stays, as the work goes on drawing it; once
// the work ends nothing of it stays, and a store at rest keeps nothing
// either: a photo kept for a next call that may never come would hold the
// process's memory for good.
void expectNothingOverTheBudgetAtRest(const Case& c) {
    SCOPED_TRACE(c.name);
    {
        const WorkBurst burst;
        c.store();
        EXPECT_GT(c.keptBytes(), c.restingBudget);
    }
    c.rest();
    EXPECT_EQ(c.keptBytes(), 0);
    c.store();
    EXPECT_EQ(c.keptBytes(), 0);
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

    const Case cases[] = {
        {"image cache", ImageCache::budget.atRest, [&] { images.image(photo); },
         [&] { return images.keptBytes(); }, [&] { images.rest(); }},
        {"video frames", std::int64_t{32} << 20, [&] { frames.frame(recording.string(), 0); },
         [&] { return frames.keptBytes(); }, [&] { frames.rest(); }},
    };
    for (const Case& c : cases) {
        expectNothingOverTheBudgetAtRest(c);
    }
}

}  // namespace
}  // namespace kelto
