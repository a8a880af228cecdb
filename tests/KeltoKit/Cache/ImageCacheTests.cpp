#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

#include "TestSupport/RecordingWriter.hpp"
#include "TestSupport/TIFFFile.hpp"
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

// Decodes through Images::loadReduced, counting decodes and the pixels
// they were asked to reduce by, and holding the first one until the test
// lets it go.
class HeldDecoder {
public:
    Image operator()(const std::filesystem::path& path, int reduction) {
        const int index = started_++;
        reductions_[std::min(index, 7)] = reduction;
        if (index == 0) {
            release_.wait();
        }
        if (fails_) {
            throw KeltoError::invalid("Not a readable image: " + path.string());
        }
        return Images::loadReduced(path, reduction);
    }

    void failing() { fails_ = true; }
    void release() { release_.count_down(); }
    int started() const { return started_; }
    int reduction(int index) const { return reductions_[index]; }

private:
    std::atomic<int> started_ = 0;
    std::atomic<int> reductions_[8] = {};
    std::latch release_{1};
    bool fails_ = false;
};

// Runs `call` on three threads at once while the first decode is held, and
// lets it go once the two others wait for it, or else once any of them has
// returned or all three decode: callers that decode on their own, or that
// are served otherwise, are counted then.
template <typename Call>
void callThreeAtOnce(ImageCache& cache, HeldDecoder& decoder, Call call) {
    std::atomic<int> returned = 0;
    {
        std::vector<std::jthread> threads;
        for (int index = 0; index < 3; ++index) {
            threads.emplace_back([&, index] {
                call(index);
                ++returned;
            });
        }
        while (cache.callersWaiting() < 2 && returned == 0 && decoder.started() < 3) {
            std::this_thread::yield();
        }
        decoder.release();
    }
}

// Runs `first` on a thread until its decode is held, then `second` on
// another, and lets the decode go once `second` waits for it, or else once it
// has returned or decodes on its own.
template <typename First, typename Second>
void secondWhileFirstDecodes(ImageCache& cache, HeldDecoder& decoder, First first,
                             Second second) {
    std::jthread firstThread(first);
    while (decoder.started() < 1) {
        std::this_thread::yield();
    }
    std::atomic<bool> served = false;
    std::jthread secondThread([&] {
        second();
        served = true;
    });
    while (cache.callersWaiting() < 1 && !served && decoder.started() < 2) {
        std::this_thread::yield();
    }
    decoder.release();
}

TEST(ImageCache, CallersOfAVersionBeingDecodedShareItsDecode) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "shot.png";
    writePNG(path, red, 64);
    HeldDecoder decoder;
    ImageCache cache(VideoFrames::shared(), std::ref(decoder));

    std::optional<Image> images[3];
    callThreeAtOnce(cache, decoder, [&](int index) { images[index] = cache.image(path); });

    EXPECT_EQ(decoder.started(), 1);
    ASSERT_TRUE(images[0] && images[1] && images[2]);
    EXPECT_TRUE(images[1]->isSameImage(*images[0]));
    EXPECT_TRUE(images[2]->isSameImage(*images[0]));
    EXPECT_EQ(images[0]->pixel(0, 0), red);
}

TEST(ImageCache, CallersOfAFailingDecodeShareItsErrorAndTheNextCallTriesAgain) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "shot.png";
    writePNG(path, red);
    HeldDecoder decoder;
    decoder.failing();
    ImageCache cache(VideoFrames::shared(), std::ref(decoder));

    std::string errors[3];
    callThreeAtOnce(cache, decoder,
                    [&](int index) { errors[index] = errorOf([&] { cache.image(path); }); });

    EXPECT_EQ(decoder.started(), 1);
    for (const std::string& error : errors) {
        EXPECT_EQ(error, "Not a readable image: " + path.string());
    }
    EXPECT_EQ(errorOf([&] { cache.image(path); }), "Not a readable image: " + path.string());
    EXPECT_EQ(decoder.started(), 2);
}

// A 1600 × 1200 photo drawn at a few hundred pixels decodes reduced, never
// below what is drawn; a reduced image never serves a drawing that needs
// more, and a larger one serves every smaller drawing.
TEST(ImageCache, APictureDrawnSmallDecodesReducedToNoLessThanItsDrawing) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "photo.jpg";
    Images::write(flatImage(1600, 1200, green), path, ImageType::jpeg());
    HeldDecoder decoder;
    decoder.release();
    ImageCache cache(VideoFrames::shared(), std::ref(decoder));

    struct Step {
        std::optional<Size> drawn;  // absent: the whole picture
        Size decoded;
        int decodes;  // in all, so far
    };
    const Step steps[] = {
        {Size{200, 150}, {200, 150}, 1},   {Size{120, 40}, {200, 150}, 1},
        {Size{201, 150}, {400, 300}, 2},   {Size{200, 150}, {400, 300}, 2},
        {Size{390, 301}, {800, 600}, 3},   {std::nullopt, {1600, 1200}, 4},
        {Size{100, 100}, {1600, 1200}, 4},
    };
    for (const Step& step : steps) {
        const Image image = step.drawn ? cache.image(path, *step.drawn) : cache.image(path);
        EXPECT_EQ(image.size(), step.decoded);
        EXPECT_EQ(decoder.started(), step.decodes);
    }
    EXPECT_EQ(cache.keptBytes(), std::int64_t{1600} * 1200 * 4);
}

