/*
 * Checks the text of the device list: first the line for one frame, then the whole list with
 * booted simulators after the frames, and last the built program. listDevices() gets a small
 * catalog and a stub xcrun from DevicesRig, so those tests depend neither on the built-in frames
 * nor on Xcode. The expected frame lines in the rig come from deviceFrameLine(), whose format the
 * first test pins down letter by letter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/CapturedStreams.hpp"
#include "TestSupport/ProgramRun.hpp"
#include "TestSupport/StubTools.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestPaths.hpp"
#include "kelto/DevicesCommand.hpp"

namespace kelto::cli {
namespace {

namespace fs = std::filesystem;
using testing::CapturedStreams;
using testing::StubTools;
using testing::TemporaryFolder;

DeviceFrame frame(std::string id, int width, int height, double radius,
                  std::optional<std::string> mask = std::nullopt) {
    DeviceFrame result;
    result.id = std::move(id);
    result.screenWidth = width;
    result.screenHeight = height;
    result.screenCornerRadius = radius;
    // The line says Xcode mask for the path set here; the file need not exist.
    result.maskPDFPath = std::move(mask);
    return result;
}

TEST(DevicesCommandTests, AFrameLineHasAlignedColumnsCountedInUTF16Units) {
    struct Case {
        DeviceFrame frame;
        std::string line;
    };
    // The id is padded or cut to 28 units and the size to 11, with a space after each. A size of
    // 123456×7890123 is cut to 123456×7890. The radius loses its fraction, 122.9 giving 122, and
    // NaN is printed as 0. In the case with two emoji the id has 2 + 25 + 2 = 29 units; the cut at
    // 28 would split the last emoji, so it goes whole and the remaining 27 units are padded by
    // one.
    const std::vector<Case> cases = {
        {frame("iphone-17-pro-max", 1320, 2868, 186),
         "iphone-17-pro-max            1320\u00D72868   r=186px  builtin shape"},
        {frame("ipad-pro-13-inch-m5", 2064, 2752, 36.0, "/Xcode/mask.pdf"),
         "ipad-pro-13-inch-m5          2064\u00D72752   r=36px  Xcode mask"},
        {frame("abcdefghijklmnopqrstuvwxyz0123", 1, 2, 122.9),
         "abcdefghijklmnopqrstuvwxyz01 1\u00D72         r=122px  builtin shape"},
        {frame("big", 123456, 7890123, 0),
         "big                          123456\u00D77890 r=0px  builtin shape"},
        // A character outside the BMP takes two units and is never halved.
        {frame("\U0001F4F1" + std::string(25, 'a') + "\U0001F4F1", 1, 1, 1),
         "\U0001F4F1" + std::string(25, 'a') + "  1\u00D71         r=1px  builtin shape"},
        {frame("odd", 1, 1, std::numeric_limits<double>::quiet_NaN()),
         "odd                          1\u00D71         r=0px  builtin shape"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(deviceFrameLine(test.frame), test.line) << test.frame.id;
    }
}

struct DevicesRig {
    TemporaryFolder folder;
    StubTools stubs{folder.path()};
    DeviceCatalog catalog{
        .frames = {frame("iphone-air", 1260, 2736, 150), frame("pixel-9", 1080, 2424, 96)}};
    // Built from catalog, so it has to stay below it.
    std::string frameLines =
        deviceFrameLine(catalog.frames[0]) + "\n" + deviceFrameLine(catalog.frames[1]) + "\n";

    Simctl simctl(const testing::StubReply& listing) {
        return {.xcrun =
                    stubs.write("xcrun", {{{"simctl", "list", "devices", "--json"}, {listing}}})
                        .string()};
    }
};

TEST(DevicesCommandTests, BootedSimulatorsFollowTheFramesUnderAHeading) {
    DevicesRig rig;
    // One simulator is shut down and must be left out. iPad Pro is listed last but printed first,
    // so the order of the listing is not kept.
    const std::string listing = R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-26-0": [
        {"udid": "U-AIR", "name": "iPhone Air", "state": "Booted"},
        {"udid": "U-SE", "name": "iPhone SE", "state": "Shutdown"},
        {"udid": "U-PAD", "name": "iPad Pro", "state": "Booted"}]}})";
    CapturedStreams streams;
    listDevices(rig.catalog, rig.simctl({.standardOutput = listing}));
    EXPECT_EQ(streams.out(),
              rig.frameLines + "\nBooted simulators:\n  iPad Pro  U-PAD\n  iPhone Air  U-AIR\n");
}

TEST(DevicesCommandTests, WithoutSimulatorsOnlyTheFramesAreListed) {
    // No devices, a failing xcrun and output that is not JSON: the three look alike to the user,
    // with no heading and no message.
    const std::vector<testing::StubReply> listings = {
        {.standardOutput = R"({"devices": {}})"},
        {.standardError = "xcrun: error: unable to find utility", .exitCode = 72},
        {.standardOutput = "not JSON"},
    };
    for (const testing::StubReply& listing : listings) {
        DevicesRig rig;
        CapturedStreams streams;
        listDevices(rig.catalog, rig.simctl(listing));
        EXPECT_EQ(streams.out(), rig.frameLines) << listing.standardOutput;
        EXPECT_EQ(streams.err(), "");
    }
    DevicesRig rig;
    CapturedStreams streams;
    // Here xcrun cannot even be started.
    listDevices(rig.catalog, Simctl{.xcrun = (rig.folder / "no-xcrun").string()});
    EXPECT_EQ(streams.out(), rig.frameLines);
}

TEST(DevicesCommandTests, TheBuiltProgramListsTheBuiltInFramesOnLinux) {
    const testing::ProgramRun run = testing::runProgram(testing::keltoProgram(), {"devices"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError, "");
    std::istringstream output(run.standardOutput);
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);) {
        lines.push_back(line);
    }
    // The count covers the whole built-in catalog, so adding or removing a frame there changes it.
    ASSERT_EQ(lines.size(), 11u) << run.standardOutput;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.ends_with("px  builtin shape")) << line;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "iphone-17-pro-max            1320\u00D72868   r=186px  builtin shape"),
              lines.end());
}

}  // namespace
}  // namespace kelto::cli
