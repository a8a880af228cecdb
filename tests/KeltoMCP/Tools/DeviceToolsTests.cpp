/*
 * Drives the device tools with small stub programs in place of xcrun, adb and emulator, and checks
 * the asset tool's schema. DeviceRig ties this together: it writes the stubs, points a Capturer at
 * them and serves a package through that Capturer. A test scripts the stubs' answers first, then
 * calls a tool, then checks the reply and, where it matters, the saved file or the argument lists
 * the stubs recorded. An empty record shows that a refusal came before the program was started.
 * Calls through the package carry its project; calls through its bench carry just the arguments
 * given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Capture/Capturer.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"

#include "KeltoMCP/Tools/AssetTool.hpp"
#include "KeltoMCP/Tools/DeviceTools.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"
#include "TestSupport/RecordingWriter.hpp"
#include "TestSupport/StubTools.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::PackageBench;
using testing::StubReply;
using testing::StubRule;
using testing::StubTools;
using testing::textOf;
using Calls = StubTools::Calls;

// Used in a stub rule where the argument's value doesn't matter, such as a serial or an output
// path.
const std::string any = StubTools::anyArgument;
const std::vector<std::string> simulatorList = {"simctl", "list", "devices", "--json"};
// Replies show just the last part, iOS-26-0.
const std::string runtime = "com.apple.CoreSimulator.SimRuntime.iOS-26-0";
const std::string proMaxBooted = R"({"devices": {")" + runtime +
                                 R"(": [{"udid": "U-PRO", "name": "iPhone 17 Pro Max", )"
                                 R"("state": "Booted"}]}})";
// Differs from the booted listing in its state alone, so that device_boot has something to start.
const std::string proMaxShutdown = R"({"devices": {")" + runtime +
                                   R"(": [{"udid": "U-PRO", "name": "iPhone 17 Pro Max", )"
                                   R"("state": "Shutdown"}]}})";
const std::string noneBooted = R"({"devices": {}})";
// The model is written with an underscore here, and the reply shows it with a space: sdk_gphone64
// becomes "sdk gphone64".
const std::string oneEmulator =
    "List of devices attached\nemulator-5554 device model:sdk_gphone64 transport_id:1\n";
// The PNG arrives on adb's standard output, so a stub can supply a screen as plain output text.
const std::vector<std::string> screencap = {"-s", "emulator-5554", "exec-out", "screencap", "-p"};

// Returns a string because a stub's output is one. Encoding the same size and colour twice must
// give equal bytes, since a test below compares a saved file with a freshly made image.
std::string pngOf(int width, int height, Color color) {
    Canvas canvas = Images::opaqueContext(width, height);
    canvas.fill(Rect(0, 0, width, height), color);
    const std::vector<std::uint8_t> bytes =
        Images::encode(std::move(canvas).finish(), ImageType::png(), 1);
    // The range constructor keeps zero bytes, which a PNG contains and a C string would stop at.
    return {bytes.begin(), bytes.end()};
}

// Any colour but black would do: a wholly black capture adds a warning to the reply.
const Color orange{0.9, 0.5, 0.1, 1};

// The built-in frames alone, as on a machine without Xcode.
DeviceCatalog builtinCatalog() {
    // Static, so one empty folder serves all the calls. Neither subfolder is created, so loading
    // finds no device types or Xcode there.
    static const testing::TemporaryFolder nowhere;
    return DeviceCatalog::load(
        CatalogSources{.machineDeviceTypes = nowhere / "types", .developerDir = nowhere / "xcode"});
}

// A package served with stand-ins for the device tools: xcrun in <tmp>/bin,
// adb and emulator in an SDK at <tmp>/sdk that ANDROID_HOME names (unless
// the rig has no SDK), the user's temporary folder in the test's own.
struct DeviceRig {
    // Declaration order matters. Members are built from top to bottom, and both the stubs and the
    // capturer passed to package use this folder. Destruction runs the other way, so the package
    // goes before the folder it was served from.
    testing::TemporaryFolder folder;
    testing::IsolatedTemporaryFolder temporary;
    StubTools xcrunStubs = stubsIn(folder / "bin");
    StubTools adbStubs = stubsIn(folder / "sdk" / "platform-tools");
    StubTools emulatorStubs = stubsIn(folder / "sdk" / "emulator");
    PackageBench package;

    struct Options {
        std::vector<std::string> locales = {"en-US"};
        bool androidSDK = true;
        // True leaves the Capturer's own xcrun path in place instead of the stub's.
        bool standardXcrun = false;
        DeviceCatalog catalog = builtinCatalog();
    };

    DeviceRig() : DeviceRig(Options{}) {}
    // The catalog is moved out while the other arguments read only the locales and the two flags,
    // so the order in which the arguments are evaluated doesn't matter.
    explicit DeviceRig(Options options)
        : package(projectWith(options.locales), std::move(options.catalog),
                  capturer(options.androidSDK, options.standardXcrun)) {
        // Both programs exist from the start and list no devices. Tests that need more rewrite
        // them, and those that need xcrun to be missing remove it. The emulator program is written
        // only by the test that lists virtual devices.
        xcrun({});
        adb({});
    }

    static StubTools stubsIn(const fs::path& path) {
        fs::create_directories(path);
        return StubTools(path);
    }

    // The inner call is qualified because the plain name would find this function, not the helper
    // it wraps. An empty list is allowed and stands for a project without locales.
    static Project projectWith(std::vector<std::string> locales) {
        Project project = testing::projectWith({});
        project.locales = std::move(locales);
        return project;
    }

    // Runs while the rig is still being built, from the initializer of package, so it may read
    // folder but must not touch package.
    Capturer capturer(bool androidSDK, bool standardXcrun) const {
        Capturer result;
        if (!standardXcrun) {
            result.simctl.xcrun = (folder / "bin" / "xcrun").string();
        }
        // The stubs answer at once, so short polls keep the tests quick, and the limits end a wait
        // that would otherwise hang.
        result.simctl.recorderTiming = {.startWait = 2, .stopWait = 2, .pollInterval = 0.01};
        // The lambda below captures this by value, because it lives on in the returned Capturer
        // after this function has ended.
        const std::optional<std::string> sdk =
            androidSDK ? std::optional((folder / "sdk").string()) : std::nullopt;
        result.android = {.variable =
                              [sdk](const std::string& name) {
                                  // Every other variable reads as unset, so an SDK configured on
                                  // the machine running the tests can't slip in. The home folder
                                  // given next to it doesn't exist either.
                                  return name == "ANDROID_HOME" ? sdk : std::nullopt;
                              },
                          .home = folder / "home"};
        result.adbTiming = {.bootPollInterval = 0.01, .bootLimit = 5};
        result.timing = {.stableLimit = 5, .stablePause = 0.01};
        return result;
    }

    // xcrun listing `listing` and answering `rules`; anything else succeeds.
    void xcrun(std::vector<StubRule> rules, const std::string& listing = noneBooted) {
        // The listing goes ahead of the test's own rules. Calling this again replaces the script,
        // which is how tests override the one written by the constructor.
        rules.insert(rules.begin(), StubRule{simulatorList, {{.standardOutput = listing}}});
        xcrunStubs.write("xcrun", rules, StubReply{});
    }
    // adb listing `listing`, whose emulators run the AVD Pixel_9, and
    // answering `rules`; anything else succeeds.
    void adb(std::vector<StubRule> rules,
             const std::string& listing = "List of devices attached\n") {
        rules.insert(rules.begin(), StubRule{{"devices", "-l"}, {{.standardOutput = listing}}});
        // The reply ends its lines with a carriage return and adds an OK line, so the code under
        // test must cut out Pixel_9 from the first line.
        rules.push_back(
            {{"-s", any, "emu", "avd", "name"}, {{.standardOutput = "Pixel_9\r\nOK\r\n"}}});
        adbStubs.write("adb", rules, StubReply{});
    }
    // One emulator running, its screen a PNG of `screen`.
    void androidShowing(const std::string& screen) {
        adb({{screencap, {{.standardOutput = screen}}}}, oneEmulator);
    }

    fs::path root() const { return package.root(); }
};

// What each schema offers and requires, and the choices it fixes.
TEST(DeviceAndAssetTools, SchemasNameWhatTheCallsRead) {
    struct Case {
        mcp::KeltoTool tool;
        // The JSON object yields its keys in sorted order, so a list in any other order would fail
        // the comparison.
        std::vector<std::string> properties;  // sorted
        // Empty when the schema has no "required" entry at all, as for devices_list, which takes
        // no arguments.
        std::optional<json> required;
    };
    const std::vector<Case> cases = {
        {mcp::assetAddTool(),
         {"frame", "name", "project", "source_path", "svg"},
         json{"project", "name"}},
        {mcp::devicesListTool(), {}, std::nullopt},
        {mcp::deviceBootTool(), {"name", "platform"}, json{"platform", "name"}},
        {mcp::captureScreenshotTool(),
         {"appearance", "clean_status_bar", "deep_link", "device", "locale", "name", "platform",
          "project"},
         json{"project", "name"}},
        {mcp::captureVideoTool(),
         {"clean_status_bar", "deep_link", "device", "locale", "name", "project", "seconds"},
         json{"project", "name", "seconds"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.tool.name);
        const json& schema = test.tool.inputSchema;
        std::vector<std::string> properties;
        for (const auto& [key, value] : schema["properties"].items()) {
            properties.push_back(key);
        }
        EXPECT_EQ(properties, test.properties);
        EXPECT_EQ(schema["additionalProperties"], false);
        // Looked up only after contains, because indexing a const JSON object with a missing key
        // is undefined.
        EXPECT_EQ(schema.contains("required") ? std::optional(schema["required"]) : std::nullopt,
                  test.required);
    }
    EXPECT_EQ(mcp::deviceBootTool().inputSchema["properties"]["platform"]["enum"],
              (json{"ios", "android"}));
    // Copied instead of bound by reference: the tool is a temporary that is gone after this
    // statement.
    const json screenshot = mcp::captureScreenshotTool().inputSchema["properties"];
    EXPECT_EQ(screenshot["appearance"]["enum"], (json{"light", "dark"}));
    EXPECT_EQ(screenshot["clean_status_bar"]["type"], "boolean");
    EXPECT_EQ(mcp::captureVideoTool().inputSchema["properties"]["seconds"]["type"], "number");
}

// ---- devices_list ----

json listed(const DeviceRig& rig) {
    // Goes through the bench because devices_list has no project argument, and its schema allows
    // no others.
    const std::vector<mcp::ContentItem> items =
        rig.package.bench().call(mcp::devicesListTool(), json::object());
    // A function that returns a value can't use ASSERT, so a wrong count is only recorded here.
    // With an empty list, at() then throws instead of reading past the end.
    EXPECT_EQ(items.size(), 1u);
    return json::parse(textOf(items.at(0)));
}

TEST(DevicesList, GivesEachFrameWithItsScreenShapeAndFinishes) {
    const DeviceFrame proMax = *builtinCatalog().frame("iphone-17-pro-max");
    // The same frame with a mask path set, which alone turns its shape from builtin into
    // xcode-mask. Nothing here creates the PDF.
    DeviceFrame masked = proMax;
    masked.id = "iphone-masked";
    masked.maskPDFPath = "/Applications/Xcode.app/mask.pdf";
    // Given in landscape, yet listed upright: 2560 by 1600 becomes 1600x2560 in both the id and
    // the screen, with tablet as its family.
    const DeviceFrame tablet = DeviceCatalog::genericAndroid(2560, 1600);
    const DeviceRig rig({.catalog = DeviceCatalog{.frames = {proMax, masked, tablet}}});
    const json frames = listed(rig)["frames"];
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (json{{"id", "iphone-17-pro-max"},
                               {"name", "iPhone 17 Pro Max"},
                               {"platform", "ios"},
                               {"family", "phone"},
                               {"screen", "1320x2868"},
                               {"shape", "builtin"},
                               {"finishes", {"deep-blue", "cosmic-orange", "silver"}}}));
    EXPECT_EQ(frames[1]["shape"], "xcode-mask");
    EXPECT_EQ(frames[2]["id"], "android-generic-1600x2560");
    EXPECT_EQ(frames[2]["platform"], "android");
    EXPECT_EQ(frames[2]["family"], "tablet");
    EXPECT_EQ(frames[2]["screen"], "1600x2560");
}

// The two halves of the listing fail independently: an error on one side leaves empty lists and a
// message, while the other side still reports what it found.
TEST(DevicesList, ReportsWhatRunsAndWhyAListingFailed) {
    {
        SCOPED_TRACE("a working xcrun, no Android SDK");
        DeviceRig rig({.androidSDK = false});
        rig.xcrun({}, proMaxBooted);
        json reply = listed(rig);
        // Frames come from the catalog and are checked above. Without them the rest can be
        // compared whole, which also proves that no simulatorError is present.
        reply.erase("frames");
        EXPECT_EQ(reply, (json{{"booted",
                                {{{"udid", "U-PRO"},
                                  {"name", "iPhone 17 Pro Max"},
                                  {"state", "Booted"},
                                  {"runtime", "iOS-26-0"}}}},
                               {"android", json::array()},
                               {"androidVirtualDevices", json::array()},
                               {"androidError",
                                "Android SDK not found. Install Android Studio, or set "
                                "ANDROID_HOME."}}));
    }
    {
        SCOPED_TRACE("adb failing");
        DeviceRig rig;
        // With no rules, every adb call gets this failing reply, in place of the working stub the
        // constructor wrote.
        rig.adbStubs.write("adb", {}, {.standardError = "daemon not running", .exitCode = 1});
        const json reply = listed(rig);
        EXPECT_EQ(reply["android"], json::array());
        EXPECT_EQ(reply["androidVirtualDevices"], json::array());
        EXPECT_TRUE(reply.contains("androidError"));
        EXPECT_FALSE(reply.contains("simulatorError"));
    }
    // The block below needs a machine where the standard xcrun is missing. GTEST_SKIP returns from
    // the test at once, so the blocks that run everywhere have to come before it.
    if (fs::exists(Simctl::defaultXcrun)) {
        GTEST_SKIP() << "xcrun is installed";
    }
    {
        SCOPED_TRACE("the standard xcrun, an SDK with one emulator");
        DeviceRig rig({.standardXcrun = true});
        rig.adb({}, oneEmulator);
        // Two virtual devices exist but one runs, so Pixel_9 appears in both lists of the reply
        // and Pixel_Tablet only among the virtual devices.
        rig.emulatorStubs.write(
            "emulator", {{{"-list-avds"}, {{.standardOutput = "Pixel_9\nPixel_Tablet\n"}}}});
        json reply = listed(rig);
        reply.erase("frames");
        EXPECT_EQ(
            reply,
            (json{{"booted", json::array()},
                  {"simulatorError", "Couldn't run /usr/bin/xcrun: No such file or directory"},
                  {"android",
                   {{{"serial", "emulator-5554"},
                     {"state", "device"},
                     {"model", "sdk gphone64"},
                     {"avd", "Pixel_9"}}}},
                  {"androidVirtualDevices", {"Pixel_9", "Pixel_Tablet"}}}));
    }
}

// ---- device_boot ----

TEST(DeviceBoot, BootsBySimulatorOrAVDName) {
    DeviceRig rig;
    rig.xcrun({}, proMaxShutdown);
    // Pixel_9 is already running as emulator-5554, and no emulator program is written in this
    // test, so the reply can only name the running one.
    rig.adb({}, oneEmulator);
    const mcp::KeltoTool tool = mcp::deviceBootTool();
    EXPECT_EQ(textOf(rig.package.bench().call(
                  tool, {{"platform", "ios"}, {"name", "iPhone 17 Pro Max"}})[0]),
              "Booted iPhone 17 Pro Max (U-PRO), iOS iOS-26-0.");
    // One listing turns the name into a udid, and the later commands use the udid. The bootstatus
    // call waits until the device has finished booting, so the order of the last two matters.
    EXPECT_EQ(rig.xcrunStubs.calls("xcrun"), (Calls{simulatorList,
                                                    {"simctl", "boot", "U-PRO"},
                                                    {"simctl", "bootstatus", "U-PRO", "-b"}}));
    EXPECT_EQ(
        textOf(rig.package.bench().call(tool, {{"platform", "android"}, {"name", "Pixel_9"}})[0]),
        "Booted Pixel_9 (emulator-5554).");
}

TEST(DeviceBoot, RefusesAnUnknownPlatformAfterTheName) {
    const DeviceRig rig;
    const mcp::KeltoTool tool = mcp::deviceBootTool();
    struct Case {
        json arguments;
        std::string message;
    };
    // The name is checked first, so an empty call complains about the name and not the platform. A
    // platform that isn't text counts as missing, while text in the wrong case, such as iOS, gets
    // the message listing the choices.
    const std::vector<Case> cases = {
        {json::object(), "device_boot: name is required."},
        {{{"platform", "ios"}}, "device_boot: name is required."},
        {{{"name", "Pixel_9"}}, "device_boot: platform is required."},
        {{{"name", "Pixel_9"}, {"platform", "iOS"}}, "platform must be ios or android."},
        {{{"name", "Pixel_9"}, {"platform", 1}}, "device_boot: platform is required."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.dump());
        EXPECT_EQ(rig.package.bench().failure(tool, test.arguments).message, test.message);
    }
    // Nothing was started.
    EXPECT_EQ(rig.xcrunStubs.calls("xcrun"), Calls{});
    EXPECT_EQ(rig.adbStubs.calls("adb"), Calls{});
}

// ---- capture_screenshot ----

TEST(CaptureScreenshot, SavesIntoTheLocaleFolderAndMatchesAFrame) {
    struct Case {
        std::string name;
        std::vector<std::string> locales;
        json arguments;
        std::string path;
        std::string frame;
    };
    // The folder is the locale argument if given, else the project's first locale, else en-US.
    // Without a usable platform the running emulator decides, since the rig's xcrun lists no
    // simulators.
    const std::vector<Case> cases = {
        {"the project's first locale",
         {"de-DE", "en-US"},
         {{"platform", "android"}},
         "captures/de-DE/today.png",
         "android-generic-1080x2400"},
        {"an unknown platform is inferred",
         {"en-US"},
         {{"platform", "windows"}, {"locale", "fr-FR"}},
         "captures/fr-FR/today.png",
         "android-generic-1080x2400"},
        {"no platform",
         {},
         json::object(),
         "captures/en-US/today.png",
         "android-generic-1080x2400"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DeviceRig rig({.locales = test.locales});
        rig.androidShowing(pngOf(1080, 2400, orange));
        // The cases are const, so the shared name is added to a copy.
        json arguments = test.arguments;
        arguments["name"] = "today";
        const std::vector<mcp::ContentItem> items =
            rig.package.call(mcp::captureScreenshotTool(), arguments);
        ASSERT_EQ(items.size(), 2u);
        // The preview is scaled to a height of 1000: 1080 * 1000 / 2400 = 450.
        EXPECT_EQ(testing::previewSize(items[0]), (Size{450, 1000}));
        // The suggested path keeps {locale} as a placeholder instead of the folder used, so one
        // setting serves all the locales.
        EXPECT_EQ(textOf(items[1]),
                  "Saved " + test.path + " (1080\u00D72400). Frame match: " + test.frame +
                      ". Use \"captures/{locale}/today.png\" in a slide's device.screenshot.");
        // Only the preview is scaled; the saved file holds the bytes the device sent.
        EXPECT_EQ(AtomicFile::read(rig.root() / test.path), pngOf(1080, 2400, orange));
    }
}

TEST(CaptureScreenshot, CleansTheStatusBarUnlessToldNotToByABoolean) {
    // Null counts as not given, so it cleans the status bar just as true does.
    for (const json& clean : {json(nullptr), json(true), json(false)}) {
        SCOPED_TRACE(clean.dump());
        DeviceRig rig;
        rig.androidShowing(pngOf(8, 8, orange));
        rig.package.call(mcp::captureScreenshotTool(),
                         {{"name", "home"}, {"platform", "android"}, {"clean_status_bar", clean}});
        const Calls calls = rig.adbStubs.calls("adb");
        // Android's demo mode, which tidies the status bar, is switched on by a broadcast with
        // "enter" among its arguments. Finding that word in any adb call shows that cleaning took
        // place.
        const bool demoMode = std::any_of(calls.begin(), calls.end(), [](const auto& call) {
            return std::find(call.begin(), call.end(), "enter") != call.end();
        });
        EXPECT_EQ(demoMode, clean != json(false));
    }
    // Written as text, it is neither: refused before the device is touched.
    DeviceRig rig;
    rig.androidShowing(pngOf(8, 8, orange));
    EXPECT_EQ(
        rig.package
            .failure(mcp::captureScreenshotTool(),
                     {{"name", "home"}, {"platform", "android"}, {"clean_status_bar", "false"}})
            .message,
        "capture_screenshot: clean_status_bar is invalid: the text false, not a boolean "
        "(true or false).");
    EXPECT_EQ(rig.adbStubs.calls("adb"), Calls{});
}

TEST(CaptureScreenshot, ALandscapeIPhoneCaptureIsDrawnOnItsSide) {
    DeviceRig rig;
    const fs::path shot = rig.folder / "landscape.png";
    AtomicFile::write(shot, pngOf(2868, 1320, orange));
    // simctl writes a screenshot to a path instead of its output, so the stub copies the prepared
    // file there. Counting simctl as $1, the arguments io, U-PRO, screenshot and --type=png take
    // $2 to $5, which leaves the path as $6.
    rig.xcrun({{{"simctl", "io", "U-PRO", "screenshot", "--type=png", any},
                {{.shell = "cp " + StubTools::quoted(shot.string()) + " \"$6\""}}}},
              proMaxBooted);
    const std::vector<mcp::ContentItem> items =
        rig.package.call(mcp::captureScreenshotTool(), {{"name", "wide"}, {"platform", "ios"}});
    // The frame's screen is 1320x2868. The capture matches it only with its sides swapped, which
    // is why the reply adds that it is drawn on its side.
    EXPECT_EQ(textOf(items.at(1)),
              "Saved captures/en-US/wide.png (2868\u00D71320). Frame match: iphone-17-pro-max, "
              "drawn on its side (a landscape capture). Use \"captures/{locale}/wide.png\" in a "
              "slide's device.screenshot.");
}

TEST(CaptureScreenshot, ABlackCaptureIsKeptWithAWarning) {
    DeviceRig rig;
    // Fully opaque black. The warning goes on a line of its own ahead of the usual reply, and the
    // file is saved all the same.
    rig.androidShowing(pngOf(1080, 2400, Color{0, 0, 0, 1}));
    const std::vector<mcp::ContentItem> items =
        rig.package.call(mcp::captureScreenshotTool(), {{"name", "dark"}});
    EXPECT_TRUE(textOf(items.at(1)).starts_with("Warning: The capture is completely black:"));
    EXPECT_NE(textOf(items.at(1)).find(".\nSaved captures/en-US/dark.png (1080\u00D72400)."),
              std::string::npos);
    EXPECT_TRUE(fs::exists(rig.root() / "captures/en-US/dark.png"));
}

TEST(CaptureScreenshot, WithNothingThatCanRunItSaysWhatWorks) {
    DeviceRig rig({.locales = {"de-DE"}});
    // A missing program is a different case from one that runs and fails. The adb stub is still
    // there but lists no devices, so neither platform can supply a capture.
    fs::remove(rig.folder / "bin" / "xcrun");
    const testing::ToolFailure failure =
        rig.package.failure(mcp::captureScreenshotTool(), {{"name", "today"}});
    EXPECT_EQ(failure.kind, KeltoError::Kind::notFound);
    EXPECT_EQ(failure.message,
              "No simulator can run here: xcrun can't be started (iOS simulators need a Mac with "
              "Xcode). Capture from Android instead (boot an emulator with device_boot and "
              "platform \"android\"), or copy screenshots into captures/de-DE/.");
}

// An agent that boots an iOS simulator where none can run hears what a
// screenshot would have told it, and without an Android SDK what to install.
TEST(DeviceBoot, WhereNoSimulatorCanRunItSaysWhatAScreenshotSays) {
    for (const bool androidSDK : {true, false}) {
        SCOPED_TRACE(androidSDK ? "an SDK" : "no SDK");
        DeviceRig rig({.androidSDK = androidSDK});
        fs::remove(rig.folder / "bin" / "xcrun");
        // The expected text is taken from the screenshot tool itself, so the two messages can't
        // drift apart unnoticed.
        const testing::ToolFailure screenshot =
            rig.package.failure(mcp::captureScreenshotTool(), {{"name", "today"}});
        const testing::ToolFailure boot = rig.package.bench().failure(
            mcp::deviceBootTool(), {{"platform", "ios"}, {"name", "iPhone 17 Pro Max"}});
        EXPECT_EQ(boot.kind, KeltoError::Kind::notFound);
        std::string expected = screenshot.message;
        // device_boot knows no project and so no locale, and shows a placeholder instead. The
        // length 15 is that of "captures/en-US/", 9 characters plus 6. If the text were absent,
        // rfind would return npos and replace would throw, failing the test.
        expected.replace(expected.rfind("captures/en-US/"), 15, "captures/<locale>/");
        EXPECT_EQ(boot.message, expected);
        // The advice on setting ANDROID_HOME belongs only where no SDK was found.
        EXPECT_EQ(boot.message.find("ANDROID_HOME") != std::string::npos, !androidSDK);
    }
}

TEST(CaptureTools, AMissingProjectFailsBeforeAnyOtherArgument) {
    const DeviceRig rig;
    // A path in the bench's working folder that is not created.
    const fs::path missing = rig.package.bench().working() / "Gone.kelto";
    const std::string message =
        "No project at " + missing.string() + ". Create one with project_create.";
    // Without the name either, and with seconds of the wrong kind where the
    // tool takes seconds.
    const std::vector<std::pair<mcp::KeltoTool, json>> calls = {
        {mcp::captureScreenshotTool(), {{"project", missing.string()}}},
        {mcp::captureVideoTool(), {{"project", missing.string()}, {"seconds", "5"}}},
    };
    for (const auto& [tool, arguments] : calls) {
        SCOPED_TRACE(tool.name);
        // Called through the bench, so that the missing path is the project the tool sees and not
        // the rig's own.
        EXPECT_EQ(rig.package.bench().failure(tool, arguments).message, message);
    }
    EXPECT_EQ(rig.adbStubs.calls("adb"), Calls{});
}

// ---- capture_video ----

TEST(CaptureVideo, RecordsAndShowsTheFirstFrame) {
    DeviceRig rig;
    const fs::path movie = rig.folder / "movie.mov";
    testing::RecordingOptions options = testing::numberedRecording();
    // Thirty frames make the 1.0 s that the reply reports.
    options.frameCount = 30;
    testing::writeRecording(movie, options);
    // The recorder copies the movie, and the status bar is cleaned.
    rig.xcrunStubs.writeRecordingXcrun(
        proMaxBooted,
        "echo 'Recording started' >&2; cp " + StubTools::quoted(movie.string()) + " \"$out\"", ":");
    const std::vector<mcp::ContentItem> items =
        rig.package.call(mcp::captureVideoTool(), {{"name", "loop"}, {"seconds", 1}});
    ASSERT_EQ(items.size(), 2u);
    // The preview keeps the frame's own size: a picture this small isn't enlarged.
    EXPECT_EQ(testing::previewSize(items[0]), (Size{64, 32}));
    EXPECT_EQ(textOf(items[1]),
              "Saved captures/en-US/loop.mov (64\u00D732, 1.0 s). Use "
              "\"captures/{locale}/loop.mov\" as a device's screenshot in a creative with motion.");
    // The movie is stored byte for byte, without being encoded again.
    EXPECT_EQ(AtomicFile::read(rig.root() / "captures/en-US/loop.mov"), AtomicFile::read(movie));
}

TEST(CaptureVideo, TakesSecondsOnlyAsANumberAndLetsTheEngineJudgeIt) {
    const DeviceRig rig;
    struct Case {
        json seconds;
        std::string message;
    };
    // Text and null are refused by kind, while 45 and 0.5 are proper numbers that fall outside the
    // range of 1 to 30.
    const std::vector<Case> cases = {
        {"5", "capture_video: seconds is invalid: the text 5, not a number."},
        {nullptr, "capture_video: seconds is required."},
        {45, "Record 1\u201330 seconds: a creative's loop is 5\u201330 s."},
        {0.5, "Record 1\u201330 seconds: a creative's loop is 5\u201330 s."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.seconds.dump());
        // Leaving out the name shows the order of the checks: seconds of the wrong kind are
        // refused first, then the missing name, and only then the range. So 45 without a name is
        // told about the name, and with one, below, about the range.
        EXPECT_EQ(rig.package.failure(mcp::captureVideoTool(), {{"seconds", test.seconds}}).message,
                  test.seconds.is_number() ? "capture_video: name is required." : test.message);
        EXPECT_EQ(
            rig.package
                .failure(mcp::captureVideoTool(), {{"seconds", test.seconds}, {"name", "loop"}})
                .message,
            test.message);
    }
    // Even the range is judged before xcrun is started, so a refused call records nothing.
    EXPECT_EQ(rig.xcrunStubs.calls("xcrun"), Calls{});
}

}  // namespace
}  // namespace kelto
