/*
 * Drives the Capturer from request to stored file, with stub programs for xcrun and adb, and
 * checks what lands in the package along with the device calls made. Rig holds the package, the
 * stubs and a Capturer pointed at them; a test replaces the rules, asks for a capture and then
 * looks at captures/en-US. A screenshot passes through checks of the request, the choice of
 * platform, preparing the device, shooting until two shots agree, and a write into the package.
 * Many tests stop that path at one stage and check that the later stages left no trace.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "KeltoKit/Capture/Capturer.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "TestSupport/ExpectError.hpp"
#include "TestSupport/StubTools.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::expectError;
using testing::IsolatedTemporaryFolder;
using testing::StubReply;
using testing::StubRule;
using testing::StubTools;
using testing::TemporaryFolder;
using Calls = StubTools::Calls;

const std::string anything = StubTools::anyArgument;
const std::vector<std::string> simulatorList = {"simctl", "list", "devices", "--json"};
// The udid is what the simctl calls are made with, while the name appears in error texts and can
// be used to ask for the device.
const std::string oneBooted = R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-26-0": [
    {"udid": "U-AIR", "name": "iPhone Air", "state": "Booted"}]}})";
const std::string noneBooted = R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-26-0": [
    {"udid": "U-AIR", "name": "iPhone Air", "state": "Shutdown"}]}})";
// Ends in a newline, so a test can append a second device line.
const std::string oneEmulator =
    "List of devices attached\nemulator-5554 device model:sdk_gphone64 transport_id:1\n";
const std::string noDevices = "List of devices attached\n";
const std::vector<std::string> screencap = {"-s", "emulator-5554", "exec-out", "screencap", "-p"};
// Also serves as a sign of success: with nothing booted, a request that passes the checks ends in
// this error.
const std::string noSimulator =
    "No simulator is booted. Boot one in Xcode or with `xcrun simctl boot <name>`.";

// A signature followed by plain text, which no decoder would accept as an image. The Android path
// takes it because it looks at the start of the reply and keeps the bytes as they are.
std::string png(const std::string& content) {
    return std::string("\x89PNG\r\n\x1A\n", 8) + content;
}

// A package with stub device tools: xcrun in <tmp>/bin, adb and emulator in
// an SDK at <tmp>/sdk that ANDROID_HOME names, and the user's temporary
// folder pointed into the test's own.
struct Rig {
    TemporaryFolder folder;
    // Made second, so that the folder above lies outside it.
    IsolatedTemporaryFolder temporary;
    // Declared after the folder because its path comes from there; members are initialized in the
    // order of their declaration.
    StubTools xcrunStubs = stubsIn(folder / "bin");
    StubTools adbStubs = stubsIn(folder / "sdk" / "platform-tools");
    FileProjectStore store{folder / "App.kelto"};
    Capturer capturer;

    // Leaves the rig with nothing running: stubs for both tools whose listings name no ready
    // device. A test then writes the rules it needs over these.
    Rig() {
        // The package starts as an empty folder, so whatever is found in it later was made by the
        // capturer or the test.
        fs::create_directories(store.root());
        capturer.simctl.xcrun = (folder / "bin" / "xcrun").string();
        capturer.simctl.recorderTiming = {.startWait = 2, .stopWait = 2, .pollInterval = 0.01};
        // The lambda keeps its own copy of the path, so it doesn't depend on where the rig's
        // members live. Other names, ANDROID_SDK_ROOT among them, give no value.
        capturer.android = {.variable =
                                [sdk = (folder / "sdk").string()](const std::string& name) {
                                    return name == "ANDROID_HOME" ? std::optional(sdk)
                                                                  : std::nullopt;
                                },
                            .home = folder / "home"};
        // Agreeing shots end the wait early, so the limit of 5 matters only for a screen that
        // keeps changing; the short pause keeps the repeats quick.
        capturer.timing = {.stableLimit = 5, .stablePause = 0.01};
        xcrun({});
        adb({});
    }

    static StubTools stubsIn(const fs::path& path) {
        fs::create_directories(path);
        return StubTools(path);
    }

    // The listing rule goes in front of the test's own, so a test gives just the commands that it
    // is about. Each call writes the stub anew, which replaces the rules of the earlier one.
    void xcrun(std::vector<StubRule> rules, const std::string& listing = noneBooted) {
        rules.insert(rules.begin(), StubRule{simulatorList, {{.standardOutput = listing}}});
        xcrunStubs.write("xcrun", rules);
    }
    // Also answers the AVD query with Pixel_9 for whatever serial is asked. A command that matches
    // no rule is a failure unless the caller passes a reply for it.
    void adb(std::vector<StubRule> rules, const std::string& listing = noDevices,
             const StubReply& otherwise = StubTools::unexpectedCall()) {
        rules.insert(rules.begin(), StubRule{{"devices", "-l"}, {{.standardOutput = listing}}});
        rules.push_back(
            {{"-s", anything, "emu", "avd", "name"}, {{.standardOutput = "Pixel_9\r\nOK\r\n"}}});
        adbStubs.write("adb", rules, otherwise);
    }

    Calls xcrunCalls() const { return xcrunStubs.calls("xcrun"); }
    Calls adbCalls() const { return adbStubs.calls("adb"); }
    fs::path localeFolder() const { return store.root() / "captures" / "en-US"; }
    fs::path captured(const std::string& file) const { return localeFolder() / file; }
    // Sorted because directory_iterator gives no particular order. It lists hidden and temporary
    // files too, so a comparison with one name shows that no partial file was left.
    std::vector<std::string> filesIn(const fs::path& path) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Without a platform the capturer has to choose one from what is running.
Capturer::Screenshot screenshot(const std::string& name, std::optional<Platform> platform = {}) {
    return {.name = name, .locale = "en-US", .platform = platform};
}

TEST(Capturer, ChecksWhatItIsGivenBeforeTouchingAnything) {
    // Two rules apply to a name. This one is for characters outside the allowed set; badFileName
    // is for names of allowed characters that still can't be a file name, such as "." or one that
    // is too long.
    const KeltoError badName =
        KeltoError::invalid("Capture names may use letters, digits, dot, dash and underscore.");
    const KeltoError badLocale = KeltoError::invalid(
        "Locale \".x\" can't be used in a file name: use letters, digits, - and _ (no /, no "
        "leading dot).");
    const auto badFileName = [](const std::string& name) {
        return KeltoError::invalid("Capture name \"" + name +
                                   "\" can't be used in a file name: use letters, digits, - and "
                                   "_ (no /, no leading dot).");
    };
    const std::string longest(128, 'n');
    const KeltoError badAppearance = KeltoError::invalid("appearance must be dark or light.");
    const KeltoError badSeconds =
        KeltoError::invalid("Record 1\u201330 seconds: a creative's loop is 5\u201330 s.");
    struct Case {
        std::string name;
        // The type held decides whether capture or recordVideo is called.
        std::variant<Capturer::Screenshot, Capturer::Recording> request;
        std::optional<KeltoError> expected;  // absent: the checks pass
    };
    const auto record = [](const std::string& name, double seconds) {
        return Capturer::Recording{.name = name, .locale = "en-US", .seconds = seconds};
    };
    // A comparison with NaN is false, so a check that just refuses seconds below 1 or above 30
    // would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The limits of 1 and 30 seconds are themselves accepted, while 0.5 and 30.5 aren't. A name of
    // 128 characters passes and one of 255 doesn't: with ".png" it would come to 259, past the 255
    // bytes that common file systems allow for a name. The request with a bad name, locale and
    // appearance at once shows that the name is reported first.
    const std::vector<Case> cases = {
        {"a plain name", screenshot("today", Platform::ios), std::nullopt},
        {"a dot", screenshot("home.dark", Platform::ios), std::nullopt},
        {"underscore and dash", screenshot("list_2-b", Platform::ios), std::nullopt},
        {"a space", screenshot("home screen"), badName},
        {"a slash", screenshot("a/b"), badName},
        {"a letter beyond ASCII", screenshot("caf\u00E9"), badName},
        {"nothing", screenshot(""), badName},
        {"a dot alone", screenshot("."), badFileName(".")},
        {"two dots", screenshot(".."), badFileName("..")},
        {"a leading dot", screenshot(".home"), badFileName(".home")},
        {"128 characters", screenshot(longest, Platform::ios), std::nullopt},
        {"255 characters", screenshot(std::string(255, 'n')), badFileName(std::string(255, 'n'))},
        {"the name before the locale",
         Capturer::Screenshot{.name = "a b", .locale = ".x", .appearance = "Dark"}, badName},
        {"a hidden locale", Capturer::Screenshot{.name = "home", .locale = ".x"}, badLocale},
        {"an appearance in capitals",
         Capturer::Screenshot{.name = "home", .locale = "en-US", .appearance = "Dark"},
         badAppearance},
        {"a light appearance",
         Capturer::Screenshot{
             .name = "home", .locale = "en-US", .appearance = "light", .platform = Platform::ios},
         std::nullopt},
        {"a recording's name", record("a b", 5), badName},
        {"a recording's locale", Capturer::Recording{.name = "loop", .locale = ".x", .seconds = 5},
         badLocale},
        {"a recording named two dots", record("..", 5), badFileName("..")},
        {"a recording's longest name", record(longest, 5), std::nullopt},
        {"one second", record("loop", 1), std::nullopt},
        {"thirty seconds", record("loop", 30), std::nullopt},
        {"half a second", record("loop", 0.5), badSeconds},
        {"thirty and a half", record("loop", 30.5), badSeconds},
        {"not a number", record("loop", nan), badSeconds},
        {"infinity", record("loop", infinity), badSeconds},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Rig rig;
        // Past the checks, nothing is booted: that error shows they passed.
        const KeltoError expected = item.expected.value_or(KeltoError::notFound(noSimulator));
        if (const auto* shot = std::get_if<Capturer::Screenshot>(&item.request)) {
            expectError([&] { rig.capturer.capture(rig.store, *shot); }, expected);
        } else {
            expectError(
                [&] {
                    rig.capturer.recordVideo(rig.store,
                                             std::get<Capturer::Recording>(item.request));
                },
                expected);
        }
        // A refused request leaves nothing behind: no tool was run, not even for a listing, and no
        // captures folder was made.
        if (item.expected) {
            EXPECT_EQ(rig.xcrunCalls(), Calls{});
            EXPECT_EQ(rig.adbCalls(), Calls{});
            EXPECT_TRUE(fs::is_empty(rig.store.root()));
        }
    }
}

TEST(Capturer, CapturesNeverLeaveThePackageThroughALink) {
    Rig rig;
    TemporaryFolder elsewhere;
    // The link is there before the request, so the check that comes first finds it and adb isn't
    // run.
    fs::create_directory_symlink(elsewhere.path(), rig.store.root() / "captures");
    try {
        rig.capturer.capture(rig.store, screenshot("home", Platform::android));
        ADD_FAILURE() << "captured";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
    }
    EXPECT_EQ(rig.adbCalls(), Calls{});
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// The screen settles while the package is open to others: a sync tool or a
// second agent that swaps the locale's folder for a link after the check,
// while the device shoots, meets the write itself, which refuses the link
// and leaves the outside as it was.
TEST(Capturer, AFolderSwappedForALinkWhileTheScreenSettlesIsRefused) {
    Rig rig;
    TemporaryFolder elsewhere;
    // The folder must exist, because mv in the swap renames it. If it didn't, the && would keep
    // the link from being made.
    fs::create_directories(rig.localeFolder());
    const std::string swap = "mv '" + rig.localeFolder().string() + "' '" +
                             rig.localeFolder().string() + ".moved' && ln -s '" +
                             elsewhere.path().string() + "' '" + rig.localeFolder().string() + "'";
    // The swap runs within the first shot, after the path was checked. The second shot equals the
    // first, so the screen counts as settled and the write follows, with the link now in place.
    rig.adb({{screencap,
              {{.standardOutput = png("A"), .shell = swap}, {.standardOutput = png("A")}}}},
            oneEmulator);
    try {
        rig.capturer.capture(rig.store, screenshot("home", Platform::android));
        ADD_FAILURE() << "captured";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
        EXPECT_THAT(error.what(), ::testing::StartsWith(rig.localeFolder().string() +
                                                        " leads outside "));
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(rig.localeFolder())));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST(Capturer, OnlyARegularCaptureIsReplacedAndALinkInItsPlaceIsRefused) {
    Rig rig;
    rig.adb({{screencap, {{.standardOutput = png("A")}}}}, oneEmulator);
    fs::create_directories(rig.localeFolder());
    // Opening a FIFO to write waits until something reads from it, so a capturer that opened the
    // path without looking at its type would hang here.
    ASSERT_EQ(mkfifo(rig.captured("fifo.png").c_str(), 0600), 0);
    // Points at the FIFO, yet the expected error speaks of the link: the entry itself is judged,
    // not what it leads to.
    fs::create_symlink("fifo.png", rig.captured("linked.png"));
    ASSERT_EQ(mkfifo(rig.captured("fifo.mov").c_str(), 0600), 0);
    expectError([&] { rig.capturer.capture(rig.store, screenshot("fifo", Platform::android)); },
                KeltoError::invalid(rig.captured("fifo.png").string() + " is not a regular file."));
    const std::string neverThroughALink =
        " is a symbolic link. Kelto writes the files it names inside " + rig.store.root().string() +
        " only in its own folders, never through a link: remove the link and try again.";
    expectError(
        [&] { rig.capturer.capture(rig.store, screenshot("linked", Platform::android)); },
        KeltoError::invalid(rig.captured("linked.png").string() + neverThroughALink));
    // Recordings go through the same check with .mov in place of .png.
    const Capturer::Recording recording{.name = "fifo", .locale = "en-US", .seconds = 1};
    expectError([&] { rig.capturer.recordVideo(rig.store, recording); },
                KeltoError::invalid(rig.captured("fifo.mov").string() + " is not a regular file."));
    EXPECT_EQ(rig.adbCalls(), Calls{});
    EXPECT_EQ(rig.xcrunCalls(), Calls{});
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(rig.captured("fifo.png"))));

    // A link to a regular file in the package is refused as well, before the
    // device is asked: the file it leads to may be another locale's capture.
    fs::create_directories(rig.store.root() / "shared");
    testing::writeWholeFile(rig.store.root() / "shared" / "home.png", png("earlier"));
    // The target is resolved from the link's own folder: up from en-US and captures to the
    // package, then shared/home.png.
    fs::create_symlink("../../shared/home.png", rig.captured("home.png"));
    expectError([&] { rig.capturer.capture(rig.store, screenshot("home", Platform::android)); },
                KeltoError::invalid(rig.captured("home.png").string() + neverThroughALink));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(rig.captured("home.png"))));
    EXPECT_EQ(AtomicFile::read(rig.store.root() / "shared" / "home.png"), png("earlier"));
    EXPECT_EQ(rig.adbCalls(), Calls{});

    // One leading out of the package is refused before the device is asked.
    const TemporaryFolder elsewhere;
    testing::writeWholeFile(elsewhere / "away.png", png("away"));
    fs::create_symlink(elsewhere / "away.png", rig.captured("away.png"));
    const std::size_t calls = rig.adbCalls().size();
    EXPECT_THROW(rig.capturer.capture(rig.store, screenshot("away", Platform::android)),
                 KeltoError);
    EXPECT_EQ(rig.adbCalls().size(), calls);
    EXPECT_EQ(AtomicFile::read(elsewhere / "away.png"), png("away"));
}

// Both a simulator and an emulator can take the shot; the calls show which
// one did.
struct PlatformCase {
    std::string name;
    std::string simulators;
    std::string androidDevices;
    std::optional<std::string> device;
    std::optional<Platform> platform;
    std::variant<Platform, KeltoError> expected;
};

// The two stubs write different contents, "ios" and png("android"), so the captured file tells
// which device took the shot.
TEST(Capturer, InfersThePlatformFromWhatIsRunning) {
    const std::vector<PlatformCase> cases = {
        {"both running, nothing named: iOS", oneBooted, oneEmulator, std::nullopt, std::nullopt,
         Platform::ios},
        {"the emulator's serial", oneBooted, oneEmulator, "emulator-5554", std::nullopt,
         Platform::android},
        {"the emulator's AVD", oneBooted, oneEmulator, "Pixel_9", std::nullopt, Platform::android},
        {"the simulator's name", oneBooted, oneEmulator, "iPhone Air", std::nullopt, Platform::ios},
        {"only the emulator runs", noneBooted, oneEmulator, std::nullopt, std::nullopt,
         Platform::android},
        {"android asked for", oneBooted, oneEmulator, std::nullopt, Platform::android,
         Platform::android},
        {"a name that matches nothing: iOS, which says so", oneBooted, oneEmulator, "Pixel_8",
         std::nullopt,
         KeltoError::notFound("No booted simulator matches Pixel_8. Booted: iPhone Air.")},
        {"nothing running", noneBooted, noDevices, std::nullopt, std::nullopt,
         KeltoError::notFound(noSimulator)},
    };
    for (const PlatformCase& item : cases) {
        SCOPED_TRACE(item.name);
        Rig rig;
        // The enumerate reply is empty, so the screenshot is expected without a --display
        // argument. Its arguments are then simctl, io, U-AIR, screenshot, --type=png and the path,
        // which makes the path $6.
        rig.xcrun({{{"simctl", "io", "U-AIR", "enumerate"}, {{}}},
                   {{"simctl", "io", "U-AIR", "screenshot", "--type=png", anything},
                    {{.shell = "printf 'ios' > \"$6\""}}}},
                  item.simulators);
        rig.adb({{screencap, {{.standardOutput = png("android")}}}}, item.androidDevices);
        Capturer::Screenshot request = screenshot("home", item.platform);
        request.device = item.device;
        if (const auto* platform = std::get_if<Platform>(&item.expected)) {
            EXPECT_EQ(rig.capturer.capture(rig.store, request), "captures/en-US/home.png");
            // The simulator's file is stored as it is: "ios" has no PNG signature and is still
            // kept.
            EXPECT_EQ(AtomicFile::read(rig.captured("home.png")),
                      *platform == Platform::ios ? "ios" : png("android"));
        } else {
            expectError([&] { rig.capturer.capture(rig.store, request); },
                        std::get<KeltoError>(item.expected));
        }
    }
}

// Any machine but a Mac: xcrun is not there, or is no program.
TEST(Capturer, WhereNoSimulatorCanRunTheErrorNamesWhatWorks) {
    const KeltoError noSimulatorHere = KeltoError::notFound(
        "No simulator can run here: xcrun can't be started (iOS simulators need a Mac with "
        "Xcode). Capture from Android instead (boot an emulator with device_boot and platform "
        "\"android\"), or copy screenshots into captures/en-US/.");
    const struct {
        const char* why;
        bool xcrunIsAProgram;
        std::string androidDevices;
        std::optional<Platform> platform;
        std::optional<std::string> device;
        std::optional<KeltoError> error;  // none: captured from Android
    } cases[] = {
        {"nothing running", false, noDevices, std::nullopt, std::nullopt, noSimulatorHere},
        {"xcrun not a program", true, noDevices, std::nullopt, std::nullopt, noSimulatorHere},
        {"a simulator named", false, noDevices, std::nullopt, "iPhone Air", noSimulatorHere},
        {"iOS asked for", false, oneEmulator, Platform::ios, std::nullopt, noSimulatorHere},
        {"an emulator ready", false, oneEmulator, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.why);
        Rig rig;
        const fs::path xcrun = rig.folder / "nowhere" / "xcrun";
        if (item.xcrunIsAProgram) {
            fs::create_directories(xcrun.parent_path());
            // The file has execute permission but neither a binary format nor a shebang, so it
            // looks like a program and fails when it is started.
            AtomicFile::write(xcrun, "not a program");
            fs::permissions(xcrun, fs::perms::owner_all);
        }
        rig.capturer.simctl.xcrun = xcrun.string();
        rig.adb({{screencap, {{.standardOutput = png("android")}}}}, item.androidDevices);
        Capturer::Screenshot request = screenshot("home", item.platform);
        request.device = item.device;
        // An emulator that is ready is used when no platform was named, even though xcrun can't
        // start. A request for iOS is not redirected to it and fails.
        if (item.error) {
            expectError([&] { rig.capturer.capture(rig.store, request); }, *item.error);
            EXPECT_FALSE(fs::exists(rig.captured("home.png")));
        } else {
            EXPECT_EQ(rig.capturer.capture(rig.store, request), "captures/en-US/home.png");
            EXPECT_EQ(AtomicFile::read(rig.captured("home.png")), png("android"));
        }
    }
}

// Where no simulator can run, a screenshot, a recording and a boot say the
// same, and without an Android SDK they say what to install before sending
// anyone to boot an emulator.
TEST(Capturer, WhereNoSimulatorCanRunBothSayWhatToSetUpForAndroid) {
    // The message is put together from parts: this opening, then advice that depends on whether an
    // SDK is found, then the folder to copy into.
    const std::string start =
        "No simulator can run here: xcrun can't be started (iOS simulators need a Mac with "
        "Xcode). ";
    const std::string withSDK =
        "Capture from Android instead (boot an emulator with device_boot and platform "
        "\"android\"), or copy screenshots into ";
    const std::string withoutSDK =
        "To capture from Android instead, install Android Studio (or set ANDROID_HOME to an "
        "Android SDK), then boot an emulator with device_boot and platform \"android\", or copy "
        "screenshots into ";
    enum class Ask { screenshot, recording, boot };
    const struct {
        const char* what;
        bool sdk;
        Ask ask;
        // Screenshots and recordings name the folder of their locale. A boot has no locale, so its
        // text carries a placeholder in that place.
        std::string message;
    } cases[] = {
        {"a screenshot, an SDK", true, Ask::screenshot, start + withSDK + "captures/en-US/."},
        {"a screenshot, no SDK", false, Ask::screenshot, start + withoutSDK + "captures/en-US/."},
        {"a recording, an SDK", true, Ask::recording, start + withSDK + "captures/en-US/."},
        {"a recording, no SDK", false, Ask::recording, start + withoutSDK + "captures/en-US/."},
        {"a boot, an SDK", true, Ask::boot, start + withSDK + "captures/<locale>/."},
        {"a boot, no SDK", false, Ask::boot, start + withoutSDK + "captures/<locale>/."},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        Rig rig;
        rig.capturer.simctl.xcrun = (rig.folder / "nowhere" / "xcrun").string();
        if (!item.sdk) {
            // No variable has a value and the home folder doesn't exist, so no SDK is found,
            // although the stub SDK is still on disk.
            rig.capturer.android = {.variable = [](const std::string&) { return std::nullopt; },
                                    .home = rig.folder / "home"};
        }
        const KeltoError expected = KeltoError::notFound(item.message);
        switch (item.ask) {
            case Ask::screenshot:
                expectError(
                    [&] { rig.capturer.capture(rig.store, screenshot("home", Platform::ios)); },
                    expected);
                break;
            case Ask::recording:
                expectError(
                    [&] {
                        rig.capturer.recordVideo(
                            rig.store, {.name = "loop", .locale = "en-US", .seconds = 5});
                    },
                    expected);
                break;
            case Ask::boot:
                expectError([&] { rig.capturer.bootSimulator("iPhone Air"); }, expected);
                break;
        }
    }
}

TEST(Capturer, PreparesTheSimulatorThenShootsTheLitDisplay) {
    Rig rig;
    const fs::path lit = rig.folder / "lit.png";
    // The shot has to be a real picture with light in it here, since the simulator reports two
    // displays and the capturer looks at a shot to pick the one that is lit.
    Canvas canvas = Images::opaqueContext(8, 8);
    canvas.fill(Rect(0, 0, 8, 8), Color{0.8, 0.6, 0.1, 1});
    Images::write(std::move(canvas).finish(), lit, ImageType::png());
    const std::string twoDisplays =
        "Connected Screens:\nScreen ID: 1\nScreen Type: Integrated\nPixel Size: 904x2316\n"
        "(Preferred):\nScreen ID: 2\nScreen Type: Integrated\nPixel Size: 1206x2622\n";
    // The eighteen wildcards cover the status bar values, which this test doesn't look at. Display
    // 2 alone has a screenshot rule, so a shot of display 1 would have no rule to answer it. With
    // --display=2 the path moves to the seventh place, hence $7.
    rig.xcrun(
        {{{"simctl", "status_bar", "U-AIR",  "override", anything, anything, anything, anything,
           anything, anything,     anything, anything,   anything, anything, anything, anything,
           anything, anything,     anything, anything,   anything, anything},
          {{}}},
         {{"simctl", "ui", "U-AIR", "appearance", "dark"}, {{}}},
         {{"simctl", "openurl", "U-AIR", "myapp://home"}, {{}}},
         {{"simctl", "io", "U-AIR", "enumerate"}, {{.standardOutput = twoDisplays}}},
         {{"simctl", "io", "U-AIR", "screenshot", "--type=png", "--display=2", anything},
          {{.shell = "cp " + StubTools::quoted(lit.string()) + " \"$7\""}}}},
        oneBooted);
    Capturer::Screenshot request = screenshot("home");
    request.cleanStatusBar = true;
    request.appearance = "dark";
    request.deepLink = "myapp://home";
    EXPECT_EQ(rig.capturer.capture(rig.store, request), "captures/en-US/home.png");
    EXPECT_EQ(AtomicFile::read(rig.captured("home.png")), AtomicFile::read(lit));

    std::vector<std::string> steps;
    for (const std::vector<std::string>& call : rig.xcrunCalls()) {
        std::string step = call[1];
        if (call[1] == "io") {
            // The enumerate call has four arguments, so the size check keeps call[5] from being
            // read there. A screenshot call has seven: index 3 is "screenshot" and index 5 is
            // "--display=2".
            step += " " + call[3] + (call.size() > 5 ? " " + call[5] : "");
        }
        steps.push_back(step);
    }
    // The listing of the platform choice and of `resolve`; the display is
    // chosen with one shot of its own, then two shots agree.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"list", "list", "status_bar", "ui", "openurl",
                                        "io enumerate", "io screenshot --display=2",
                                        "io screenshot --display=2", "io screenshot --display=2"}));
    EXPECT_TRUE(rig.temporary.isEmpty());
}

TEST(Capturer, PreparesTheAndroidDeviceInOrder) {
    Rig rig;
    // The preparation commands have no rules of their own and get the empty, successful fallback
    // reply.
    rig.adb({{screencap, {{.standardOutput = png("A")}}}}, oneEmulator, StubReply{});
    Capturer::Screenshot request = screenshot("home", Platform::android);
    request.cleanStatusBar = true;
    request.appearance = "light";
    request.deepLink = "myapp://it's";
    rig.capturer.capture(rig.store, request);
    std::vector<std::string> steps;
    for (const std::vector<std::string>& call : rig.adbCalls()) {
        if (call.size() > 4 && call[2] == "shell") {
            // The filter leaves out the listing, the name query and the screencap calls, which
            // have no "shell" at index 2. Each shell call shrinks to its first two words and its
            // last, so the clock broadcast becomes "am broadcast 0941".
            steps.push_back(call[3] + " " + call[4] + " " + call.back());
        }
    }
    // The order is fixed by this comparison: status bar, then appearance, then the deep link,
    // whose quote arrives escaped for the device's shell.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "settings put 1", "am broadcast enter", "am broadcast 0941",
                         "am broadcast false", "am broadcast 4", "am broadcast none",
                         "am broadcast false", "cmd uimode no", "am start 'myapp://it'\\''s'"}));
}

TEST(Capturer, KeepsTheFirstShotThatRepeats) {
    Rig rig;
    // The last reply repeats, so the shots are A, B, B. A and B differ; the third equals the one
    // before it, so B is kept after three shots.
    rig.adb({{screencap, {{.standardOutput = png("A")}, {.standardOutput = png("B")}}}},
            oneEmulator);
    rig.capturer.capture(rig.store, screenshot("home", Platform::android));
    EXPECT_EQ(AtomicFile::read(rig.captured("home.png")), png("B"));
    Calls shots = rig.adbCalls();
    std::erase_if(shots, [](const auto& call) { return call != screencap; });
    EXPECT_EQ(shots.size(), 3u);
    EXPECT_TRUE(rig.temporary.isEmpty());
}

TEST(Capturer, AScreenThatNeverSettlesGivesTheNewestShot) {
    Rig rig;
    // Each shot also appends its line here, which lets the test find out what the newest one
    // contained.
    const fs::path shots = rig.folder / "shots.log";
    // Each shot carries the number of the process that made it.
    rig.adb({{screencap,
              {{.shell =
                    "printf '\\211PNG' ; echo $$ | tee -a " + StubTools::quoted(shots.string())}}}},
            oneEmulator);
    // No two shots agree, so only the limit can end the wait; 0.3 keeps that short.
    rig.capturer.timing = {.stableLimit = 0.3, .stablePause = 0.02};
    rig.capturer.capture(rig.store, screenshot("home", Platform::android));
    const std::string log = AtomicFile::read(shots);
    // The log ends in a newline, so the search starts one character before it. For "12\n34\n", of
    // size 6, it starts at index 4 and finds the newline at 2, and the text from 3 on is "34\n".
    // With a single line nothing is found and the whole log is used.
    const std::size_t lastLine = log.rfind('\n', log.size() - 2);
    EXPECT_EQ(AtomicFile::read(rig.captured("home.png")),
              "\x89PNG" + log.substr(lastLine == std::string::npos ? 0 : lastLine + 1));
    EXPECT_TRUE(rig.temporary.isEmpty());
}

TEST(Capturer, AFailedShotLeavesTheEarlierCapture) {
    Rig rig;
    // The first shot is good and the second fails. The first isn't used in its place; the capture
    // fails as a whole and the earlier file stays.
    rig.adb(
        {{screencap, {{.standardOutput = png("A")}, {.standardOutput = "WARNING: no display"}}}},
        oneEmulator);
    fs::create_directories(rig.localeFolder());
    testing::writeWholeFile(rig.captured("home.png"), png("earlier"));
    expectError([&] { rig.capturer.capture(rig.store, screenshot("home", Platform::android)); },
                KeltoError::io("screencap returned no PNG from emulator-5554."));
    EXPECT_EQ(AtomicFile::read(rig.captured("home.png")), png("earlier"));
    EXPECT_EQ(rig.filesIn(rig.localeFolder()), std::vector<std::string>{"home.png"});
    EXPECT_TRUE(rig.temporary.isEmpty());
}

TEST(Capturer, TwoCapturesOfOneNameLeaveOneWholeFile) {
    Rig rig;
    // Large enough that a torn write would show.
    const std::string first = png(std::string(3 << 20, 'a'));
    // Both have 3145728 bytes after the signature and differ in each of them, so a mix of the two
    // equals neither.
    const std::string second = png(std::string(3 << 20, 'b'));
    rig.adb(
        {{{"-s", "emulator-5554", "exec-out", "screencap", "-p"}, {{.standardOutput = first}}},
         {{"-s", "emulator-5556", "exec-out", "screencap", "-p"}, {{.standardOutput = second}}}},
        oneEmulator + "emulator-5556 device transport_id:2\n");
    std::vector<std::thread> threads;
    for (const std::string serial : {"emulator-5554", "emulator-5556"}) {
        // The serial is copied, since the loop variable may be gone before the thread reads it;
        // the rig is shared by reference and stays alive because the threads are joined below.
        threads.emplace_back([&rig, serial] {
            Capturer::Screenshot request = screenshot("home", Platform::android);
            request.device = serial;
            rig.capturer.capture(rig.store, request);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string kept = AtomicFile::read(rig.captured("home.png"));
    // Either capture may finish last, so both contents are right; a mixture isn't.
    EXPECT_TRUE(kept == first || kept == second);
    EXPECT_EQ(rig.filesIn(rig.localeFolder()), std::vector<std::string>{"home.png"});
    EXPECT_TRUE(rig.temporary.isEmpty());
}

// xcrun with one booted simulator of one display, whose recorder runs
// `recorder` with the recording's path in "$out".
void recordingXcrun(Rig& rig, const std::string& recorder) {
    rig.xcrunStubs.writeRecordingXcrun(oneBooted, recorder);
}

// One second is the shortest length the checks accept, which keeps the recording tests short.
Capturer::Recording loop() {
    return {.name = "loop", .locale = "en-US", .seconds = 1};
}

TEST(Capturer, ARecordingReplacesTheEarlierOneOnlyWhenComplete) {
    Rig rig;
    fs::create_directories(rig.localeFolder());
    testing::writeWholeFile(rig.captured("loop.mov"), "earlier movie");
    struct Case {
        std::string name;
        std::string recorder;
        std::string kept;
    };
    // The order matters: the two failures need "earlier movie" still in place, and the last case
    // replaces it. The recorder announces its start on the error output in each case, so a failure
    // here is about the file that is absent or empty, not about the start.
    const std::vector<Case> cases = {
        {"writing nothing", "echo 'Recording started' >&2; exit 1", "earlier movie"},
        {"an empty file", ": > \"$out\"; echo 'Recording started' >&2; exit 1", "earlier movie"},
        {"a good recording", "echo 'Recording started' >&2; printf 'new movie' > \"$out\"",
         "new movie"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        recordingXcrun(rig, item.recorder);
        if (item.kept == "new movie") {
            EXPECT_EQ(rig.capturer.recordVideo(rig.store, loop()), "captures/en-US/loop.mov");
        } else {
            expectError([&] { rig.capturer.recordVideo(rig.store, loop()); },
                        KeltoError::io("The simulator didn't write a recording. Is the app on "
                                       "screen and the simulator booted?"));
        }
        EXPECT_EQ(AtomicFile::read(rig.captured("loop.mov")), item.kept);
        EXPECT_EQ(rig.filesIn(rig.localeFolder()), std::vector<std::string>{"loop.mov"});
    }
    // The recorder wrote in a private folder of its own outside the package,
    // which went with the recording.
    for (const std::vector<std::string>& call : rig.xcrunCalls()) {
        // Index 3 can be read in the listing call too, where it is "--json".
        if (call[3] == "recordVideo") {
            const fs::path path = call.back();
            EXPECT_EQ(path.parent_path().parent_path(), rig.temporary.path());
            EXPECT_EQ(path.extension(), ".mov");
        }
    }
    EXPECT_TRUE(rig.temporary.isEmpty());
}

// The recorder is another program that writes by name for seconds. A sync
// tool or a second agent that swaps the locale's folder, or the folder of
// all captures, for a link while it records meets the copy into the
// package, which refuses the link naming it: nothing outside changes, and
// nothing is left in the package's folders or the temporary folder.
TEST(Capturer, AFolderSwappedForALinkWhileTheSimulatorRecordsIsRefused) {
    for (const std::string swapped : {"captures/en-US", "captures"}) {
        SCOPED_TRACE(swapped);
        Rig rig;
        const fs::path elsewhere = rig.folder / "elsewhere";
        fs::create_directories(elsewhere / "en-US");
        testing::writeWholeFile(elsewhere / "en-US" / "loop.mov", "not ours");
        testing::writeWholeFile(elsewhere / "loop.mov", "not ours");
        const fs::path place = rig.store.root() / swapped;
        // In either case captures/en-US/loop.mov, followed through the link, leads to
        // elsewhere/en-US/loop.mov, so a write that followed it would overwrite that file.
        const fs::path target = swapped == "captures" ? elsewhere : elsewhere / "en-US";
        fs::create_directories(rig.localeFolder());
        // The steps are joined with &&, so the recorder reports its start and writes the movie
        // only after the swap has succeeded. The movie itself goes to $out, outside the package;
        // the later copy meets the link.
        recordingXcrun(rig, "mv '" + place.string() + "' '" + place.string() + ".moved' && ln -s '" +
                                target.string() + "' '" + place.string() +
                                "' && echo 'Recording started' >&2 && printf 'new movie' > \"$out\"");
        try {
            rig.capturer.recordVideo(rig.store, loop());
            ADD_FAILURE() << "recorded";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
            // The error names the link, captures or captures/en-US, not the movie below it.
            EXPECT_THAT(error.what(), ::testing::StartsWith(place.string() + " leads outside "));
        }
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(place)));
        EXPECT_EQ(rig.filesIn(elsewhere), (std::vector<std::string>{"en-US", "loop.mov"}));
        EXPECT_EQ(rig.filesIn(elsewhere / "en-US"), std::vector<std::string>{"loop.mov"});
        EXPECT_EQ(AtomicFile::read(elsewhere / "loop.mov"), "not ours");
        EXPECT_EQ(AtomicFile::read(elsewhere / "en-US" / "loop.mov"), "not ours");
        const fs::path moved = place.string() + ".moved";
        // The real folder lives on under the .moved name. When captures was swapped, the locale's
        // folder is inside it, one level deeper.
        EXPECT_TRUE(fs::is_empty(swapped == "captures" ? moved / "en-US" : moved));
        EXPECT_TRUE(rig.temporary.isEmpty());
    }
}

TEST(Capturer, AFailedRecordingStillLeavesTheLocaleFolder) {
    Rig rig;
    expectError([&] { rig.capturer.recordVideo(rig.store, loop()); },
                KeltoError::notFound(noSimulator));
    // The folder is made before a device is looked for, so it is there, empty, although nothing
    // was recorded. That differs from a request refused by the checks, which leaves the package
    // empty.
    EXPECT_TRUE(fs::is_directory(rig.localeFolder()));
    EXPECT_TRUE(fs::is_empty(rig.localeFolder()));
}

TEST(Capturer, OnlyABlackCaptureGetsTheBlankNote) {
    // Nothing is drawn, and an opaque context starts out black. finish is called on an rvalue, so
    // the canvas is used up by it.
    const Image black = std::move(Images::opaqueContext(30, 60)).finish();
    EXPECT_EQ(Capturer::blankNote(black),
              "The capture is completely black: that display shows nothing. Wake or unlock the "
              "simulator, bring the app to the front (on an iPhone Duo, the display that's open), "
              "and capture again.");
    Canvas canvas = Images::opaqueContext(30, 60);
    // White over half of the picture is enough to count as not blank.
    canvas.fill(Rect(0, 0, 30, 30), Color{1, 1, 1, 1});
    EXPECT_EQ(Capturer::blankNote(std::move(canvas).finish()), std::nullopt);
}

TEST(Capturer, TheScreenshotPathNamesLocaleAndName) {
    // The suffix is appended to the whole name: "home.dark" keeps its dot part and becomes
    // home.dark.png, where replacing the extension would give home.png.
    EXPECT_EQ(Capturer::relativePath("home.dark", "pt-BR"), "captures/pt-BR/home.dark.png");
}

}  // namespace
}  // namespace kelto
