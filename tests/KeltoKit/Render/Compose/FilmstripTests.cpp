#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Render/Layout/DevicePlacement.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutFixtures.hpp"
#include "KeltoKit/Render/Paint/DeviceRenderer.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/ImageComparison.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using testing::builtinCatalog;
using testing::headlineSlide;
using testing::TemporaryFolder;
using testing_support::areaAveraged;
using testing_support::near;
using testing_support::PixelArea;
using testing_support::psnr;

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

    Filmstrip strip(const Creative& creative, std::int64_t count, std::int64_t width = stripWidth,
                    bool guides = false) const {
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

// A reading screen as a phone captures it at three times its points:
// paragraphs of small dark text, set by Pango, between hairline rules, on
// white, with the words drawn from a fixed sequence so that every run shows
// the same screen.
Image readingScreen(int width, int height) {
    const Typesetter& typesetter = testing::pinnedTypesetter();
    static const char* const words[] = {
        "the",   "settings", "of",     "your",   "account", "sync",   "across", "devices",
        "when",  "signed",   "in",     "photos", "albums",  "shared", "with",   "family",
        "notes", "are",      "kept",   "for",    "thirty",  "days",   "after",  "removal",
        "tap",   "to",       "review", "each",   "item",    "before", "it",     "goes"};
    std::minstd_rand pick(20261217);
    std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);

    TextLayout::Style style;
    style.size = 36;
    style.color = RGBColor{0.11, 0.11, 0.12, 1};
    style.alignment = TextAlignment::left;
    style.lineHeight = 1.2;
    constexpr double margin = 48;
    const double column = width - 2 * margin;

    Canvas canvas = Images::opaqueContext(width, height);
    canvas.fill(Rect(0, 0, width, height), Color{1, 1, 1, 1});
    double top = 40;  // from the screen's top edge
    while (top < height) {
        std::string text;
        for (int count = 0; count < 180; ++count) {
            text += std::string(count ? " " : "") + words[word(pick)];
        }
        const TextFrame frame =
            typesetter.layout(TextLayout::attributed(typesetter, text, style), column);
        const double frameHeight = frame.height();
        const Rect rect(margin, height - top - frameHeight, column, frameHeight);
        for (std::size_t line = 0; line < frame.lines.size(); ++line) {
            typesetter.drawLine(canvas, frame, line,
                                TextLayout::lineOrigin(frame.lines[line], rect), 0);
        }
        top += frameHeight + 20;
        canvas.fill(Rect(margin, height - top - 2, column, 2), Color{0.78, 0.78, 0.8, 1});
        top += 2 + 24;
    }
    return std::move(canvas).finish();
}

