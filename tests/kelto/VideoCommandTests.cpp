#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KeltoRun.hpp"
#include "TestSupport/RunningProgram.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestPaths.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::contents;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::exitedWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kelto;
using testing::lines;
using ::testing::MatchesRegex;
using testing::ProgramRun;
using ::testing::StartsWith;
using testing::TemporaryFolder;
using testing::writeText;

// Creatives in motion last 0.2 s: a video of two frames.
std::string creativesProject(const std::string& headerMotion = R"({"duration": 0.2, "fps": 10})") {
    return R"({"appName": "Shop", "locales": ["de-DE", "en-US"], "schemaVersion": 5,
  )" + testing::themeField +
           R"(
  "creatives": [
    {"canvas": "ios.header", "headline": {"de-DE": "Hallo"}, "id": "header",
     "motion": )" +
           headerMotion + R"(},
    {"canvas": "ios.header", "headline": {"de-DE": "Still"}, "id": "still"},
    {"canvas": "ios.header", "id": "a/../../x", "motion": {"duration": 0.2, "fps": 10}}
  ],
  "slides": [{"archetype": "text-only", "headline": {"de-DE": "Hallo"}, "id": "s"}],
  "targets": ["ios.iphone-6.9"]})";
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class VideoCommandTest : public ::testing::Test {
protected:
    void SetUp() override { writeText(package / "project.json", creativesProject()); }

    ProgramRun video(std::vector<std::string> options) {
        options.insert(options.begin(), {"video", "-p", "Shop.kelto"});
        return kelto(options, folder.path());
    }

    TemporaryFolder folder;
    fs::path package = folder / "Shop.kelto";
};

TEST_F(VideoCommandTest, WritesTheDefaultFileWithProgress) {
    const ProgramRun run = video({"-c", "header"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const fs::path file = package / "renders" / "header-ios.header-de-DE.mp4";
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_THAT(run.standardError, MatchesRegex("(\r[ 0-9][ 0-9][0-9]%)*\r100%\n"));
    const std::vector<std::string> printed = lines(run.standardOutput);
    ASSERT_GE(printed.size(), 2U);
    EXPECT_EQ(printed.front(), file.string());
    EXPECT_THAT(printed.back(), MatchesRegex("Done in [0-9]+\\.[0-9]s"));
}

TEST_F(VideoCommandTest, OutIsTakenFromTheCurrentFolderAndAnyLocaleIsAccepted) {
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    const ProgramRun run =
        kelto({"video", "-p", package.string(), "-c", "header", "-l", "fr-FR", "--out", "clip.mp4"},
              elsewhere);
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(lines(run.standardOutput).front(), (elsewhere / "clip.mp4").string());
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "clip.mp4"));
    EXPECT_FALSE(fs::exists(package / "renders"));
}

TEST_F(VideoCommandTest, OnlyCreativesAreLookedFor) {
    const ProgramRun run = video({"-c", "s"});
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_THAT(run.standardError,
                StartsWith("Error: No creative s. Creatives: header, still, a/../../x.\n"));
    EXPECT_THAT(run.standardError, HasSubstr("Usage"));

    const ProgramRun missing = video({});
    EXPECT_EQ(missing.exitCode, 64);
}

// Whether a creative moves is the exporter's to say; no progress comes first.
TEST_F(VideoCommandTest, AStillCreativeFailsBeforeAnyProgress) {
    const ProgramRun run = video({"-c", "still"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.standardError, StartsWith("Error: "));
    EXPECT_THAT(run.standardOutput, IsEmpty());
}

TEST_F(VideoCommandTest, ACreativeIDThatLeavesRendersIsRefused) {
    const ProgramRun run = video({"-c", "a/../../x"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.standardError, StartsWith("Error: Creative id"));
    EXPECT_FALSE(fs::exists(package / "renders"));
    EXPECT_FALSE(fs::exists(folder / "x-ios.header-de-DE.mp4"));
}

TEST_F(VideoCommandTest, ALinkedRendersFolderLeadingOutIsRefused) {
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, package / "renders");
    const ProgramRun run = video({"-c", "header"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.standardError,
                StartsWith("Error: " + (package / "renders").string() + " leads outside "));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// What the video could never replace is refused before the first frame:
// nothing is encoded and no progress is shown.
TEST_F(VideoCommandTest, AnOutputThatIsNoRegularFileFailsBeforeTheFirstFrame) {
    const fs::path taken = folder / "taken.mp4";
    fs::create_directories(taken);
    const fs::path fifo = folder / "fifo.mp4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path linkToFifo = folder / "link.mp4";
    fs::create_symlink(fifo, linkToFifo);
    const struct {
        fs::path out;
        std::string error;
        int exitCode = 1;
    } cases[] = {
        {taken,
         "Error: --out names a folder (" + taken.string() +
             "): give the name of the file to write in it.\nUsage: kelto video [OPTIONS]\nSee "
             "'kelto video --help' for more information.\n",
         64},
        {fifo, "Error: " + fifo.string() + " is not a regular file.\n"},
        {linkToFifo, "Error: " + linkToFifo.string() + " is not a regular file.\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = video({"-c", "header", "-o", c.out.string()});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.out;
        EXPECT_EQ(run.standardError, c.error);
        EXPECT_THAT(run.standardOutput, IsEmpty());
    }
    EXPECT_TRUE(fs::is_empty(taken));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linkToFifo)));
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{"Shop.kelto", "fifo.mp4", "link.mp4", "taken.mp4"}));

    // A link to a regular file stays; the file it leads to gets the video.
    const fs::path real = folder / "real" / "clip.mp4";
    writeText(real, "old");
    const fs::path link = folder / "clip.mp4";
    fs::create_symlink(real, link);
    const ProgramRun linked = video({"-c", "header", "-o", link.string()});
    ASSERT_EQ(linked.exitCode, 0) << linked.standardError;
    EXPECT_EQ(lines(linked.standardOutput).front(), link.string());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_NE(contents(real), "old");
    EXPECT_EQ(namesIn(real.parent_path()), std::vector<std::string>{"clip.mp4"});
}

