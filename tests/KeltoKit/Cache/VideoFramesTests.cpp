/*
 * Checks how a time is turned into a frame of a recording, and how frames are shared between calls
 * and threads. Most tests read one numbered recording, written once for the suite, whose pictures
 * carry their frame number, so a wrong frame shows up as a wrong number. Others add files of their
 * own to the same folder to cover many recordings at once, a file replaced under its path, and
 * files that can't be read.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Cache/VideoFrames.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "TestSupport/RecordingWriter.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

TEST(VideoFrames, WrapsAndClampsTimesIntoTheRecording) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double time;
        std::int64_t ticks;
    };
    // A second is 600 ticks: 2.5 s gives 1500, and 12.5 s wraps round the 10 s length to the same.
    // 9.9995 s would round to 6000, the end itself, but is held a millisecond short of it: 9.999 ×
    // 600 = 5999.4, so 5999. Negative times go to 0 instead of wrapping from the end.
    const Case cases[] = {
        {2.5, 1500},    {12.5, 1500},    {10, 0},       {9.9995, 5999}, {-1, 0},
        {-12.5, 0},     {nan, 0},        {infinity, 0}, {1e300, 0},     {1.00001, 600},
        {1.00004, 600}, {1.0 / 1200, 1},  // halves round away from zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoFrames::effectiveTicks(c.time, 10), c.ticks) << c.time;
    }
    // A recording shorter than the millisecond that is never asked for.
    EXPECT_EQ(VideoFrames::effectiveTicks(0.0004, 0.0005), 0);
}

// Writes the recording once and shares it between the tests, which must not change it. They also
// share the folder, so each file a test adds needs a name no other test uses.
class VideoFramesOfARecording : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<testing::TemporaryFolder>();
        testing::writeRecording(*folder_ / "num.mp4", testing::numberedRecording());
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static std::filesystem::path numbered() { return *folder_ / "num.mp4"; }
    static const testing::TemporaryFolder& folder() { return *folder_; }

private:
    // Set only between SetUpTestSuite and TearDownTestSuite; numbered() and folder() dereference
    // it without a check.
    static inline std::unique_ptr<testing::TemporaryFolder> folder_;
};

TEST_F(VideoFramesOfARecording, GivesTheFrameAtEachTime) {
    VideoFrames frames;
    struct Case {
        double time;
        int number;
    };
    // At 30 frames a second, 2.5 s is frame 75. 9.9995 s becomes tick 5999, which still falls
    // within the last frame, 299.
    const Case cases[] = {{2.5, 75}, {12.5, 75}, {10, 0}, {9.9995, 299}, {-1, 0}, {0.5, 15}};
    for (const Case& c : cases) {
        EXPECT_EQ(testing::shownNumber(frames.frame(numbered(), c.time)), c.number) << c.time;
    }
}

TEST_F(VideoFramesOfARecording, TimesWithinOneStepShareOneFrame) {
    VideoFrames frames;
    // Both times round to tick 600, so the second call must return the very image of the first,
    // not an equal copy.
    const Image first = frames.frame(numbered(), 1.00001);
    const Image second = frames.frame(numbered(), 1.00004);
    EXPECT_TRUE(first.isSameImage(second));
    EXPECT_EQ(testing::shownNumber(first), 30);
}

TEST_F(VideoFramesOfARecording, ThreadsAskingForOneFrameShareOneImage) {
    VideoFrames frames;
    // Sized before the threads start: each thread writes through a reference to its own element,
    // which a later resize could leave dangling.
    std::vector<std::optional<Image>> images(8);
    std::vector<std::thread> threads;
    for (auto& image : images) {
        threads.emplace_back([&frames, &image] { image = frames.frame(numbered(), 4.2); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& image : images) {
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->isSameImage(*images.front()));
    }
    EXPECT_EQ(testing::shownNumber(*images.front()), 126);
}

TEST_F(VideoFramesOfARecording, ThreadsReadManyRecordingsAtOnce) {
    // More recordings than stay open, read in parallel and in turn: closed
    // ones reopen on demand, and each thread keeps the one it decodes with.
    std::vector<std::filesystem::path> copies;
    for (int i = 0; i < 12; ++i) {
        copies.push_back(folder() / ("copy" + std::to_string(i) + ".mov"));
        std::filesystem::copy_file(numbered(), copies.back(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    VideoFrames frames;
    std::vector<std::thread> threads;
    // One counter per thread, so no lock is needed; they are read only after the joins.
    std::vector<int> failures(copies.size(), 0);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 10; ++n) {
                // Thread i starts at copy i and moves on by one each turn, so threads meet on the
                // same files at different times while asking for different frames.
                const std::size_t which = (i + static_cast<std::size_t>(n)) % copies.size();
                const int number = (n * 7 + static_cast<int>(i)) % 300;
                if (testing::shownNumber(frames.frame(copies[which], number / 30.0)) != number) {
                    ++failures[i];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(copies.size(), 0));
}

// ASSERT_EQ needs a function returning void, and a failure here leaves only this helper: the
// calling test goes on.
void restoreModificationTime(const std::filesystem::path& path, const struct stat& before) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(VideoFramesOfARecording, AReplacedRecordingGivesNewFramesEvenWithItsOldTime) {
    const auto path = folder() / "replaced.mov";
    std::filesystem::copy_file(numbered(), path);
    VideoFrames frames;
    ASSERT_EQ(testing::shownNumber(frames.frame(path, 1)), 30);

    // Another recording of the same size, moved over the first, with the
    // first one's modification time.
    testing::RecordingOptions shifted = testing::numberedRecording();
    // Each picture carries a number 100 ahead, so at 1 s, frame 30, the new file shows 130 where
    // the old one showed 30.
    shifted.pixel = [](int n, int x, int y) {
        return testing::numberedPixel((n + 100) % 300, x, y, 64);
    };
    testing::writeRecording(folder() / "shifted.mov", shifted);
    struct stat before {};
    // The times must be read before the rename, while the path still names the first file, and put
    // back after it, when the path names the new one.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::filesystem::rename(folder() / "shifted.mov", path);
    restoreModificationTime(path, before);

    EXPECT_EQ(testing::shownNumber(frames.frame(path, 1)), 130);
}

TEST_F(VideoFramesOfARecording, ReportsMissingAndUnplayableFilesAndTriesAgainLater) {
    VideoFrames frames;
    const auto missing = folder() / "missing.mov";
    try {
        frames.frame(missing, 0);
        ADD_FAILURE() << "no error";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::notFound);
        EXPECT_EQ(std::string(error.what()), "Recording not found: " + missing.string());
    }

    // The inner block closes the stream, so the text is on disk before the file is opened as a
    // recording.
    const auto text = folder() / "text.mov";
    { std::ofstream(text) << "not a recording\n"; }
    try {
        frames.frame(text, 0);
        ADD_FAILURE() << "no error";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
        EXPECT_EQ(std::string(error.what()), "Not a playable recording: " + text.string());
    }
    // The same path now holds a real recording, and the same VideoFrames must read it: the earlier
    // failure may not stick. Second 2 is frame 60.
    std::filesystem::copy_file(numbered(), text, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(testing::shownNumber(frames.frame(text, 2)), 60);
}

}  // namespace
}  // namespace kelto
