/*
 * Checks BackgroundCache against LayerRenderer, whose painting it has to reproduce: a slice must
 * match the same cut of a freshly painted board, come back as the same image when asked for again,
 * and be shared by threads that ask together. The tests vary a two-slide board, and one with a
 * picture in its fills gets no slice at all.
 */
#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "KeltoKit/Render/Compose/BackgroundCache.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

#include "TestSupport/GoldenImage.hpp"

namespace kelto {
namespace {

const RGBColor red{1, 0, 0, 1};
const RGBColor blue{0, 0, 1, 1};

// A board of two 40 × 20 slides with these fills.
ComposedSlide board(const Fill& first, const Fill& second) {
    ComposedSlide slide;
    slide.target.width = 40;
    slide.target.height = 20;
    slide.slideIDs = {"a", "b"};
    slide.slideID = "a";
    // In the order of slideIDs; the index passed to cache.slice counts along this list.
    slide.sliceBackgrounds = {first, second};
    return slide;
}

TEST(BackgroundCache, GivesWhatThePainterPaintsAndKeepsIt) {
    struct Case {
        const char* name;
        Fill fill;
    };
    const std::vector<Case> cases = {
        {"solid", Fill{Fill::Solid{red}}},
        {"linear", Fill{Fill::Linear{{red, blue}, 135}}},
        {"radial", Fill{Fill::Radial{{red, blue}, 0.3, 0.6, 0.8}}},
    };
    BackgroundCache cache(BackgroundCache::budget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComposedSlide slide = board(Fill{Fill::Solid{blue}}, c.fill);
        // The second slice, at half size: the painter's whole board, cut.
        const Image painted = LayerRenderer::background(slide, 0.5);
        const std::optional<Image> first = cache.slice(slide, 1, 0.5, 20, 10);
        ASSERT_TRUE(first);
        // The 200 is the slice's pixel count, 20 × 10; the zeros allow no difference.
        EXPECT_EQ(testing::compareImages(*first, *painted.cropped({20, 0, 20, 10})),
                  (testing::ImageDifference{0, 200, 0}));
        EXPECT_TRUE(cache.slice(slide, 1, 0.5, 20, 10)->isSameImage(*first));
        // Any difference in what decides the pixels is another background.
        ComposedSlide nudged = slide;
        // So small a change is far below one step of an 8-bit channel, 1/255, and it touches the
        // other slice, yet the cache has to treat the board as new. std::get throws unless this
        // fill is solid, as it is in each case.
        std::get<Fill::Solid>(nudged.sliceBackgrounds[0].value).color.r = 1e-9;
        EXPECT_FALSE(cache.slice(nudged, 1, 0.5, 20, 10)->isSameImage(*first));
        EXPECT_FALSE(cache.slice(slide, 0, 0.5, 20, 10)->isSameImage(*first));
    }
}

TEST(BackgroundCache, RendersThatMissOneBackgroundAtOnceShareOnePainting) {
    // Large enough that the renders of an export, which start together, all
    // ask for it while the first one paints it.
    ComposedSlide slide = board(Fill{Fill::Linear{{red, blue}, 160}}, Fill{Fill::Solid{red}});
    slide.target.width = 1320;
    slide.target.height = 2868;
    BackgroundCache cache(BackgroundCache::budget);
    constexpr int renders = 8;
    std::vector<std::optional<Image>> backgrounds(renders);
    std::latch start(renders);
    std::vector<std::thread> threads;
    for (int index = 0; index < renders; ++index) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own element of a vector sized beforehand, so no lock is needed, and the results
        // are read after the joins.
        threads.emplace_back([&, index] {
            start.arrive_and_wait();
            backgrounds[index] = cache.slice(slide, 0, 1, 1320, 2868);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::optional<Image>& background : backgrounds) {
        ASSERT_TRUE(background);
        EXPECT_TRUE(background->isSameImage(*backgrounds.front()));
    }
}

TEST(BackgroundCache, LeavesPicturesToThePainter) {
    BackgroundCache cache(BackgroundCache::budget);
    const Fill picture{ImageFill{.path = "/nowhere/photo.png"}};
    // The slice asked for is solid red; the picture on its neighbour is enough to refuse it.
    EXPECT_FALSE(cache.slice(board(Fill{Fill::Solid{red}}, picture), 0, 1, 40, 20));
    ComposedSlide spanning = board(Fill{Fill::Solid{red}}, Fill{Fill::Solid{red}});
    spanning.spanningBackground = picture;
    EXPECT_FALSE(cache.slice(spanning, 0, 1, 40, 20));
}

}  // namespace
}  // namespace kelto
