/*
 * Checks how a creative becomes a video: which motions are refused, how frames are rendered in
 * batches and appended in order, which findings come back, and what the finished MP4 contains.
 * Some tests call renderFrames, seam or loopCheck directly, while others go through write and
 * replace the sink or the frame source by options. RecordingSink notes what arrives and stays
 * readable after the call, because the exporter owns just a forwarder to it. Frames that carry
 * their number in a pixel let the tests follow order and batch size. The last test uses the real
 * renderer and writer and probes the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Export/ExportFixtures.hpp"
#include "KeltoKit/Export/VideoExporter.hpp"
#include "KeltoKit/Export/VideoFixtures.hpp"
#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "TestSupport/BusyPicture.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/Mp4Probe.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestPaths.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::builtinRenderer;
using testing::expectError;
using testing::TemporaryFolder;

// Without motion the creative is a still, which write refuses. The id "art" and the canvas come
// back in the issues that the tests expect.
Creative creativeOn(std::string canvas, std::optional<Motion> motion) {
    Creative creative;
    creative.canvas = std::move(canvas);
    creative.slide.id = "art";
    creative.slide.headline = LocalizedText("Plan your day");
    creative.motion = std::move(motion);
    return creative;
}

Project projectWith(const Creative& creative) {
    Project project;
    project.appName = "Test";
    project.theme = Theme::kelto();
    project.creatives = {creative};
    return project;
}

// Frame n as a 2 × 2 image that tells its number.
Image numbered(std::int64_t n) {
    // The number is split over red and green, since one byte ends at 255: frame 299 becomes red 43
    // and green 1, and numberOf reads back 43 + 256. That holds for numbers from 0 to 65535.
    const auto low = static_cast<std::uint8_t>(n % 256);
    const auto high = static_cast<std::uint8_t>(n / 256);
    return testing::flatImage(2, 2, RGBA8{low, high, 0, 255});
}

// For pictures not made by numbered the result is just a value of their colour, so tests with such
// frames look at how many arrived and not at the numbers.
std::int64_t numberOf(const Image& image) {
    const RGBA8 pixel = image.pixel(0, 0);
    return pixel.r + 256 * pixel.g;
}

// Keeps what reaches it, and hands it on to a real sink when given one.
class RecordingSink final : public VideoSink {
public:
    explicit RecordingSink(std::unique_ptr<VideoSink> inner = nullptr) : inner_(std::move(inner)) {}

    void append(const Image& image) override {
        // The inner sink goes first: if it throws, the frame is not counted here.
        if (inner_) {
            inner_->append(image);
        }
        frames.push_back(numberOf(image));
        sizes.push_back(PixelSize{image.width(), image.height()});
    }
    void finish() override {
        if (inner_) {
            inner_->finish();
        }
        // Set after the inner sink has finished, so an error there leaves it false.
        finished = true;
    }

    std::vector<std::int64_t> frames;
    std::vector<PixelSize> sizes;
    bool finished = false;

private:
    // The real writer lives as long as this recorder, not as long as the forwarder that the
    // exporter holds.
    std::unique_ptr<VideoSink> inner_;
};

// A sink the exporter may own that hands everything to `target`, which
// outlives the exporter's call.
std::unique_ptr<VideoSink> forwardTo(RecordingSink& target) {
    struct Forward final : VideoSink {
        RecordingSink& target;
        explicit Forward(RecordingSink& target) : target(target) {}
        void append(const Image& image) override { target.append(image); }
        void finish() override { target.finish(); }
    };
    return std::make_unique<Forward>(target);
}

// The path, size and frame rate are ignored, so the given output path is not written by this sink.
// The opener keeps a reference, so the sink has to outlive the options and each exporter made from
// them.
VideoExporterOptions into(RecordingSink& sink) {
    VideoExporterOptions options;
    options.sink = [&sink](const fs::path&, PixelSize, std::int64_t) { return forwardTo(sink); };
    return options;
}

TEST(VideoExporter, CreativesThatCannotBeAVideoAreRefusedBeforeAnythingIsMade) {
    const TemporaryFolder folder;
    AtomicFile::write(folder / "hero.mp4", "the last good video");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string canvas;
        std::optional<Motion> motion;
        std::string message;
    };
    // Durations are printed with one decimal, which is why 300.01 appears as 300.0 in its message.
    const std::vector<Case> cases = {
        {"ios.universal", Motion{},
         "Universal creative art is a still: App Store Connect takes video for the header and "
         "search results only."},
        {"ios.banner", Motion{}, "Creative art is on an unknown canvas."},
        {"ios.header", std::nullopt, "Creative art has no motion."},
        {"ios.header", Motion{.fps = 0}, "0 fps: App Store Connect takes 30 or 60."},
        {"ios.header", Motion{.fps = 241}, "241 fps: App Store Connect takes 30 or 60."},
        {"ios.header", Motion{.duration = 0},
         "The loop runs 0.0 s; App Store Connect takes 5–30 s."},
        {"ios.header", Motion{.duration = -4},
         "The loop runs -4.0 s; App Store Connect takes 5–30 s."},
        {"ios.header", Motion{.duration = 1e9},
         "The loop runs 1000000000.0 s; App Store Connect takes 5–30 s."},
        {"ios.header", Motion{.duration = inf},
         "The loop runs inf s; App Store Connect takes 5–30 s."},
        {"ios.header", Motion{.duration = 300.01},
         "The loop runs 300.0 s; App Store Connect takes 5–30 s."},
        // The loop length is checked first, as the motion rules do.
        {"ios.header", Motion{.duration = 0, .fps = 0},
         "The loop runs 0.0 s; App Store Connect takes 5–30 s."},
    };
    RecordingSink sink;
    const VideoExporter exporter(builtinRenderer(), into(sink));
    for (const Case& c : cases) {
        const Creative creative = creativeOn(c.canvas, c.motion);
        // One output exists already and must keep its bytes. The other lies in a folder that does
        // not exist and must not be created by a refused call.
        for (const fs::path& output : {folder / "hero.mp4", folder / "new" / "hero.mp4"}) {
            expectError(
                [&] {
                    exporter.write(projectWith(creative), folder.path(), creative, "en-US", output);
                },
                KeltoError::Kind::invalid, c.message);
        }
    }
    EXPECT_TRUE(sink.frames.empty());
    // Holds for all the cases at once: no "new" folder and no temporary file was left by any of
    // them.
    EXPECT_EQ(testing::namesIn(folder.path()), std::vector<std::string>{"hero.mp4"});
    EXPECT_EQ(testing::bytesOf(folder / "hero.mp4"), "the last good video");

    // These are the limits that refusal itself keeps, wider than the ranges in its messages: 300 s
    // and 240 fps pass, while 300.01 s and 241 fps above do not. Short loops pass too, which lets
    // other tests use a few frames.
    EXPECT_EQ(VideoExporter::refusal(Motion{.duration = 300, .fps = 240}), std::nullopt);
    EXPECT_EQ(VideoExporter::refusal(Motion{.duration = 0.01, .fps = 1}), std::nullopt);
    EXPECT_EQ(VideoExporter::refusal(Motion{}), std::nullopt);
}

TEST(VideoExporter, FramesGoInBatchesOfTheProcessorsAtLeastTwoAtMostTwelve) {
    struct Case {
        int processors;
        std::vector<std::int64_t> batches;
    };
    const auto repeated = [](int times, std::int64_t size) {
        return std::vector<std::int64_t>(static_cast<std::size_t>(times), size);
    };
    // 300 frames in eights make 37 full batches, 296 frames, and a last one of 4.
    std::vector<std::int64_t> eights = repeated(37, 8);
    eights.push_back(4);
    // 13 and 16 processors are held to batches of 12, and a single processor still gets batches of
    // 2, which makes 150 of them.
    const std::vector<Case> cases = {
        {12, repeated(25, 12)}, {13, repeated(25, 12)}, {8, eights},
        {1, repeated(150, 2)},  {16, repeated(25, 12)},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        std::vector<std::int64_t> batches;
        std::vector<double> fractions;
        std::size_t appended = 0;
        VideoExporter::renderFrames(
            300, 30, c.processors,
            [](std::int64_t n, double time) {
                // The time handed to the frame source is the frame's number divided by the frame
                // rate, in seconds.
                EXPECT_DOUBLE_EQ(time, static_cast<double>(n) / 30);
                return VideoFrame{numbered(n), {}};
            },
            sink,
            [&](double fraction) {
                // Progress is reported after a batch has reached the sink, so the growth since the
                // last report is the size of that batch.
                batches.push_back(static_cast<std::int64_t>(sink.frames.size() - appended));
                appended = sink.frames.size();
                fractions.push_back(fraction);
            });
        EXPECT_EQ(batches, c.batches) << c.processors << " processors";
        ASSERT_FALSE(fractions.empty());
        // The fraction counts appended frames: with 12 processors the first report is 12 / 300 =
        // 0.04.
        EXPECT_DOUBLE_EQ(fractions.front(), static_cast<double>(c.batches.front()) / 300);
        // Compared exactly, so the last report has to be 1.0 itself and not a sum of rounded
        // steps.
        EXPECT_EQ(fractions.back(), 1.0);
        // Whatever order the workers finish in, frames arrive in order.
        ASSERT_EQ(sink.frames.size(), 300U);
        for (std::size_t n = 0; n < sink.frames.size(); ++n) {
            ASSERT_EQ(sink.frames[n], static_cast<std::int64_t>(n)) << c.processors;
        }
        // renderFrames appends and leaves finish to its caller.
        EXPECT_FALSE(sink.finished);
    }
}

// The writer takes a batch while the next one renders: the first frame is
// appended only once a frame of the next batch has begun.
TEST(VideoExporter, ABatchIsAppendedWhileTheNextOneRenders) {
    std::mutex mutex;
    std::condition_variable changed;
    // Shared between the thread that renders and the one that appends, and guarded by the mutex.
    bool nextBegun = false;
    bool overlapped = false;
    struct WaitingSink final : VideoSink {
        // A local struct cannot capture the test's variables, so its behaviour is put in from
        // outside by a lambda that can.
        std::function<void(const Image&)> take;
        void append(const Image& image) override { take(image); }
        void finish() override {}
    } sink;
    std::vector<std::int64_t> appended;
    sink.take = [&](const Image& image) {
        // Holds back the first append. If the next batch began only after this one was written,
        // frame 2 could not start and the wait would run out with false. If frame 2 has begun
        // already, the condition is true at once and there is no wait.
        if (numberOf(image) == 0) {
            std::unique_lock guard(mutex);
            // Long enough for any machine; a writer that waits for the
            // next batch fails below instead of hanging the suite.
            overlapped = changed.wait_for(guard, std::chrono::minutes(10), [&] { return nextBegun; });
        }
        appended.push_back(numberOf(image));
    };
    // Two processors give batches of 2, so frames 0 and 1 are the first batch and frame 2 opens
    // the second.
    VideoExporter::renderFrames(
        8, 30, 2,
        [&](std::int64_t n, double) {
            if (n == 2) {
                // The flag is changed under the lock, so the waiting sink cannot miss the
                // notification between its check and its sleep.
                const std::lock_guard guard(mutex);
                nextBegun = true;
                changed.notify_all();
            }
            return VideoFrame{numbered(n), {}};
        },
        sink, {});
    EXPECT_TRUE(overlapped);
    // The wait in the first append must not let later frames overtake it.
    EXPECT_EQ(appended, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(VideoExporter, IssuesAreTakenFromAboutFourFramesASecond) {
    struct Case {
        std::int64_t fps;
        std::int64_t frames;
        std::vector<std::int64_t> sampled;
    };
    std::vector<std::int64_t> every;
    for (std::int64_t n = 0; n < 9; ++n) {
        every.push_back(n);
    }
    // The expected frames lie fps / 4 apart in whole numbers, and at least 1: 30 fps gives 7, 60
    // gives 15, and 2 would give 0, so each of the nine frames is taken.
    const std::vector<Case> cases = {
        {30, 30, {0, 7, 14, 21, 28}},
        {60, 61, {0, 15, 30, 45, 60}},
        {2, 9, every},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        const std::vector<Issue> issues = VideoExporter::renderFrames(
            c.frames, c.fps, 4,
            [](std::int64_t n, double) {
                // Each frame reports its own number, so the issues returned tell which frames were
                // sampled.
                return VideoFrame{numbered(n),
                                  {Issue(Issue::Severity::info, "frame.seen", std::to_string(n))}};
            },
            sink, {});
        std::vector<std::int64_t> sampled;
        for (const Issue& issue : issues) {
            sampled.push_back(std::stoll(issue.message));
        }
        // Several sampled frames can share a batch, where the workers decide the order.
        std::ranges::sort(sampled);
        EXPECT_EQ(sampled, c.sampled) << c.fps << " fps";
    }
}

TEST(VideoExporter, TheFirstErrorOfABatchEndsTheVideoWithTheEarlierBatchesAppended) {
    const TemporaryFolder folder;
    const fs::path output = folder / "hero.mp4";
    AtomicFile::write(output, "the last good video");
    // A real writer of small frames behind the recording sink.
    std::optional<RecordingSink> kept;
    VideoExporterOptions options;
    // Batches of 12 put frames 36 to 47 in the fourth batch, so both failing frames, 40 and 43,
    // belong to it.
    options.processors = 12;
    options.sink = [&](const fs::path& path, PixelSize, std::int64_t fps) {
        // The writer is opened at the small size of the frames made below, not at the canvas size
        // the exporter asks for, because the two have to match.
        kept.emplace(VideoExporter::writerSink(path, PixelSize{64, 48}, fps));
        return forwardTo(*kept);
    };
    options.frames = [](std::int64_t n, double) {
        if (n == 40 || n == 43) {
            throw KeltoError::io("Frame " + std::to_string(n) + " failed.");
        }
        return VideoFrame{testing::flatImage(64, 48, RGBA8{90, 40, 200, 255}), {}};
    };
    const Creative creative = creativeOn("ios.header", Motion{});
    const VideoExporter exporter(builtinRenderer(), options);
    try {
        exporter.write(projectWith(creative), folder.path(), creative, "en-US", output);
        // Reached when write returns normally, which would otherwise let the test go on without an
        // error seen.
        ADD_FAILURE() << "no error";
    } catch (const KeltoError& error) {
        const std::string message = error.what();
        // The two frames render at the same time, so either error can be the first.
        EXPECT_TRUE(message == "Frame 40 failed." || message == "Frame 43 failed.") << message;
    }
    ASSERT_TRUE(kept);
    // Three batches of 12 came before the failing one. None of its own frames is appended, not
    // even 36 to 39, which come before the failure.
    EXPECT_EQ(kept->frames.size(), 36U);
    EXPECT_FALSE(kept->finished);
    // The earlier video has to survive a failed export, even though a real writer had already
    // taken frames for that path.
    EXPECT_EQ(testing::bytesOf(output), "the last good video");
    // The recorder still owns the unfinished writer. It is destroyed before the folder is listed,
    // so that the writer has cleaned up by then.
    kept.reset();
    EXPECT_EQ(testing::namesIn(folder.path()), std::vector<std::string>{"hero.mp4"});
}

TEST(VideoExporter, TheSameFindingFromManyFramesIsReturnedOnce) {
    const TemporaryFolder folder;
    RecordingSink sink;
    VideoExporterOptions options = into(sink);
    // Batches of 2, so the sampled frames 0, 7 and 14 are in batches of
    // their own: within a batch the order is the workers'.
    options.processors = 2;
    options.frames = [](std::int64_t n, double) {
        const std::string number = std::to_string(n);
        // The three findings repeat in different ways: "text.tight" changes its message from frame
        // to frame, "capture.missing" is the same each time, and "frame.seen" is an info with a
        // changing message.
        return VideoFrame{numbered(n),
                          {Issue(Issue::Severity::warning, "text.tight", "Tight at frame " + number,
                                 "art", "ios.header", "en-US", "headline"),
                           Issue(Issue::Severity::warning, "capture.missing",
                                 "Screenshot a.png is missing.", "art"),
                           Issue(Issue::Severity::info, "frame.seen", "Frame " + number, "art")}};
    };
    // A still loop of 0.5 s: 15 frames, of which 0, 7 and 14 are sampled.
    const Creative creative = creativeOn("ios.header", Motion{.duration = 0.5});
    const std::vector<Issue> issues =
        VideoExporter(builtinRenderer(), options)
            .write(projectWith(creative), folder.path(), creative, "en-US", folder / "hero.mp4");
    EXPECT_EQ(sink.frames.size(), 15U);
    EXPECT_TRUE(sink.finished);
    std::map<std::string, int> counts;
    for (const Issue& issue : issues) {
        ++counts[issue.code];
    }
    // The three tight texts become one although their messages differ, while the three
    // "frame.seen" infos all stay. The whole map is compared, so an unexpected code, such as a
    // seam in this still loop, would fail as well.
    EXPECT_EQ(counts, (std::map<std::string, int>{
                          {"capture.missing", 1}, {"frame.seen", 3}, {"text.tight", 1}}));
    // The first of each is kept, and batches stay in frame order.
    EXPECT_EQ(issues.front().message, "Tight at frame 0");
}

TEST(VideoExporter, EveryFrameOfANumberedSequenceIsCheckedForItsScreenshot) {
    const TemporaryFolder folder;
    // At 8 fps issues are sampled from frames 0 and 2 of the four; the
    // screenshots of frames 1 and 3 are the ones missing.
    for (const char* present : {"captures/shot-0000.png", "captures/shot-0002.png"}) {
        Images::write(testing::flatImage(130, 282, RGBA8{30, 120, 200, 255}), folder / present,
                      ImageType::png());
    }
    // 0.5 s at 8 fps is 4 frames, numbered 0 to 3.
    Creative creative = creativeOn("ios.header", Motion{.duration = 0.5, .fps = 8});
    // The placeholder becomes the frame's number with four digits, counted from 0000.
    creative.slide.device = DeviceSlot{.screenshot = "captures/shot-{frame}.png"};
    RecordingSink sink;

    const std::vector<Issue> issues =
        VideoExporter(builtinRenderer(), into(sink))
            .write(projectWith(creative), folder.path(), creative, "en-US", folder / "a.mp4");

    EXPECT_EQ(sink.frames.size(), 4U);
    std::vector<std::string> missing;
    for (const Issue& issue : issues) {
        if (issue.code == "capture.missing") {
            missing.push_back(issue.message);
        }
    }
    // The order in which the two findings come back is not part of what is tested.
    std::ranges::sort(missing);
    const std::string advice =
        " is missing. Drop an image on the phone, or choose one in the inspector.";
    // The messages name the file after the number is filled in, so two missing frames remain two
    // findings and are not merged into one.
    EXPECT_EQ(missing, (std::vector<std::string>{"Screenshot captures/shot-0001.png" + advice,
                                                 "Screenshot captures/shot-0003.png" + advice}));
}

// A scene that swaps in a screenshot cut short shows the device with an
// empty screen while it is on, with the error a slide's own cut screenshot
// gives, naming the file as damaged, never as missing.
TEST(VideoExporter, AScreenshotCutShortThatASceneSwapsInIsAnErrorNamingIt) {
    const TemporaryFolder folder;
    const std::string whole = *testing::busyPicture(testing::PictureFormat::png);
    testing::writeText(folder / "captures/whole.png", whole);
    // The first 55 percent of the bytes keep the PNG's header, so the file still looks like an
    // image, but its picture data breaks off.
    testing::writeText(folder / "captures/cut.png", whole.substr(0, whole.size() * 55 / 100));
    MotionScene cut{.duration = 0.5};
    // The key names the element whose screenshot is replaced while this scene is on.
    cut.screens = std::map<std::string, ScreenshotRef>{{"device", "captures/cut.png"}};
    // No duration is given, so the loop is as long as its two scenes: 1 s, or 8 frames at 8 fps.
    // Frames 0 to 3 show the whole picture and 4 to 7 the cut one.
    Creative creative = creativeOn(
        "ios.header", Motion{.fps = 8, .scenes = std::vector{MotionScene{.duration = 0.5}, cut}});
    creative.slide.device = DeviceSlot{.screenshot = "captures/whole.png"};
    RecordingSink sink;

    const std::vector<Issue> issues =
        VideoExporter(builtinRenderer(), into(sink))
            .write(projectWith(creative), folder.path(), creative, "en-US", folder / "a.mp4");

    // The damaged picture does not stop the export: all the frames are still written.
    EXPECT_EQ(sink.frames.size(), 8U);
    std::vector<std::string> missing;
    for (const Issue& issue : issues) {
        if (issue.code == "capture.missing") {
            missing.push_back(issue.message);
        }
    }
    // One finding for the whole scene, although four frames show the damaged file. The first
    // scene's picture adds none.
    EXPECT_EQ(missing, std::vector<std::string>{
                           "Screenshot captures/cut.png cannot be read: the file is damaged or "
                           "not an image Kelto can open. Drop another image on the phone, or "
                           "choose one in the inspector."});
}

// The pictures have 100 × 100 = 10000 pixels, so two thousandths are 20: that many changed pixels
// still pass, and 21 are a seam.
TEST(VideoExporter, ASeamIsMoreThanTwoThousandthsOfThePixels) {
    const Creative creative = creativeOn("ios.header", Motion{});
    const auto withChanged = [](int changed) {
        return testing::imageOf(100, 100, [changed](int x, int y) {
            // Changes the first pixels in reading order: 21 of them are x = 0 to 20 in the top
            // row.
            return y * 100 + x < changed ? RGBA8{200, 40, 40, 255} : RGBA8{40, 40, 40, 255};
        });
    };
    const Image plain = withChanged(0);
    EXPECT_EQ(VideoExporter::seam(plain, withChanged(20), creative, "de-DE"), std::nullopt);
    const std::optional<Issue> jump =
        VideoExporter::seam(plain, withChanged(21), creative, "de-DE");
    ASSERT_TRUE(jump);
    EXPECT_EQ(*jump, Issue(Issue::Severity::warning, "motion.seam",
                           "The loop jumps: the frame after the last isn't the first. End every "
                           "track where it starts, or use waves (whole cycles) and scenes.",
                           "art", "ios.header", "de-DE"));
    // One row is missing here and the colour is the same throughout, so it is the difference in
    // size alone that counts as a seam.
    EXPECT_TRUE(VideoExporter::seam(plain, testing::flatImage(100, 99, RGBA8{40, 40, 40, 255}),
                                    creative, "de-DE"));
}

TEST(VideoExporter, TheLoopCheckComparesTheStartWithTheEndOfTheLoop) {
    const TemporaryFolder folder;
    const VideoExporter exporter(builtinRenderer());
    // Each scene runs 3 s and replaces the headline's words, so two of them make 6 s.
    const auto sceneWords = [](std::string words) {
        return MotionScene{.duration = 3,
                           .texts = std::map<std::string, LocalizedText>{
                               {"headline", LocalizedText(std::move(words))}}};
    };
    struct Case {
        std::string what;
        Motion motion;
        bool seam;
    };
    // The cases come in pairs. The track ends at x = 0.8 where it began at 0.2, while waves of
    // whole cycles return to their start, whatever the phase. Two 3 s scenes leave 4 s of a 10 s
    // loop uncovered, but without a duration the loop is exactly their 6 s.
    const std::vector<Case> cases = {
        {"a track across the loop",
         Motion{.duration = 6,
                .tracks =
                    std::map<std::string, std::vector<Keyframe>>{
                        {"headline", {Keyframe{.t = 0, .x = 0.2}, Keyframe{.t = 6, .x = 0.8}}}}},
         true},
        {"waves of whole cycles",
         Motion{.duration = 6,
                .waves =
                    std::map<std::string, std::vector<Wave>>{
                        {"headline",
                         {Wave{.property = MotionProperty::x,
                               .amplitude = 0.1,
                               .cycles = 2,
                               .phase = 0.25},
                          Wave{.property = MotionProperty::scale, .amplitude = 0.2}}}}},
         false},
        {"scenes that do not fill the loop",
         Motion{.duration = 10,
                .scenes = std::vector<MotionScene>{sceneWords("Plan your day"),
                                                   sceneWords("Share the week")}},
         true},
        {"scenes that fill the loop",
         Motion{.scenes = std::vector<MotionScene>{sceneWords("Plan your day"),
                                                   sceneWords("Share the week")}},
         false},
    };
    for (const Case& c : cases) {
        const Creative creative = creativeOn("ios.header", c.motion);
        // Made anew for each case, so no layers are carried over from one creative to the next.
        LayerCache layers(VideoExporter::layerCacheBytes);
        // The check needs no sink and no output path: it works on the creative alone and returns a
        // finding or nothing.
        const std::optional<Issue> jump =
            exporter.loopCheck(projectWith(creative), folder.path(), creative, "en-US", &layers);
        EXPECT_EQ(jump.has_value(), c.seam) << c.what;
    }
}

TEST(VideoExporter, RealFramesAreCompositedAtTheVideoSize) {
    const TemporaryFolder folder;
    struct Case {
        std::string canvas;
        PixelSize size;
    };
    // The two canvases have different sizes and shapes, so a size fixed in the exporter would fail
    // one of them.
    for (const Case& c : {Case{"ios.search-results", PixelSize{3072, 2048}},
                          Case{"ios.header", PixelSize{3840, 1646}}}) {
        RecordingSink sink;
        PixelSize opened;
        VideoExporterOptions options = into(sink);
        // A copy of the recording opener, taken before options.sink is replaced. The new opener
        // calls the copy, as calling options.sink from inside it would call itself without end.
        const VideoSinkOpener forward = options.sink;
        options.sink = [&](const fs::path& path, PixelSize size, std::int64_t fps) {
            opened = size;
            return forward(path, size, fps);
        };
        // 0.2 s at the default 30 fps is 6 frames.
        const Creative creative = creativeOn(c.canvas, Motion{.duration = 0.2});
        const std::vector<Issue> issues =
            VideoExporter(builtinRenderer(), options)
                .write(projectWith(creative), folder.path(), creative, "en-US", folder / "a.mp4");
        // The size given to the sink when it is opened and the size of each frame have to agree
        // with the canvas.
        EXPECT_EQ(opened, c.size) << c.canvas;
        ASSERT_EQ(sink.sizes.size(), 6U) << c.canvas;
        for (const PixelSize& size : sink.sizes) {
            EXPECT_EQ(size, c.size) << c.canvas;
        }
        EXPECT_TRUE(sink.finished);
        // Nothing moves in this creative, so its loop closes and no seam may be reported.
        EXPECT_EQ(std::ranges::count(issues, "motion.seam", &Issue::code), 0) << c.canvas;
    }
}

TEST(VideoExporter, TheSamplesHeaderBecomesAStoreReadyMP4) {
    const TemporaryFolder folder;
    const fs::path package = testing::samplePackage();
    const Project project = FileProjectStore(package).load();
    const auto header = std::ranges::find(project.creatives, "header", &Creative::id);
    // The iterator is dereferenced below, so a sample without this creative has to end the test
    // here.
    ASSERT_NE(header, project.creatives.end());
    // The first 0.1 s of its loop: a few real frames at the full size.
    Creative creative = *header;
    creative.motion->duration = 0.1;
    creative.motion->scenes.reset();
    // The "videos" folder does not exist yet, so write has to create it.
    const fs::path output = folder / "videos" / "header.mp4";
    std::vector<double> fractions;
    VideoExporter(builtinRenderer())
        .write(project, package, creative, "en-US", output,
               [&](double fraction) { fractions.push_back(fraction); });

    EXPECT_EQ(fractions.back(), 1.0);
    const testing::Mp4Probe probe = testing::probeMp4(output);
    EXPECT_EQ(probe.codec, "h264");
    // In H.264, profile 100 is High, and level 51 stands for 5.1.
    EXPECT_EQ(probe.profile, 100);
    EXPECT_EQ(probe.level, 51);
    EXPECT_EQ(probe.width, 3840);
    EXPECT_EQ(probe.height, 1646);
    EXPECT_EQ(probe.pixelFormat, "yuv420p");
    // Code 1 stands for BT.709, both for the primaries here and for the matrix on the next line.
    EXPECT_EQ(probe.colorPrimaries, 1);
    EXPECT_EQ(probe.colorSpace, 1);
    EXPECT_EQ(probe.colorRange, 1);
    // An entropy coding mode of 1 is CABAC, which the High profile allows.
    EXPECT_EQ(probe.entropyCodingMode, 1);
    EXPECT_EQ(probe.frameRateNumerator, 30);
    EXPECT_EQ(probe.frameRateDenominator, 1);
    // 0.1 s at 30 fps is 3 frames. The duration below is also 3, so it counts in frames and not in
    // seconds.
    EXPECT_EQ(probe.frameCount, 3);
    EXPECT_EQ(probe.duration, 3);
    const std::vector<std::string> boxes = testing::topLevelBoxes(output);
    // With the index, moov, ahead of the media data, a player can start before it has the whole
    // file. If moov were absent, find would return the end and the comparison would fail.
    EXPECT_LT(std::ranges::find(boxes, "moov"), std::ranges::find(boxes, "mdat"));
    // A finished export leaves the video alone in its folder, with no temporary file next to it.
    EXPECT_EQ(testing::namesIn(output.parent_path()), std::vector<std::string>{"header.mp4"});
}

}  // namespace
}  // namespace kelto
