/*
 * Checks how devices are listed, decoded, picked, booted and prepared, using a stub xcrun so that
 * no simulator is needed. A StubXcrun writes the stub into its own temporary folder and points
 * Simctl at it; the test then compares results, errors and the recorded argument lists with exact
 * values. Several tests share one listing and the four device constants expected from it. The last
 * test alone runs against the default path, and skips itself where a tool exists there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "KeltoKit/Capture/Simctl.hpp"
#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "TestSupport/ExpectError.hpp"
#include "TestSupport/StubTools.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using testing::expectError;
using testing::StubReply;
using testing::StubTools;
using testing::TemporaryFolder;
using Calls = StubTools::Calls;
using SimulatorDevice = Simctl::Device;

const std::vector<std::string> simctlListArguments = {"simctl", "list", "devices", "--json"};

// Booted but unavailable (dropped), booted without "isAvailable" (kept), a
// device without a type, names out of order, one of them not ASCII.
const std::string listing = R"({"devices": {
  "com.apple.CoreSimulator.SimRuntime.iOS-26-0": [
    {"udid": "U-ZED", "name": "iPhone Zed", "state": "Booted", "isAvailable": false,
     "deviceTypeIdentifier": "type.zed"},
    {"udid": "U-E", "name": "\u00c9mile", "state": "Shutdown", "isAvailable": true,
     "deviceTypeIdentifier": "type.e"},
    {"udid": "U-AIR", "name": "iPhone Air", "state": "Booted", "deviceTypeIdentifier": "type.air"}
  ],
  "com.apple.CoreSimulator.SimRuntime.watchOS-26-0": [
    {"udid": "U-WATCH", "name": "Apple Watch", "state": "Shutdown", "isAvailable": true,
     "lastBootedAt": "2026-01-01"},
    {"udid": "U-PAD", "name": "iPad Pro", "state": "Booted", "isAvailable": true,
     "deviceTypeIdentifier": "type.pad"}
  ]
}})";

// The runtime is the listing's group key with its prefix cut:
// "com.apple.CoreSimulator.SimRuntime.watchOS-26-0" gives "watchOS-26-0". The type is nullopt
// because the entry has no deviceTypeIdentifier; its lastBootedAt is ignored.
const SimulatorDevice watch{"U-WATCH", "Apple Watch", "Shutdown", "watchOS-26-0", std::nullopt};
const SimulatorDevice pad{"U-PAD", "iPad Pro", "Booted", "watchOS-26-0", "type.pad"};
const SimulatorDevice air{"U-AIR", "iPhone Air", "Booted", "iOS-26-0", "type.air"};
const SimulatorDevice emile{"U-E", "\u00C9mile", "Shutdown", "iOS-26-0", "type.e"};

// Device N gets the UDID U plus N, so repeated names are still separate devices. Names and state
// are pasted into the JSON unescaped and mustn't hold quotes or backslashes. Neither isAvailable
// nor a type is written; such devices count as available, with type nullopt.
std::string listingOf(const std::vector<std::string>& names, const std::string& state) {
    std::string devices;
    for (std::size_t index = 0; index < names.size(); ++index) {
        devices += std::string(index > 0 ? ", " : "") + R"({"udid": "U)" + std::to_string(index) +
                   R"(", "name": ")" + names[index] + R"(", "state": ")" + state + R"("})";
    }
    return R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-26-0": [)" + devices + "]}}";
}

// A stub xcrun that lists `devices` and answers every other call with
// `others`.
struct StubXcrun {
    // Has to be declared before stubs, which is built from its path; it is also destroyed after
    // it.
    TemporaryFolder folder;
    StubTools stubs{folder.path()};
    Simctl simctl;

    explicit StubXcrun(const std::string& devices, std::vector<testing::StubRule> others = {}) {
        // The listing rule goes in front of the caller's rules, as some of those are all wildcards
        // and four arguments long, like the listing call itself.
        others.insert(others.begin(), testing::StubRule{simctlListArguments,
                                                        {StubReply{.standardOutput = devices}}});
        simctl.xcrun = stubs.write("xcrun", others);
    }
    Calls calls() const { return stubs.calls("xcrun"); }
};

TEST(Simctl, ListsAvailableSimulatorsSortedByCodePoint) {
    StubXcrun xcrun(listing);
    // U-ZED is dropped as unavailable, while U-AIR has no isAvailable and stays. The order goes by
    // code point: 'A' is 0x41, 'i' 0x69 and 'É' 0xC9, so Émile comes last, and "iPad" precedes
    // "iPhone" because 'a' is below 'h'.
    EXPECT_EQ(xcrun.simctl.devices(), (std::vector<SimulatorDevice>{watch, pad, air, emile}));
    EXPECT_EQ(xcrun.calls(), (Calls{simctlListArguments}));
    EXPECT_EQ(xcrun.simctl.bootedDevices(), (std::vector<SimulatorDevice>{pad, air}));
}

TEST(Simctl, ADeviceIsWrittenAsJSONWithItsTypeOnlyWhenPresent) {
    EXPECT_EQ(JSONCoding<SimulatorDevice>::encode(watch),
              nlohmann::json::parse(R"({"udid": "U-WATCH", "name": "Apple Watch",
                  "state": "Shutdown", "runtime": "watchOS-26-0"})"));
    EXPECT_EQ(JSONCoding<SimulatorDevice>::encode(pad)["deviceTypeIdentifier"], "type.pad");
    EXPECT_EQ(decodeJSON<SimulatorDevice>(JSONCoding<SimulatorDevice>::encode(pad).dump()), pad);
    // Read back on its own, a device has to carry its runtime as a key, whereas in a listing the
    // runtime comes from the group around it.
    EXPECT_THROW(decodeJSON<SimulatorDevice>(R"({"udid": "u", "name": "n", "state": "s"})"),
                 DecodingError);
}

// The prefix occurs twice in this key. Cutting just the first would leave
// "xrOS-com.apple.CoreSimulator.SimRuntime.2"; cutting both gives "xrOS-2".
TEST(Simctl, EveryPrefixIsCutFromTheRuntime) {
    StubXcrun xcrun(
        R"({"devices": {"com.apple.CoreSimulator.SimRuntime.xrOS-com.apple.CoreSimulator.SimRuntime.2": [
            {"udid": "U", "name": "Vision", "state": "Shutdown"}]}})");
    ASSERT_EQ(xcrun.simctl.devices().size(), 1u);
    EXPECT_EQ(xcrun.simctl.devices()[0].runtime, "xrOS-2");
}

TEST(Simctl, OutputThatIsNotTheListingFailsWithTheDecodersError) {
    {
        // The entry has no name, which is a required key: one bad device fails the whole listing
        // instead of being skipped.
        StubXcrun xcrun(R"({"devices": {"r": [{"udid": "U", "state": "Booted"}]}})");
        try {
            xcrun.simctl.devices();
            FAIL() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
            EXPECT_EQ(error.detail(), "name");
        }
    }
    StubXcrun notJSON("xcrun: error: unable to find utility \"simctl\"");
    EXPECT_THROW(notJSON.simctl.devices(), DecodingError);
}

TEST(Simctl, ResolvesTheBootedSimulatorToWorkOn) {
    struct Case {
        std::string name;
        std::string devices;
        std::optional<std::string> query;
        // A device means resolve() has to return it, a KeltoError that it has to throw that error;
        // the loop picks the check by the alternative held.
        std::variant<SimulatorDevice, KeltoError> expected;
    };
    // Without a query exactly one simulator must be booted: none is notFound, two are invalid, and
    // "booted" gives the same error for two. Other queries are matched exactly, case included,
    // against the UDID or name of booted devices, so "ipad pro" and the shut-down "Apple Watch"
    // both fail. The messages name devices in the sorted order of devices().
    const std::vector<Case> cases = {
        {"nothing booted", listingOf({"iPhone Air"}, "Shutdown"), std::nullopt,
         KeltoError::notFound(
             "No simulator is booted. Boot one in Xcode or with `xcrun simctl boot <name>`.")},
        {"two booted, no query", listing, std::nullopt,
         KeltoError::invalid(
             "2 simulators are booted (iPad Pro, iPhone Air). Pass a device name or UDID.")},
        {"two booted, \"booted\"", listing, "booted",
         KeltoError::invalid(
             "2 simulators are booted (iPad Pro, iPhone Air). Pass a device name or UDID.")},
        {"one booted, no query", listingOf({"Solo"}, "Booted"), std::nullopt,
         SimulatorDevice{"U0", "Solo", "Booted", "iOS-26-0", std::nullopt}},
        {"by UDID", listing, "U-AIR", air},
        {"by name", listing, "iPad Pro", pad},
        {"a name differing in case", listing, "ipad pro",
         KeltoError::notFound(
             "No booted simulator matches ipad pro. Booted: iPad Pro, iPhone Air.")},
        {"available but not booted", listing, "Apple Watch",
         KeltoError::notFound(
             "No booted simulator matches Apple Watch. Booted: iPad Pro, iPhone Air.")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        StubXcrun xcrun(item.devices);
        if (const auto* device = std::get_if<SimulatorDevice>(&item.expected)) {
            EXPECT_EQ(xcrun.simctl.resolve(item.query), *device);
        } else {
            expectError([&] { xcrun.simctl.resolve(item.query); },
                        std::get<KeltoError>(item.expected));
        }
    }
}

TEST(Simctl, BootsOnlyWhatIsNotBootedAndAlwaysWaits) {
    const std::vector<testing::StubRule> rules = {
        {{"simctl", "boot", StubTools::anyArgument}, {{}}},
        {{"simctl", "bootstatus", StubTools::anyArgument, "-b"}, {{}}},
    };
    {
        StubXcrun xcrun(listing, rules);
        // iPhone Air is booted already, so no boot call is made, yet bootstatus still runs. The
        // name is turned into U-AIR before it reaches bootstatus.
        EXPECT_EQ(xcrun.simctl.boot("iPhone Air"), air);
        EXPECT_EQ(xcrun.calls(),
                  (Calls{simctlListArguments, {"simctl", "bootstatus", "U-AIR", "-b"}}));
    }
    StubXcrun xcrun(listing, rules);
    // As listed before the boot: still shut down.
    EXPECT_EQ(xcrun.simctl.boot("U-E"), emile);
    // The listing supplies the UDID and state, boot follows because the state is Shutdown, and the
    // wait comes last.
    EXPECT_EQ(xcrun.calls(), (Calls{simctlListArguments,
                                    {"simctl", "boot", "U-E"},
                                    {"simctl", "bootstatus", "U-E", "-b"}}));
}

TEST(Simctl, BootOfAnUnknownNameListsTwelveDistinctNames) {
    std::vector<std::string> names;
    for (const char letter : std::string("onmlkjihgfedcba")) {
        names.push_back(std::string("Phone ") + letter);
    }
    names.push_back("Phone a");  // listed twice, named once
    // Sixteen devices carry fifteen distinct names, and repeats have to go before the limit of
    // twelve is applied: taking twelve first would use up two places on "Phone a" and end at Phone
    // k instead of Phone l.
    StubXcrun many(listingOf(names, "Shutdown"));
    expectError([&] { many.simctl.boot("Tablet"); },
                KeltoError::notFound("No simulator named Tablet. Available: Phone a, Phone b, "
                                     "Phone c, Phone d, Phone e, Phone f, Phone g, Phone h, "
                                     "Phone i, Phone j, Phone k, Phone l."));
    EXPECT_EQ(many.calls(), (Calls{simctlListArguments}));

    StubXcrun none(R"({"devices": {}})");
    expectError([&] { none.simctl.boot("Tablet"); },
                KeltoError::notFound("No simulator named Tablet. Available: ."));
}

TEST(Simctl, AFailingBootIsReportedInTheRunnersWords) {
    StubXcrun xcrun(
        listing,
        {{{"simctl", "boot", "U-E"},
          {{.standardError = "Unable to boot device in current state\n", .exitCode = 149}}}});
    // The name resolves to U-E, so the error quotes the command with the UDID. The text after
    // "failed:" is the stub's standard error without its final newline; the exit code 149 isn't in
    // the message.
    expectError([&] { xcrun.simctl.boot("\u00C9mile"); },
                KeltoError::io("simctl boot U-E failed: Unable to boot device in current state"));
}

TEST(Simctl, PreparesTheSimulatorWithExactArguments) {
    // One rule for each argument count: 4 for openurl, 5 for ui appearance and 22 for the status
    // bar. Wildcards accept any text, so the exactness comes from comparing the recorded calls at
    // the end.
    StubXcrun xcrun(listing,
                    {{{StubTools::anyArgument, StubTools::anyArgument, StubTools::anyArgument,
                       StubTools::anyArgument},
                      {{}}},
                     {{StubTools::anyArgument, StubTools::anyArgument, StubTools::anyArgument,
                       StubTools::anyArgument, StubTools::anyArgument},
                      {{}}},
                     {std::vector<std::string>(22, StubTools::anyArgument), {{}}}});
    const std::string url = R"(myapp://open/a b?title="Quoted" & 'single')";
    xcrun.simctl.cleanStatusBar("U-AIR");
    xcrun.simctl.setAppearance("U-AIR", false);
    xcrun.simctl.setAppearance("U-AIR", true);
    xcrun.simctl.openURL("U-AIR", url);
    // No listing call comes first: these methods use the UDID as given, without looking it up.
    EXPECT_EQ(xcrun.calls(), (Calls{{"simctl",         "status_bar", "U-AIR",          "override",
                                     "--time",         "9:41",       "--dataNetwork",  "wifi",
                                     "--wifiMode",     "active",     "--wifiBars",     "3",
                                     "--cellularMode", "active",     "--cellularBars", "4",
                                     "--operatorName", "",           "--batteryState", "charged",
                                     "--batteryLevel", "100"},
                                    {"simctl", "ui", "U-AIR", "appearance", "light"},
                                    {"simctl", "ui", "U-AIR", "appearance", "dark"},
                                    {"simctl", "openurl", "U-AIR", url}}));
}

TEST(Simctl, WithoutXcrunEveryOperationFailsToLaunch) {
    if (std::filesystem::exists(Simctl::defaultXcrun)) {
        GTEST_SKIP() << "xcrun is installed";
    }
    const Simctl simctl;
    try {
        simctl.devices();
        FAIL() << "listed";
    } catch (const std::system_error& error) {
        // A failed launch is a std::system_error, not the KeltoError thrown when xcrun runs and
        // reports a failure.
        EXPECT_STREQ(error.what(), "Couldn't run /usr/bin/xcrun: No such file or directory");
    }
    EXPECT_THROW(simctl.boot("iPhone Air"), std::system_error);
    EXPECT_THROW(simctl.openURL("U", "myapp://"), std::system_error);
    // screens() differs from the calls above: a failed launch gives an empty list instead of an
    // exception.
    EXPECT_TRUE(simctl.screens("U").empty());
}

}  // namespace
}  // namespace kelto
