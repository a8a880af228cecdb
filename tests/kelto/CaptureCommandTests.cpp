/*
 * Runs the capture command against stub device tools and checks the file it writes, what it prints
 * and how it exits. AndroidRig starts the built program as a separate process with a stub adb
 * found through ANDROID_HOME; SimulatorRig calls CaptureCommand in this process with a Capturer
 * pointed at a stub xcrun. Both keep their files in a temporary folder of their own. The stubs log
 * their calls, so a test can also check which device steps were taken and in what order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "TestSupport/CapturedStreams.hpp"
#include "TestSupport/ProgramRun.hpp"
#include "TestSupport/StubTools.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestPaths.hpp"
#include "kelto/CaptureCommand.hpp"

namespace kelto::cli {
namespace {

namespace fs = std::filesystem;
using testing::CapturedStreams;
using testing::ProgramRun;
using testing::StubReply;
using testing::StubTools;
using testing::TemporaryFolder;

const std::string any = StubTools::anyArgument;

// The encoded bytes go into a string because that is what a stub prints and what the written
// capture is compared with. The same colour must give the same bytes, since the tests call this
// once for the screen and again for the expected file.
std::string pngOf(Color color) {
    Canvas canvas = Images::opaqueContext(8, 8);
    canvas.fill(Rect(0, 0, 8, 8), color);
    const std::vector<std::uint8_t> bytes =
        Images::encode(std::move(canvas).finish(), ImageType::png(), 1);
    return {bytes.begin(), bytes.end()};
}

// A folder with an Android SDK of stub programs, in which the built program
// runs with HOME, TMPDIR and ANDROID_HOME of the folder's own: one emulator
// is running and its screen shows `screen`.
struct AndroidRig {
    // Declared first: sdk and adbStubs are initialised from it, in the order of the members.
    TemporaryFolder folder;
    fs::path sdk = folder / "sdk";
    StubTools adbStubs = stubsIn(sdk / "platform-tools");

    explicit AndroidRig(const std::string& screen = pngOf(Color{0.9, 0.5, 0.1, 1})) {
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "tmp");
        adbStubs.write(
            "adb",
            {{{"devices", "-l"},
              {{.standardOutput = "List of devices attached\nemulator-5554 device "
                                  "model:sdk_gphone64 transport_id:1\n"}}},
             {{"-s", any, "emu", "avd", "name"}, {{.standardOutput = "Pixel_9\r\nOK\r\n"}}},
             {{"-s", "emulator-5554", "exec-out", "screencap", "-p"},
              {{.standardOutput = screen}}}},
            StubReply{});  // the preparations of the screen
    }

    // Makes the folder before StubTools gets it. It runs while the members are initialised, ahead
    // of the constructor's body, so creating the folder there would come too late.
    static StubTools stubsIn(const fs::path& path) {
        fs::create_directories(path);
        return StubTools(path);
    }

    // A package whose project has these locales.
    fs::path package(const std::vector<std::string>& locales) const {
        const fs::path root = folder / "App.kelto";
        fs::create_directories(root);
        Project project;
        project.locales = locales;
        FileProjectStore(root).save(project);
        return root;
    }

    // The program starts in the rig's folder, so "-p App.kelto" can be relative; without -p the
    // captures land in that folder itself, as the test of the black screenshot relies on.
    ProgramRun kelto(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "capture");
        return testing::runProgram(testing::keltoProgram(), arguments,
                                   {.workingFolder = folder.path(),
                                    .environment = {{"ANDROID_HOME", sdk.string()},
                                                    {"HOME", (folder / "home").string()},
                                                    {"TMPDIR", (folder / "tmp").string()}}});
    }
};

TEST(CaptureCommandTests, TheLocaleComesFromTheOptionOrTheProjectsFirst) {
    struct Case {
        std::string name;
        std::optional<std::vector<std::string>> locales;  // absent: no project.json
        std::vector<std::string> arguments;
        // Compared whole: a field left out here must have its default in the run too, so a stray
        // warning fails the case.
        ProgramRun expected;
    };
    const std::vector<Case> cases = {
        {"the first locale",
         std::vector<std::string>{"de-DE", "en-US"},
         {},
         {.standardOutput = "captures/de-DE/today.png\n"}},
        {"no locales",
         std::vector<std::string>{},
         {},
         {.standardOutput = "captures/en-US/today.png\n"}},
        {"--locale without a project",
         std::nullopt,
         {"--locale", "fr-FR"},
         {.standardOutput = "captures/fr-FR/today.png\n"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AndroidRig rig;
        const fs::path root = test.locales ? rig.package(*test.locales) : rig.folder / "App.kelto";
        fs::create_directories(root);
        std::vector<std::string> arguments = {"today", "-p", "App.kelto", "--platform", "android"};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        EXPECT_EQ(rig.kelto(arguments), test.expected);
        // Drops the line end to get the path: "captures/fr-FR/today.png\n" gives
        // captures/fr-FR/today.png, which is relative to the package, not to the folder the
        // program ran in.
        const std::string written =
            test.expected.standardOutput.substr(0, test.expected.standardOutput.size() - 1);
        EXPECT_EQ(AtomicFile::read(root / written), pngOf(Color{0.9, 0.5, 0.1, 1}));
    }
}

TEST(CaptureCommandTests, WithoutALocaleTheProjectMustExistBeforeAnyDeviceIsAsked) {
    AndroidRig rig;
    fs::create_directories(rig.folder / "App.kelto");
    EXPECT_EQ(
        rig.kelto({"today", "-p", "App.kelto"}),
        (ProgramRun{.exitCode = 1,
                    .standardError = "Error: No project at " + (rig.folder / "App.kelto").string() +
                                     ". Create one with project_create.\n"}));
    // An empty log shows that the run gave up before adb was started, though an emulator was there
    // to answer.
    EXPECT_EQ(rig.adbStubs.calls("adb"), StubTools::Calls{});
}

TEST(CaptureCommandTests, TheRecordingLengthIsANumberInTheCapturesRange) {
    AndroidRig rig;
    // "abc" fails as an argument, with exit code 64. "nan" and "inf" below do parse as numbers and
    // are turned down by the range check, with exit code 1; comparisons with NaN are false, so a
    // check written as below 1 or above 30 would let it through.
    const ProgramRun notANumber = rig.kelto({"loop", "--locale", "en-US", "--video", "abc"});
    EXPECT_EQ(notANumber.exitCode, 64);
    EXPECT_EQ(notANumber.standardOutput, "");
    // A command's name is a capture's name here, not another command.
    for (const std::string seconds : {"nan", "inf"}) {
        EXPECT_EQ(rig.kelto({"render", "--locale", "en-US", "--video", seconds}),
                  (ProgramRun{.exitCode = 1,
                              .standardError = "Error: Record 1\u201330 seconds: a creative's "
                                               "loop is 5\u201330 s.\n"}))
            << seconds;
    }
}

TEST(CaptureCommandTests, ABlackScreenshotIsKeptAndWarnedAbout) {
    AndroidRig rig(pngOf(Color{0, 0, 0, 1}));
    const ProgramRun run = rig.kelto({"dark", "--locale", "en-US", "--platform", "android"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, "captures/en-US/dark.png\n");
    EXPECT_TRUE(run.standardError.starts_with("Warning: The capture is completely black: "))
        << run.standardError;
    EXPECT_TRUE(fs::exists(rig.folder / "captures/en-US/dark.png"));
}

// A booted iPhone simulator through a stub xcrun, no Android SDK at all, and
// an empty package folder.
struct SimulatorRig {
    TemporaryFolder folder;
    StubTools stubs{folder.path()};
    Capturer capturer;
    fs::path package = folder / "App.kelto";

    SimulatorRig() {
        fs::create_directories(package);
        const fs::path listing = folder / "listing.json";
        testing::writeWholeFile(listing, R"({"devices": {"iOS-26-0": [
            {"udid": "U-AIR", "name": "iPhone Air", "state": "Booted"}]}})");
        // The empty loop leaves the last argument in $out, which is the file to write for a
        // screenshot or a recording. "$2 $4" picks the reply: in "simctl io U-AIR screenshot FILE"
        // the second argument is io and the fourth screenshot. A call that fits no pattern exits
        // with 64, so a new simctl step needs its own pattern here.
        capturer.simctl.xcrun =
            stubs
                .writeScript("xcrun",
                             "for out; do :; done\n"
                             "case \"$2 $4\" in\n"
                             "'list --json') cat " +
                                 StubTools::quoted(listing.string()) +
                                 " ;;\n"
                                 "'status_bar '*) ;;\n"
                                 "'io enumerate') ;;\n"
                                 "'io screenshot') printf 'ios' > \"$out\" ;;\n"
                                 "'io recordVideo') echo 'Recording started' >&2\n"
                                 "  printf 'movie' > \"$out\" ;;\n"
                                 "*) exit 64 ;;\n"
                                 "esac\n")
                .string();
        capturer.simctl.recorderTiming = {.startWait = 2, .stopWait = 2, .pollInterval = 0.01};
        // No variable is found and the home folder does not exist, so an Android SDK on the
        // machine that runs the tests stays out of the way.
        capturer.android = {.variable = [](const std::string&) { return std::nullopt; },
                            .home = folder / "home"};
        capturer.timing = {.stableLimit = 5, .stablePause = 0.01};
    }

    // Shortens the logged xcrun calls to their subcommand, with the operation added for io:
    // "simctl io U-AIR recordVideo ..." becomes "io recordVideo", "simctl status_bar U-AIR ..."
    // becomes "status_bar". The log leaves out the program's name, so index 1 here is $2 in the
    // script.
    std::vector<std::string> xcrunSteps() const {
        std::vector<std::string> steps;
        for (const std::vector<std::string>& call : stubs.calls("xcrun")) {
            steps.push_back(call.at(1) + (call.at(1) == "io" ? " " + call.at(3) : ""));
        }
        return steps;
    }
};

TEST(CaptureCommandTests, ASimulatorScreenshotIgnoresAPlatformItDoesNotKnow) {
    SimulatorRig rig;
    CapturedStreams streams;
    CaptureCommand command{.name = "home", .locale = "en-US", .platform = "iOS"};
    command.projectOption.project = rig.package.string();
    command.run(rig.capturer);
    EXPECT_EQ(streams.out(), "captures/en-US/home.png\n");
    // What was shot is no picture: its check is skipped without a word.
    EXPECT_EQ(streams.err(), "");
    EXPECT_EQ(AtomicFile::read(rig.package / "captures/en-US/home.png"), "ios");
}

TEST(CaptureCommandTests, AVideoIsRecordedFromTheSimulatorWhateverThePlatform) {
    SimulatorRig rig;
    CapturedStreams streams;
    CaptureCommand command{.name = "loop", .locale = "en-US", .platform = "android", .video = 1};
    command.projectOption.project = rig.package.string();
    command.run(rig.capturer);
    EXPECT_EQ(streams.out(), "captures/en-US/loop.mov\n");
    EXPECT_EQ(streams.err(), "");
    EXPECT_EQ(AtomicFile::read(rig.package / "captures/en-US/loop.mov"), "movie");
    const std::vector<std::string> steps = rig.xcrunSteps();
    // Recording is the last step, so a status_bar call found below came before it.
    EXPECT_EQ(steps.back(), "io recordVideo");
    EXPECT_NE(std::find(steps.begin(), steps.end(), "status_bar"), steps.end());
}

}  // namespace
}  // namespace kelto::cli