TEST(Filmstrip, TheGridFollowsTheCountAskedFor) {
    const StripBench bench;
    // The header canvas is 3840 × 1646: a tile w wide is trunc(w × 1646 ÷ 3840) high.
    struct Case {
        std::int64_t count;
        int height;  // rows × (tile + 54) + (rows + 1) × 24
        std::size_t tiles;
    };
    for (const Case& each :
         {Case{0, 1008 + 54 + 48, 1}, Case{-5, 1008 + 54 + 48, 1}, Case{3, 329 + 54 + 48, 3},
          Case{5, 2 * (329 + 54) + 72, 5}, Case{7, 2 * (244 + 54) + 72, 7}, Case{8, 668, 8}}) {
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
    EXPECT_EQ(bench.strip(headerCreative(scenes), 5).times, (std::vector<double>{0, 1, 2, 3, 4}));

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
    creative.slide.overrides["ios.header"].placements = std::map<std::string, Placement>{
        {"picture", Placement{.x = 0.03, .y = 0.05, .width = 0.05}}};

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

// A tile shows a large capture of text about a forty-fourth of its size,
// each line of text about a pixel high: it must look as the same capture
// averaged down beforehand does, where a drawing that samples the capture
// turns the lines into speckle. It must whether the capture was decoded
// only for the creative or is kept whole for another drawing. The copy is
// averaged down to four times the size its screen shows it at, not to that
// size: a copy of that very size is resampled once more where the screen's
// edges fall between pixels, a blur of up to half a pixel that lines a
// pixel high do not survive, while four times it leaves cairo a reduction
// its filter averages in place. And no drawing of the creative, the tiles'
// nor the poster's, nor the check that the capture reads, asks for it
// decoded larger than the poster draws it: a phone's screen, a detail
// card's crop or a phone turned on a wide canvas, each far smaller than
// the capture fitted inside the canvas.
TEST(Filmstrip, ALargeCaptureOfTextShowsInTheTilesAsIfAveragedDownBeforehand) {
    const StripBench bench;
    // Keeps every decode the cache makes until the end.
    const WorkBurst burst;
    const std::filesystem::path& root = bench.package.path();
    // Inside the tile: clear of the island and of the screen's rounded
    // edges.
    struct Inset {
        int left, top, right, bottom;
    };
    struct Shape {
        std::string name;
        std::string canvas;
        int width, height;  // of the capture
        std::optional<CropRect> crop;
        Inset inset;
    };
    const Shape shapes[] = {
        {"phone", "ios.header", 4000, 8691, std::nullopt, {2, 12, 3, 3}},
        // A detail card is drawn far smaller than its crop fitted inside
        // the canvas.
        {"card", "ios.header", 4000, 8800, CropRect{0, 0.4, 1, 0.15}, {3, 3, 3, 3}},
        // A turned phone on a wide canvas shows less than the canvas's
        // width.
        {"turned", "ios.universal", 8691, 4000, std::nullopt, {12, 3, 12, 3}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::optional<StoreTarget> target = StoreTarget::canvas(shape.canvas);
        ASSERT_TRUE(target);
        const std::string measured = shape.name + "-measured.png";
        // Held only until its copies are written: a row decodes it whole.
        std::optional<Image> capture = readingScreen(shape.width, shape.height);
        Images::write(*capture, root / measured, ImageType::png());
        Creative creative = headerCreative(Motion{});
        creative.canvas = shape.canvas;
        creative.slide.device = DeviceSlot{.screenshot = measured, .crop = shape.crop};
        if (shape.crop) {
            // A card as wide as its crop lets it be: far smaller than the
            // crop fitted inside the canvas.
            creative.slide.device->width = 0.4;
        }
        // The copy's aspect is a little off the capture's: it must not pick
        // another frame.
        const std::optional<DeviceFrame> picked = DevicePlacement::pickFrame(
            bench.renderer.catalog(), *creative.slide.device, PixelSize{shape.width, shape.height},
            *target, [](auto&&...) {});
        ASSERT_TRUE(picked);
        creative.slide.device->frame = picked->id;

        const auto placed = [&](double time) {
            const std::optional<ComposedSlide> board = MotionRenderer::layout(
                SlideLayoutEngine(bench.renderer.catalog()), StripBench::projectOf(creative), root,
                creative, "en-US", time);
            EXPECT_TRUE(board);
            const ElementLayout* device = board ? board->element("device", std::nullopt) : nullptr;
            EXPECT_TRUE(device);
            return device ? std::optional(*device) : std::nullopt;
        };
        const std::optional<ElementLayout> first = placed(0);
        const std::optional<ElementLayout> poster = placed(posterTime(*creative.motion));
        ASSERT_TRUE(first && poster);

        // Where the first tile, 570 px wide, shows the device's screen.
        const double scale = 570.0 / target->width;
        const int tileHeight = static_cast<int>(570.0 * target->height / target->width);
        const auto& content = std::get<ElementLayout::DeviceContent>(first->content);
        Canvas scratch = Images::opaqueContext(570, tileHeight);
        scratch.scale(scale, scale);
        const Rect screen = DeviceRenderer(content.frame, Finish::named(content.finish))
                                .draw(scratch, first->frame, std::nullopt, false)
                                .screenRect;
        ASSERT_FALSE(screen.isEmpty());
        const CropRect region = shape.crop.value_or(CropRect{0, 0, 1, 1});
        const double shownWidth = screen.width() * scale;
        const double shownHeight =
            std::min(screen.height(), screen.width() * (shape.height * region.height) /
                                          (shape.width * region.width)) *
            scale;
        const PixelArea compared{
            .left = 24 + static_cast<int>(std::ceil(screen.minX() * scale)) + shape.inset.left,
            .top = 24 + static_cast<int>(std::ceil(tileHeight - screen.maxY() * scale)) +
                   shape.inset.top,
            .width =
                static_cast<int>(std::floor(shownWidth)) - shape.inset.left - shape.inset.right,
            .height =
                static_cast<int>(std::floor(shownHeight)) - shape.inset.top - shape.inset.bottom};

        // The whole capture averaged down to four times the size the tile
        // shows it at; to a whole fraction of it where that is about as
        // large, so that a card's crop takes the same rows of both and its
        // card the same shape.
        int copyWidth = 4 * static_cast<int>(std::lround(shownWidth / region.width));
        int copyHeight = static_cast<int>(
            std::lround(copyWidth * static_cast<double>(shape.height) / shape.width));
        if (const int fraction = shape.width / copyWidth;
            shape.width % fraction == 0 && shape.height % fraction == 0) {
            copyWidth = shape.width / fraction;
            copyHeight = shape.height / fraction;
        }
        const std::string small = shape.name + "-small.png";
        Images::write(areaAveraged(*capture, copyWidth, copyHeight), root / small,
                      ImageType::png());
        capture.reset();
        creative.slide.device->screenshot = small;
        const Filmstrip averaged = bench.strip(creative, 8);

        // The largest the capture is drawn at: the poster's screen, at the
        // canvas's own size, as an export draws it.
        const auto& shown = std::get<ElementLayout::DeviceContent>(poster->content);
        const Canvas unit = Images::opaqueContext(1, 1);
        const Size drawn = DeviceRenderer(shown.frame, Finish::named(shown.finish))
                               .capturePixels(unit, poster->frame);
        const Size stored{static_cast<double>(shape.width), static_cast<double>(shape.height)};
        const Size decoded = Images::reducedSize(stored, Images::reductionFor(stored, drawn));
        const Image largestDrawn(PixelBuffer(static_cast<int>(decoded.width),
                                             static_cast<int>(decoded.height), PixelFormat::argb32),
                                 true);
        struct Case {
            std::string file;
            bool keptWhole;
        };
        for (const Case& each :
             {Case{shape.name + "-fresh.png", false}, Case{shape.name + "-whole.png", true}}) {
            SCOPED_TRACE(each.file);
            std::filesystem::copy_file(root / measured, root / each.file);
            creative.slide.device->screenshot = each.file;
            // The cache keeps the largest decode of a file it has made, so
            // its bytes tell the largest asked.
            ImageCache::shared().rest();
            const std::int64_t before = ImageCache::shared().keptBytes();
            const std::int64_t kept = each.keptWhole
                                          ? ImageCache::shared().image(root / each.file).byteCost()
                                          : largestDrawn.byteCost();
            const Filmstrip strip = bench.strip(creative, 8);
            bench.frame(creative, posterTime(*creative.motion), 1);
            EXPECT_EQ(ImageCache::shared().keptBytes() - before, kept);
            ASSERT_EQ(strip.image.size(), averaged.image.size());
            EXPECT_GE(psnr(strip.image, averaged.image, compared), 40);
        }
    }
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
