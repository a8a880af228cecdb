#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Cache/DecodingBudget.hpp"
#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"

#include "TestSupport/TIFFFile.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

void waitUntil(const std::function<bool()>& reached) {
    while (!reached()) {
        std::this_thread::yield();
    }
}

// Decodes that do not fit wait in the order they came, a small one behind
// a large one too, and go as soon as they fit.
TEST(DecodingBudget, DecodesThatDoNotFitWaitTheirTurnInOrder) {
    DecodingBudget budget(100);
    std::optional<DecodingBudget::Share> first(std::in_place, budget, 60);
    std::atomic<bool> largeIn = false;
    std::atomic<bool> smallIn = false;
    std::latch leave(1);
    std::jthread large([&] {
        const DecodingBudget::Share share(budget, 60);
        largeIn = true;
        leave.wait();
    });
    waitUntil([&] { return budget.waitingDecodes() == 1; });
    std::jthread small([&] {
        const DecodingBudget::Share share(budget, 10);
        smallIn = true;
        leave.wait();
    });
    waitUntil([&] { return budget.waitingDecodes() == 2; });
    EXPECT_FALSE(largeIn);
    EXPECT_FALSE(smallIn);  // it would fit, but the large one came first
    EXPECT_EQ(budget.heldBytes(), 60);

    first.reset();
    waitUntil([&] { return largeIn && smallIn; });
    EXPECT_EQ(budget.heldBytes(), 70);
    leave.count_down();
}

// One picture larger than the whole budget decodes when it is alone, and a
// thread that holds a share and asks again goes on rather than wait for
// itself.
TEST(DecodingBudget, APictureLargerThanTheBudgetGoesAloneAndAHolderNeverWaitsForItself) {
    DecodingBudget budget(100);
    {
        const DecodingBudget::Share huge(budget, 500);
        EXPECT_EQ(budget.heldBytes(), 500);
        const DecodingBudget::Share nested(budget, 80);
        EXPECT_EQ(budget.heldBytes(), 580);
    }
    EXPECT_EQ(budget.heldBytes(), 0);
}

// Three large pictures of one slide, asked for at once, decode one after
// another when together they pass the budget.
TEST(DecodingBudget, AnImageCacheDecodesLargePicturesInTurn) {
    const testing::TemporaryFolder folder;
    std::vector<std::filesystem::path> paths;
    for (int index = 0; index < 3; ++index) {
        paths.push_back(folder / ("large-" + std::to_string(index) + ".png"));
        PixelBuffer pixels(256, 256, PixelFormat::argb32);
        for (int y = 0; y < 256; ++y) {
            std::memset(pixels.row(y), 0xff, 256 * 4);
        }
        Images::write(Image(std::move(pixels), true), paths.back(), ImageType::png());
    }
    // Room for one of them: 256 KiB.
    DecodingBudget budget(256 * 256 * 4);
    std::atomic<int> entered = 0;
    std::atomic<int> inside = 0;
    std::atomic<int> most = 0;
    ImageCache cache(
        VideoFrames::shared(),
        [&](const std::filesystem::path& path, int reduction) {
            const int now = ++inside;
            int seen = most;
            while (seen < now && !most.compare_exchange_weak(seen, now)) {
            }
            // The first decode goes on once every other one has either
            // entered too or waits for the budget.
            if (entered++ == 0) {
                waitUntil([&] { return entered + budget.waitingDecodes() == 3; });
            }
            Image image = Images::loadReduced(path, reduction);
            --inside;
            return image;
        },
        budget);
    {
        std::vector<std::jthread> threads;
        for (const auto& path : paths) {
            threads.emplace_back([&cache, path] { cache.image(path); });
        }
    }
    EXPECT_EQ(entered, 3);
    EXPECT_EQ(most, 1);
}

// While it runs a decode holds the bytes its picture will take: reduced
// where the format reduces while it decodes, the whole picture where it
// cannot, so that a TIFF or HEIC photo drawn small counts all it takes.
TEST(DecodingBudget, ADecodeHoldsTheBytesItsPictureWillTake) {
    const testing::TemporaryFolder folder;
    Images::write(Images::opaqueContext(800, 600).finish(), folder / "photo.jpg",
                  ImageType::jpeg());
    testing::writeGreyTIFF(folder / "scan.tiff", 800, 600);
    // What the decoder holds beside the image it hands over, reduced by 8
    // where the format reduces while it decodes, whole where it cannot.
    struct Case {
        const char* name;
        std::int64_t image;
        int reduction;
    };
    const Case cases[] = {
        {"photo.jpg", std::int64_t{100} * 75 * 4, 8},
        {"scan.tiff", std::int64_t{800} * 600 * 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodingBudget budget(DecodingBudget::sharedLimit);
        std::int64_t held = -1;
        ImageCache cache(
            VideoFrames::shared(),
            [&](const std::filesystem::path& path, int reduction) {
                held = budget.heldBytes();
                return Images::loadReduced(path, reduction);
            },
            budget);
        cache.image(folder / c.name, Size{100, 75});
        const ImageHeader header = *Images::header(folder / c.name);
        EXPECT_GT(header.decoderBytes, 0);
        EXPECT_EQ(held, header.decoderBytes + c.image);
        EXPECT_EQ(held, header.peakBytes(c.reduction));
    }
}

}  // namespace
}  // namespace kelto
