#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutFixtures.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using testing::builtinCatalog;
using testing::headlineSlide;
using testing::TemporaryFolder;
using testing_support::near;

constexpr RGBA8 ground{237, 240, 242, 255};
constexpr std::int64_t stripWidth = 2400;

// A headline on the header canvas; the motion, when given, is the test's.
Creative headerCreative(std::optional<Motion> motion = std::nullopt) {
    Creative creative;
    creative.canvas = "ios.header";
    creative.slide = headlineSlide("Go", "art");
    creative.motion = std::move(motion);
    return creative;
}

struct StripBench {
    TemporaryFolder package;
    SlideRenderer renderer{builtinCatalog()};

    Filmstrip strip(const Creative& creative, std::int64_t count,
                    std::int64_t width = stripWidth, bool guides = false) const {
        return MotionRenderer::filmstrip(renderer, projectOf(creative), package.path(), creative,
                                         "en-US", count, width, guides);
    }

    Image frame(const Creative& creative, double time, double scale) const {
        return MotionRenderer::frame(renderer, projectOf(creative), package.path(), creative,
                                     "en-US", time, scale)
            .image;
    }

    static Project projectOf(const Creative& creative) {
        Project project = testing::LayoutBench::projectWith(headlineSlide("Other", "other"));
        project.creatives = {creative};
        return project;
    }
};

// The rightmost column holding a dark pixel in rows [top, bottom) and
// columns [left, right); -1 when there is none.
int rightmostDarkColumn(const Image& image, int left, int right, int top, int bottom) {
    int found = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (image.pixel(x, y).r < 100) {
                found = std::max(found, x);
            }
        }
    }
    return found;
}

TEST(Filmstrip, TheGridFollowsTheCountAskedFor) {
    const StripBench bench;
    // The header canvas is 3840 × 1646: a tile w wide is trunc(w × 1646 ÷ 3840) high.
    struct Case {
        std::int64_t count;
        int height;  // rows × (tile + 54) + (rows + 1) × 24
        std::size_t tiles;
    };
    for (const Case& each : {Case{0, 1008 + 54 + 48, 1}, Case{-5, 1008 + 54 + 48, 1},
                             Case{3, 329 + 54 + 48, 3}, Case{5, 2 * (329 + 54) + 72, 5},
                             Case{7, 2 * (244 + 54) + 72, 7}, Case{8, 668, 8}}) {
        const Filmstrip strip = bench.strip(headerCreative(), each.count);
        EXPECT_EQ(strip.image.width(), stripWidth) << each.count;
        EXPECT_EQ(strip.image.height(), each.height) << each.count;
        EXPECT_EQ(strip.times.size(), each.tiles) << each.count;
        EXPECT_EQ(strip.times.front(), 0) << each.count;
        EXPECT_TRUE(near(strip.image.pixel(5, 5), ground)) << each.count;
        if (each.count == 5) {
            // Three columns of 768 px: the sixth place, in the second row, stays bare.
            EXPECT_TRUE(near(strip.image.pixel(24 + 2 * 792 + 384, 431 + 164), ground));
            EXPECT_FALSE(near(strip.image.pixel(24 + 1 * 792 + 384, 431 + 164), ground, 8));
        }
    }
}

TEST(Filmstrip, TimesSpreadEvenlyOverTheLoopWithoutRepeatingItsEnd) {
    const StripBench bench;
    EXPECT_EQ(bench.strip(headerCreative(), 8).times,
              (std::vector<double>{0, 1.25, 2.5, 3.75, 5, 6.25, 7.5, 8.75}));

    Motion scenes;
    scenes.scenes = std::vector<MotionScene>{MotionScene{.duration = 2}, MotionScene{.duration = 3},
                                             MotionScene{.duration = -1}};
    EXPECT_EQ(bench.strip(headerCreative(scenes), 5).times,
              (std::vector<double>{0, 1, 2, 3, 4}));

    // Each frame is reported once drawn, in order, with its moment.
    const Creative creative = headerCreative(scenes);
    std::vector<std::pair<double, std::int64_t>> drawn;
    MotionRenderer::filmstrip(
        bench.renderer, StripBench::projectOf(creative), bench.package.path(), creative, "en-US", 3,
        stripWidth, false, [&](double time, std::int64_t done) { drawn.emplace_back(time, done); });
    EXPECT_EQ(drawn,
              (std::vector<std::pair<double, std::int64_t>>{{0, 1}, {5.0 / 3, 2}, {10.0 / 3, 3}}));
}

