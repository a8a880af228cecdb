/*
 * Checks that the cache paints once per content and scale, shares one painting between threads,
 * recovers when a painter throws and evicts by byte budget. Two signals tell the outcome: the
 * counting painter shows whether a call painted or reused, and isSameImage shows whether two
 * callers got the same image. The threaded tests order their steps with latches and read the
 * results after joining.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/LayerCache.hpp"

namespace kelto {
namespace {

using namespace std::chrono_literals;

// 16 pixels of argb32 fill one 64-byte row.
constexpr int layerSide = 16;
constexpr std::int64_t layerBytes = 64 * layerSide;

Image blankLayer() {
    return Image(PixelBuffer(layerSide, layerSide, PixelFormat::argb32), false);
}

// A painter that counts its paintings, optionally taking its time.
struct CountingPainter {
    // Atomic because the threaded tests may run painters on more than one thread.
    std::atomic<int> paintings = 0;
    std::chrono::milliseconds delay{0};

    // The closure holds a pointer to this counter, so the counter must outlive any call that may
    // still paint. It counts before sleeping, so a painting in progress is already included.
    std::function<Image()> painter() {
        return [this] {
            ++paintings;
            std::this_thread::sleep_for(delay);
            return blankLayer();
        };
    }
};

TEST(LayerCache, KeysNameTheScaleExactlyWithAFraction) {
    struct Case {
        double scale;
        std::string key;
    };
    // As doubles, 0.3 and 0.1 + 0.2 differ, so they need different keys; rounding the text would
    // merge two scales into one entry. Whole scales keep a ".0", while 1e-05 has none.
    const std::vector<Case> cases = {
        {1, "text:a|1.0"},
        {0.5, "text:a|0.5"},
        {0.25, "text:a|0.25"},
        {0.3, "text:a|0.3"},
        {0.1 + 0.2, "text:a|0.30000000000000004"},
        {300, "text:a|300.0"},
        {1e-05, "text:a|1e-05"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(LayerCache::key("text:a", testCase.scale), testCase.key);
    }
}

TEST(LayerCache, PaintsEachContentAndScaleOnce) {
    LayerCache cache(LayerCache::exportByteLimit);
    CountingPainter counter;
    const Image first = cache.layer("text:a", 1.0, counter.painter());
    EXPECT_TRUE(cache.layer("text:a", 1.0, counter.painter()).isSameImage(first));
    EXPECT_EQ(counter.paintings.load(), 1);

    // A new scale makes painting 2 and a new content painting 3; the repeat after them must not
    // add a fourth.
    const Image half = cache.layer("text:a", 0.5, counter.painter());
    EXPECT_FALSE(half.isSameImage(first));
    cache.layer("text:b", 1.0, counter.painter());
    EXPECT_EQ(counter.paintings.load(), 3);
    EXPECT_TRUE(cache.layer("text:a", 0.5, counter.painter()).isSameImage(half));
    EXPECT_EQ(counter.paintings.load(), 3);
}

TEST(LayerCache, ThreadsAskingForOneLayerShareOnePainting) {
    LayerCache cache(LayerCache::exportByteLimit);
    CountingPainter counter{.delay = 50ms};
    constexpr int threadCount = 8;
    std::latch start(threadCount);
    std::vector<std::optional<Image>> results(threadCount);
    std::vector<std::thread> threads;
    for (int index = 0; index < threadCount; ++index) {
        // The latch releases all eight threads together, and the 50 ms delay keeps the first
        // painting unfinished while the others ask. Each thread writes its own slot, so the vector
        // needs no lock.
        threads.emplace_back([&, index] {
            start.arrive_and_wait();
            results[index] = cache.layer("device:phone", 0.5, counter.painter());
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter.paintings.load(), 1);
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->isSameImage(*results.front()));
    }
}

TEST(LayerCache, APainterThatThrowsReleasesItsWaiters) {
    LayerCache cache(LayerCache::exportByteLimit);
    std::latch painting(1);
    std::latch fail(1);
    std::optional<KeltoError> failure;
    std::thread failing([&] {
        try {
            cache.layer("image:a", 1.0, [&]() -> Image {
                painting.count_down();
                fail.wait();
                throw KeltoError::io("Layer render failed.");
            });
        } catch (const KeltoError& error) {
            failure = error;
        }
    });
    // Waiters start once the failing painter is running, so none of them can become the first
    // painter.
    painting.wait();

    CountingPainter counter;
    std::vector<std::optional<Image>> results(3);
    std::vector<std::thread> waiters;
    for (std::optional<Image>& result : results) {
        waiters.emplace_back([&] { result = cache.layer("image:a", 1.0, counter.painter()); });
    }
    // Let the waiters reach the painting in progress before it fails.
    std::this_thread::sleep_for(50ms);
    fail.count_down();
    failing.join();
    for (std::thread& waiter : waiters) {
        waiter.join();
    }

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, KeltoError::io("Layer render failed."));
    // One woken waiter painted in place of the failed painter.
    EXPECT_EQ(counter.paintings.load(), 1);
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->isSameImage(*results.front()));
    }
}

TEST(LayerCache, AFailedPaintingLeavesNothingBehind) {
    LayerCache cache(LayerCache::exportByteLimit);
    // The exception must reach the caller unchanged and the key must be free again: an entry left
    // behind would keep the next call from painting.
    EXPECT_THROW(cache.layer("image:a", 1.0, []() -> Image { throw std::bad_alloc(); }),
                 std::bad_alloc);
    CountingPainter counter;
    cache.layer("image:a", 1.0, counter.painter());
    EXPECT_EQ(counter.paintings.load(), 1);
}

TEST(LayerCache, TheBudgetEvictsTheLeastRecentlyUsed) {
    // The limit is 2560 bytes: two layers of 1024 fit, while a third would make 3072.
    LayerCache cache(2 * layerBytes + layerBytes / 2);
    CountingPainter counter;
    cache.layer("a", 1.0, counter.painter());
    cache.layer("b", 1.0, counter.painter());
    cache.layer("a", 1.0, counter.painter());  // now the most recent
    cache.layer("c", 1.0, counter.painter());  // pushes out b
    EXPECT_EQ(counter.paintings.load(), 3);
    // Asking for a and c comes before b, since painting b again pushes another layer out.
    cache.layer("a", 1.0, counter.painter());
    cache.layer("c", 1.0, counter.painter());
    EXPECT_EQ(counter.paintings.load(), 3);
    cache.layer("b", 1.0, counter.painter());
    EXPECT_EQ(counter.paintings.load(), 4);
}

TEST(LayerCache, ABudgetBelowOneLayerStillHandsOutEveryLayer) {
    // No limit here holds a 1024-byte layer, yet the newest one stays, so the second request for a
    // reuses it. Painting b then drops a, although the test still holds that image, and the last
    // call makes painting 3.
    for (const std::int64_t limit : {std::int64_t{-1}, std::int64_t{0}, layerBytes - 1}) {
        SCOPED_TRACE(limit);
        LayerCache cache(limit);
        CountingPainter counter;
        const Image a = cache.layer("a", 1.0, counter.painter());
        EXPECT_TRUE(cache.layer("a", 1.0, counter.painter()).isSameImage(a));
        EXPECT_EQ(cache.layer("b", 1.0, counter.painter()).width(), layerSide);
        cache.layer("a", 1.0, counter.painter());
        EXPECT_EQ(counter.paintings.load(), 3);
    }
}

}  // namespace
}  // namespace kelto
