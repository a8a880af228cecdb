/*
 * Writes small recordings into temporary folders and reads them back through RecordingReader,
 * checking which frame it gives for a tick, how much it decodes and seeks, how it turns and
 * colours pixels, and which files it refuses. The numbered recording shows a number in its frames,
 * which testing::shownNumber reads back, so frames can be told apart without comparing whole
 * images. The NumberedRecording tests share one file but open readers of their own, so position
 * and statistics do not carry over from test to test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "KeltoKit/Platform/ImageFixtures.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Video/RecordingReader.hpp"

#include "TestSupport/RecordingWriter.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using testing::RecordingOptions;

// At 600 ticks to the second a frame lasts 20 ticks, so frame n covers ticks 20n to 20n + 19. The
// division is exact only while ticksPerSecond is a multiple of 30.
constexpr std::int64_t ticksPerFrame = RecordingReader::ticksPerSecond / 30;

// The numbered recording, written once for the whole suite.
class NumberedRecording : public ::testing::Test {
protected:
    // The folder has to be made first, since path() dereferences folder_.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<testing::TemporaryFolder>();
        testing::writeRecording(path(), testing::numberedRecording());
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // Valid only between SetUpTestSuite and TearDownTestSuite, while folder_ is set.
    static std::filesystem::path path() { return *folder_ / "num.mp4"; }

    // An empty result equals no int, so a frame whose number cannot be read fails the comparison
    // as well.
    static std::optional<int> numberAt(RecordingReader& reader, std::int64_t ticks) {
        return testing::shownNumber(reader.frame(ticks));
    }

private:
    // Static because gtest builds a new fixture object for each test, while the folder has to
    // outlive them all.
    static inline std::unique_ptr<testing::TemporaryFolder> folder_;
};

TEST_F(NumberedRecording, GivesTheFrameOnScreenAtEachMoment) {
    RecordingReader reader(path());
    EXPECT_NEAR(reader.duration(), 10.0, 1e-9);
    struct Case {
        std::int64_t ticks;
        int number;
    };
    // Out of order on purpose: backward jumps seek, forward ones may not.
    const Case cases[] = {
        {1500, 75},  // 2.5 s starts frame 75 exactly
        {0, 0},      {19, 0},    {20, 1},     {21, 1},
        {5999, 299},  // the last frame lasts to the end
        {5400, 270}, {1499, 74}, {4800, 240}, {4801, 240},
    };
    // Tick 1499 is 74.95 frames in, so frame 74 still shows; 5999 is 299.95 and gives 299. One
    // reader serves the whole table, so each answer also has to hold after the jump from the one
    // before.
    for (const Case& c : cases) {
        EXPECT_EQ(numberAt(reader, c.ticks), c.number) << c.ticks;
    }
}

TEST_F(NumberedRecording, DecodesFramesAskedInOrderWithoutSeeking) {
    RecordingReader reader(path());
    for (int n = 0; n < 300; ++n) {
        // Stops at the first wrong frame, as the counts below would mean nothing after it.
        ASSERT_EQ(numberAt(reader, n * ticksPerFrame), n);
    }
    EXPECT_EQ(reader.statistics().seeks, 0);
    // One decode for each request: no frame is decoded twice.
    EXPECT_EQ(reader.statistics().decodedFrames, 300);
}

TEST_F(NumberedRecording, SeeksToTheKeyFrameBeforeAFarMoment) {
    RecordingReader reader(path());
    ASSERT_EQ(numberAt(reader, 10 * ticksPerFrame), 10);
    // Copied by value, so that the counts before the jump can be subtracted from those after it.
    const RecordingReader::Statistics before = reader.statistics();
    // Frame 250 lies past the key frame at 240: decoding on from 11 would
    // decode 240 frames, a seek only those from 240.
    ASSERT_EQ(numberAt(reader, 250 * ticksPerFrame), 250);
    const RecordingReader::Statistics after = reader.statistics();
    EXPECT_EQ(after.seeks, before.seeks + 1);
    // Frames 240 to 250 are 11; the limit of 30 leaves some slack and still rules out the 240 of
    // decoding straight on.
    EXPECT_LT(after.decodedFrames - before.decodedFrames, 30);
}

TEST_F(NumberedRecording, AskingForTheSameFrameAgainGivesTheSameImage) {
    RecordingReader reader(path());
    const Image first = reader.frame(600);
    // Ticks 600 and 601 both fall in frame 30, so the second request has to hand back the image
    // already made, not an equal copy.
    const Image again = reader.frame(601);
    EXPECT_TRUE(first.isSameImage(again));
    EXPECT_TRUE(first.isOpaque());
    EXPECT_EQ(first.width(), 64);
    EXPECT_EQ(first.height(), 32);
    EXPECT_EQ(first.pixel(3, 3).a, 255);
}

TEST_F(NumberedRecording, OpensANameWithAColon) {
    const testing::TemporaryFolder folder;
    // FFmpeg also accepts URLs such as file:name, so this colon has to be kept from ending a
    // protocol name. The copied bytes are MP4 under a .mov name and have to open all the same.
    const auto named = folder / "12:30.mov";
    std::filesystem::copy_file(path(), named);
    RecordingReader reader(named);
    EXPECT_EQ(numberAt(reader, 1500), 75);
}

TEST(RecordingReader, HEVCWithVariableFrameRateShowsTheLastFrameBeforeEachMoment) {
    const testing::TemporaryFolder folder;
    RecordingOptions options = testing::numberedRecording();
    options.codec = RecordingOptions::Codec::hevc;
    // Keeps the first three frames of every ten at their own times. Frame 2 therefore stays on
    // screen from 2/30 s until frame 10 starts at 10/30 s.
    options.keeps = [](int n) { return n % 10 < 3; };
    testing::writeRecording(folder / "vfr.mov", options);

    RecordingReader reader(folder / "vfr.mov");
    struct Case {
        double seconds;
        int number;
    };
    // 0.2 s is the place of frame 6, which was dropped, so frame 2 still shows. 9.9 s is the place
    // of frame 297, past the last one kept, 292, which holds to the end.
    const Case cases[] = {{0.2, 2},   {0.35, 10}, {0, 0},     {0.05, 1},
                          {5.0, 150}, {5.2, 152}, {9.7, 291}, {9.9, 292}};
    for (const Case& c : cases) {
        // Rounded, not cut: 9.7 s is tick 5820, where frame 291 starts, and a product a hair below
        // it would be cut to 5819 and show frame 290.
        const std::int64_t ticks = std::llround(c.seconds * RecordingReader::ticksPerSecond);
        EXPECT_EQ(testing::shownNumber(reader.frame(ticks)), c.number) << c.seconds;
    }
}

// A picture whose four quarters differ, so that every turn and mirror shows.
RGBA8 quarters(int x, int y, int width, int height) {
    // Clockwise from the top left the quarters are red, green, near white and blue, with y counted
    // from the top.
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!bottom) {
        return right ? RGBA8{40, 200, 40, 255} : RGBA8{220, 40, 40, 255};
    }
    return right ? RGBA8{230, 230, 230, 255} : RGBA8{40, 40, 220, 255};
}

void expectNear(RGBA8 actual, RGBA8 expected, int tolerance, const std::string& where) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    // Alpha gets no tolerance: lossy encoding shifts the colours, but a frame has to come out
    // fully opaque.
    EXPECT_EQ(actual.a, 255) << where;
}

TEST(RecordingReader, TurnsFramesAsTheDisplayMatrixSays) {
    constexpr int width = 64;
    constexpr int height = 32;
    struct Case {
        std::string name;
        double clockwise;
        bool mirrored;
        bool swapsSides;
        // The source pixel shown at (x, y) of the turned frame.
        std::function<std::pair<int, int>(int x, int y)> source;
    };
    // Each source maps a shown pixel back into the 64 × 32 original. Turned clockwise by 90 the
    // frame is 32 × 64, and its top left (0, 0) comes from (0, 31), the original's bottom left,
    // which is blue. In the last case the mirroring follows the turn, which leaves a plain swap of
    // x and y.
    const Case cases[] = {
        {"clockwise 90", 90, false, true,
         [](int x, int y) { return std::pair(y, height - 1 - x); }},
        {"180", 180, false, false,
         [](int x, int y) { return std::pair(width - 1 - x, height - 1 - y); }},
        {"clockwise 270", 270, false, true,
         [](int x, int y) { return std::pair(width - 1 - y, x); }},
        {"mirrored", 0, true, false, [](int x, int y) { return std::pair(width - 1 - x, y); }},
        {"clockwise 90, then mirrored", 90, true, true,
         [](int x, int y) { return std::pair(y, x); }},
    };
    const testing::TemporaryFolder folder;
    for (const Case& c : cases) {
        RecordingOptions options;
        options.frameCount = 3;
        options.pixel = [](int, int x, int y) { return quarters(x, y, width, height); };
        options.displayMatrix = testing::displayMatrix(c.clockwise, c.mirrored);
        const auto path = folder / (c.name + ".mov");
        testing::writeRecording(path, options);

        RecordingReader reader(path);
        const Image frame = reader.frame(0);
        ASSERT_EQ(frame.width(), c.swapsSides ? height : width) << c.name;
        ASSERT_EQ(frame.height(), c.swapsSides ? width : height) << c.name;
        // Samples the middle of each quarter, away from the edges where encoding blends the
        // colours: a 32 × 64 frame is read at x 8 and 24, y 16 and 48.
        for (const double fx : {0.25, 0.75}) {
            for (const double fy : {0.25, 0.75}) {
                const int x = static_cast<int>(fx * frame.width());
                const int y = static_cast<int>(fy * frame.height());
                const auto [sx, sy] = c.source(x, y);
                expectNear(frame.pixel(x, y), quarters(sx, sy, width, height), 12,
                           c.name + " at " + std::to_string(x) + "," + std::to_string(y));
            }
        }
    }
}

TEST(RecordingReader, ConvertsColoursByTheStreamsMatrix) {
    // #C8216A: BT.601 coefficients on BT.709 data miss it by more than 15.
    constexpr RGBA8 magenta{0xC8, 0x21, 0x6A, 255};
    const testing::TemporaryFolder folder;
    // Without a tag the reader has to choose the matrix itself, and a stream as small as 64 × 64
    // has to be taken as BT.601. The second round writes flat.mp4 anew, after the first round's
    // reader has gone out of scope.
    for (const auto colours :
         {RecordingOptions::Colours::bt709Tagged, RecordingOptions::Colours::bt601Untagged}) {
        RecordingOptions options;
        options.width = 64;
        options.height = 64;
        options.frameCount = 30;
        options.colours = colours;
        options.pixel = [&](int, int, int) { return magenta; };
        const auto path = folder / "flat.mp4";
        testing::writeRecording(path, options);

        RecordingReader reader(path);
        expectNear(reader.frame(0).pixel(32, 32), magenta, 4,
                   colours == RecordingOptions::Colours::bt709Tagged ? "tagged BT.709"
                                                                     : "untagged, small");
    }
}

TEST(RecordingReader, RefusesWhatIsNotAPlayableRecordingWithoutPrintingAnything) {
    const testing::TemporaryFolder folder;
    testing::writeRecording(folder / "seg.mp4", testing::numberedRecording());
    // With content probing FFmpeg would play this playlist as HLS, reading
    // seg.mp4 (or anything else it named).
    fixtures::writeText(folder / "playlist.mov",
                        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nseg.mp4\n"
                        "#EXT-X-ENDLIST\n");
    fixtures::writeText(folder / "text.mov", "This is not a recording.\n");
    fixtures::writeText(folder / "empty.mp4", "");
    std::filesystem::create_directory(folder / "folder.mov");
    // Nothing ever writes to this pipe, so an ordinary open for reading would wait for good and
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "fifo.mov").c_str(), 0600), 0);
    {
        // Cut before the index at the end of the file.
        std::ifstream whole(folder / "seg.mp4", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        fixtures::writeText(folder / "cut.mp4", bytes.substr(0, bytes.size() / 2));
    }

    // FFmpeg logs to standard error by default, so the capture spans all the attempts to catch any
    // message a refusal lets through.
    const std::string printed = fixtures::captureStandardError([&] {
        for (const char* name :
             {"playlist.mov", "text.mov", "empty.mp4", "folder.mov", "fifo.mov", "cut.mp4"}) {
            const auto path = folder / name;
            try {
                RecordingReader reader(path);
                // Reached only when the constructor did not throw; the loop then goes on to the
                // other files.
                ADD_FAILURE() << name << " opened";
            } catch (const KeltoError& error) {
                EXPECT_EQ(error.kind(), KeltoError::Kind::invalid) << name;
                EXPECT_EQ(std::string(error.what()), "Not a playable recording: " + path.string());
            }
        }
    });
    EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace kelto