TEST(Filmstrip, TilesAreTheFramesAndLabelsSitBelowThem) {
    const StripBench bench;
    const Creative creative = headerCreative(Motion{});
    const Filmstrip strip = bench.strip(creative, 8);
    const int tileWidth = 570;
    const int tileHeight = 244;

    const Image tile = bench.frame(creative, 0, tileWidth / 3840.0);
    int differing = 0;
    for (int y = 1; y < tileHeight - 1; ++y) {
        for (int x = 1; x < tileWidth - 1; ++x) {
            differing += !near(strip.image.pixel(24 + x, 24 + y), tile.pixel(x, y), 8);
        }
    }
    EXPECT_EQ(differing, 0);

    const int labelTop = 24 + tileHeight;
    EXPECT_GE(rightmostDarkColumn(strip.image, 24, 24 + tileWidth, labelTop, labelTop + 54), 24);
    EXPECT_EQ(rightmostDarkColumn(strip.image, 0, stripWidth, 0, 24), -1);
}

TEST(Filmstrip, OnlyTheFirstLabelOfALoopWithoutAPosterCarriesTheMark) {
    const StripBench bench;
    const Filmstrip plain = bench.strip(headerCreative(Motion{}), 8);
    const Filmstrip poster = bench.strip(headerCreative(Motion{.poster = 2.5}), 8);
    const int labelTop = 24 + 244;
    // The third tile shows 2.50 s, the poster's own time: still no mark.
    for (const int column : {1, 2}) {
        const int left = 24 + column * (570 + 24);
        EXPECT_EQ(rightmostDarkColumn(plain.image, left, left + 570, labelTop, labelTop + 54),
                  rightmostDarkColumn(poster.image, left, left + 570, labelTop, labelTop + 54))
            << column;
    }
    EXPECT_GT(rightmostDarkColumn(plain.image, 24, 24 + 570, labelTop, labelTop + 54),
              rightmostDarkColumn(poster.image, 24, 24 + 570, labelTop, labelTop + 54) + 40);
}

TEST(Filmstrip, AProblemOfEveryFrameIsReportedOnceAndSafeAreaFindingsPerFrame) {
    const StripBench bench;
    Images::write(Images::opaqueContext(20, 20).finish(), bench.package.path() / "dot.png",
                  ImageType::png());
    Creative creative = headerCreative(Motion{});
    // A capture missing in every frame, and a picture far outside the safe
    // area in every frame.
    creative.slide.device = DeviceSlot{.screenshot = "captures/none.png"};
    SlideElement picture;
    picture.id = "picture";
    picture.kind = SlideElement::Kind::image;
    picture.image = "dot.png";
    creative.slide.elements = {picture};
    creative.slide.overrides["ios.header"].placements =
        std::map<std::string, Placement>{{"picture", Placement{.x = 0.03, .y = 0.05, .width = 0.05}}};

    const Filmstrip strip = bench.strip(creative, 4);
    std::map<std::string, int> counts;
    for (const Issue& issue : strip.issues) {
        ++counts[issue.code];
    }
    ASSERT_EQ(counts["creative.outside"], 4);
    for (const auto& [code, count] : counts) {
        if (code != "creative.outside") {
            EXPECT_EQ(count, 1) << code;
        }
    }
    EXPECT_GE(counts.size(), 2U);
}

TEST(Filmstrip, GuidesDimWhatLiesOutsideTheSafeArea) {
    const StripBench bench;
    const Filmstrip plain = bench.strip(headerCreative(), 1, 1000);
    const Filmstrip guided = bench.strip(headerCreative(), 1, 1000, true);
    // Just inside the first tile's top-left corner, far from the safe area.
    const RGBA8 bare = plain.image.pixel(30, 30);
    const RGBA8 dimmed = guided.image.pixel(30, 30);
    EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, bare.r + bare.g + bare.b - 30);
}

TEST(Filmstrip, RequestsThatCannotBeMetFailBeforeAnyFrameIsRendered) {
    const StripBench bench;
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string canvas;
        std::int64_t count;
        std::int64_t width;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"ios.banner", 8, stripWidth, "Unknown canvas ios.banner."},
        {"ios.header", 8, 100, "A filmstrip 100 px wide has no room for 8 frames."},
        {"ios.header", 1, std::numeric_limits<std::int64_t>::min(),
         "A filmstrip -9223372036854775808 px wide has no room for 1 frames."},
        // 250,000 rows of 298 px: far taller than any canvas.
        {"ios.header", largest, stripWidth, "Could not allocate a 2400\u00d780500024 canvas."},
        {"ios.header", 1, 40000, "Could not allocate a 40000\u00d717227 canvas."},
        {"ios.header", 4, largest,
         "Could not allocate a 9223372036854775807\u00d7988389998220245094 canvas."},
    };
    for (const Case& each : cases) {
        Creative creative = headerCreative();
        creative.canvas = each.canvas;
        try {
            bench.strip(creative, each.count, each.width);
            ADD_FAILURE() << each.message;
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.what(), each.message);
        }
    }
}

}  // namespace
}  // namespace kelto
