/*
 * Runs Simctl's display, screenshot and recording calls against a stub `xcrun` written into a
 * temporary folder, so no simulator is needed. Parsing and the dark check are called directly, on
 * text and on images built in memory. In the other tests the stub answers by matching arguments or
 * by running a shell script, and most of them then compare its logged calls with the expected
 * command lines. The recording tests depend on order: the script sets its traps, prints its start
 * marker on standard error, then waits for the signals that `recordVideo` sends. Their lower time
 * bounds are sums of the configured waits.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "KeltoKit/Capture/Simctl.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "TestSupport/StubTools.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using testing::IsolatedTemporaryFolder;
using testing::StubReply;
using testing::StubRule;
using testing::StubTools;
using testing::TemporaryFolder;
using Calls = StubTools::Calls;
using Screen = Simctl::Screen;
using Clock = std::chrono::steady_clock;

// An image of one straight colour, with one pixel of another at (0, 0).
Image imageOf(int width, int height, RGBA8 fill, std::optional<RGBA8> corner = std::nullopt) {
    PixelBuffer buffer(width, height, PixelFormat::argb32);
    // Packs a colour as alpha, red, green, blue from the high byte down, with the channels
    // premultiplied: {200, 180, 20, 255} becomes 0xFFC8B414.
    const auto word = [](RGBA8 colour) {
        const auto premultiplied = [&](std::uint8_t value) {
            // Adding 127 before the division rounds to the nearest value. The product is computed
            // as int, so two 8-bit factors can't overflow it.
            return static_cast<std::uint32_t>((value * colour.a + 127) / 255);
        };
        return std::uint32_t{colour.a} << 24 | premultiplied(colour.r) << 16 |
               premultiplied(colour.g) << 8 | premultiplied(colour.b);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value = word(x == 0 && y == 0 && corner ? *corner : fill);
            // Copies the word in the machine's own byte order. Going through `row(y)` makes no
            // assumption that rows follow each other without padding, and memcpy needs no
            // alignment.
            std::memcpy(buffer.row(y) + 4 * static_cast<std::size_t>(x), &value, 4);
        }
    }
    // The flag is true only if every colour used is fully opaque. It reads the colours, not the
    // buffer, so moving the buffer in the same call is harmless.
    return Image(std::move(buffer), fill.a == 255 && (!corner || corner->a == 255));
}

const RGBA8 black{0, 0, 0, 255};

TEST(SimctlScreens, ParsesTheDisplaysOfTheEnumerateOutput) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<Screen> expected;
    };
    // Expected lists are ordered by id, not by position in the text: ids found as 3 then 1 come
    // back as 1, 3, while the two screens with id 5 stay B before A. A screen counts only with an
    // id, a type and exactly two usable numbers in its size. So 1x2x3 is dropped, but
    // 99999999999x3x4 gives 3 by 4, because the first number doesn't fit and is skipped.
    const std::vector<Case> cases = {
        {"the worked example",
         "Connected Screens:\n"
         "  Screen ID: 1\n\tScreen Type: Integrated\n  Pixel Size: 1206x2622\n"
         "  (Preferred Mode):\n\n"
         "  Screen ID: 2\n  Screen Type: Integrated\n  Pixel Size: 904 x 2316\n",
         {{1, "Integrated", 1206, 2622}, {2, "Integrated", 904, 2316}}},
        {"no section", "Screen ID: 1\nScreen Type: Integrated\nPixel Size: 10x20\n", {}},
        {"one number or three",
         "Connected Screens:\nScreen ID: 1\nScreen Type: Integrated\nPixel Size: 1206\n(a):\n"
         "Screen ID: 2\nScreen Type: Integrated\nPixel Size: 1x2x3\n",
         {}},
        {"no type", "Connected Screens:\nScreen ID: 1\nPixel Size: 10x20\n", {}},
        {"an id that is no number",
         "Connected Screens:\nScreen ID: x\nScreen Type: External\n"
         "Pixel Size: 10x20\n",
         {}},
        {"a plus before the id",
         "Connected Screens:\nScreen ID: +2\nScreen Type: External\n"
         "Pixel Size: 10\u00D720\n",
         {{2, "External", 10, 20}}},
        {"a carriage return spoils its value",
         "Connected Screens:\r\nScreen ID: 1\r\nScreen Type: Integrated\r\nPixel Size: 10x20\r\n",
         {}},
        {"fields after a port are ignored until the next section",
         "Connected Screens:\nScreen ID: 3\nScreen Type: Integrated\nPixel Size: 30x40\n"
         "Port: 7\nScreen ID: 4\nScreen Type: Integrated\nPixel Size: 50x60\n"
         "Connected Screens:\nScreen ID: 1\nScreen Type: External\nPixel Size: 10x20\n",
         {{1, "External", 10, 20}, {3, "Integrated", 30, 40}}},
        {"equal ids keep the order found",
         "Connected Screens:\nScreen ID: 5\nScreen Type: B\nPixel Size: 1x1\n(x):\n"
         "Screen ID: 5\nScreen Type: A\nPixel Size: 2x2\n(x):\nScreen ID: -1\n"
         "Screen Type: C\nPixel Size: 3x3\n",
         {{-1, "C", 3, 3}, {5, "B", 1, 1}, {5, "A", 2, 2}}},
        {"digits of another script and numbers too big are no numbers",
         "Connected Screens:\nScreen ID: 1\nScreen Type: I\nPixel Size: \u0661\u0662x3x4\n(x):\n"
         "Screen ID: 2\nScreen Type: I\nPixel Size: 99999999999x3x4\n",
         {{1, "I", 3, 4}, {2, "I", 3, 4}}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(Simctl::parseScreens(item.text), item.expected);
    }
}

TEST(SimctlScreens, DarkMeansNoChannelAboveFive) {
    // A single pixel with one channel at 6 among 2304 is enough to make the image not dark; the
    // next line shows that 5 in all channels still is.
    EXPECT_FALSE(Simctl::isDark(imageOf(48, 48, black, RGBA8{6, 0, 0, 255})));
    EXPECT_TRUE(Simctl::isDark(imageOf(48, 48, black, RGBA8{5, 5, 5, 255})));
    EXPECT_TRUE(Simctl::isDark(imageOf(1000, 10, black)));
    // Fully transparent white counts as dark, since premultiplying by alpha 0 leaves every colour
    // channel at 0.
    EXPECT_TRUE(Simctl::isDark(imageOf(20, 20, RGBA8{255, 255, 255, 0})));
    EXPECT_FALSE(Simctl::isDark(imageOf(300, 600, RGBA8{40, 40, 40, 255})));
}

// The larger screen, 1206x2622, comes second and has the higher id, so a choice by listing order
// or lowest id would fail the tests that use this text.
const std::string twoIntegrated =
    "Connected Screens:\nScreen ID: 1\nScreen Type: Integrated\nPixel Size: 904x2316\n"
    "(Preferred):\nScreen ID: 2\nScreen Type: Integrated\nPixel Size: 1206x2622\n";

// One row of the choice test. `expected` holds either the value returned, where an empty optional
// means no display was chosen, or the error that must be thrown.
struct LitCase {
    std::string name;
    std::string enumerate;
    std::vector<bool> litByDisplay;  // display 1, display 2, ...
    std::variant<std::optional<int>, KeltoError> expected;
    Calls shots;  // the screenshots taken, their paths left out
};

TEST(SimctlScreens, ChoosesTheLargestDisplayThatIsLit) {
    const std::vector<std::string> enumerate = {"simctl", "io", "U", "enumerate"};
    // Builds the six fixed arguments of a screenshot call. The seventh, the output path, differs
    // on each run, so it is matched by a wildcard in the rules and removed before the comparison.
    const auto shot = [](int display) {
        return std::vector<std::string>{"simctl",     "io",
                                        "U",          "screenshot",
                                        "--type=png", "--display=" + std::to_string(display)};
    };
    // `shots` is in order: the larger display is tried first and the search stops at the first lit
    // one, so a lit display 2 means display 1 is never captured. With a single integrated display
    // there is nothing to choose, and no screenshot is taken even though the others are larger.
    const std::vector<LitCase> cases = {
        {"the larger display is black",
         twoIntegrated,
         {true, false},
         std::optional<int>(1),
         {shot(2), shot(1)}},
        {"the larger display is lit",
         twoIntegrated,
         {true, true},
         std::optional<int>(2),
         {shot(2)}},
        {"one integrated display and others",
         "Connected Screens:\nScreen ID: 1\nScreen Type: Integrated\nPixel Size: 10x10\n(x):\n"
         "Screen ID: 2\nScreen Type: External\nPixel Size: 90x90\n(x):\n"
         "Screen ID: 3\nScreen Type: CarPlay\nPixel Size: 90x90\n",
         {true, true, true},
         std::optional<int>(),
         {}},
        {"every display dark",
         twoIntegrated,
         {false, false},
         KeltoError::invalid(
             "Every display of this simulator is dark. Unlock it and bring the app to the front."),
         {shot(2), shot(1)}},
    };
    for (const LitCase& item : cases) {
        SCOPED_TRACE(item.name);
        TemporaryFolder folder;
        // Must be in place before `litDisplay` runs and outlive it: the checks below expect the
        // screenshots to have been written here and to be gone afterwards.
        IsolatedTemporaryFolder temporary;
        StubTools stubs(folder.path());
        Images::write(imageOf(8, 8, black), folder / "black.png", ImageType::png());
        Images::write(imageOf(8, 8, RGBA8{200, 180, 20, 255}), folder / "lit.png",
                      ImageType::png());
        std::vector<StubRule> rules = {{enumerate, {{.standardOutput = item.enumerate}}}};
        // Display ids start at 1 and the vector at 0, hence the `+ 1` below. Each display gets a
        // rule that copies a black or a lit picture to `$7`, the output path after the six fixed
        // arguments.
        for (std::size_t index = 0; index < item.litByDisplay.size(); ++index) {
            const auto picture = folder / (item.litByDisplay[index] ? "lit.png" : "black.png");
            std::vector<std::string> arguments = shot(static_cast<int>(index) + 1);
            arguments.push_back(StubTools::anyArgument);
            rules.push_back(
                {arguments, {{.shell = "cp " + StubTools::quoted(picture.string()) + " \"$7\""}}});
        }
        const Simctl simctl{.xcrun = stubs.write("xcrun", rules)};
        // `get_if` gives null when the row holds an error, so the `std::get` in the other branch
        // can't throw.
        if (const auto* display = std::get_if<std::optional<int>>(&item.expected)) {
            EXPECT_EQ(simctl.litDisplay("U"), *display);
        } else {
            // Caught by hand rather than with EXPECT_THROW, because the error's content is
            // compared too.
            try {
                simctl.litDisplay("U");
                ADD_FAILURE() << "no error";
            } catch (const KeltoError& error) {
                EXPECT_EQ(error, std::get<KeltoError>(item.expected));
            }
        }
        Calls calls = stubs.calls("xcrun");
        // Guards `front` and `erase` against an empty log. A failed ASSERT leaves the whole test,
        // so later rows don't run either.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), enumerate);
        calls.erase(calls.begin());
        for (std::vector<std::string>& call : calls) {
            // With exactly seven arguments, `back()` is the output path, and dropping it leaves
            // the form that `shot` builds.
            ASSERT_EQ(call.size(), 7u);
            EXPECT_EQ(std::filesystem::path(call.back()).parent_path(), temporary.path());
            EXPECT_TRUE(call.back().starts_with((temporary.path() / "kelto-display-").string()));
            call.pop_back();
        }
        EXPECT_EQ(calls, item.shots);
        // Holds for the throwing row as well: the screenshots must be removed on failure too.
        EXPECT_TRUE(temporary.isEmpty());
    }
}

// The stub succeeds but writes text instead of a PNG for display 2, the first one tried. That must
// surface as an error, not count as a dark display and move the search on to display 1.
TEST(SimctlScreens, AScreenshotThatCannotBeReadEndsTheChoice) {
    TemporaryFolder folder;
    IsolatedTemporaryFolder temporary;
    StubTools stubs(folder.path());
    const Simctl simctl{
        .xcrun = stubs.write(
            "xcrun", {{{"simctl", "io", "U", "enumerate"}, {{.standardOutput = twoIntegrated}}},
                      {{"simctl", "io", "U", "screenshot", "--type=png", "--display=2",
                        StubTools::anyArgument},
                       {{.shell = "echo 'not a picture' > \"$7\""}}}})};
    EXPECT_THROW(simctl.litDisplay("U"), KeltoError);
    EXPECT_TRUE(temporary.isEmpty());
}

TEST(SimctlScreens, AScreenshotMakesItsFolderFirst) {
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    // Neither `captures` nor `en-US` exists yet. The stub creates the file only if `test -d` finds
    // the parent, so the final existence check proves the folders were made before the call.
    const auto path = folder / "captures" / "en-US" / "home.png";
    const Simctl simctl{
        .xcrun = stubs.write(
            "xcrun", {{{"simctl", "io", "U", "screenshot", "--type=png", StubTools::anyArgument},
                       {{.shell = "test -d \"$(dirname \"$6\")\" && : > \"$6\""}}}})};
    // Without a display the `--display` argument is left out, which makes the path the sixth
    // argument, `$6`, here.
    simctl.screenshot("U", std::nullopt, path);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(stubs.calls("xcrun"),
              (Calls{{"simctl", "io", "U", "screenshot", "--type=png", path.string()}}));
}

// The stub has no rules, so every call gets the failing reply. The failure is reported as an empty
// list and as no choice, not as an exception.
TEST(SimctlScreens, AFailedEnumerateMeansNoScreens) {
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    const Simctl simctl{.xcrun =
                            stubs.write("xcrun", {}, {.standardError = "boom", .exitCode = 1})};
    EXPECT_TRUE(simctl.screens("U").empty());
    EXPECT_EQ(simctl.litDisplay("U"), std::nullopt);
}

// Recorders that take their path as the last argument. A background sleep
// that the trap ends lets the trap run at once.
// A stand-in recorder: `setUp` sets its traps, then it waits on a child. Its
// traps kill that child quietly: a signal to the group may have ended it
// already, and a complaint would go to a pipe that nobody reads any more,
// whose SIGPIPE would end the stub before its trap is done.
std::string recorder(const std::string& setUp) {
    // The empty loop leaves the last argument in `out`. Trap bodies passed in `setUp` are
    // single-quoted, so `$pid` is expanded only when the trap runs, after it has normally been
    // set.
    return "for out; do :; done\n" + setUp + "\nsleep 100 &\npid=$!\nwait $pid\n";
}

// A file that can't be opened gives an empty string rather than an error, so callers must check
// what they parse from it.
std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Short waits, in seconds, for recorders that exit at once or can't be launched.
const Simctl::RecorderTiming quickRecorder{.startWait = 0.6, .stopWait = 0.6, .pollInterval = 0.01};
const std::string noRecording =
    "The simulator didn't write a recording. Is the app on screen and the simulator booted?";

TEST(SimctlScreens, RecordsUntilInterruptedAfterTheRecorderStarted) {
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    const auto movie = folder / "movie.mp4";
    const Simctl simctl{
        .xcrun = stubs.writeScript(
            "xcrun", recorder("trap 'kill $pid 2>/dev/null; echo movie > \"$out\"; exit 0' INT\n"
                              "echo 'Recording started' >&2")),
        // Past a wait for the start that no load reaches, the recording
        // would only have begun then.
        .recorderTiming = {.startWait = 600, .stopWait = 10, .pollInterval = 0.01}};
    const auto start = Clock::now();
    // The marker is printed after the trap is set, so the interrupt can't arrive too early. The
    // trap then ends the sleep, writes the movie and exits with 0.
    simctl.recordVideo("U", 3, movie, 0.2);
    const double elapsed = secondsSince(start);
    EXPECT_GE(elapsed, 0.2);
    EXPECT_LT(elapsed, 600);  // the marker ended the wait for the start
    EXPECT_TRUE(std::filesystem::exists(movie));
    EXPECT_EQ(stubs.calls("xcrun"), (Calls{{"simctl", "io", "U", "recordVideo", "--codec=h264",
                                            "--display=3", "--force", movie.string()}}));
}

TEST(SimctlScreens, ARecorderThatNeverSaysItStartedIsWaitedForThenRecorded) {
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    const auto movie = folder / "movie.mp4";
    const Simctl simctl{
        .xcrun = stubs.writeScript(
            "xcrun", recorder("trap 'kill $pid 2>/dev/null; echo movie > \"$out\"; exit 0' INT")),
        // Long enough for a busy machine to start the stub and set its trap
        // before the interrupt comes.
        .recorderTiming = {.startWait = 2, .stopWait = 10, .pollInterval = 0.01}};
    const auto start = Clock::now();
    simctl.recordVideo("U", std::nullopt, movie, 0.2);
    // Without a marker the full start wait of 2 s passes before the 0.2 s of recording begin.
    EXPECT_GE(secondsSince(start), 2.2);
    EXPECT_TRUE(std::filesystem::exists(movie));
    EXPECT_EQ(
        stubs.calls("xcrun"),
        (Calls{{"simctl", "io", "U", "recordVideo", "--codec=h264", "--force", movie.string()}}));
}

TEST(SimctlScreens, ARecorderDeafToTheInterruptIsTerminated) {
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    const auto movie = folder / "movie.mp4";
    const auto pidFile = folder / "pid";
    const Simctl simctl{
        .xcrun = stubs.writeScript(
            "xcrun",
            recorder("echo $$ > " + StubTools::quoted(pidFile.string()) +
                     "\ntrap '' INT\necho movie > \"$out\"\necho 'Recording started' >&2")),
        // The signals follow the marker, which the stub prints once it ignores
        // the interrupt, however slowly a busy machine starts it.
        .recorderTiming = {.startWait = 10, .stopWait = 0.6, .pollInterval = 0.01}};
    const auto start = Clock::now();
    simctl.recordVideo("U", std::nullopt, movie, 0.1);
    // 0.1 s of recording plus the 0.6 s stop wait that the ignored interrupt uses up. The script
    // wrote its movie before the marker, so the call succeeds even though the recorder had to be
    // terminated.
    EXPECT_GE(secondsSince(start), 0.7);
    // Deaf to the interrupt, the stub would wait 100 s on its child; only
    // the termination of its group ends it.
    pid_t recorderPid = 0;
    std::istringstream(readText(pidFile)) >> recorderPid;
    // If the file was missing or empty the pid stays 0, and `kill(0, 0)` would ask about the
    // test's own process group, which always exists.
    ASSERT_GT(recorderPid, 0);
    const auto waitStart = Clock::now();
    // Signal 0 delivers nothing and only asks whether the process exists. Polling is needed
    // because the process may linger briefly after `recordVideo` returns.
    while (kill(recorderPid, 0) == 0 && secondsSince(waitStart) < 120) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(kill(recorderPid, 0), 0) << "the recorder still runs";
}

TEST(SimctlScreens, NoRecordingOrAnEmptyOneIsAnError) {
    // The first script never creates the movie and the second leaves it at zero bytes. Both print
    // the marker and exit with 0, so a clean exit alone doesn't count as a recording.
    for (const std::string& body :
         {std::string("echo 'Recording started' >&2\nexit 0"),
          std::string("for out; do :; done\n: > \"$out\"\necho 'Recording started' >&2\nexit 0")}) {
        SCOPED_TRACE(body);
        TemporaryFolder folder;
        StubTools stubs(folder.path());
        const Simctl simctl{.xcrun = stubs.writeScript("xcrun", body),
                            .recorderTiming = quickRecorder};
        try {
            simctl.recordVideo("U", std::nullopt, folder / "movie.mp4", 0.05);
            ADD_FAILURE() << "no error";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error, KeltoError::io(noRecording));
        }
    }
}

TEST(SimctlScreens, ARecorderThatCannotStartFailsWithTheLaunchError) {
    // Nothing exists at this path, so the launch itself fails, and its `std::system_error` must
    // reach the caller.
    const Simctl simctl{.xcrun = "/nonexistent/xcrun", .recorderTiming = quickRecorder};
    EXPECT_THROW(simctl.recordVideo("U", std::nullopt, "/nonexistent/movie.mp4", 0.05),
                 std::system_error);
}

}  // namespace
}  // namespace kelto
