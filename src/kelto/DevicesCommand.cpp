#include "kelto/DevicesCommand.hpp"

#include <cstddef>
#include <exception>
#include <vector>

#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

#include "kelto/CommandLine.hpp"
#include "kelto/CommandOutput.hpp"

namespace kelto::cli {
namespace {

// The text filled with spaces or cut to exactly `width` UTF-16 code units. A
// character that would straddle the end is left out and its place filled.
std::string column(std::string_view text, std::size_t width) {
    std::string result;
    std::size_t units = 0;
    for (const char32_t codePoint : Unicode::codePoints(text)) {
        const std::size_t size = codePoint > 0xFFFF ? 2 : 1;
        if (units + size > width) {
            break;
        }
        Unicode::appendUTF8(result, codePoint);
        units += size;
    }
    return result + std::string(width - units, ' ');
}

}  // namespace

std::string deviceFrameLine(const DeviceFrame& frame) {
    const std::string size =
        std::to_string(frame.screenWidth) + "\u00D7" + std::to_string(frame.screenHeight);
    return column(frame.id, 28) + " " + column(size, 11) +
           " r=" + wholeNumber(frame.screenCornerRadius) + "px  " +
           (frame.maskPDFPath ? "Xcode mask" : "builtin shape");
}

void listDevices(const DeviceCatalog& catalog, const Simctl& simctl) {
    for (const DeviceFrame& frame : catalog.frames) {
        printResult(deviceFrameLine(frame));
    }
    std::vector<Simctl::Device> booted;
    try {
        booted = simctl.bootedDevices();
    } catch (const std::exception&) {
        // No Xcode (as on Linux), or an xcrun that fails or answers oddly:
        // the frames are the whole list then, and still a success.
        return;
    }
    if (booted.empty()) {
        return;
    }
    printResult("");
    printResult("Booted simulators:");
    for (const Simctl::Device& device : booted) {
        printResult("  " + device.name + "  " + device.udid);
    }
}

void addDevicesCommand(CLI::App& root) {
    CLI::App& devices = addCommand(root, "devices", "List device frames and booted simulators.");
    devices.callback([] { listDevices(DeviceCatalog::shared(), Simctl{}); });
}

}  // namespace kelto::cli
