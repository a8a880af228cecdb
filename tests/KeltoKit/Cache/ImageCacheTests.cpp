#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

#include "TestSupport/RecordingWriter.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

Image flatImage(int width, int height, RGBA8 colour) {
    PixelBuffer pixels(width, height, PixelFormat::argb32);
    const std::uint32_t word =
        0xff000000u | std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 | colour.b;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::memcpy(pixels.row(y) + static_cast<std::size_t>(x) * 4, &word, 4);
        }
    }
    return Image(std::move(pixels), true);
}

void writePNG(const std::filesystem::path& path, RGBA8 colour, int width = 8) {
    Images::write(flatImage(width, 8, colour), path, ImageType::png());
}

std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const KeltoError& error) {
        return error.what();
    }
    return "no error";
}

constexpr RGBA8 red{255, 0, 0, 255};
constexpr RGBA8 green{0, 255, 0, 255};
constexpr RGBA8 blue{0, 0, 255, 255};

TEST(ImageCache, DecodesEachVersionOfAFileOnce) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "shot.png";
    writePNG(path, red);
    ImageCache cache(VideoFrames::shared());

    const Image first = cache.image(path);
    EXPECT_TRUE(cache.image(path).isSameImage(first));
    EXPECT_EQ(first.pixel(0, 0), red);

    // Rewritten in place, a different size.
    writePNG(path, green, 16);
    const Image second = cache.image(path);
    EXPECT_EQ(second.pixel(0, 0), green);
    EXPECT_EQ(second.width(), 16);

    // Not an image any more: the error passes, and a valid file is read
    // again later.
    { std::ofstream(path) << "not an image"; }
    EXPECT_EQ(errorOf([&] { cache.image(path); }), "Not a readable image: " + path.string());
    writePNG(path, blue);
    EXPECT_EQ(cache.image(path).pixel(0, 0), blue);

    std::filesystem::remove(path);
    EXPECT_EQ(errorOf([&] { cache.image(path); }), "Image not found: " + path.string());
}

TEST(ImageCache, AFileReplacedWithItsOldModificationTimeIsReadAgain) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "shot.png";
    writePNG(path, red);
    ImageCache cache(VideoFrames::shared());
    ASSERT_EQ(cache.image(path).pixel(0, 0), red);

    // Same size, same time: only the inode tells the new file.
    writePNG(folder / "new.png", blue);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::filesystem::rename(folder / "new.png", path);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    EXPECT_EQ(cache.image(path).pixel(0, 0), blue);
}

// A long-running server must see a file rewritten in place, even when the
// writer puts its size and modification time back.
TEST(ImageCache, AFileRewrittenInPlaceWithItsOldSizeAndTimeIsReadAgain) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "shot.png";
    writePNG(path, red);
    // Another shade of the same pattern compresses to as many bytes.
    constexpr RGBA8 darkRed{200, 0, 0, 255};
    writePNG(folder / "new.png", darkRed);
    ASSERT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(folder / "new.png"));
    ImageCache cache(VideoFrames::shared());
    ASSERT_EQ(cache.image(path).pixel(0, 0), red);

    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // The system stamps changes from a coarse clock: a rewrite within the
    // same tick would keep the change time too, which no writer can arrange
    // on purpose.
    const auto tick = folder / "tick";
    struct stat probe {};
    do {
        { std::ofstream(tick) << "tick"; }
        ASSERT_EQ(::stat(tick.c_str(), &probe), 0);
    } while (probe.st_ctim.tv_sec == before.st_ctim.tv_sec &&
             probe.st_ctim.tv_nsec == before.st_ctim.tv_nsec);

    std::filesystem::copy_file(folder / "new.png", path,
                               std::filesystem::copy_options::overwrite_existing);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);

    EXPECT_EQ(cache.image(path).pixel(0, 0), darkRed);
}

// An export decodes many screenshots at once and keeps them while it runs;
// once the last burst of work ends, the process's cache keeps no more than
// its budget at rest, the image used last among what it keeps.
TEST(ImageCache, TheSharedCacheKeepsItsRestingBudgetOnceTheWorkEnds) {
    const testing::TemporaryFolder folder;
    ImageCache& cache = ImageCache::shared();
    constexpr int side = 2048;  // 16 MiB decoded
    constexpr int count = 6;
    std::vector<std::filesystem::path> paths;
    for (int index = 0; index < count; ++index) {
        paths.push_back(folder / ("shot-" + std::to_string(index) + ".png"));
        Images::write(flatImage(side, side, red), paths.back(), ImageType::png());
    }
    std::optional<Image> last;
    {
        const WorkBurst burst;
        for (const std::filesystem::path& path : paths) {
            last = cache.image(path);
        }
        EXPECT_GE(cache.keptBytes(), std::int64_t{count} * side * side * 4);
    }
    EXPECT_LE(cache.keptBytes(), ImageCache::budget.atRest);
    EXPECT_TRUE(cache.image(paths.back()).isSameImage(*last));
    // Decoded at rest, the rest stay out.
    for (const std::filesystem::path& path : paths) {
        cache.image(path);
    }
    EXPECT_LE(cache.keptBytes(), ImageCache::budget.atRest);
}

TEST(ImageCache, RecordingPathsGiveFramesAndOtherMomentsAreNotFound) {
    const testing::TemporaryFolder folder;
    testing::writeRecording(folder / "demo.mov", testing::numberedRecording());
    writePNG(folder / "shot.png", red);

    EXPECT_EQ(testing::shownNumber(capture(folder / "demo.mov@t=1.5")), 45);
    EXPECT_EQ(testing::shownNumber(capture(folder / "demo.mov")), 0);
    const auto moment = folder / "shot.png@t=1.5";
    EXPECT_EQ(errorOf([&] { capture(moment); }), "Image not found: " + moment.string());
    EXPECT_EQ(capture(folder / "shot.png").pixel(0, 0), red);
}

}  // namespace
}  // namespace kelto