// A caller that needs the whole picture does not wait for a reduced decode
// that cannot serve it; one that needs less shares a larger decode.
TEST(ImageCache, OnlyADecodeLargeEnoughIsShared) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "photo.jpg";
    Images::write(flatImage(800, 800, green), path, ImageType::jpeg());
    HeldDecoder decoder;
    ImageCache cache(VideoFrames::shared(), std::ref(decoder));

    std::optional<Image> whole;
    std::optional<Image> small;
    secondWhileFirstDecodes(
        cache, decoder, [&] { whole = cache.image(path); },
        [&] { small = cache.image(path, Size{100, 100}); });
    EXPECT_EQ(decoder.started(), 1);
    ASSERT_TRUE(whole && small);
    EXPECT_TRUE(small->isSameImage(*whole));

    // The other way round, two decodes: the reduced one cannot serve.
    const auto other = folder / "other.jpg";
    Images::write(flatImage(800, 800, green), other, ImageType::jpeg());
    HeldDecoder holding;
    ImageCache fresh(VideoFrames::shared(), std::ref(holding));
    std::jthread reduced([&] { fresh.image(other, Size{100, 100}); });
    while (holding.started() < 1) {
        std::this_thread::yield();
    }
    const Image full = fresh.image(other);
    EXPECT_EQ(full.size(), (Size{800, 800}));
    EXPECT_EQ(holding.reduction(0), 8);
    EXPECT_EQ(holding.reduction(1), 1);
    holding.release();
}

// A picture that cannot reduce while it decodes comes whole however small it
// is drawn, so the decode of a small caller serves a caller of the whole.
TEST(ImageCache, APictureThatCannotReduceIsDecodedWholeOnceForEveryCaller) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "scan.tiff";
    testing::writeGreyTIFF(path, 800, 800);
    HeldDecoder decoder;
    ImageCache cache(VideoFrames::shared(), std::ref(decoder));

    std::optional<Image> small;
    std::optional<Image> whole;
    secondWhileFirstDecodes(
        cache, decoder, [&] { small = cache.image(path, Size{100, 100}); },
        [&] { whole = cache.image(path); });
    EXPECT_EQ(decoder.started(), 1);
    EXPECT_EQ(decoder.reduction(0), 1);
    ASSERT_TRUE(small && whole);
    EXPECT_TRUE(whole->isSameImage(*small));
}

// Kept pictures and the decodes running share one budget: as a decode
// starts, the kept pictures no caller holds give way, those used longest
// ago first; a held one stays whatever its age, and a decode larger than
// the whole budget still runs.
TEST(ImageCache, KeptPicturesNobodyHoldsGiveWayToADecodeThatNeedsTheirRoom) {
    const testing::TemporaryFolder folder;
    const auto older = folder / "older.png";
    const auto newer = folder / "newer.png";
    const auto next = folder / "next.png";
    for (const auto& path : {older, newer, next}) {
        writePNG(path, red, 64);
    }
    const std::int64_t kept = 64 * 8 * 4;  // one decoded picture
    const std::int64_t peak = Images::header(next)->peakBytes(1);
    ASSERT_GT(peak, kept);

    struct Case {
        const char* name;
        std::int64_t budget;
        bool holdOlder;
        std::int64_t keptWhileDecoding;
        std::vector<std::filesystem::path> stillKept;  // served without a decode after
    };
    const Case cases[] = {
        {"room for all", 2 * kept + peak, false, 2 * kept, {older, newer}},
        {"room for one", kept + peak, false, kept, {newer}},
        {"room for one, the older held", kept + peak, true, kept, {older}},
        {"the decode alone passes it", peak - 1, false, 0, {}},
        {"the decode alone passes it, the older held", peak - 1, true, kept, {older}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::filesystem::path> decoded;
        std::optional<ImageCache> cache;
        std::int64_t keptWhileDecoding = -1;
        std::int64_t runningWhileDecoding = -1;
        cache.emplace(
            VideoFrames::shared(),
            [&](const std::filesystem::path& path, int reduction) {
                decoded.push_back(path);
                if (path == next) {
                    keptWhileDecoding = cache->keptBytes();
                    runningWhileDecoding = cache->decodingBytes();
                }
                return Images::loadReduced(path, reduction);
            },
            DecodingBudget::shared(), ByteBudget{.duringWork = c.budget, .atRest = c.budget});
        const WorkBurst burst;
        std::optional<Image> held = cache->image(older);
        cache->image(newer);
        if (!c.holdOlder) {
            held.reset();
        }

        const Image image = cache->image(next);
        EXPECT_EQ(image.pixel(0, 0), red);
        EXPECT_EQ(runningWhileDecoding, peak);
        EXPECT_EQ(keptWhileDecoding, c.keptWhileDecoding);
        EXPECT_EQ(cache->decodingBytes(), 0);
        decoded.clear();
        for (const auto& path : c.stillKept) {
            cache->image(path);
        }
        EXPECT_TRUE(decoded.empty());
        if (held) {
            EXPECT_TRUE(cache->image(older).isSameImage(*held));
        }
    }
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
