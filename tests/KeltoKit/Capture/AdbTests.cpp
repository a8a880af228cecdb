/*
 * Runs the Adb class against stub programs for adb and the emulator and checks both its results
 * and the commands it sends. StubSdk lays out an SDK in a temporary folder: a test writes rules
 * that pair arguments with replies, gets an Adb from Adb::find, calls it and compares the recorded
 * calls. Adb::find looks for the programs on disk, so the stubs have to be written before it runs.
 * In the boot tests the two stubs share a marker file, through which a started emulator shows up
 * in adb's listing.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "KeltoKit/Capture/Adb.hpp"
#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/Shell.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "TestSupport/ChildProcesses.hpp"
#include "TestSupport/ExpectError.hpp"
#include "TestSupport/StubTools.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::expectError;
using testing::StubReply;
using testing::StubRule;
using testing::StubTools;
using testing::TemporaryFolder;
using Calls = StubTools::Calls;
using Device = Adb::Device;

const std::string any = StubTools::anyArgument;
const std::vector<std::string> listArguments = {"devices", "-l"};
// Ends in a newline so that device lines can be appended directly. mixedListing is built from it
// during static initialization, which runs top to bottom within a file, so it has to stay above
// that.
const std::string header = "List of devices attached\n";
// As a running emulator of the SDK lists itself.
const std::string emulatorLine =
    "emulator-5554          device product:sdk_gphone64_arm64 model:sdk_gphone64_arm64 "
    "device:emu64a transport_id:1\n";
const std::string consoleReply = "Pixel_9\r\nOK\r\n";
// An interval of 0.02 against a limit of 10 leaves room for about 500 polls, so a boot that the
// stubs complete ends long before the limit.
const Adb::Timing quick{.bootPollInterval = 0.02, .bootLimit = 10};

// A name that isn't in the map gives no value, while a name mapped to "" gives an empty string;
// the search test depends on that difference.
AndroidEnvironment environmentOf(std::map<std::string, std::string> variables,
                                 std::optional<fs::path> home) {
    // The map is captured by copy because the returned function outlives this parameter; a
    // reference would dangle after the return.
    return {.variable = [variables](const std::string& name) -> std::optional<std::string> {
                const auto found = variables.find(name);
                return found == variables.end() ? std::nullopt : std::optional(found->second);
            },
            .home = std::move(home)};
}

StubRule consoleName(const std::string& serial, const std::string& name) {
    return {{"-s", serial, "emu", "avd", "name"}, {{.standardOutput = name + "\r\nOK\r\n"}}};
}

// An SDK folder of stub programs: <tmp>/sdk/platform-tools/adb and, when
// written, <tmp>/sdk/emulator/emulator, found through ANDROID_HOME with the
// home folder <tmp>/home.
struct StubSdk {
    // Members are built in the order they are declared, and the paths and stubs below start from
    // this folder, so it has to come first.
    TemporaryFolder folder;
    fs::path sdk = folder / "sdk";
    StubTools adbStubs = stubsIn(sdk / "platform-tools");
    StubTools emulatorStubs = stubsIn(sdk / "emulator");

    // Static because it runs in the member initializers, before the object is complete. The folder
    // is created before StubTools is given its path.
    static StubTools stubsIn(const fs::path& path) {
        fs::create_directories(path);
        return StubTools(path);
    }

    AndroidEnvironment environment() const {
        return environmentOf({{"ANDROID_HOME", sdk.string()}}, folder / "home");
    }
    // adb answering `rules`, and anything else as a failure.
    Adb adb(const std::vector<StubRule>& rules,
            const StubReply& otherwise = StubTools::unexpectedCall()) {
        // Written first, because Adb::find accepts a candidate only when an executable adb is
        // there, and throws when none has one.
        adbStubs.write("adb", rules, otherwise);
        return Adb::find(environment(), quick);
    }
    // Has to be called before adb() or Adb::find, since the path of the emulator is settled in the
    // Adb that find returns. A test that skips it gets an Adb without an emulator.
    void emulator(const std::vector<StubRule>& rules) { emulatorStubs.write("emulator", rules); }
    // An emulator of the AVD Pixel_9 that writes its process number to
    // <tmp>/emulator.pid, marks its start and then runs `running`, and an adb
    // that lists it once marked, answering the boot property with `property`
    // in turn.
    void bootingEmulator(const std::vector<StubReply>& property, const std::string& running = "") {
        // A file is the link between two separate programs: the emulator stub creates it, and the
        // adb stub lists no device until it exists.
        const std::string started = StubTools::quoted((folder / "started").string());
        // The process number is written before the marker, so it is on disk by the time a device
        // can be listed. The caller's commands come last and may use exec, which keeps the process
        // number, so emulator.pid still names the right process.
        emulator({{{"-list-avds"}, {{.standardOutput = "Pixel_9\n"}}},
                  {{"-avd", "Pixel_9", "-no-boot-anim"},
                   {{.shell = "echo $$ > " + StubTools::quoted((folder / "emulator.pid").string()) +
                              "\ntouch " + started + "\n" + running}}}});
        // The listing has no model field, so a booted device is expected with no model. The name
        // rule lets the new serial be matched to the AVD that was asked for.
        adbStubs.write(
            "adb", {{listArguments,
                     {{.shell = "echo 'List of devices attached'\nif [ -f " + started +
                                " ]; then echo 'emulator-5554 device transport_id:1'; fi"}}},
                    consoleName("emulator-5554", "Pixel_9"),
                    {{"-s", "emulator-5554", "shell", "getprop", "sys.boot_completed"}, property}});
    }
    Calls adbCalls() const { return adbStubs.calls("adb"); }
    Calls emulatorCalls() const { return emulatorStubs.calls("emulator"); }
};

void writeExecutable(const fs::path& path, unsigned mode = 0755) {
    fs::create_directories(path.parent_path());
    testing::writeWholeFile(path, "#!/bin/sh\n", mode);
}

// Each of the three SDK folders has an adb, so the path that find returns tells which candidate
// was tried first.
TEST(Adb, SearchesTheSDKInItsOrder) {
    TemporaryFolder folder;
    const fs::path home = folder / "home";
    const fs::path studio = home / "Android" / "Sdk";
    for (const fs::path& sdk : {folder / "android-home", folder / "sdk-root", studio}) {
        writeExecutable(sdk / "platform-tools" / "adb");
    }
    const std::string byHome = (folder / "android-home").string();
    const std::string byRoot = (folder / "sdk-root").string();
    struct Case {
        std::string name;
        std::map<std::string, std::string> variables;
        std::string expectedSDK;
    };
    // In the fourth case the named folder doesn't exist and ANDROID_SDK_ROOT is unset, so the
    // search goes on to the home folder.
    const std::vector<Case> cases = {
        {"ANDROID_HOME first", {{"ANDROID_HOME", byHome}, {"ANDROID_SDK_ROOT", byRoot}}, byHome},
        {"then ANDROID_SDK_ROOT", {{"ANDROID_SDK_ROOT", byRoot}}, byRoot},
        {"an empty ANDROID_HOME is passed over",
         {{"ANDROID_HOME", ""}, {"ANDROID_SDK_ROOT", byRoot}},
         byRoot},
        {"a folder without adb is passed over",
         {{"ANDROID_HOME", (folder / "nothing").string()}},
         studio.string()},
        {"then Android Studio's folder", {}, studio.string()},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const Adb adb = Adb::find(environmentOf(item.variables, home), {});
        EXPECT_EQ(adb.adbPath, item.expectedSDK + "/platform-tools/adb");
        EXPECT_EQ(adb.emulatorPath, std::nullopt);
    }
    // Set but empty is still a candidate, tried where it points.
    EXPECT_EQ(Adb::sdkCandidates(
                  environmentOf({{"ANDROID_HOME", ""}, {"ANDROID_SDK_ROOT", byRoot}}, home)),
              (std::vector<std::string>{"", byRoot, studio.string()}));
    EXPECT_EQ(Adb::sdkCandidates(environmentOf({}, std::nullopt)), std::vector<std::string>{});
}

// The valid adb under the home folder comes last in the order, so getting its path back shows that
// the candidate before it was rejected and the search went on.
TEST(Adb, OnlyAnExecutableRegularFileIsAdb) {
    TemporaryFolder folder;
    const fs::path home = folder / "home";
    writeExecutable(home / "Android" / "Sdk" / "platform-tools" / "adb");
    writeExecutable(folder / "no-x" / "platform-tools" / "adb", 0644);
    // A directory usually has execute bits, so a check of permissions alone would take it for a
    // program; being a regular file has to be checked too.
    fs::create_directories(folder / "folder" / "platform-tools" / "adb");
    for (const std::string sdk : {"no-x", "folder"}) {
        SCOPED_TRACE(sdk);
        const Adb adb =
            Adb::find(environmentOf({{"ANDROID_HOME", (folder / sdk).string()}}, home), {});
        EXPECT_EQ(adb.adbPath, (home / "Android" / "Sdk" / "platform-tools" / "adb").string());
    }
}

// ANDROID_SDK_ROOT names b in both runs, and b has an emulator. When a is chosen for its adb, the
// result has no emulator at all: the one in b isn't borrowed, which would mix two SDKs.
TEST(Adb, TheEmulatorComesOnlyFromTheChosenSDK) {
    TemporaryFolder folder;
    writeExecutable(folder / "a" / "platform-tools" / "adb");
    writeExecutable(folder / "b" / "platform-tools" / "adb");
    writeExecutable(folder / "b" / "emulator" / "emulator");
    const auto environment = [&](const std::string& sdk) {
        return environmentOf({{"ANDROID_HOME", (folder / sdk).string()},
                              {"ANDROID_SDK_ROOT", (folder / "b").string()}},
                             std::nullopt);
    };
    EXPECT_EQ(Adb::find(environment("a"), {}).emulatorPath, std::nullopt);
    EXPECT_EQ(Adb::find(environment("b"), {}).emulatorPath,
              (folder / "b" / "emulator" / "emulator").string());
}

TEST(Adb, NoSDKIsReportedWithWhatToDo) {
    TemporaryFolder folder;
    expectError(
        [&] {
            Adb::find(environmentOf({{"ANDROID_HOME", folder.path().string()}}, folder / "home"),
                      {});
        },
        KeltoError::notFound(
            "Android SDK not found. Install Android Studio, or set ANDROID_HOME."));
}

// Each case pairs a listing with the devices parsed from it and the console queries that should
// follow. In these listings only the emulator's serial leads to a query; a phone is listed without
// one, even when it is ready.
TEST(Adb, ListsDevicesFromTheirLines) {
    struct Case {
        std::string name;
        std::string listing;
        StubReply console;
        std::vector<Device> expected;
        Calls consoleCalls;
    };
    const std::vector<std::string> console = {"-s", "emulator-5554", "emu", "avd", "name"};
    // A line splits at spaces into serial, state and key:value fields, and underscores in the
    // model become spaces: model:sdk_gphone64_arm64 gives "sdk gphone64 arm64". A failed or blank
    // console answer costs just the AVD name, not the device. The first line is dropped by
    // position, whatever it says. So in the last case the daemon's note is dropped and "List of
    // devices attached" is read as serial "List" with state "of".
    const std::vector<Case> cases = {
        {"a running emulator, its AVD from the console",
         header + emulatorLine + "\n",
         {.standardOutput = consoleReply},
         {{"emulator-5554", "device", "sdk gphone64 arm64", "Pixel_9"}},
         {console}},
        {"a console that fails",
         header + emulatorLine,
         {.standardError = "error: could not connect", .exitCode = 1},
         {{"emulator-5554", "device", "sdk gphone64 arm64", std::nullopt}},
         {console}},
        {"a console that answers nothing",
         header + emulatorLine,
         {.standardOutput = "  \r\n"},
         {{"emulator-5554", "device", "sdk gphone64 arm64", std::nullopt}},
         {console}},
        {"an unauthorized phone without a model",
         header + "R58M12ABCDE            unauthorized usb:1-1 transport_id:2\n",
         {},
         {{"R58M12ABCDE", "unauthorized", std::nullopt, std::nullopt}},
         {}},
        {"a serial alone is skipped, CR LF ends lines",
         "List of devices attached\r\nR58M12ABCDE\r\nR58M9 device model:Pixel_9_Pro\r\n",
         {},
         {{"R58M9", "device", "Pixel 9 Pro", std::nullopt}},
         {}},
        {"the header alone", header, {}, {}, {}},
        {"nothing at all", "", {}, {}, {}},
        {"a tab is part of a field",
         header + "R58\tM9 device model:Pixel\t9\n",
         {},
         {{"R58\tM9", "device", "Pixel\t9", std::nullopt}},
         {}},
        {"whatever the header says",
         "* daemon started successfully\n" + header + "R58M9 offline\n",
         {},
         {{"List", "of", std::nullopt, std::nullopt},
          {"R58M9", "offline", std::nullopt, std::nullopt}},
         {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        StubSdk sdk;
        const Adb adb = sdk.adb({{listArguments, {{.standardOutput = item.listing}}},
                                 {{"-s", any, "emu", "avd", "name"}, {item.console}}});
        EXPECT_EQ(adb.devices(), item.expected);
        Calls expectedCalls = {listArguments};
        expectedCalls.insert(expectedCalls.end(), item.consoleCalls.begin(),
                             item.consoleCalls.end());
        EXPECT_EQ(sdk.adbCalls(), expectedCalls);
    }
}

TEST(Adb, AFailingListingIsReportedInTheRunnersWords) {
    StubSdk sdk;
    const Adb adb =
        sdk.adb({{listArguments, {{.standardError = "daemon not running\n", .exitCode = 1}}}});
    expectError([&] { adb.devices(); }, KeltoError::io("devices -l failed: daemon not running"));
}

TEST(Adb, ListsTheAVDsWithoutTheEmulatorsNotes) {
    {
        StubSdk sdk;
        // Of the five lines, the INFO note, the blank one and "INFOx" are dropped, so starting
        // with INFO is enough to lose a line. "Tablet" keeps the space on each side but loses its
        // CR.
        sdk.emulator({{{"-list-avds"},
                       {{.standardOutput = "INFO    | Storing crashdata in: /tmp/x\n"
                                           "Pixel_9\n Tablet \r\n\nINFOx\n"}}}});
        const Adb adb = sdk.adb({});
        EXPECT_EQ(adb.avds(), (std::vector<std::string>{"Pixel_9", " Tablet "}));
        EXPECT_EQ(sdk.emulatorCalls(), (Calls{{"-list-avds"}}));
    }
    {
        StubSdk sdk;
        // A nonzero exit discards the output, even though it holds a usable name.
        sdk.emulator({{{"-list-avds"}, {{.standardOutput = "Pixel_9\n", .exitCode = 1}}}});
        EXPECT_EQ(sdk.adb({}).avds(), std::vector<std::string>{});
    }
    StubSdk sdk;
    EXPECT_EQ(sdk.adb({}).avds(), std::vector<std::string>{});
}

// Two ready emulators, a ready phone and a locked one, in adb's order.
const std::string mixedListing = header +
                                 "emulator-5554 device model:sdk_gphone64 transport_id:1\n" +
                                 "emulator-5556 device model:sdk_gphone64 transport_id:2\n" +
                                 "R58PHONE device usb:1-1 model:Pixel_9_Pro transport_id:3\n" +
                                 "R58LOCKED unauthorized usb:1-2 transport_id:4\n";
const Device pixel9{"emulator-5554", "device", "sdk gphone64", "Pixel_9"};
const Device pixel8{"emulator-5556", "device", "sdk gphone64", "Pixel_8"};
const Device phone{"R58PHONE", "device", "Pixel 9 Pro", std::nullopt};

// A device counts as ready when its state is "device"; the texts that list running devices leave
// the locked one out.
TEST(Adb, ResolvesTheReadyDeviceToWorkOn) {
    struct Case {
        std::string name;
        std::string listing;
        bool emulator;
        std::optional<std::string> query;
        std::variant<Device, KeltoError> expected;
    };
    const std::string lockedOnly = header + "R58LOCKED unauthorized usb:1-2 transport_id:4\n";
    const std::string twoEmulators =
        header + "emulator-5554 device transport_id:1\nemulator-5556 device transport_id:2\n";
    // "booted" behaves like no query at all: one ready device is returned, two are an error. A
    // shared model takes the first in adb's order, so "sdk gphone64" gives emulator-5554, while an
    // AVD name is compared with its case. An unauthorized device matches nothing, even by its
    // exact serial.
    const std::vector<Case> cases = {
        {"none ready", lockedOnly, true, std::nullopt,
         KeltoError::notFound("No Android device or emulator is running. Boot one with "
                              "device_boot (AVDs: Pixel_9, Tablet).")},
        {"none ready, no emulator", lockedOnly, false, std::nullopt,
         KeltoError::notFound(
             "No Android device or emulator is running. Boot one with device_boot (AVDs: ).")},
        {"two ready, none named", twoEmulators, true, std::nullopt,
         KeltoError::invalid("2 Android devices are connected (Pixel_9, Pixel_8). Pass a serial "
                             "or AVD name.")},
        {"two ready, \"booted\"", twoEmulators, true, "booted",
         KeltoError::invalid("2 Android devices are connected (Pixel_9, Pixel_8). Pass a serial "
                             "or AVD name.")},
        {"one ready beside a locked one", header + emulatorLine + "R58LOCKED unauthorized\n", true,
         "booted", Device{"emulator-5554", "device", "sdk gphone64 arm64", "Pixel_9"}},
        {"by serial", mixedListing, true, "emulator-5556", pixel8},
        {"by AVD", mixedListing, true, "Pixel_8", pixel8},
        {"by model, spelled with spaces", mixedListing, true, "Pixel 9 Pro", phone},
        {"by model shared by two: the first", mixedListing, true, "sdk gphone64", pixel9},
        {"an AVD differing in case", mixedListing, true, "pixel_8",
         KeltoError::notFound("No running Android device matches pixel_8. Running: Pixel_9, "
                              "Pixel_8, Pixel 9 Pro.")},
        {"a device that is not ready", mixedListing, true, "R58LOCKED",
         KeltoError::notFound("No running Android device matches R58LOCKED. Running: Pixel_9, "
                              "Pixel_8, Pixel 9 Pro.")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        StubSdk sdk;
        if (item.emulator) {
            sdk.emulator({{{"-list-avds"}, {{.standardOutput = "Pixel_9\nTablet\n"}}}});
        }
        const Adb adb = sdk.adb({{listArguments, {{.standardOutput = item.listing}}},
                                 consoleName("emulator-5554", "Pixel_9"),
                                 consoleName("emulator-5556", "Pixel_8")});
        if (const auto* device = std::get_if<Device>(&item.expected)) {
            EXPECT_EQ(adb.resolve(item.query), *device);
        } else {
            expectError([&] { adb.resolve(item.query); }, std::get<KeltoError>(item.expected));
        }
    }
}

TEST(Adb, BootingARunningAVDStartsNothing) {
    StubSdk sdk;  // and no emulator at all
    const Adb adb = sdk.adb({{listArguments, {{.standardOutput = header + emulatorLine}}},
                             consoleName("emulator-5554", "Pixel_9")});
    // Succeeds although no emulator is installed, so the running devices have to be looked at
    // before the emulator is needed.
    EXPECT_EQ(adb.boot("Pixel_9"),
              (Device{"emulator-5554", "device", "sdk gphone64 arm64", "Pixel_9"}));
    EXPECT_EQ(sdk.emulatorCalls(), Calls{});
}

TEST(Adb, BootNeedsTheEmulatorAndTheExactAVD) {
    {
        StubSdk sdk;
        const Adb adb = sdk.adb({{listArguments, {{.standardOutput = header}}}});
        expectError([&] { adb.boot("Pixel_9"); },
                    KeltoError::notFound("The Android emulator isn't installed."));
    }
    StubSdk sdk;
    sdk.emulator({{{"-list-avds"}, {{.standardOutput = "Pixel_9\n"}}}});
    // A failing listing counts as nothing running.
    const Adb adb = sdk.adb({{listArguments, {{.exitCode = 1}}}});
    expectError([&] { adb.boot("pixel_9"); },
                KeltoError::notFound("No AVD named pixel_9. AVDs: Pixel_9."));
    EXPECT_EQ(sdk.emulatorCalls(), (Calls{{"-list-avds"}}));
}

TEST(Adb, BootStartsTheEmulatorAndWaitsUntilAndroidHasStarted) {
    StubSdk sdk;
    // Two polls are needed: a blank answer means not yet, and " 1\r\n" counts as done once the
    // whitespace is trimmed.
    sdk.bootingEmulator({{.standardOutput = "\n"}, {.standardOutput = " 1\r\n"}});
    const Adb adb = Adb::find(sdk.environment(), quick);
    EXPECT_EQ(adb.boot("Pixel_9"), (Device{"emulator-5554", "device", std::nullopt, "Pixel_9"}));
    EXPECT_EQ(sdk.emulatorCalls(), (Calls{{"-list-avds"}, {"-avd", "Pixel_9", "-no-boot-anim"}}));
    Calls properties = sdk.adbCalls();
    // A getprop call has five arguments, with "getprop" at index 3. The size is tested first, so
    // call[3] isn't read in the two-argument listing call.
    std::erase_if(properties,
                  [](const auto& call) { return call.size() != 5 || call[3] != "getprop"; });
    EXPECT_EQ(properties.size(), 2u);
}

TEST(Adb, ABootThatNeverCompletesEndsAtTheLimit) {
    StubSdk sdk;
    sdk.bootingEmulator({{.standardOutput = "0\n"}});
    const Adb adb = Adb::find(sdk.environment(), {.bootPollInterval = 0.02, .bootLimit = 0.3});
    expectError([&] { adb.boot("Pixel_9"); },
                KeltoError::io("Pixel_9 didn't finish booting within 4 minutes."));
}

// A child process normally inherits open descriptors. If the emulator kept the lock's descriptor,
// the lock could outlive withLock for as long as the sleep ran, and the next writer would wait.
TEST(Adb, TheEmulatorHoldsNoDescriptorOfTheProjectLock) {
    testing::IsolatedHome home;
    StubSdk sdk;
    const FileProjectStore store(sdk.folder / "App.kelto");
    Project project;
    project.appName = "App";
    store.create(project);
    // An emulator that runs on: it replaces itself with a long sleep.
    sdk.bootingEmulator({{.standardOutput = "1\n"}}, "exec sleep 30");
    const Adb adb = Adb::find(sdk.environment(), quick);
    store.withLock([&] { adb.boot("Pixel_9"); });

    // The second writer runs in a child process because the default action of SIGALRM ends the
    // process it hits.
    const int succeeded = testing::runInChildren(1, [&](int) {
        alarm(10);  // a lock still held would end the child instead of the test
        store.modify([](Project& changed) { changed.appName = "Changed"; });
    });
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(store.load().appName, "Changed");

    pid_t emulator = 0;
    std::istringstream(AtomicFile::read(sdk.folder / "emulator.pid")) >> emulator;
    // Stops here if no number was read, since kill with 0 would signal the whole process group of
    // the test.
    ASSERT_GT(emulator, 0);
    // exec kept the shell's process number, so this ends the sleep itself and doesn't leave it
    // running after the test.
    kill(emulator, SIGTERM);
}

TEST(Adb, PutsTheStatusBarIntoDemoMode) {
    StubSdk sdk;
    const Adb adb = sdk.adb({}, StubReply{});
    adb.cleanStatusBar("emulator-5554");
    // The call ends in "-e command", so the first word that demo appends becomes the value of
    // command and the rest are further pairs.
    const std::vector<std::string> broadcast = {
        "-s", "emulator-5554", "shell", "am", "broadcast", "-a", "com.android.systemui.demo",
        "-e", "command"};
    const auto demo = [&](std::vector<std::string> rest) {
        std::vector<std::string> call = broadcast;
        call.insert(call.end(), rest.begin(), rest.end());
        return call;
    };
    // The whole sequence is compared, so its order is part of the check: the setting that permits
    // demo mode comes before "enter", and "enter" comes before the broadcasts that set the clock,
    // battery, network and notifications.
    EXPECT_EQ(sdk.adbCalls(),
              (Calls{{"-s", "emulator-5554", "shell", "settings", "put", "global",
                      "sysui_demo_allowed", "1"},
                     demo({"enter"}),
                     demo({"clock", "-e", "hhmm", "0941"}),
                     demo({"battery", "-e", "level", "100", "-e", "plugged", "false"}),
                     demo({"network", "-e", "wifi", "show", "-e", "level", "4"}),
                     demo({"network", "-e", "mobile", "show", "-e", "level", "4", "-e", "datatype",
                           "none"}),
                     demo({"notifications", "-e", "visible", "false"})}));

    StubSdk failing;
    const Adb broken =
        failing.adb({{demo({"clock", "-e", "hhmm", "0941"}),
                      {{.standardError = "Security exception: not allowed\n", .exitCode = 255}}}},
                    StubReply{});
    expectError([&] { broken.cleanStatusBar("emulator-5554"); },
                KeltoError::io("-s emulator-5554 shell failed: Security exception: not allowed"));
    // The setting, "enter" and the failing clock: the first failure ends the sequence, so battery,
    // network and notifications aren't sent.
    EXPECT_EQ(failing.adbCalls().size(), 3u);
}

TEST(Adb, SwitchesNightMode) {
    StubSdk sdk;
    const Adb adb = sdk.adb({}, StubReply{});
    adb.setDarkMode("R58", true);
    adb.setDarkMode("R58", false);
    // No listing comes first: the serial is passed on as given, without checking that such a
    // device is connected.
    EXPECT_EQ(sdk.adbCalls(), (Calls{{"-s", "R58", "shell", "cmd", "uimode", "night", "yes"},
                                     {"-s", "R58", "shell", "cmd", "uimode", "night", "no"}}));
}

// adb shell hands its arguments to the device as one command line, which the shell there parses
// again. Unquoted, the & or ; in a URL would split the command and $(reboot) would run.
TEST(Adb, AURLReachesTheDevicesShellAsOneWord) {
    struct Case {
        std::string url;
        std::string quoted;
    };
    // The URL goes in single quotes, where only a single quote is special. Each of those becomes
    // '\'' which closes the string, adds an escaped quote and opens it again. So a'b becomes
    // 'a'\''b', and a URL of two bare quotes becomes ''\'''\'''.
    const std::vector<Case> cases = {
        {"myapp://a'b", "'myapp://a'\\''b'"},
        {"myapp://open/a b?x=1&y=2", "'myapp://open/a b?x=1&y=2'"},
        {"myapp://$(reboot)`id`", "'myapp://$(reboot)`id`'"},
        {"myapp://x;reboot", "'myapp://x;reboot'"},
        {"myapp://a\nb", "'myapp://a\nb'"},
        {"''", "''\\'''\\'''"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.url);
        StubSdk sdk;
        const Adb adb = sdk.adb({}, StubReply{});
        adb.openURL("R58", item.url);
        EXPECT_EQ(sdk.adbCalls(), (Calls{{"-s", "R58", "shell", "am", "start", "-W", "-a",
                                          "android.intent.action.VIEW", "-d", item.quoted}}));
        // A POSIX shell, as the device runs one, reads it back as the URL.
        EXPECT_EQ(Shell::run("/bin/sh", {"-c", "printf %s " + item.quoted}, 600), item.url);
    }
}

// The lengths are given because of the zero byte that starts the second part: read as a C string,
// that part would be empty. The CR LF, zero and 0xFF bytes would also show whether the output is
// altered as if it were text.
const std::string pngBytes = std::string("\x89PNG\r\n\x1A\n", 8) + std::string("\0IHDR\xFF", 6);

TEST(Adb, AScreenshotReplacesTheFileInOneStep) {
    StubSdk sdk;
    const std::vector<std::string> screencap = {"-s", "emulator-5554", "exec-out", "screencap",
                                                "-p"};
    const Adb adb = sdk.adb({{screencap, {{.standardOutput = pngBytes}}}});
    const fs::path path = sdk.folder / "shots" / "deep" / "home.png";
    adb.screenshot("emulator-5554", path);
    EXPECT_EQ(AtomicFile::read(path), pngBytes);

    // With a file already in place, its inode number tells how it is replaced: renaming a new file
    // over it brings a new inode, writing in place keeps the old one.
    testing::writeWholeFile(path, "old");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    adb.screenshot("emulator-5554", path);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(AtomicFile::read(path), pngBytes);
    EXPECT_NE(before.st_ino, after.st_ino) << "written in place, not renamed over";
    EXPECT_EQ(sdk.adbCalls(), (Calls{screencap, screencap}));
}

TEST(Adb, AReplyThatIsNoPNGWritesNothing) {
    // The replies are a signature that comes after a warning, one cut to three bytes, and no
    // output. A signature further on in the output doesn't count.
    for (const std::string& reply :
         {"WARNING: linker: unused DT entry\n" + pngBytes, std::string("\x89PN"), std::string()}) {
        SCOPED_TRACE(reply);
        StubSdk sdk;
        const Adb adb = sdk.adb({{{"-s", "emulator-5554", "exec-out", "screencap", "-p"},
                                  {{.standardOutput = reply}}}});
        const fs::path kept = sdk.folder / "kept.png";
        testing::writeWholeFile(kept, "earlier");
        expectError([&] { adb.screenshot("emulator-5554", sdk.folder / "new" / "home.png"); },
                    KeltoError::io("screencap returned no PNG from emulator-5554."));
        expectError([&] { adb.screenshot("emulator-5554", kept); },
                    KeltoError::io("screencap returned no PNG from emulator-5554."));
        // The folder wasn't created either, so the reply is checked before the disk is touched.
        EXPECT_FALSE(fs::exists(sdk.folder / "new"));
        EXPECT_EQ(AtomicFile::read(kept), "earlier");
    }
}

TEST(Adb, ADeviceIsWrittenAsJSONWithOnlyThePresentKeys) {
    EXPECT_EQ(JSONCoding<Device>::encode(pixel9),
              nlohmann::json::parse(R"({"serial": "emulator-5554", "state": "device",
                  "model": "sdk gphone64", "avd": "Pixel_9"})"));
    // Model and avd are optional, and an absent one leaves no key behind, not a null. Serial and
    // state are both present even in the barest device; the last check shows that decoding fails
    // without a state.
    const Device bare{"R58", "unauthorized", std::nullopt, std::nullopt};
    EXPECT_EQ(JSONCoding<Device>::encode(bare),
              nlohmann::json::parse(R"({"serial": "R58", "state": "unauthorized"})"));
    for (const Device& device : {pixel9, bare, phone}) {
        EXPECT_EQ(decodeJSON<Device>(JSONCoding<Device>::encode(device).dump()), device);
    }
    EXPECT_THROW(decodeJSON<Device>(R"({"serial": "R58"})"), DecodingError);
}

TEST(Adb, ADeviceIsNamedByItsAVDThenModelThenSerial) {
    EXPECT_EQ(pixel9.name(), "Pixel_9");
    EXPECT_EQ(phone.name(), "Pixel 9 Pro");
    EXPECT_EQ((Device{"R58", "device", std::nullopt, std::nullopt}.name()), "R58");
}

}  // namespace
}  // namespace kelto
