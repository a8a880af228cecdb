/*
 * Runs VideoWriter from the first append to the finished MP4, then reads the result back, either
 * by probing its stream and boxes or by decoding frames with RecordingReader. Numbered frames
 * carry their index in their pixels, so a decoded picture tells which frame it was. Failures come
 * from an Mp4Writer subclass passed in through Options::open, or from a lowered file size limit
 * that makes real writes fail. Until finish() succeeds the output path must keep its old content,
 * so many tests compare bytes and list the folder afterwards.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Export/VideoFixtures.hpp"
#include "KeltoKit/Export/VideoWriter.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Video/RecordingReader.hpp"

#include "TestSupport/Mp4Probe.hpp"
#include "TestSupport/RecordingWriter.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::expectError;
using testing::flatImage;
using testing::TemporaryFolder;

// Both sides are even, which the writer demands: 65×48 and 64×47 are refused further down.
constexpr int width = 64;
constexpr int height = 48;

Image numberedFrame(int n) {
    return testing::imageOf(width, height,
                            [n](int x, int y) { return testing::numberedPixel(n, x, y, width); });
}

// Writes frames 0 to count - 1 at 30 frames a second. The call to finish() is what puts the file
// at `path`; a writer destroyed without it leaves nothing there.
void writeNumbered(const fs::path& path, int count, VideoWriter::Options options = {}) {
    VideoWriter writer(path, width, height, 30, std::move(options));
    for (int n = 0; n < count; ++n) {
        writer.append(numberedFrame(n));
    }
    writer.finish();
}

// An encoder that fails once, at one frame, at one step; otherwise the real one.
class FailingMp4Writer final : public Mp4Writer {
public:
    FailingMp4Writer(const fs::path& path, const Mp4Settings& settings, std::int64_t at,
                     Mp4Failure::Step step)
        : Mp4Writer(path, settings), at_(at), step_(step) {}

    // The flag is set before the throw, so a second append with the same index reaches the real
    // encoder. That is how a test can tell a writer that refuses further frames from one that
    // tries the index again.
    void append(const Image& image, std::int64_t index) override {
        if (index == at_ && !failed_) {
            failed_ = true;
            throw Mp4Failure(step_, "Broken pipe");
        }
        Mp4Writer::append(image, index);
    }

    // Throws on each call when the step is `finish`, without finishing the real encoder. The empty
    // reason lets a test see which words the writer puts in its place.
    void finish() override {
        if (step_ == Mp4Failure::Step::finish) {
            throw Mp4Failure(step_, "");
        }
        Mp4Writer::finish();
    }

private:
    std::int64_t at_;
    Mp4Failure::Step step_;
    bool failed_ = false;
};

// Frame and step are captured by value because the factory is called after this function has
// returned. A frame of -1 matches no index, which leaves only a failure in finish().
VideoWriter::Options failingAt(std::int64_t frame, Mp4Failure::Step step) {
    VideoWriter::Options options;
    options.open = [frame, step](const fs::path& path, const Mp4Settings& settings) {
        return std::make_unique<FailingMp4Writer>(path, settings, frame, step);
    };
    return options;
}

// Temporary files are named after the output with ".sb-" and more behind it, as in hero.mp4.sb-1,
// so this part of the name marks one that was not cleared away.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const std::string& name : testing::namesIn(folder)) {
        if (name.find(".sb-") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(VideoWriter, TheStreamIsH264HighWithBT709TagsCABACBFramesAndOneKeyFrameASecond) {
    const TemporaryFolder folder;
    const fs::path path = folder / "numbered.mp4";
    // 75 frames are two and a half seconds, enough that the key frame rule below needs at least
    // three key frames: frame 0, one by frame 30 and one at frame 45 or later.
    constexpr int count = 75;
    writeNumbered(path, count);

    const testing::Mp4Probe probe = testing::probeMp4(path);
    EXPECT_EQ(probe.codec, "h264");
    EXPECT_EQ(probe.profile, 100);  // High
    EXPECT_EQ(probe.pixelFormat, "yuv420p");
    EXPECT_EQ(probe.width, width);
    EXPECT_EQ(probe.height, height);
    EXPECT_EQ(probe.colorPrimaries, 1);  // BT.709
    EXPECT_EQ(probe.colorTransfer, 1);
    EXPECT_EQ(probe.colorSpace, 1);
    EXPECT_EQ(probe.colorRange, 1);         // limited
    EXPECT_EQ(probe.entropyCodingMode, 1);  // CABAC

    EXPECT_EQ(probe.frameRateNumerator, 30);
    EXPECT_EQ(probe.frameRateDenominator, 1);
    EXPECT_EQ(probe.averageRateNumerator, 30);
    EXPECT_EQ(probe.averageRateDenominator, 1);
    // One tick of the time base is one frame, so durations and timestamps below are plain frame
    // counts: 75 frames last 75 ticks.
    EXPECT_EQ(probe.timeBaseNumerator, 1);
    EXPECT_EQ(probe.timeBaseDenominator, 30);
    EXPECT_EQ(probe.frameCount, count);
    EXPECT_EQ(probe.duration, count);

    // B-frames: some packet is shown before one stored earlier.
    bool reordered = false;
    // Starting below zero keeps the first packet, shown at 0, from counting as reordered. With
    // packets stored as 0, 3, 1 the last one sets the flag, because 1 is less than 3.
    std::int64_t latest = -1;
    for (const testing::Mp4Packet& packet : probe.packets) {
        reordered = reordered || packet.pts < latest;
        latest = std::max(latest, packet.pts);
        EXPECT_EQ(packet.duration, 1);
    }
    EXPECT_TRUE(reordered);

    // In presentation order, packet n sits at n/30 and key frames are at
    // most 30 frames apart.
    std::vector<testing::Mp4Packet> shown = probe.packets;
    // Packets are stored in decoding order, which B-frames make differ from the order of showing.
    // Without the sort, packet n would not have timestamp n.
    std::ranges::sort(shown, {}, &testing::Mp4Packet::pts);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(count));
    std::int64_t lastKey = 0;
    for (std::size_t n = 0; n < shown.size(); ++n) {
        EXPECT_EQ(shown[n].pts, static_cast<std::int64_t>(n));
        if (shown[n].key) {
            EXPECT_LE(shown[n].pts - lastKey, 30) << n;
            lastKey = shown[n].pts;
        }
    }
    // The loop measures gaps only where it meets a key frame, so both ends need checks of their
    // own: the video must open with a key frame, and no more than 30 frames may follow from the
    // last one to the end.
    EXPECT_TRUE(shown.front().key);
    EXPECT_LE(count - lastKey, 30);

    // The movie header sits before the media data.
    const std::vector<std::string> boxes = testing::topLevelBoxes(path);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), "ftyp");
    const auto moov = std::ranges::find(boxes, "moov");
    const auto mdat = std::ranges::find(boxes, "mdat");
    // Both boxes must be found before their positions are compared. A missing mdat would be end(),
    // and any moov would then count as being before it.
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);

    // Frames come back in order.
    RecordingReader reader(path);
    // First, middle and last of the 75 frames. Multiplying before dividing rounds the time once,
    // at the end, instead of scaling up a rounded frame length.
    for (const int n : {0, 17, 74}) {
        EXPECT_EQ(testing::shownNumber(reader.frame(n * RecordingReader::ticksPerSecond / 30)), n);
    }
}

TEST(VideoWriter, TheEncoderPicksTheLevelOfTheHeaderSize) {
    const TemporaryFolder folder;
    const fs::path path = folder / "header.mp4";
    VideoWriter writer(path, 3840, 1646, 30);
    for (int n = 0; n < 3; ++n) {
        // The frames are tiny and get scaled up, so the level can only come from the size given to
        // the constructor, not from the images.
        writer.append(flatImage(64, 48, RGBA8{static_cast<std::uint8_t>(40 * n), 90, 200, 255}));
    }
    writer.finish();
    const testing::Mp4Probe probe = testing::probeMp4(path);
    EXPECT_EQ(probe.width, 3840);
    EXPECT_EQ(probe.height, 1646);
    EXPECT_EQ(probe.profile, 100);
    // H.264 stores a level as ten times its number, so 51 is level 5.1. The picture takes 240 ×
    // 103 = 24,720 macroblocks, more than the 22,080 that level 5 allows in a frame.
    EXPECT_EQ(probe.level, 51);
}

TEST(VideoWriter, ColoursComeBackThroughTheBT709Matrix) {
    const TemporaryFolder folder;
    const fs::path path = folder / "flat.mp4";
    // The channels differ widely, so a wrong matrix shows. Coded with BT.601 weights and decoded
    // with BT.709 ones, this colour would come back near (213, 53, 107) instead of (200, 33, 106),
    // far outside the tolerance of 4.
    const RGBA8 colour{0xC8, 0x21, 0x6A, 255};
    VideoWriter writer(path, width, height, 30);
    for (int n = 0; n < 5; ++n) {
        writer.append(flatImage(width, height, colour));
    }
    writer.finish();
    RecordingReader reader(path);
    const Image frame = reader.frame(0);
    EXPECT_TRUE(testing::near(frame.pixel(width / 2, height / 2), colour, 4));
}

TEST(VideoWriter, AnImageOfAnotherSizeIsScaledToFillTheFrame) {
    const TemporaryFolder folder;
    const fs::path path = folder / "scaled.mp4";
    // Quarters of four colours: each corner of the frame shows its quarter.
    const RGBA8 topLeft{220, 30, 30, 255};
    const RGBA8 topRight{30, 200, 40, 255};
    const RGBA8 bottomLeft{30, 40, 220, 255};
    const RGBA8 bottomRight{230, 220, 40, 255};
    // Exactly half the frame's size in both directions, so the seams between the quarters land at
    // x = 32 and y = 24 after scaling.
    const Image quarters = testing::imageOf(32, 24, [&](int x, int y) {
        return y < 12 ? (x < 16 ? topLeft : topRight) : (x < 16 ? bottomLeft : bottomRight);
    });
    VideoWriter writer(path, width, height, 30);
    for (int n = 0; n < 3; ++n) {
        writer.append(quarters);
    }
    writer.finish();
    EXPECT_EQ(testing::probeMp4(path).width, width);
    RecordingReader reader(path);
    const Image frame = reader.frame(0);
    ASSERT_EQ(frame.width(), width);
    // The sampled pixels lie close to the corners, far from the seams, where scaling and the
    // halved chroma resolution mix neighbouring colours. The tolerance still has to cover lossy
    // coding of strong colours.
    EXPECT_TRUE(testing::near(frame.pixel(3, 3), topLeft, 12));
    EXPECT_TRUE(testing::near(frame.pixel(width - 4, 3), topRight, 12));
    EXPECT_TRUE(testing::near(frame.pixel(3, height - 4), bottomLeft, 12));
    EXPECT_TRUE(testing::near(frame.pixel(width - 4, height - 4), bottomRight, 12));
}

TEST(VideoWriter, AFixedThreadCountGivesTheSameBytes) {
    const TemporaryFolder folder;
    VideoWriter::Options options;
    // With several threads at work, output that depended on their timing would show up as a
    // difference between the two files.
    options.threadCount = 4;
    writeNumbered(folder / "a.mp4", 40, options);
    writeNumbered(folder / "b.mp4", 40, options);
    EXPECT_EQ(testing::bytesOf(folder / "a.mp4"), testing::bytesOf(folder / "b.mp4"));
}

// Threads code frames of their own while the frames of that many fit the
// encoder's budget; a larger picture gets as many threads, a slice of every
// frame each, and a fixed count of those gives the same bytes too.
TEST(VideoWriter, APictureTooLargeForFrameThreadsGetsSlicedThreads) {
    struct Case {
        int width, height, wanted;
        int threads;
        bool sliced;
    };
    // Each row gives the size, the thread count asked for, the count the encoder must get and
    // whether it slices. At 1920×1088 four threads still code whole frames while six must slice.
    // One thread never slices, however large the picture, and a request for 0 at 3840×1646 becomes
    // 1.
    const std::vector<Case> cases = {
        {64, 48, 8, 8, false},    {1280, 720, 8, 8, false},  {1920, 1088, 4, 4, false},
        {1920, 1088, 6, 6, true}, {3840, 1646, 8, 8, true},  {3840, 1646, 1, 1, false},
        {3840, 1646, 0, 1, false}, {3072, 2048, 16, 16, true},
    };
    const TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "×" + std::to_string(c.height) + ", " +
                     std::to_string(c.wanted));
        std::optional<Mp4Settings> chosen;
        VideoWriter::Options options;
        options.threadCount = c.wanted;
        // Records the settings the writer worked out, then opens the real encoder with them.
        // `chosen` is new for each case, so settings from an earlier case can't satisfy the
        // assertion.
        options.open = [&chosen](const fs::path& path, const Mp4Settings& settings) {
            chosen = settings;
            return std::make_unique<Mp4Writer>(path, settings);
        };
        // The unnamed writer is destroyed at the end of this statement, so the encoder must
        // already be opened by the constructor for `chosen` to be filled. No frame is needed, and
        // settings.mp4 is never finished.
        VideoWriter(folder / "settings.mp4", c.width, c.height, 30, options);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->threadCount, c.threads);
        EXPECT_EQ(chosen->slicedThreads, c.sliced);
    }

    // A gradient whose divisors keep the channels within a byte: 1919 / 8 is 239 and 1087 / 5 is
    // 217.
    const Image picture = testing::imageOf(1920, 1088, [](int x, int y) {
        return RGBA8{static_cast<std::uint8_t>(x / 8), static_cast<std::uint8_t>(y / 5), 90, 255};
    });
    VideoWriter::Options options;
    // Six threads at this size is the sliced case in the table above, so the byte comparison
    // covers slicing, where the test before it used a small picture.
    options.threadCount = 6;
    for (const char* name : {"a.mp4", "b.mp4"}) {
        VideoWriter writer(folder / name, 1920, 1088, 30, options);
        for (int n = 0; n < 5; ++n) {
            writer.append(picture);
        }
        writer.finish();
    }
    EXPECT_EQ(testing::bytesOf(folder / "a.mp4"), testing::bytesOf(folder / "b.mp4"));
}

TEST(VideoWriter, TheBitRateIsTwelveHundredthsOfABitPerPixelAndFrame) {
    struct Case {
        std::int64_t width, height, fps, bitRate;
    };
    // 3840 × 1646 × 30 × 0.12 is exactly 22,754,304. For 3072 × 2048 the product is 22,649,241.6,
    // and the fraction is dropped. At 60 frames a second it is 45,298,483.2, so the result is
    // 45,298,483 and not twice the rounded value for 30.
    for (const Case& c : {Case{3840, 1646, 30, 22'754'304}, Case{3072, 2048, 30, 22'649'241},
                          Case{3840, 1646, 60, 45'508'608}, Case{3072, 2048, 60, 45'298'483}}) {
        EXPECT_EQ(VideoWriter::bitRate(c.width, c.height, c.fps), c.bitRate)
            << c.width << "×" << c.height << " at " << c.fps;
    }
}

TEST(VideoWriter, SizesAndRatesTheEncoderCannotTakeAreRefusedBeforeAnythingIsMade) {
    const TemporaryFolder folder;
    struct Case {
        std::int64_t width, height, fps;
        std::string message;
    };
    // Odd sides, sides of zero or less, and rates of 0 and 241 all end in the same message, which
    // names the size even when the rate is at fault.
    const std::vector<Case> cases = {
        {65, 48, 30, "Can't write a 65×48 H.264 video on this computer."},
        {64, 47, 30, "Can't write a 64×47 H.264 video on this computer."},
        {64, 48, 0, "Can't write a 64×48 H.264 video on this computer."},
        {64, 48, 241, "Can't write a 64×48 H.264 video on this computer."},
        {0, 48, 30, "Can't write a 0×48 H.264 video on this computer."},
        {-2, 48, 30, "Can't write a -2×48 H.264 video on this computer."},
    };
    for (const Case& c : cases) {
        expectError([&] { VideoWriter(folder / "new" / "out.mp4", c.width, c.height, c.fps); },
                    KeltoError::Kind::io, c.message);
    }
    // The parent folder would be made for a valid video, so its absence shows that the size and
    // rate are checked before the disk is touched.
    EXPECT_FALSE(fs::exists(folder / "new"));
}

TEST(VideoWriter, AMissingFolderIsMadeWithItsParents) {
    const TemporaryFolder folder;
    // A colon in the name names no protocol.
    const fs::path path = folder / "a" / "b" / "c" / "http:out.mp4";
    writeNumbered(path, 3);
    EXPECT_EQ(testing::probeMp4(path).frameCount, 3);
    EXPECT_TRUE(leftovers(path.parent_path()).empty());
}

TEST(VideoWriter, AnEncoderFailureLeavesTheOldFileAndStopsTheVideo) {
    const TemporaryFolder folder;
    const fs::path path = folder / "hero.mp4";
    writeNumbered(path, 10);
    // The earlier video's bytes are the yardstick: the failing writer aims at the same path and
    // must not change them, neither while it lives nor when it is destroyed.
    const std::string good = testing::bytesOf(path);
    {
        VideoWriter writer(path, width, height, 30, failingAt(5, Mp4Failure::Step::frame));
        for (int n = 0; n < 5; ++n) {
            writer.append(numberedFrame(n));
        }
        expectError([&] { writer.append(numberedFrame(5)); }, KeltoError::Kind::io,
                    "Couldn't add frame 5: Broken pipe.");
        // The failing encoder throws only once and would accept this second try, so the refusal
        // comes from VideoWriter itself, which remembers the reason and repeats it for finish()
        // too.
        expectError([&] { writer.append(numberedFrame(5)); }, KeltoError::Kind::io,
                    "The video stopped: Broken pipe.");
        expectError([&] { writer.finish(); }, KeltoError::Kind::io,
                    "The video stopped: Broken pipe.");
        // The refused frame is not counted: frames 0 to 4 went in, which makes five.
        EXPECT_EQ(writer.frames(), 5);
        EXPECT_EQ(testing::bytesOf(path), good);
    }
    EXPECT_EQ(testing::bytesOf(path), good);
    // Once the writer is gone its temporary file must be gone as well, leaving the old video alone
    // in the folder.
    EXPECT_EQ(testing::namesIn(folder.path()), std::vector<std::string>{"hero.mp4"});
}

// Files this process writes stop growing at `bytes`: a write past it fails
// with EFBIG ("File too large"), as on a full disk, instead of killing it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal has to be ignored before the limit drops, because the default action of
        // SIGXFSZ ends the process. Ignored, it lets the write return an error instead.
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        // Only the soft limit is lowered. The hard one stays as it was, so an ordinary process may
        // raise the soft limit again in the destructor.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // A copy would restore the saved state a second time, possibly while another limit is in
    // force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Undone in the reverse order: the limit goes back up while the signal is still ignored, so no
    // write can meet the low limit with the default action in place.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = SIG_DFL;
};

// Each frame is encoded while the next is appended, so a frame the file
// cannot take fails a later call: that call names the frame, and the video
// stops there, whatever the threads.
TEST(VideoWriter, AFrameTheFileCannotTakeIsNamedAndStopsTheVideo) {
    constexpr int noiseWidth = 640;
    constexpr int noiseHeight = 480;
    // Noise: no frame is cheap to code, so the file soon reaches its limit.
    const auto noise = [](int n) {
        return testing::imageOf(noiseWidth, noiseHeight, [n](int x, int y) {
            // The unsigned products wrap around modulo 2^32, which is well defined. The colour is
            // taken from the top two bytes, where multiplication has mixed in the bits below them.
            const std::uint32_t mixed = ((static_cast<std::uint32_t>(x) * 73856093u) ^
                                         (static_cast<std::uint32_t>(y) * 19349663u) ^
                                         (static_cast<std::uint32_t>(n) * 83492791u)) *
                                        2654435761u;
            const auto level = static_cast<std::uint8_t>(mixed >> 24);
            return RGBA8{level, static_cast<std::uint8_t>(mixed >> 16), level, 255};
        });
    };
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const TemporaryFolder folder;
        VideoWriter::Options options;
        options.threadCount = threads;
        {
            // The writer outlives the limit on purpose. By the time finish() is called the file
            // could grow again, so its error must be the remembered one.
            VideoWriter writer(folder / "hero.mp4", noiseWidth, noiseHeight, 30, options);
            std::optional<std::string> failure;
            {
                const FileSizeLimit limit(64 * 1024);
                // The loop ends at the first failure. Its 300 frames are just an upper bound for
                // filling 64 KB, and the assertion after the block catches a run in which nothing
                // failed.
                for (int n = 0; n < 300 && !failure; ++n) {
                    try {
                        writer.append(noise(n));
                    } catch (const KeltoError& error) {
                        failure = error.what();
                    }
                }
            }
            ASSERT_TRUE(failure) << "300 frames of noise fitted in 64 KB";
            const std::string_view prefix = "Couldn't add frame ";
            const std::string_view suffix = ": File too large.";
            ASSERT_TRUE(failure->starts_with(prefix) && failure->ends_with(suffix)) << *failure;
            // Cuts out what stands between the two fixed parts. In "Couldn't add frame 7: File too
            // large." that is 37 characters less 19 and 17, which leaves the "7".
            const std::string named =
                failure->substr(prefix.size(), failure->size() - prefix.size() - suffix.size());
            // Checked before std::stoll, which would throw on text without a number and would
            // accept one with trailing characters.
            ASSERT_TRUE(!named.empty() && std::ranges::all_of(named, [](char c) {
                return c >= '0' && c <= '9';
            })) << *failure;
            // A frame the writer took, not the one it was given when it failed.
            EXPECT_LT(std::stoll(named), writer.frames());
            expectError([&] { writer.finish(); }, KeltoError::Kind::io,
                        "The video stopped: File too large.");
        }
        // No earlier video was at this path, so neither an output nor a temporary file may remain.
        EXPECT_TRUE(testing::namesIn(folder.path()).empty());
    }
}

TEST(VideoWriter, AFailedFinishLeavesTheOldFile) {
    const TemporaryFolder folder;
    const fs::path path = folder / "hero.mp4";
    writeNumbered(path, 10);
    const std::string good = testing::bytesOf(path);
    {
        // Frame -1 is never appended, so the frame goes in normally and only finish() fails. The
        // encoder gives an empty reason, which the writer reports as "unknown error".
        VideoWriter writer(path, width, height, 30, failingAt(-1, Mp4Failure::Step::finish));
        writer.append(numberedFrame(0));
        expectError([&] { writer.finish(); }, KeltoError::Kind::io,
                    "Couldn't finish the video: unknown error.");
    }
    EXPECT_EQ(testing::bytesOf(path), good);
    EXPECT_EQ(testing::namesIn(folder.path()), std::vector<std::string>{"hero.mp4"});
}

TEST(VideoWriter, AFailureBeforeTheEncoderLeavesTheWriterUsable) {
    struct Case {
        Mp4Failure::Step step;
        std::string message;
    };
    // These steps stop a frame before it is encoded, so the stream is still whole and the writer
    // may go on. Their messages name neither the frame nor the encoder's reason, "Broken pipe".
    const std::vector<Case> cases = {
        {Mp4Failure::Step::conversion, "Couldn't draw a video frame."},
        {Mp4Failure::Step::noBuffers, "The video encoder has no buffers."},
        {Mp4Failure::Step::outOfBuffers, "Out of video buffers."},
    };
    for (const Case& c : cases) {
        const TemporaryFolder folder;
        const fs::path path = folder / "hero.mp4";
        VideoWriter writer(path, width, height, 30, failingAt(5, c.step));
        for (int n = 0; n < 5; ++n) {
            writer.append(numberedFrame(n));
        }
        expectError([&] { writer.append(numberedFrame(5)); }, KeltoError::Kind::io, c.message);
        // The count stays at 5, so the next append passes index 5 again. The failing encoder lets
        // it through this time, since it throws only once.
        EXPECT_EQ(writer.frames(), 5);
        // The next append is stamped frame 5.
        for (int n = 5; n < 8; ++n) {
            writer.append(numberedFrame(n));
        }
        writer.finish();

        const testing::Mp4Probe probe = testing::probeMp4(path);
        // Five frames before the failure and three after make eight. A gap left by the refused
        // frame would lengthen the duration, and decoding frame 5 shows that the retried picture
        // took its place.
        EXPECT_EQ(probe.frameCount, 8) << c.message;
        EXPECT_EQ(probe.duration, 8) << c.message;
        RecordingReader reader(path);
        EXPECT_EQ(testing::shownNumber(reader.frame(5 * RecordingReader::ticksPerSecond / 30)), 5)
            << c.message;
    }
}

TEST(VideoWriter, FinishingRemovesLeftoverFilesButNeverFolders) {
    const TemporaryFolder folder;
    const fs::path path = folder / "hero.mp4";
    // Of these entries only the first may go: it is a regular file named after this output. The
    // others are a folder with content, a symbolic link and a leftover of a different video.
    AtomicFile::write(folder / "hero.mp4.sb-1", "left over");
    fs::create_directory(folder / "hero.mp4.sb-x");
    AtomicFile::write(folder / "hero.mp4.sb-x" / "inside", "kept");
    AtomicFile::write(folder / "target", "kept");
    fs::create_symlink(folder / "target", folder / "hero.mp4.sb-link");
    AtomicFile::write(folder / "other.mp4.sb-2", "kept");

    VideoWriter writer(path, width, height, 30);
    // The temporary name is longer than the output's by a fixed number of bytes, whatever the rest
    // of it is.
    EXPECT_EQ(writer.temporaryPath().filename().string().size(),
              std::string("hero.mp4").size() + VideoWriter::temporaryNameBytes);
    writer.append(numberedFrame(0));
    writer.finish();

    // Here "target" and the link are both still present, so the clean-up neither removed the link
    // nor followed it.
    EXPECT_EQ(testing::namesIn(folder.path()),
              (std::vector<std::string>{"hero.mp4", "hero.mp4.sb-link", "hero.mp4.sb-x",
                                        "other.mp4.sb-2", "target"}));
    EXPECT_TRUE(fs::exists(folder / "hero.mp4.sb-x" / "inside"));
}

TEST(VideoWriter, AFolderAtTheOutputPathIsRefusedBeforeTheFirstFrame) {
    const TemporaryFolder folder;
    const fs::path path = folder / "hero.mp4";
    fs::create_directory(path);
    AtomicFile::write(path / "inside", "kept");
    // Caught by hand because expectError handles only KeltoError, while this refusal arrives as a
    // std::system_error carrying EISDIR.
    try {
        VideoWriter writer(path, width, height, 30);
        FAIL() << "a writer was made";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EISDIR);
    }
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(testing::bytesOf(path / "inside"), "kept");
    EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(VideoWriter, OnlyARegularFileIsReplacedAndALinkToOneStaysALink) {
    const TemporaryFolder folder;
    const fs::path fifo = folder / "fifo.mp4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path linkToFifo = folder / "link.mp4";
    fs::create_symlink(fifo, linkToFifo);
    // The pipe is tried directly and through a link, and the message names the path that was
    // given, not what it points to. Opening a pipe for writing normally waits for a reader, so the
    // refusal must come without opening it that way.
    for (const fs::path& path : {fifo, linkToFifo}) {
        expectError([&] { VideoWriter(path, width, height, 30); }, KeltoError::Kind::invalid,
                    path.string() + " is not a regular file.");
    }
    // symlink_status looks at the entry itself. Plain status would follow the link and could not
    // show that it is still one.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linkToFifo)));
    EXPECT_TRUE(leftovers(folder.path()).empty());

    const fs::path real = folder / "real" / "hero.mp4";
    fs::create_directories(real.parent_path());
    AtomicFile::write(real, "old");
    const fs::path link = folder / "links" / "hero.mp4";
    fs::create_directories(link.parent_path());
    fs::create_symlink(real, link);
    // The video is written through the link, and the new content must arrive in the real file.
    // Replacing the path as given would turn the link into a regular file and leave "old" in the
    // other folder.
    writeNumbered(link, 3);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(testing::probeMp4(real).frameCount, 3);
    // Both folders are listed, since a temporary file could have been left beside the link or
    // beside its target.
    EXPECT_EQ(testing::namesIn(real.parent_path()), std::vector<std::string>{"hero.mp4"});
    EXPECT_EQ(testing::namesIn(link.parent_path()), std::vector<std::string>{"hero.mp4"});
}

TEST(VideoWriter, AWriterDroppedUnfinishedLeavesNothing) {
    const TemporaryFolder folder;
    {
        VideoWriter writer(folder / "hero.mp4", width, height, 30);
        // A frame has gone in but finish() is never called, so the destructor has to discard the
        // unfinished work.
        writer.append(numberedFrame(0));
    }
    EXPECT_TRUE(testing::namesIn(folder.path()).empty());
}

}  // namespace
}  // namespace kelto