// A failure once frames are under way (here the disk refuses the file)
// ends the progress line before the error is printed.
TEST_F(VideoCommandTest, AnErrorAfterProgressStartsOnALineOfItsOwn) {
    writeText(package / "project.json", creativesProject(R"({"duration": 2, "fps": 30})"));
    // A file-size limit of one block, with the signal it would raise ignored,
    // so that writes fail with EFBIG as on a full disk.
    const ProgramRun run = testing::runProgram(
        "/bin/sh",
        {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", testing::keltoProgram().string(),
         "video", "-p", package.string(), "-c", "header"},
        {.workingFolder = folder.path()});
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_THAT(run.standardError, MatchesRegex("(\r[ 0-9][ 0-9][0-9]%)+\nError: [^\r]*\n"));
    EXPECT_THAT(run.standardOutput, IsEmpty());
}

// A motion the video writer refuses: the earlier video stays as it was.
TEST_F(VideoCommandTest, AFailedRunLeavesThePreviousVideo) {
    ASSERT_EQ(video({"-c", "header"}).exitCode, 0);
    const fs::path file = package / "renders" / "header-ios.header-de-DE.mp4";
    const std::string before = contents(file);
    for (const std::string motion :
         {R"({"duration": 0.2, "fps": 0})", R"({"duration": 301, "fps": 10})"}) {
        writeText(package / "project.json", creativesProject(motion));
        const ProgramRun run = video({"-c", "header"});
        EXPECT_EQ(run.exitCode, 1) << motion;
        EXPECT_THAT(run.standardError, StartsWith("Error: ")) << motion;
        EXPECT_THAT(run.standardError, EndsWith("\n")) << motion;
        EXPECT_EQ(contents(file), before) << motion;
    }
}

// Ctrl+C or SIGTERM during the frames: the earlier video stays, and the
// one under way leaves no temporary file.
TEST_F(VideoCommandTest, ASignalStopsTheVideoWithoutATrace) {
    ASSERT_EQ(video({"-c", "header"}).exitCode, 0);
    const fs::path renders = package / "renders";
    const std::string before = contents(renders / "header-ios.header-de-DE.mp4");
    // Ten seconds of header art: far longer than the test takes to stop it.
    writeText(package / "project.json", creativesProject(R"({"duration": 10, "fps": 30})"));
    for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        testing::RunningProgram run(testing::keltoProgram(),
                                    {"video", "-p", "Shop.kelto", "-c", "header"}, folder.path());
        // Frames are being encoded once the video under its temporary name
        // holds some.
        ASSERT_TRUE(testing::waitFor([&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(renders, error)) {
                if (entry.path().filename().string().starts_with(".") &&
                    entry.file_size(error) > 0) {
                    return true;
                }
            }
            return false;
        })) << run.error();
        run.signal(signal);

        EXPECT_EQ(run.wait(), exitedWith(code)) << run.error();
        EXPECT_THAT(
            run.error(),
            EndsWith("Error: Stopped: Kelto was asked to quit before the work was done.\n"));
        EXPECT_THAT(namesIn(renders), ElementsAre("header-ios.header-de-DE.mp4")) << signal;
        EXPECT_EQ(contents(renders / "header-ios.header-de-DE.mp4"), before) << signal;
    }
}

// A package deleted while its video is encoded stops the video at the next
// batch of frames, with the sentence an export says, not once all of it is
// encoded with an error naming no file.
TEST_F(VideoCommandTest, APackageDeletedMeanwhileStopsTheVideo) {
    // Ten seconds of header art: far longer than the test takes to delete it.
    writeText(package / "project.json", creativesProject(R"({"duration": 10, "fps": 30})"));
    testing::RunningProgram run(testing::keltoProgram(),
                                {"video", "-p", "Shop.kelto", "-c", "header"}, folder.path());
    const fs::path renders = package / "renders";
    // Frames are being encoded once the video under its temporary name holds
    // some.
    ASSERT_TRUE(testing::waitFor([&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(renders, error)) {
            if (entry.path().filename().string().starts_with(".") &&
                entry.path().string().find(".mp4.") != std::string::npos &&
                entry.file_size(error) > 0) {
                return true;
            }
        }
        return false;
    })) << run.error();
    // The video's frames may go on landing in the folder being deleted.
    ASSERT_TRUE(testing::waitFor([&] {
        std::error_code error;
        fs::remove_all(package, error);
        return !fs::exists(package);
    }));

    EXPECT_EQ(run.wait(), exitedWith(1)) << run.error();
    EXPECT_THAT(run.error(), HasSubstr("Error: The package " + package.string() +
                                       " is gone; the video stopped.\n"));
    EXPECT_FALSE(fs::exists(package));
}

}  // namespace
}  // namespace kelto
