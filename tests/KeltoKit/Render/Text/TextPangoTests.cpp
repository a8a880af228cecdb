/*
 * Fits short texts with TextLayout::fit, draws them on a Canvas and checks the finished Image by
 * the edges of its ink, a golden image or its bytes. drawAtScale and inkBounds serve the geometry
 * tests, where y counts upwards from the bottom of the canvas. The last two tests run layout and
 * drawing on several threads at once, the final one while the font file in use is exchanged on
 * disk. That test builds its own typesetter, since it changes which fonts are registered; the
 * others take the pinned one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "KeltoKit/Render/Text/FontRegistry.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/GoldenImage.hpp"
#include "TestSupport/TemporaryFolder.hpp"

// The text engine on the real typesetter, with Inter: relations rather than
// exact numbers.
namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::pinnedTypesetter;

// The bounding box, in y-up pixels, of everything drawn.
Rect inkBounds(const Image& image) {
    Rect bounds = Rect::null();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha of 64 or less is left out, so the faint pixels of antialiased edges don't
            // widen the box. An image without ink gives back the null rectangle.
            if (image.pixel(x, y).a > 64) {
                // Image rows count down from the top while the box counts up: in an image 800
                // high, row 0 becomes y 799 and row 799 becomes y 0.
                bounds = bounds.unionWith(Rect(x, image.height() - 1 - y, 1, 1));
            }
        }
    }
    return bounds;
}

bool sameBytes(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        // Compares row by row, four bytes a pixel, so bytes that a row may hold past its last
        // pixel don't count.
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width()) * 4) != 0) {
            return false;
        }
    }
    return true;
}

TextLayout::Style headlineStyle() {
    return {.size = 96,
            .weight = FontWeight::bold,
            .color = {0.1, 0.1, 0.1, 1},
            .emphasis = {0.9, 0.2, 0.1, 1},
            .emphasisStyle = EmphasisStyle::highlight};
}

Image drawAtScale(const TextLayout::Fitted& fitted, double scale) {
    Canvas canvas(static_cast<int>(1000 * scale), static_cast<int>(800 * scale),
                  CanvasKind::transparent);
    // Scaling has to come before drawing, so that the position 40, 760 stays in full-size units:
    // at 0.25 the canvas is 250 by 200 pixels and the text starts at 10, 190.
    canvas.scale(scale, scale);
    TextLayout::draw(pinnedTypesetter(), fitted, canvas, 40, 760);
    return std::move(canvas).finish();
}

TEST(TextLayoutPango, DrawsTheSameLinesAtEveryPaintScale) {
    const auto fitted = TextLayout::fit(pinnedTypesetter(), "Plan **every** trip with friends",
                                        headlineStyle(), {900, 700}, 0.5);
    // A text on a single line would have no line break that could move between the two scales.
    ASSERT_GE(fitted.lineCount, 2);
    const Rect full = inkBounds(drawAtScale(fitted, 1));
    const Rect quarter = inkBounds(drawAtScale(fitted, 0.25));
    // The quarter-size edges are multiplied back by 4, so the tolerance of 6 is one and a half of
    // the small image's pixels.
    EXPECT_NEAR(quarter.minX() * 4, full.minX(), 6);
    EXPECT_NEAR(quarter.maxX() * 4, full.maxX(), 6);
    EXPECT_NEAR(quarter.minY() * 4, full.minY(), 6);
    EXPECT_NEAR(quarter.maxY() * 4, full.maxY(), 6);
}

TEST(TextLayoutPango, DrawnLinesSitWhereTheFrameSaysWithinAPixel) {
    TextLayout::Style style = headlineStyle();
    style.emphasisStyle = EmphasisStyle::color;
    // H stands flat on the baseline and has no descender, so the lowest ink is the last baseline
    // and the highest ink is the first line's cap height.
    const auto fitted = TextLayout::fit(pinnedTypesetter(), "HHH\nHHH", style, {900, 700}, 0.5);
    const TextFrame frame = pinnedTypesetter().layout(fitted.attributed, 900);
    ASSERT_EQ(frame.lines.size(), 2u);
    EXPECT_NEAR(fitted.size.height, frame.height(), 1);
    EXPECT_DOUBLE_EQ(frame.height(), 2 * 96);
    const Rect ink = inkBounds(drawAtScale(fitted, 1));
    // Capitals sit on the last baseline; their caps reach the first line's cap height.
    EXPECT_NEAR(ink.minY(), 760 - frame.lines[1].baseline, 1);
    const double cap = TextLayout::fontSize(fitted.attributed, 0, 0).capHeight;
    EXPECT_NEAR(ink.maxY(), 760 - frame.lines[0].baseline + cap, 1.5);
}

// What no probe can say: that Japanese reads as Japanese, punctuation and
// kana in place, the highlight around the emphasised words.
TEST(TextLayoutPango, JapaneseHeadlineGolden) {
    TextLayout::Style style = headlineStyle();
    style.size = 64;
    style.language = "ja";
    const auto fitted = TextLayout::fit(pinnedTypesetter(), "旅の計画を、\n**もっと**簡単に。",
                                        style, {520, 150}, 0.5);
    ASSERT_FALSE(fitted.overflow);
    // The box of 520 by 150 drawn at 20, 160 leaves 20 pixels free at the left, right and top and
    // 10 at the bottom, so ink slightly outside the box still shows in the golden image.
    Canvas canvas(560, 180, CanvasKind::opaque);
    canvas.fill(Rect(0, 0, 560, 180), Color{1, 1, 1, 1});
    TextLayout::draw(pinnedTypesetter(), fitted, canvas, 20, 160);
    EXPECT_TRUE(testing::matchesGolden(std::move(canvas).finish(), "text/ja-headline"));
}

TEST(TextLayoutPango, EightThreadsDrawByteIdenticalImages) {
    const char* texts[] = {"Plan **every** trip\nwith friends",
                           "\u0645\u0631\u062D\u0628\u0627 **\u0628\u0643**",
                           "{0.6}SMALL PRINT\nBig **finish**"};
    TextLayout::Style style = headlineStyle();
    style.effect = TextEffect{.outline = RGBColor{0, 0, 1, 1}, .shadow = RGBColor{0, 0, 0, 0.5}};
    const auto render = [&] {
        std::vector<Image> images;
        for (const char* text : texts) {
            const auto fitted = TextLayout::fit(pinnedTypesetter(), text, style, {600, 500}, 0.5);
            Canvas canvas(700, 600, CanvasKind::transparent);
            TextLayout::draw(pinnedTypesetter(), fitted, canvas, 30, 560);
            images.push_back(std::move(canvas).finish());
        }
        return images;
    };
    const std::vector<Image> expected = render();
    // Sized before the threads start, because they hold references to its elements and growing it
    // would move them.
    std::vector<std::vector<Image>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        // The capture refers to the vector's element, not to the loop variable, so it outlives the
        // loop step. Each thread writes only its own element, which is why no lock is needed.
        threads.emplace_back([&] { result = render(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        ASSERT_EQ(result.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(sameBytes(result[i], expected[i])) << texts[i];
        }
    }
}

TEST(TextLayoutPango, AFontReplacedMidRunSwitchesGenerationsSafely) {
    // Declared first and so destroyed last, after the registry and the typesetter that work with
    // files below it.
    const testing::TemporaryFolder folder;
    fs::create_directories(folder / "App.kelto/fonts");
    const fs::path file = folder / "App.kelto/fonts/Brand.ttf";
    fs::copy_file(testing::notoFolder / "NotoSansArmenian-Regular.ttf", file);
    const PangoTypesetter typesetter(std::make_shared<FontConfig>(FontEnvironment{
        .systemFolders = {testing::interFolder}, .cacheFolders = {folder / "cache"}}));
    FontRegistry registry(typesetter);
    registry.registerFonts(folder / "App.kelto");

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The threads check nothing themselves: registering, fitting and drawing merely have to
        // keep working while the family they ask for disappears.
        threads.emplace_back([&] {
            while (!stop) {
                registry.registerFonts(folder / "App.kelto");
                const TextLayout::Style style{.size = 40, .family = "Noto Sans Armenian"};
                const auto fitted =
                    TextLayout::fit(typesetter, "\u0531\u0532 ab", style, {400, 200}, 0.5);
                Canvas canvas(400, 200, CanvasKind::transparent);
                TextLayout::draw(typesetter, fitted, canvas, 0, 190);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The new font is written in full under another name, outside App.kelto, and then renamed over
    // the old one. A rename within one file system is atomic, so a thread opening Brand.ttf finds
    // either the whole old font or the whole new one.
    fs::copy_file(testing::notoFolder / "NotoSansEthiopic-Regular.ttf", folder / "next.ttf");
    fs::rename(folder / "next.ttf", file);
    registry.registerFonts(folder / "App.kelto");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    for (auto& thread : threads) {
        thread.join();
    }
    // Looked up after the threads have ended: the same path now supplies the Ethiopic family, and
    // the Armenian one, no longer registered, falls back to Inter.
    EXPECT_EQ(TextLayout::font(typesetter, 40, FontWeight::regular, "Noto Sans Ethiopic").file,
              file);
    EXPECT_EQ(TextLayout::font(typesetter, 40, FontWeight::regular, "Noto Sans Armenian").family,
              "Inter");
}

}  // namespace
}  // namespace kelto
