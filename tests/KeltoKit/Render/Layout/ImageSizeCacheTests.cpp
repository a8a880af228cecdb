/*
 * Exercises the image size cache against real files in a temporary folder: what it measures, when
 * it must measure again, and what it reports for drawings that were refused. Most tests ask,
 * change the file at the same path, then ask the same cache again, so a stale answer would show.
 * Refusals found while drawing reach the cache through the process-wide SVGFindings, and the last
 * test measures one file from several threads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/SVG/SVGFindings.hpp"
#include "KeltoKit/Render/Layout/ImageSizeCache.hpp"

#include "TestSupport/RefusedSVG.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

void writePNG(const std::filesystem::path& path, int width, int height) {
    PixelBuffer buffer(width, height, PixelFormat::argb32);
    Images::write(Image(std::move(buffer), false), path, ImageType::png());
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test measures it. Binary mode keeps the bytes as given on every platform.
    std::ofstream(path, std::ios::binary) << text;
}

std::string svg(const std::string& size) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" )" + size +
           R"(><rect width="10" height="10"/></svg>)";
}

TEST(ImageSizeCache, MeasuresPixelsOfRastersAndPointsOfDrawings) {
    testing::TemporaryFolder folder;
    writePNG(folder / "shot.png", 30, 20);
    writeText(folder / "logo.SVG", svg(R"(width="2in" height="1in")"));
    writeText(folder / "empty.png", "");
    writeText(folder / "flat.svg", svg(R"(width="0" height="10")"));
    std::filesystem::create_directories(folder / "folder.png");

    ImageSizeCache cache;
    EXPECT_EQ(cache.size(folder / "shot.png"), (Size{30, 20}));
    // Drawings are measured in points at 72 to the inch, so 2in by 1in gives 144 by 72. The
    // upper-case extension must still be recognised as SVG.
    EXPECT_EQ(cache.size(folder / "logo.SVG"), (Size{144, 72}));
    // A missing file, an empty one, a drawing with zero width and a directory with an image name
    // must each give no size rather than a zero size or an exception.
    for (const char* unusable : {"missing.png", "empty.png", "flat.svg", "folder.png"}) {
        SCOPED_TRACE(unusable);
        EXPECT_FALSE(cache.size(folder / unusable));
    }
}

TEST(ImageSizeCache, SeesAFileReplacedWithinTheSameModificationTime) {
    testing::TemporaryFolder folder;
    const auto path = folder / "shot.png";
    writePNG(path, 30, 20);
    ImageSizeCache cache;
    ASSERT_EQ(cache.size(path), (Size{30, 20}));

    const auto time = std::filesystem::last_write_time(path);
    writePNG(path, 40, 50);
    // Putting the old time back means the modification time alone cannot reveal the replacement;
    // the cache has to notice it by something else.
    std::filesystem::last_write_time(path, time);
    EXPECT_EQ(cache.size(path), (Size{40, 50}));
    // Asked again so that the answer stored after the replacement is checked too, not just the
    // fresh measurement.
    EXPECT_EQ(cache.size(path), (Size{40, 50}));
}

TEST(ImageSizeCache, AZeroWidthDrawingIsNeverRemembered) {
    testing::TemporaryFolder folder;
    const auto path = folder / "logo.svg";
    writeText(path, svg(R"(width="0" height="10")"));
    ImageSizeCache cache;
    EXPECT_FALSE(cache.size(path));
    // The same cache already failed on this path, so a remembered failure would hide the mended
    // drawing.
    writeText(path, svg(R"(width="20" height="10")"));
    EXPECT_EQ(cache.size(path), (Size{20, 10}));
}

// A refused drawing keeps its size when it has one and says why; one
// mended in place draws again.
TEST(ImageSizeCache, ARefusedDrawingSaysWhyAndKeepsWhatSizeItHas) {
    testing::TemporaryFolder folder;
    const auto sized = folder / "sized.svg";
    const auto sizeless = folder / "sizeless.svg";
    testing::writeRefusedSVG(sized, R"(width="30" height="20")");
    testing::writeRefusedSVG(sizeless, "");
    writePNG(folder / "shot.png", 30, 20);
    ImageSizeCache cache;
    // The second round asks after the cache has already met both files, so the size and the
    // sentence must survive repeated calls.
    for (int asked = 0; asked < 2; ++asked) {
        EXPECT_EQ(cache.size(sized), (Size{30, 20}));
        EXPECT_EQ(cache.refusal(sized), testing::refusedSVGSentence(sized));
        EXPECT_FALSE(cache.size(sizeless));
        EXPECT_EQ(cache.refusal(sizeless), testing::refusedSVGSentence(sizeless));
    }
    // An empty sentence means no refusal; a missing drawing gets that answer as well, so it does
    // not tell whether the file exists.
    for (const char* drawn : {"shot.png", "missing.svg"}) {
        EXPECT_EQ(cache.refusal(folder / drawn), "") << drawn;
    }
    writeText(sized, svg(R"(width="30" height="20")"));
    EXPECT_EQ(cache.refusal(sized), "");
    EXPECT_EQ(cache.size(sized), (Size{30, 20}));
}

// A drawing that measured fine but was refused as it was drawn (the worker
// ran out of time on a zoom, say) is refused here too, for that version.
TEST(ImageSizeCache, ADrawingRefusedWhileDrawnIsRefusedForItsVersion) {
    testing::TemporaryFolder folder;
    const auto path = folder / "slow.svg";
    writeText(path, svg(R"(width="30" height="20")"));
    ImageSizeCache cache;
    ASSERT_EQ(cache.refusal(path), "");
    ASSERT_EQ(cache.size(path), (Size{30, 20}));

    const std::string sentence =
        "The SVG " + path.string() + " could not be drawn: it took longer than 10 s to draw.";
    // The refusal is recorded under the path and the stamp of the file as it is now, after the
    // cache has already measured it. The cache must therefore consult the findings again instead
    // of repeating its earlier empty answer.
    SVGFindings::shared().refuse(path.string(), *Images::fileStamp(path), sentence);
    EXPECT_EQ(cache.refusal(path), sentence);
    EXPECT_EQ(cache.size(path), (Size{30, 20}));

    // Rewriting the file makes a new version, to which the old refusal no longer applies. Both
    // texts have the same length, so the length alone could not tell them apart.
    writeText(path, svg(R"(width="40" height="20")"));
    EXPECT_EQ(cache.refusal(path), "");
    EXPECT_EQ(cache.size(path), (Size{40, 20}));
}

TEST(ImageSizeCache, ThreadsMeasuringTogetherAgree) {
    testing::TemporaryFolder folder;
    writePNG(folder / "shot.png", 64, 48);
    ImageSizeCache cache;
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own slot. The index is captured by value because the loop variable moves on while the
    // threads run.
    std::vector<std::optional<Size>> sizes(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        threads.emplace_back([&, index] {
            for (int repeat = 0; repeat < 20; ++repeat) {
                sizes[index] = cache.size(folder / "shot.png");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Read only after every thread is joined, so no slot is still being written.
    for (const auto& size : sizes) {
        EXPECT_EQ(size, (Size{64, 48}));
    }
    EXPECT_EQ(&ImageSizeCache::shared(), &ImageSizeCache::shared());
}

}  // namespace
}  // namespace kelto
