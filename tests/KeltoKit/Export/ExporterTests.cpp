/*
 * Runs Exporter against packages in temporary folders and checks the files on disk, the returned
 * summary, the manifest .kelto-export.json and the errors. Tests often seed the folder with an
 * earlier export, export again, then compare what was written and removed with what the manifest
 * lists. To avoid real encoding, or to make something go wrong at a set moment, they replace the
 * frame source and the sink of the video options or act from the progress callback. Many of them
 * rest on the exporter's order: checks first, then images, then videos, then the manifest and the
 * removal of stale files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Export/ExportFixtures.hpp"
#include "KeltoKit/Export/Exporter.hpp"
#include "KeltoKit/Export/LooksExport.hpp"
#include "KeltoKit/Export/VideoFixtures.hpp"
#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Process/StopRequest.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Render/Compose/BackgroundCache.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "TestSupport/RecordingHeap.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestPaths.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;
using testing::creativeOn;
using testing::expectError;
using testing::manifestPaths;
using testing::smallProject;
using testing::textSlide;

// A package folder in a temporary folder, and an exporter over the built-in
// frames.
class ExporterTest : public ::testing::Test {
protected:
    // Where an export goes when no directory is given. The fixture doesn't create it, so a test
    // can take its absence as proof that nothing was written.
    fs::path exports() const { return package.path() / "exports"; }

    // Leaving out the targets means the project's own targets plus the canvases, while an empty
    // list means none at all. The locales are left to the project.
    ExportSummary exportProject(const Project& project,
                                const std::optional<std::vector<StoreTarget>>& targets = {},
                                ExportLayout layout = ExportLayout::kelto) const {
        return exporter.exportProject(project, store, targets, std::nullopt, layout);
    }

    // Files an earlier export left, listed in the folder's manifest.
    void leave(const std::vector<ExportManifest::Entry>& entries) const {
        // The files hold a placeholder word instead of an image, since the tests that call this
        // look at whether a file is still there and not at what is in it.
        for (const ExportManifest::Entry& entry : entries) {
            fs::create_directories((exports() / entry.path).parent_path());
            AtomicFile::write(exports() / entry.path, "earlier");
        }
        ExportManifest::replace(exports(), entries, {});
    }

    bool exists(const std::string& relative) const { return fs::exists(exports() / relative); }

    // The summary lists absolute paths and the manifest relative ones; this turns the relative
    // form used in the expectations into the summary's form.
    std::vector<std::string> full(const std::vector<std::string>& relative) const {
        std::vector<std::string> paths;
        for (const std::string& path : relative) {
            paths.push_back((exports() / path).string());
        }
        return paths;
    }

    // Declared before the store, whose initializer reads its path: members are initialized in the
    // order of their declaration.
    testing::TemporaryFolder package;
    FileProjectStore store{package.path()};
    Exporter exporter{testing::builtinRenderer()};
};

TEST_F(ExporterTest, UnknownTargetsAreSkippedAndEveryCanvasIsCoveredWithoutCreatives) {
    Project project = smallProject();
    // The second target is one the exporter doesn't know. It is passed over without an error, and
    // the files expected below come from play.phone alone.
    project.targets = {"play.phone", "play.watch"};
    // A leftover poster on a canvas. The project has no creative for it now, but an export without
    // a target list covers the canvases too, so the file counts as stale.
    leave({{"ios/ios.header/en-US/gone.png", ExportLayout::kelto, "ios.header", "en-US"}});

    const ExportSummary summary = exportProject(project);

    EXPECT_EQ(summary.directory, exports().string());
    EXPECT_EQ(summary.files,
              full({"android/play.phone/en-US/01-a.png", "android/play.phone/en-US/02-b.png"}));
    EXPECT_EQ(summary.removed, full({"ios/ios.header/en-US/gone.png"}));
    // Removing the last file also removes the folders it leaves empty, up to the export folder
    // itself.
    EXPECT_FALSE(exists("ios"));
    EXPECT_EQ(manifestPaths(exports()),
              (std::vector<std::string>{"android/play.phone/en-US/01-a.png",
                                        "android/play.phone/en-US/02-b.png"}));
    const std::optional<Size> size =
        Images::pixelSize(exports() / "android/play.phone/en-US/01-a.png");
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 1080);
    EXPECT_EQ(size->height, 1920);
    EXPECT_TRUE(std::ranges::none_of(
        summary.issues, [](const Issue& issue) { return issue.code.starts_with("asset."); }));
}

TEST_F(ExporterTest, GivenTargetsWithoutCanvasesExportNoCreativeAndAnEmptyListNothing) {
    Project project = smallProject();
    project.creatives = {creativeOn("ios.universal", "art")};
    // The same kind of leftover as in the test before, but this time the targets are given and its
    // canvas isn't among them, so it has to survive.
    const ExportManifest::Entry header{"ios/ios.header/en-US/old.png", ExportLayout::kelto,
                                       "ios.header", "en-US"};
    leave({header});

    const ExportSummary phoneOnly = exportProject(project, std::vector{StoreTarget::playPhone()});
    EXPECT_EQ(phoneOnly.files.size(), 2U);
    EXPECT_TRUE(phoneOnly.removed.empty());
    EXPECT_TRUE(exists(header.path));
    // Two new slide images plus the header's entry, which an export of other targets carries over.
    EXPECT_EQ(manifestPaths(exports()).size(), 3U);

    // The manifest is compared byte for byte, so rewriting it with other content would show even
    // if the list of files came out the same.
    const std::string manifest = bytesOf(exports() / ".kelto-export.json");
    const ExportSummary nothing = exportProject(project, std::vector<StoreTarget>{});
    EXPECT_TRUE(nothing.files.empty());
    EXPECT_TRUE(nothing.removed.empty());
    EXPECT_TRUE(exists("android/play.phone/en-US/01-a.png"));
    EXPECT_EQ(bytesOf(exports() / ".kelto-export.json"), manifest);
}

TEST_F(ExporterTest, NamesAreCheckedSlidesFirstThenCreativesThenLocalesBeforeAnythingIsWritten) {
    const std::string rule =
        "\" can't be used in a file name: use letters, digits, - and _ (no /, no leading dot).";
    // The slide, the creative and the locale are all bad from the start. Each step below repairs
    // the one just reported, which brings the next check to light and so proves their order.
    Project project = smallProject();
    project.slides.push_back(textSlide("a/b"));
    project.creatives = {creativeOn("ios.universal", ".art")};
    project.locales = {"en-US", "../de"};

    expectError([&] { exportProject(project); }, KeltoError::Kind::invalid,
                "Slide id \"a/b" + rule);
    project.slides.pop_back();
    expectError([&] { exportProject(project); }, KeltoError::Kind::invalid,
                "Creative id \".art" + rule);
    project.creatives.clear();
    expectError([&] { exportProject(project); }, KeltoError::Kind::invalid,
                "Locale \"../de" + rule);
    // Checked once after all three refusals: not even the export folder was created.
    EXPECT_FALSE(fs::exists(exports()));
}

TEST_F(ExporterTest, AnIdWhoseFileNameWouldPassTheLongestNameIsRefusedBeforeWriting) {
    std::string tooLong;
    // The character takes three bytes in UTF-8, so 84 of them make 252 bytes. The limit on a file
    // name counts bytes, not characters, and is commonly 255.
    for (int count = 0; count < 84; ++count) {
        tooLong += "\u8a9e";
    }
    // 252 bytes pass as a name, but "01-" and ".png" make 259.
    Project project = smallProject();
    project.slides = {textSlide(tooLong)};
    expectError([&] { exportProject(project); }, KeltoError::Kind::invalid,
                "Slide id \"" + tooLong +
                    "\" can't be used in a file name: use letters, digits, - and _ (no /, no "
                    "leading dot).");
    EXPECT_FALSE(fs::exists(exports()));

    // 250 bytes with the number and extension still write.
    const std::string longest = tooLong.substr(0, 81 * 3);
    // Cutting at a multiple of three keeps whole characters: 81 of them are 243 bytes, and "01-"
    // and ".png" add seven to make 250.
    project.slides = {textSlide(longest)};
    const ExportSummary summary = exportProject(project);
    EXPECT_EQ(summary.files, full({"android/play.phone/en-US/01-" + longest + ".png"}));
    EXPECT_TRUE(exists("android/play.phone/en-US/01-" + longest + ".png"));

    // 240 bytes: its PNG would fit, but not its video's temporary name.
    const std::string creativeID = tooLong.substr(0, 80 * 3);
    project.slides.clear();
    // The motion is what matters here, because it adds a video to the poster. The video is first
    // written under a longer temporary name, and that name has to fit as well.
    project.creatives = {creativeOn("ios.header", creativeID, Motion{.duration = 0.2})};
    expectError([&] { exportProject(project); }, KeltoError::Kind::invalid,
                "Creative id \"" + creativeID +
                    "\" can't be used in a file name: use letters, digits, - and _ (no /, no "
                    "leading dot).");
    // The export folder exists by now from the slide that did fit, so the check is on the iOS
    // part: not even the poster, whose own name would fit, was written.
    EXPECT_FALSE(exists("ios"));
}

TEST_F(ExporterTest, CreativesInMotionGetAVideoOnlyWhereTheCanvasTakesOneAndTheMotionIsSound) {
    const Motion short_{.duration = 0.2};
    // With a rate of 0 there is no frame to encode, so this motion can't give a video although its
    // duration is fine.
    Motion noFrames = short_;
    noFrames.fps = 0;
    Project project = smallProject();
    project.slides.clear();
    // Same id and same canvas as the creative before it, so both would write the same two files.
    // The first one wins and the files are listed once.
    Creative twin = creativeOn("ios.header", "moving", short_);
    twin.slide.headline = LocalizedText("A twin that loses to the first");
    project.creatives = {creativeOn("ios.universal", "still", short_),
                         creativeOn("ios.header", "moving", short_), twin,
                         creativeOn("ios.search-results", "broken", noFrames)};
    // The video of the broken creative from when its motion was sound.
    leave({{"ios/ios.search-results/en-US/broken.mp4", ExportLayout::kelto, "ios.search-results",
            "en-US"}});

    const ExportSummary summary = exportProject(project);

    // In byte order, so moving.mp4 comes before moving.png. The universal canvas takes no video
    // and gets a still, and the broken creative still gets its poster.
    const std::vector<std::string> written = {
        "ios/ios.header/en-US/moving.mp4", "ios/ios.header/en-US/moving.png",
        "ios/ios.search-results/en-US/broken.png", "ios/ios.universal/en-US/still.png"};
    EXPECT_EQ(summary.files, full(written));
    EXPECT_EQ(manifestPaths(exports()), written);
    // The old video is stale because this export no longer produces it, even though the poster of
    // the same creative is written again.
    EXPECT_EQ(summary.removed, full({"ios/ios.search-results/en-US/broken.mp4"}));
    EXPECT_FALSE(exists("ios/ios.search-results/en-US/broken.mp4"));
    EXPECT_GT(fs::file_size(exports() / "ios/ios.header/en-US/moving.mp4"), 0U);
    // The missing video doesn't fail the export; the reason reaches the caller as an issue that
    // names the creative.
    EXPECT_TRUE(std::ranges::any_of(summary.issues, [](const Issue& issue) {
        return issue.code == "motion.fps" && issue.slide == "broken";
    }));
}

// Each file is reported once it is written, counted against the total and
// named as an error of it would be; the video comes after the images.
TEST_F(ExporterTest, ProgressCountsEveryFileAndNamesItAsItsErrorWould) {
    Project project = smallProject();
    project.creatives = {creativeOn("ios.header", "moving", Motion{.duration = 0.2})};
    std::vector<ExportProgress> reports;
    // The callback appends without a lock, so it relies on the reports coming one at a time.
    const ExportSummary summary = exporter.exportProject(
        project, store, std::nullopt, std::nullopt, ExportLayout::kelto, std::nullopt,
        [&](const ExportProgress& file) { reports.push_back(file); });

    // Two slides, the poster and the video.
    ASSERT_EQ(reports.size(), 4u);
    std::vector<std::string> files;
    std::vector<std::string> names;
    for (std::size_t index = 0; index < reports.size(); ++index) {
        EXPECT_EQ(reports[index].directory, exports().string());
        // The count is the number of files finished so far, this one included, so it runs from 1
        // to 4 whichever image is done first.
        EXPECT_EQ(reports[index].done, index + 1);
        EXPECT_EQ(reports[index].total, 4u);
        files.push_back(reports[index].file);
        names.push_back(reports[index].name);
    }
    EXPECT_EQ(files.back(), (exports() / "ios/ios.header/en-US/moving.mp4").string());
    EXPECT_EQ(names.back(), "moving \u00B7 ios.header \u00B7 en-US");
    // Images may finish in any order, so both lists are sorted before they are compared; the
    // video's place at the end was checked above.
    std::ranges::sort(files);
    EXPECT_EQ(files, summary.files);
    // The poster and the video share a name made of creative, target and locale, which is why it
    // appears twice. Their file paths tell them apart.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a \u00B7 play.phone \u00B7 en-US",
                                               "b \u00B7 play.phone \u00B7 en-US",
                                               "moving \u00B7 ios.header \u00B7 en-US",
                                               "moving \u00B7 ios.header \u00B7 en-US"}));
}

// A video is reported as its frames are written, every second of it and
// never more than 30 frames apart, counted as the files before it plus the
// share of its frames; its finished report comes last.
TEST_F(ExporterTest, AVideoIsReportedWhileItsFramesAreWritten) {
    struct Case {
        std::int64_t fps;
        double seconds;
        int processors;  // frames go to the writer this many at a time
        std::vector<std::int64_t> reported;
    };
    // Reports fall on the first batch that reaches each mark. At 4 fps the marks are 4, 8, 12 and
    // 16; in batches of three the written count goes 3, 6, 9, 12, 15, 18, 20, which gives 6, 9, 12
    // and 18. At 60 fps the cap of 30 frames applies, so a second of video reports once at 30. The
    // last frame has no report of its own because the finished file follows, and a video of 6
    // frames at 30 fps ends before its first mark.
    const std::vector<Case> cases = {
        {30, 4, 2, {30, 60, 90}},  {60, 1, 2, {30}}, {4, 5, 2, {4, 8, 12, 16}},
        {4, 5, 3, {6, 9, 12, 18}}, {30, 0.2, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps");
        VideoExporterOptions options;
        options.processors = c.processors;
        // Flat 2 by 2 images instead of rendered frames: the test is about when reports come, not
        // about what the video shows.
        options.frames = [](std::int64_t, double) {
            return VideoFrame{testing::flatImage(2, 2, RGBA8{20, 40, 60, 255}), {}};
        };
        // Takes the encoder's place: it drops the frames, and on finish writes a few bytes where
        // the video belongs.
        struct QuietSink final : VideoSink {
            fs::path output;
            explicit QuietSink(fs::path output) : output(std::move(output)) {}
            void append(const Image&) override {}
            void finish() override { AtomicFile::write(output, "video"); }
        };
        options.sink = [](const fs::path& output, PixelSize, std::int64_t) {
            return std::make_unique<QuietSink>(output);
        };
        Project project = smallProject();
        project.slides = {textSlide("a")};
        project.creatives = {
            creativeOn("ios.header", "moving", Motion{.duration = c.seconds, .fps = c.fps})};
        std::vector<ExportProgress> reports;
        Exporter(testing::builtinRenderer(), options)
            .exportProject(project, store, std::nullopt, std::nullopt, ExportLayout::kelto,
                           std::nullopt,
                           [&](const ExportProgress& file) { reports.push_back(file); });

        // The PNGs, then the video's frames, then the video.
        ASSERT_EQ(reports.size(), 3 + c.reported.size());
        const std::string video = (exports() / "ios/ios.header/en-US/moving.mp4").string();
        // Rounded, because a product such as 0.2 times 30 need not come out as a whole number in
        // floating point.
        const std::int64_t count = std::llround(c.seconds * static_cast<double>(c.fps));
        std::vector<std::int64_t> frames;
        double before = 0;
        for (std::size_t index = 0; index < reports.size(); ++index) {
            const ExportProgress& report = reports[index];
            // Progress has to grow with each report, across files and frames alike. For 4 seconds
            // at 30 fps it goes 1, 2, 2.25, 2.5, 2.75, 3.
            EXPECT_GT(report.filesDone(), before) << index;
            before = report.filesDone();
            // The slide and the poster come first. A frame count of 0 marks a report about a whole
            // file.
            if (index < 2) {
                EXPECT_EQ(report.frameCount, 0);
                continue;
            }
            EXPECT_EQ(report.file, video);
            EXPECT_EQ(report.total, 3U);
            // The finished video reads like any other file: counted as done, with no frame count
            // and no frame in its description.
            if (index + 1 == reports.size()) {
                EXPECT_EQ(report.done, 3U);
                EXPECT_EQ(report.frameCount, 0);
                EXPECT_EQ(report.description(), "moving \u00B7 ios.header \u00B7 en-US");
                continue;
            }
            // While the video is under way the count stays at the two images, and the share of
            // frames is added on top.
            EXPECT_EQ(report.done, 2U);
            EXPECT_EQ(report.frameCount, count);
            EXPECT_DOUBLE_EQ(report.filesDone(), 2 + static_cast<double>(report.framesWritten) /
                                                         static_cast<double>(count));
            EXPECT_EQ(report.description(), "moving \u00B7 ios.header \u00B7 en-US: frame " +
                                                std::to_string(report.framesWritten) + " of " +
                                                std::to_string(count));
            frames.push_back(report.framesWritten);
        }
        EXPECT_EQ(frames, c.reported);
    }
}

TEST_F(ExporterTest, AFailedExportListsWhatItWroteSoALaterExportRemovesIt) {
    const ExportManifest::Entry earlier{"android/play.phone/en-US/03-old.png", ExportLayout::kelto,
                                        "play.phone", "en-US"};
    leave({earlier});
    // A folder where the second slide's PNG goes: the rename onto it fails.
    const fs::path blocked = exports() / "android/play.phone/en-US/02-b.png";
    // The folder has something inside, so it can't be replaced as an empty one might be.
    fs::create_directories(blocked / "inside");

    EXPECT_THROW(exportProject(smallProject()), std::system_error);

    // Nothing is deleted; the earlier entry stays beside the new one.
    EXPECT_TRUE(exists("android/play.phone/en-US/01-a.png"));
    EXPECT_TRUE(exists(earlier.path));
    EXPECT_EQ(manifestPaths(exports()),
              (std::vector<std::string>{"android/play.phone/en-US/01-a.png", earlier.path}));

    // Slide a is gone by the next export: the file the failed one wrote goes
    // with the older one.
    fs::remove_all(blocked);
    Project project = smallProject();
    // Slide b is now the first slide, so its file becomes 01-b.png, and neither 01-a.png nor
    // 03-old.png is produced any more.
    project.slides = {textSlide("b")};
    const ExportSummary summary = exportProject(project);
    EXPECT_EQ(summary.removed,
              full({"android/play.phone/en-US/01-a.png", "android/play.phone/en-US/03-old.png"}));
    EXPECT_EQ(manifestPaths(exports()),
              std::vector<std::string>{"android/play.phone/en-US/01-b.png"});

    // A failed video: the poster written before it is listed.
    VideoExporterOptions failing;
    // Throws on the first frame, by which time the poster has been written, so the failure falls
    // between the two files of one creative.
    failing.frames = [](std::int64_t, double) -> VideoFrame {
        throw KeltoError::io("Frame failed.");
    };
    project.slides.clear();
    project.creatives = {creativeOn("ios.header", "moving", Motion{.duration = 0.2})};
    EXPECT_THROW(
        Exporter(testing::builtinRenderer(), failing)
            .exportProject(project, store, std::nullopt, std::nullopt, ExportLayout::kelto),
        KeltoError);
    // The slide's image stays listed although the project has no slides now: a failed export adds
    // what it wrote and drops nothing that is still there.
    EXPECT_EQ(manifestPaths(exports()),
              (std::vector<std::string>{"android/play.phone/en-US/01-b.png",
                                        "ios/ios.header/en-US/moving.png"}));
    EXPECT_FALSE(exists("ios/ios.header/en-US/moving.mp4"));
}

// Forgets the stop a test requested, however the test ends.
struct StopForgotten {
    // The request is shared by the whole process, so one left standing would also stop the exports
    // of the cases and tests that follow.
    ~StopForgotten() { StopRequest::clear(); }
};

// The regular files below the folder, relative to it, the manifest excepted.
std::vector<std::string> filesOnDisk(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The manifest doesn't list itself, so it is left out here to make the result comparable
        // with the paths it lists.
        if (entry.is_regular_file() && entry.path().filename() != ExportManifest::fileName) {
            files.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    // A directory is walked in no particular order, while the lists this is compared with are
    // sorted.
    std::ranges::sort(files);
    return files;
}

// Asked to stop, an export starts no more files and renders no more frames;
// what it wrote is listed for the next export, which removes what is no
// longer produced, and the video under way leaves no temporary file.
TEST_F(ExporterTest, AnExportStoppedOnRequestListsWhatItWroteAndLeavesNoTemporaryFile) {
    Project project = smallProject();
    // Two locales with eight slides each, and one creative with a poster and a video per locale,
    // give the 20 files that the error message counts.
    project.locales = {"en-US", "de-DE"};
    project.slides = {textSlide("a"), textSlide("b"), textSlide("c"), textSlide("d"),
                      textSlide("e"), textSlide("f"), textSlide("g"), textSlide("h")};
    project.creatives = {creativeOn("ios.header", "moving", Motion{.duration = 1})};
    // 16 slides, 2 posters, then 2 videos.
    constexpr std::size_t images = 18;
    const std::string manifestFile = (exports() / ExportManifest::fileName).string();

    struct Case {
        const char* name;
        bool duringVideo;  // else as the first image is written
    };
    for (const Case& each : {Case{"among the images", false}, Case{"during a video", true}}) {
        SCOPED_TRACE(each.name);
        // Declared inside the loop so that the request is cleared at the end of each case, before
        // the next export begins.
        const StopForgotten forgotten;
        fs::remove_all(exports());
        // Atomic because the frames of one batch may be rendered on several threads.
        std::atomic<int> framesRendered = 0;
        std::atomic<bool> sawTemporary = false;
        VideoExporterOptions videos;
        videos.processors = 2;
        videos.frames = [&](std::int64_t n, double) {
            // Looks for the video's temporary file while the video is being made. Without having
            // seen it there, its absence afterwards would prove nothing.
            for (const std::string& name : testing::namesIn(exports() / "ios/ios.header/en-US")) {
                if (name.starts_with("moving.mp4.sb-")) {
                    sawTemporary = true;
                }
            }
            // Frames come in batches of two, so the request arrives within the first batch, made
            // of frames 0 and 1.
            if (n == 1) {
                StopRequest::request();
            }
            ++framesRendered;
            return VideoFrame{testing::flatImage(64, 28, {20, 40, 60, 255}), {}};
        };
        const ExportProgressFunction progress = [&](const ExportProgress&) {
            // The first report comes once an image is written, so the stop falls among the images.
            // Later reports only repeat the request.
            if (!each.duringVideo) {
                StopRequest::request();
            }
        };
        try {
            Exporter(testing::builtinRenderer(), videos)
                .exportProject(project, store, std::nullopt, std::nullopt, ExportLayout::kelto,
                               std::nullopt, progress);
            ADD_FAILURE() << "the export did not stop";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::io);
            // How many files were finished depends on timing, so the expected number is counted on
            // disk instead of being fixed in the test.
            EXPECT_EQ(std::string(error.what()),
                      "The export stopped when Kelto was asked to quit: it wrote " +
                          std::to_string(filesOnDisk(exports()).size()) +
                          " of 20 files, listed in " + manifestFile + ".");
        }
        // The manifest and the disk have to agree exactly: a written file that isn't listed would
        // be overlooked by later exports, and a temporary file left behind would show up here.
        EXPECT_EQ(manifestPaths(exports()), filesOnDisk(exports()));
        EXPECT_FALSE(exists("ios/ios.header/en-US/moving.mp4"));
        if (each.duringVideo) {
            EXPECT_TRUE(sawTemporary);
            // The batch under way may finish, but no other one starts.
            EXPECT_LE(framesRendered, 2);
            // All the images were done before the first video began, and neither video was
            // completed.
            EXPECT_EQ(filesOnDisk(exports()).size(), images);
        } else {
            EXPECT_EQ(framesRendered, 0);
            // An upper bound, because images already in progress when the stop is asked for may
            // still be finished.
            EXPECT_LE(filesOnDisk(exports()).size(), images);
        }
    }

    // Slide h is gone by the next export: its files go.
    Project fewer = project;
    // This builds on the last case of the loop, which left all 18 images in place, the two of
    // slide h among them.
    fewer.slides.pop_back();
    const ExportSummary summary =
        exportProject(fewer, std::vector{*StoreTarget::named("play.phone")});
    EXPECT_EQ(summary.removed,
              full({"android/play.phone/de-DE/08-h.png", "android/play.phone/en-US/08-h.png"}));
    // The posters belong to a canvas outside this export's targets, so they remain both on disk
    // and in the manifest.
    EXPECT_EQ(manifestPaths(exports()), filesOnDisk(exports()));
}

TEST_F(ExporterTest, AnErrorNamesTheSlideTargetAndLocaleOfItsFile) {
    // A folder where the second slide's PNG goes: the rename onto it fails.
    fs::create_directories(exports() / "android/play.phone/en-US/02-b.png/inside");
    try {
        exportProject(smallProject());
        ADD_FAILURE() << "exported onto a folder";
    } catch (const std::system_error& error) {
        const std::string message = error.what();
        // The prefix names the job the way a progress report does: slide, target and locale.
        EXPECT_TRUE(message.starts_with("b \u00B7 play.phone \u00B7 en-US: ")) << message;
        EXPECT_TRUE(message.ends_with(": " + error.code().message())) << message;
        // The system's text must occur exactly once. A std::system_error adds the text of its code
        // to its message, so building a new one from the complete old message would repeat it.
        EXPECT_EQ(message.find(error.code().message()), message.rfind(error.code().message()))
            << message;
    }

    VideoExporterOptions failing;
    failing.frames = [](std::int64_t, double) -> VideoFrame {
        throw KeltoError::io("Could not allocate a 15120000\u00d727290232 layer.");
    };
    Project project = smallProject();
    project.slides.clear();
    project.creatives = {creativeOn("ios.header", "moving", Motion{.duration = 0.2})};
    // A KeltoError keeps its kind and its own words; the name of the job is put in front.
    expectError(
        [&] {
            Exporter(testing::builtinRenderer(), failing)
                .exportProject(project, store, std::nullopt, std::nullopt, ExportLayout::kelto);
        },
        KeltoError::Kind::io,
        "moving \u00B7 ios.header \u00B7 en-US: Could not allocate a 15120000\u00d727290232 "
        "layer.");
}

// Takes the frames of a video and keeps none.
struct DiscardingSink final : VideoSink {
    void append(const Image&) override {}
    void finish() override {}
};

TEST_F(ExporterTest, APackageGoneBeforeOrDuringTheExportFailsAndIsNeverMadeAgain) {
    // Built from the path alone, so the text stays valid after the folder has been deleted.
    const std::string gone =
        "The package " + package.path().string() + " is gone; the export stopped.";
    // A second temporary folder, so that the package can be moved to a place that isn't affected
    // by what happens at the old path.
    const testing::TemporaryFolder aside;
    const fs::path elsewhere = aside / "moved";
    Project project = smallProject();
    project.creatives = {creativeOn("ios.header", "moving", Motion{.duration = 0.2})};

    // Deleted before the export begins.
    fs::remove_all(package.path());
    // The store was made while the package existed, so the export itself has to notice that it is
    // gone.
    expectError([&] { exportProject(project); }, KeltoError::Kind::notFound, gone);
    EXPECT_FALSE(fs::exists(package.path()));

    // Deleted, or moved away and another folder made in its place, once
    // the images are written: the video is the last write before the
    // manifest.
    struct Case {
        std::string what;
        std::function<void()> takeAway;
    };
    // In the second case a folder stands at the package's path again. Checking that the path
    // exists isn't enough there; the exporter has to notice that it is a different folder.
    const std::vector<Case> cases = {
        {"deleted", [&] { fs::remove_all(package.path()); }},
        {"replaced",
         [&] {
             fs::rename(package.path(), elsewhere);
             fs::create_directory(package.path());
         }},
    };
    for (const Case& c : cases) {
        // Neither the deletion above nor a finished case leaves a folder at this path, so each
        // case starts by making one.
        fs::create_directory(package.path());
        VideoExporterOptions removing;
        removing.frames = [](std::int64_t, double) {
            return VideoFrame{testing::flatImage(2, 2, RGBA8{0, 0, 0, 255}), {}};
        };
        // The sink is requested when the video starts, which is after the images. That makes it
        // the place to take the package away with just the video and the manifest left to write.
        removing.sink = [&](const fs::path&, PixelSize, std::int64_t) {
            c.takeAway();
            return std::make_unique<DiscardingSink>();
        };
        expectError(
            [&] {
                Exporter(testing::builtinRenderer(), removing)
                    .exportProject(project, store, std::nullopt, std::nullopt, ExportLayout::kelto);
            },
            KeltoError::Kind::notFound, gone);
        if (c.what == "deleted") {
            EXPECT_FALSE(fs::exists(package.path()));
        } else {
            // The folder put in its place stays empty: it gets neither a manifest nor an export
            // folder.
            EXPECT_TRUE(fs::is_empty(package.path()));
            // What was written before the move went along with the package and isn't cleaned up.
            EXPECT_TRUE(fs::exists(elsewhere / "exports/android/play.phone/en-US/01-a.png"));
            fs::remove_all(package.path());
        }
    }
}

// A video takes a while: a package deleted while its frames are written
// stops it at the next batch, unfinished, with the export's own error.
TEST_F(ExporterTest, APackageDeletedDuringAVideoStopsItAtTheNextBatch) {
    Project project = smallProject();
    const Motion motion{.duration = 0.4};
    project.creatives = {creativeOn("ios.header", "moving", motion)};
    // Holds references to the test's variables because the exporter owns the sink, and the counts
    // are read after the export has failed.
    struct CountingSink final : VideoSink {
        CountingSink(std::int64_t& appended, bool& finished)
            : appended(appended), finished(finished) {}
        void append(const Image&) override { ++appended; }
        void finish() override { finished = true; }
        std::int64_t& appended;
        bool& finished;
    };
    std::int64_t appended = 0;
    bool finished = false;
    VideoExporterOptions removing;
    removing.processors = 2;
    removing.frames = [&](std::int64_t n, double) {
        // The package disappears while the first batch is being rendered, with the video's sink in
        // use.
        if (n == 0) {
            fs::remove_all(package.path());
        }
        return VideoFrame{testing::flatImage(2, 2, RGBA8{0, 0, 0, 255}), {}};
    };
    removing.sink = [&](const fs::path&, PixelSize, std::int64_t) {
        return std::make_unique<CountingSink>(appended, finished);
    };

    expectError(
        [&] {
            Exporter(testing::builtinRenderer(), removing)
                .exportProject(project, store, std::nullopt, std::nullopt, ExportLayout::kelto);
        },
        KeltoError::Kind::notFound,
        "The package " + package.path().string() + " is gone; the export stopped.");
    // The sink is never told to finish, so a cut-off video isn't completed as if it were whole.
    EXPECT_FALSE(finished);
    // Some frames did reach the sink, which shows that the stop came during the video and not
    // before it; fewer than all of them shows that it didn't wait for the end.
    EXPECT_GT(appended, 0);
    EXPECT_LT(appended, frameCount(motion));
    EXPECT_FALSE(fs::exists(package.path()));
}

// Only a regular file is replaced, so a FIFO where any file of the export
// goes (an image, a video, the manifest) stops it before the first render.
TEST_F(ExporterTest, AFIFOWhereAnyFileGoesFailsBeforeAnythingIsRendered) {
    Project project = smallProject();
    project.creatives = {creativeOn("ios.header", "moving", Motion{.duration = 0.2})};
    std::int64_t framesRendered = 0;
    VideoExporterOptions counting;
    // Counts the frames of the video. Images don't pass through here, so the list of files below
    // is what shows that none of them was written.
    counting.frames = [&](std::int64_t, double) {
        ++framesRendered;
        return VideoFrame{testing::flatImage(2, 2, RGBA8{0, 0, 0, 255}), {}};
    };
    counting.sink = [](const fs::path&, PixelSize, std::int64_t) {
        return std::make_unique<DiscardingSink>();
    };
    struct Case {
        std::string path;
        std::string job;  // what leads the error
    };
    // The manifest belongs to no slide, target or locale, so its error has no prefix.
    const std::vector<Case> cases = {
        {"android/play.phone/en-US/02-b.png", "b \u00B7 play.phone \u00B7 en-US: "},
        {"ios/ios.header/en-US/moving.mp4", "moving \u00B7 ios.header \u00B7 en-US: "},
        {".kelto-export.json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case begins with an empty export folder, so that the FIFO of the case before
        // doesn't cause the failure.
        fs::remove_all(exports());
        const fs::path fifo = exports() / c.path;
        fs::create_directories(fifo.parent_path());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        expectError(
            [&] {
                Exporter(testing::builtinRenderer(), counting)
                    .exportProject(project, store, std::nullopt, std::nullopt, ExportLayout::kelto);
            },
            KeltoError::Kind::invalid, c.job + fifo.string() + " is not a regular file.");
        // The FIFO has to be the one entry that isn't a folder. For the video and the manifest
        // this shows that places written late are checked before the first image is written.
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(exports())) {
            if (!entry.is_directory()) {
                files.push_back(fs::relative(entry.path(), exports()).string());
            }
        }
        EXPECT_EQ(files, std::vector<std::string>{c.path});
        EXPECT_EQ(framesRendered, 0);
    }
}

// A store that spells two locales alike would get both in one folder of a
// fastlane export: nothing is written, and the error names both locales
// and the store's code.
TEST_F(ExporterTest, TwoLocalesOfOneStoreFolderAreNamedBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> locales;
        std::string target;
        std::string message;
    };
    const std::string keep = ". Keep one of them, or export with the kelto layout.";
    // The error names the first two locales that share a folder, in the project's order: with
    // en-US, he and iw it is the pair he and iw. The last two rows hold the same pair in opposite
    // order, for a different store each, and the shared code changes from es-419 to es-MX.
    const std::vector<Case> cases = {
        {{"ja", "ja-JP"},
         "ios.iphone-6.9",
         "Locales ja and ja-JP are both App Store Connect's ja, so their images would both be "
         "written to fastlane/screenshots/ja/01_ios.iphone-6.9.png" +
             keep},
        {{"en-US", "he", "iw"},
         "play.phone",
         "Locales he and iw are both Google Play's iw-IL, so their images would both be written "
         "to fastlane/metadata/android/iw-IL/images/phoneScreenshots/01_a.png" +
             keep},
        {{"es-MX", "es-419"},
         "play.phone",
         "Locales es-MX and es-419 are both Google Play's es-419, so their images would both be "
         "written to fastlane/metadata/android/es-419/images/phoneScreenshots/01_a.png" +
             keep},
        {{"es-419", "es-MX"},
         "ios.header",
         "Locales es-419 and es-MX are both App Store Connect's es-MX, so their images would both "
         "be written to fastlane/creatives/es-MX/ios.header/art.png" +
             keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Project project = smallProject();
        project.locales = c.locales;
        project.targets = {c.target};
        // Present in each case, so in the first one art.png would clash as well. The error still
        // names the slide's image, since slides come before creatives.
        project.creatives = {creativeOn("ios.header", "art")};
        expectError([&] { exportProject(project, std::nullopt, ExportLayout::fastlane); },
                    KeltoError::Kind::invalid, c.message);
        EXPECT_FALSE(fs::exists(exports()));
    }
}

// fastlane's upload tools refuse a folder named by a language the store
// has no listing in: such a locale gets no folder in that store's part of
// the tree, the summary says so, and what an earlier export put there goes.
TEST_F(ExporterTest, AFastlaneExportLeavesOutLocalesAStoreHasNoLanguageFor) {
    Project project = smallProject();
    project.slides.pop_back();
    // Play has a listing for both fil and en-IN and the App Store for neither, so one project
    // shows both outcomes.
    project.locales = {"en-US", "fil", "en-IN"};
    project.targets = {"ios.iphone-6.9", "play.phone"};
    project.creatives = {creativeOn("ios.header", "art")};
    const ExportManifest::Entry earlier{"fastlane/screenshots/fil/01_ios.iphone-6.9.png",
                                        ExportLayout::fastlane, "ios.iphone-6.9", "fil"};
    leave({earlier});

    const ExportSummary summary = exportProject(project, std::nullopt, ExportLayout::fastlane);

    // Three locales for the Play phone, but just en-US for the iPhone screenshots and the
    // creative.
    EXPECT_EQ(summary.files, full({
                                 "fastlane/creatives/en-US/ios.header/art.png",
                                 "fastlane/metadata/android/en-IN/images/phoneScreenshots/01_a.png",
                                 "fastlane/metadata/android/en-US/images/phoneScreenshots/01_a.png",
                                 "fastlane/metadata/android/fil/images/phoneScreenshots/01_a.png",
                                 "fastlane/screenshots/en-US/01_ios.iphone-6.9.png",
                             }));
    EXPECT_EQ(summary.removed, full({earlier.path}));
    // The folder of the left-out locale is gone too, not merely emptied.
    EXPECT_EQ(testing::namesIn(exports() / "fastlane/screenshots"),
              std::vector<std::string>{"en-US"});
    EXPECT_EQ(testing::namesIn(exports() / "fastlane/creatives"),
              std::vector<std::string>{"en-US"});
    std::vector<Issue> unlisted;
    for (const Issue& issue : summary.issues) {
        if (issue.code == "locale.app-store" || issue.code == "locale.play") {
            unlisted.push_back(issue);
        }
    }
    // One issue per locale, although both the iPhone and the header canvas leave it out. They come
    // in byte order, en-IN before fil, and not in the project's order.
    EXPECT_EQ(unlisted, (std::vector{Linter::unlistedLocale(Platform::ios, "en-IN"),
                                     Linter::unlistedLocale(Platform::ios, "fil")}));
    EXPECT_NE(unlisted.front().message.find("a fastlane export leaves them out"),
              std::string::npos);

    // A target given for this export alone, which the linter doesn't see,
    // is judged the same.
    project.targets = {};
    project.creatives = {};
    const ExportSummary given =
        exporter.exportProject(project, store, std::vector{StoreTarget::iphone69()},
                               std::vector<std::string>{"fil"}, ExportLayout::fastlane);
    // The one locale given has no listing in the store, so there is nothing to write. That is no
    // error, and the issue tells the caller why the export is empty.
    EXPECT_TRUE(given.files.empty());
    EXPECT_NE(std::ranges::find(given.issues, Linter::unlistedLocale(Platform::ios, "fil")),
              given.issues.end());
}

TEST_F(ExporterTest, ALinkBeneathTheExportFolderIsRefusedBeforeAnythingIsWritten) {
    const testing::TemporaryFolder outside;
    fs::create_directories(exports());
    // The link points to a folder that exists and could be written to, so nothing but a check of
    // where it leads keeps the images out.
    fs::create_directory_symlink(outside.path(), exports() / "android");

    try {
        exportProject(smallProject());
        ADD_FAILURE() << "exported through a link";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
        EXPECT_NE(std::string(error.what()).find("leads outside"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_FALSE(exists(".kelto-export.json"));
}

// A link that leads nowhere is a link all the same: refused, named, before
// anything is written, not met late as a missing folder.
TEST_F(ExporterTest, ADanglingLinkInTheExportIsRefusedNamingIt) {
    const testing::TemporaryFolder outside;
    // Once the link stands for a folder on the way and once for the image itself; both are
    // reported for the job of the first image.
    for (const std::string place : {"android", "android/play.phone/en-US/01-a.png"}) {
        SCOPED_TRACE(place);
        fs::remove_all(exports());
        fs::create_directories((exports() / place).parent_path());
        // The link's target doesn't exist. A test that follows links would call this path missing,
        // so the link itself has to be looked at.
        fs::create_symlink(outside / "nothing", exports() / place);
        expectError([&] { exportProject(smallProject()); }, KeltoError::Kind::invalid,
                    "a \u00B7 play.phone \u00B7 en-US: " + (exports() / place).string() +
                        " leads outside " + package.path().string() + " (to " +
                        (outside / "nothing").string() +
                        "). Kelto writes the files it names only inside the package.");
        EXPECT_TRUE(fs::is_empty(outside.path()));
        EXPECT_FALSE(exists(".kelto-export.json"));
    }
}

TEST_F(ExporterTest, AFileLinkedOutOfTheExportIsRefusedAndAFIFOIsNeverReplaced) {
    const testing::TemporaryFolder outside;
    // Known content, so that a write through the link would show.
    AtomicFile::write(outside / "away.png", "kept");
    const fs::path first = exports() / "android/play.phone/en-US/01-a.png";
    fs::create_directories(first.parent_path());
    fs::create_symlink(outside / "away.png", first);
    try {
        exportProject(smallProject());
        ADD_FAILURE() << "exported through a link";
    } catch (const KeltoError& error) {
        EXPECT_NE(std::string(error.what()).find("leads outside"), std::string::npos);
    }
    EXPECT_EQ(bytesOf(outside / "away.png"), "kept");
    // No temporary file was left beside the link either.
    EXPECT_EQ(testing::namesIn(first.parent_path()), std::vector<std::string>{"01-a.png"});

    fs::remove(first);
    ASSERT_EQ(mkfifo(first.c_str(), 0600), 0);
    expectError([&] { exportProject(smallProject()); }, KeltoError::Kind::invalid,
                "a \u00B7 play.phone \u00B7 en-US: " + first.string() + " is not a regular file.");
    // Asks about the entry itself without following links: the FIFO is still there and wasn't
    // replaced by an image.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(first)));
}

TEST_F(ExporterTest, TargetsAndLocalesNamedTwiceMakeOneJobPerFile) {
    Project project = smallProject();
    // A repeated target or locale would otherwise mean two jobs writing the same file.
    project.targets = {"play.phone", "ios.iphone-6.9", "play.phone"};
    project.locales = {"en-US", "en-US"};
    project.slides.pop_back();

    const ExportSummary summary = exportProject(project);

    // Plain byte order: every Android file before every iOS file.
    const std::vector<std::string> written = {"android/play.phone/en-US/01-a.png",
                                              "ios/ios.iphone-6.9/en-US/01-a.png"};
    EXPECT_EQ(summary.files, full(written));
    EXPECT_EQ(manifestPaths(exports()), written);

    // The same with lists given for this export alone. It uses the other layout, so the two files
    // written above stay listed and the manifest grows to three.
    const ExportSummary given = exporter.exportProject(
        project, store, std::vector{StoreTarget::playPhone(), StoreTarget::playPhone()},
        std::vector<std::string>{"en-US", "en-US"}, ExportLayout::fastlane);
    EXPECT_EQ(given.files.size(), 1U);
    EXPECT_EQ(manifestPaths(exports()).size(), 3U);
}

// An export, or every look's export together, is one burst of work: the
// heap is set for work once and released once, when it ends; the process's
// backgrounds of every target are kept while it runs, and no more than the
// budget at rest once it is over.
TEST_F(ExporterTest, AnExportIsOneBurstOfWorkAfterWhichTheCachesAreAtRest) {
    // Records the calls made to the heap, in order, for as long as it lives.
    const testing::RecordingHeap heap;
    Project project = smallProject();
    // Enough targets for their backgrounds together to exceed what the cache may keep at rest.
    for (const StoreTarget& target : {StoreTarget::iphone69(), StoreTarget::ipad13(),
                                      StoreTarget::playTablet10()}) {
        project.targets.push_back(target.id);
    }
    std::atomic<std::int64_t> mostKept{0};
    const ExportSummary summary = exporter.exportProject(
        project, store, std::nullopt, std::nullopt, ExportLayout::kelto, std::nullopt,
        [&](const ExportProgress&) {
            // Raises the stored maximum without a lock. A failed exchange loads the current value
            // into most, and the loop ends when the new value is stored or turns out not to be
            // larger.
            std::int64_t kept = BackgroundCache::shared().keptBytes();
            std::int64_t most = mostKept;
            while (kept > most && !mostKept.compare_exchange_weak(most, kept)) {
            }
        });
    // Two slides on four targets.
    EXPECT_EQ(summary.files.size(), 8U);
    // The cache has to exceed its resting budget during the export, otherwise the check after it
    // would pass without anything having been released.
    EXPECT_GT(mostKept, BackgroundCache::budget.atRest);
    EXPECT_LE(BackgroundCache::shared().keptBytes(), BackgroundCache::budget.atRest);
    // One set of calls for eight files: the heap isn't switched back and forth between them.
    EXPECT_THAT(heap.calls(), ::testing::ElementsAre("keep", "restore", "trim"));

    exporter.exportLooks(project, store, std::nullopt, std::nullopt, ExportLayout::kelto);
    // Exporting the looks adds one more set of the same three calls, for all of its work together.
    EXPECT_THAT(heap.calls(),
                ::testing::ElementsAre("keep", "restore", "trim", "keep", "restore", "trim"));
    EXPECT_FALSE(WorkBurst::active());
}

TEST(ExporterSample, TheSampleExportsInBothLayoutsAndASecondExportRemovesNothing) {
    const testing::TemporaryFolder folder;
    const fs::path package = testing::samplePackage();
    const FileProjectStore sample(package);
    Project project = sample.load();
    // A tenth of a second of its loop keeps the video cheap.
    Motion& motion = *project.creatives.at(0).motion;
    motion.duration = 0.1;
    motion.scenes.reset();
    const Exporter exporter(testing::builtinRenderer());
    const std::vector<std::string> english = {"en-US"};

    // The directory argument sends the files to the temporary folder, so the sample package is
    // read but gets no export folder of its own.
    const ExportSummary own = exporter.exportProject(project, sample, std::nullopt, english,
                                                     ExportLayout::kelto, folder.path());
    // Three slides on two targets, plus the poster and the video of the creative.
    EXPECT_EQ(own.files.size(), 3U * 2U + 2U);
    EXPECT_EQ(own.files.front(), (folder / "android/play.phone/en-US/01-home.png").string());
    EXPECT_TRUE(fs::exists(folder / "ios/ios.header/en-US/header.png"));
    EXPECT_TRUE(fs::exists(folder / "ios/ios.header/en-US/header.mp4"));

    // The same export again writes the same files. Those the manifest lists are all produced once
    // more, so none of them is stale.
    const ExportSummary again = exporter.exportProject(project, sample, std::nullopt, english,
                                                       ExportLayout::kelto, folder.path());
    EXPECT_EQ(again.files, own.files);
    EXPECT_TRUE(again.removed.empty());

    // Goes into the same folder as the export above. An export compares itself with the entries of
    // its own layout, so the kelto files stay.
    const ExportSummary fastlane = exporter.exportProject(project, sample, std::nullopt, english,
                                                          ExportLayout::fastlane, folder.path());
    EXPECT_TRUE(fastlane.removed.empty());
    EXPECT_TRUE(fs::exists(folder / "fastlane/creatives/en-US/ios.header/header.mp4"));
    EXPECT_TRUE(fs::exists(folder / "fastlane/screenshots/en-US/03_ios.iphone-6.9.png"));
    // The manifest holds the entries of both layouts side by side.
    EXPECT_EQ(manifestPaths(folder.path()).size(), own.files.size() + fastlane.files.size());
    EXPECT_TRUE(std::ranges::none_of(
        own.issues, [](const Issue& issue) { return issue.code.starts_with("asset."); }));
}

TEST(ExporterDedupe, TheFirstOfEqualLinesWinsThenTheMostSevereComeFirstInByteOrder) {
    using Severity = Issue::Severity;
    Issue first(Severity::warning, "text.long", "Long.", "a", std::nullopt, std::nullopt, "one");
    Issue second = first;
    // The two issues differ in nothing but the element, which doesn't count when issues are
    // compared for duplicates.
    second.element = "two";
    const std::vector<Issue> issues = {
        first,
        Issue(Severity::info, "b.info", "B."),
        second,
        Issue(Severity::error, "z.error", "Z."),
        Issue(Severity::warning, "a.warning", "A."),
        Issue(Severity::error, "a.error", "A."),
    };
    // Six issues become five. Errors come before warnings and warnings before info; within one
    // severity the code decides, so a.error precedes z.error.
    const std::vector<Issue> kept = Exporter::dedupe(issues);
    ASSERT_EQ(kept.size(), 5U);
    EXPECT_EQ(kept[0].code, "a.error");
    EXPECT_EQ(kept[1].code, "z.error");
    EXPECT_EQ(kept[2].code, "a.warning");
    EXPECT_EQ(kept[3].code, "text.long");
    // The surviving issue keeps the element of the one that came first in the input.
    EXPECT_EQ(kept[3].element, "one");
    EXPECT_EQ(kept[4].code, "b.info");
}

TEST(ExportSummaryJSON, AllFourFieldsAreWrittenAndRequired) {
    const ExportSummary summary{"/p/exports", {"/p/exports/a.png"}, {}, {}};
    // Empty lists are written out as [] instead of being left out, so a reader finds all four
    // keys.
    EXPECT_EQ(
        canonicalJSON(encodeJSON(summary)),
        "{\n  \"directory\": \"/p/exports\",\n  \"files\": [\n    \"/p/exports/a.png\"\n  ],\n"
        "  \"issues\": [],\n  \"removed\": []\n}\n");
    EXPECT_EQ(decodeJSON<ExportSummary>(canonicalJSON(encodeJSON(summary))), summary);
    // The text lacks "removed". It is refused rather than read as an empty list.
    EXPECT_THROW(decodeJSON<ExportSummary>(R"({"directory": "/p", "files": [], "issues": []})"),
                 DecodingError);
}

}  // namespace
}  // namespace kelto

namespace kelto {
namespace {

// Everything below the folder, links not followed: kind, bytes and inode of
// each entry, as any change would show.
std::map<std::string, std::string> snapshotOf(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        // lstat describes a link itself, where stat would describe what the link points to.
        lstat(entry.path().c_str(), &status);
        // The inode shows a file that was replaced by one with the same bytes, which comparing
        // contents would miss.
        std::string stamp = std::to_string(status.st_ino) + " " + std::to_string(status.st_mode);
        // Bytes are read from regular files alone; folders have none to read, and opening a FIFO
        // could block.
        if (S_ISREG(status.st_mode)) {
            stamp += " " + bytesOf(entry.path());
        }
        entries.emplace(entry.path().lexically_relative(folder).string(), stamp);
    }
    return entries;
}

// Another export somewhere else: the files this one writes, a manifest
// listing them and a stale file, and a file named as a write that never
// ended names its temporary file.
void writeVictim(const fs::path& folder) {
    // Each kind of file tempts a different step of an export that strays in here: the images and
    // the video could be overwritten, 09-gone.png swept as stale, and the .tmp file cleared as
    // left over from an unfinished write.
    const std::vector<std::string> files = {
        "android/play.phone/en-US/01-a.png",
        "android/play.phone/en-US/09-gone.png",
        "android/play.phone/en-US/.01-a.png.01234567-89AB-CDEF-0123-456789ABCDEF.tmp",
        "ios/ios.header/en-US/moving.png",
        "ios/ios.header/en-US/moving.mp4",
        "fastlane/metadata/android/en-US/images/phoneScreenshots/1_en-US.png"};
    for (const std::string& file : files) {
        fs::create_directories((folder / file).parent_path());
        AtomicFile::write(folder / file, "not ours");
    }
    // Listing the stale file makes it look like something an export may delete. A sweep that went
    // through the link would act on this manifest.
    AtomicFile::write(
        folder / ".kelto-export.json",
        canonicalJSON(nlohmann::json{{"files",
                                      {{{"path", "android/play.phone/en-US/09-gone.png"},
                                        {"layout", "kelto"},
                                        {"target", "play.phone"},
                                        {"locale", "en-US"}}}}}));
}

// The folder of an export, swapped for a link to another export outside the
// package after the plan and between the writes (once `afterFiles` files
// are written, as progress reports them): nothing outside changes, and the
// export fails naming the link. One thread, so that the files come in
// turn.
TEST(ExportSwapTest, AFolderSwappedForALinkDuringAnExportIsNeverWrittenThrough) {
    struct Case {
        std::string what;
        std::string swapped;  // relative to the package
        // Number of finished files after which the folder is swapped. The base export has four,
        // and the look adds two slides and a poster to make 7, so 7 falls just before the look's
        // video and 8 just before its manifest.
        std::size_t afterFiles;
        ExportLayout layout = ExportLayout::kelto;
        bool looks = false;  // exported with exportLooks
        bool withLook = false;
    };
    // Three images (two slides and a poster), then the video, then the
    // manifest and its sweep; with looks, the base's four files, the look's,
    // then the clearing of the look "gone".
    const std::vector<Case> cases = {
        {"images", "exports", 1},
        {"images, fastlane", "exports", 1, ExportLayout::fastlane},
        {"video", "exports", 3},
        {"manifest and sweep", "exports", 4},
        {"look", "exports/variants/warm", 1, ExportLayout::kelto, true, true},
        {"look's video", "exports/variants/warm", 7, ExportLayout::kelto, true, true},
        {"look's manifest", "exports/variants/warm", 8, ExportLayout::kelto, true, true},
        {"clearing looks gone", "exports/variants", 4, ExportLayout::kelto, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::TemporaryFolder temporary;
        const fs::path package = temporary / "Shop.kelto";
        const fs::path outside = temporary / "outside";
        fs::create_directories(package / "exports/variants/gone");
        writeVictim(outside);
        // The folder of a look that the project doesn't have, filled the same way, so that
        // clearing old looks has something to delete.
        writeVictim(package / "exports/variants/gone");
        // Taken before the export, since the point is that the folder outside comes through with
        // the same entries, bytes and inodes.
        const std::map<std::string, std::string> before = snapshotOf(outside);
        const fs::path place = package / c.swapped;
        // Made up front so that the swap has a folder to rename, even if the export hasn't created
        // it by then.
        fs::create_directories(place);

        Project project = smallProject();
        project.creatives = {creativeOn("ios.header", "moving", Motion{.duration = 0.2})};
        if (c.withLook) {
            // The empty patch changes nothing in the project; the look is there to give the export
            // a second folder to write.
            project.variants = {Variant{.id = "warm", .patch = JSONValue::Object{}}};
        }
        std::size_t files = 0;
        const auto swap = [&] {
            // The real folder is moved aside under another name and the link takes its path, so
            // the exporter finds the path it checked earlier leading somewhere else.
            fs::rename(place, place.string() + ".real");
            fs::create_directory_symlink(outside, place);
        };
        const ExportProgressFunction progress = [&](const ExportProgress& report) {
            // Reports about frames within a video are left out, so the counter follows finished
            // files. Comparing for equality makes the swap happen once.
            if (report.frameCount == 0 && ++files == c.afterFiles) {
                swap();
            }
        };
        const FileProjectStore store(package);
        const Exporter exporter(testing::builtinRenderer());
        tbb::task_arena oneThread(1);
        try {
            // The calling thread joins the arena and is the one thread in it, so the parallel work
            // inside runs on it piece by piece.
            oneThread.execute([&] {
                if (c.looks) {
                    exporter.exportLooks(project, store, std::nullopt, std::nullopt, c.layout,
                                         progress);
                } else {
                    exporter.exportProject(project, store, std::nullopt, std::nullopt, c.layout,
                                           std::nullopt, progress);
                }
            });
            ADD_FAILURE() << "exported through the link after " << files << " files";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
            // The message has to name the swapped folder itself, whichever file the export was
            // about to write or remove.
            EXPECT_THAT(error.what(), ::testing::HasSubstr(place.string() + " leads outside " +
                                                           package.string()));
        }
        // Compared after the failure: one file created, replaced or deleted through the link would
        // make the two snapshots differ.
        EXPECT_EQ(snapshotOf(outside), before);
    }
}

}  // namespace
}  // namespace kelto
