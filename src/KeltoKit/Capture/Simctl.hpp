#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"

namespace kelto {

class Image;

// The iOS simulators of the installed Xcode, driven through `xcrun simctl`:
// listing them, choosing the booted one, booting one, preparing it for a
// capture, and taking its pixels. Every command runs through Shell, so a
// failure of xcrun reaches the caller in Shell's words, and on a machine
// without xcrun every operation throws Shell's launch error. Nothing is
// cached: each call asks xcrun again.
//
// A plain value: any thread may use one, several calls at once.
struct Simctl {
    // One simulator.
    struct Device {
        std::string udid;
        std::string name;     // as Xcode shows it, "iPhone 17 Pro Max"
        std::string state;    // as simctl reports it; only "Booted" is tested for
        std::string runtime;  // the runtime identifier without Apple's prefix
        std::optional<std::string> deviceTypeIdentifier;

        bool operator==(const Device&) const = default;
    };

    // One display of a simulator.
    struct Screen {
        int id = 0;        // as passed in "--display=<id>"
        std::string type;  // only "Integrated" is tested for
        int width = 0;
        int height = 0;

        bool operator==(const Screen&) const = default;
    };

    // How long the screen recorder is waited for, in seconds.
    struct RecorderTiming {
        double startWait = 10;  // for its "Recording started"
        double stopWait = 15;   // for its exit after the interrupt
        double pollInterval = 0.05;
    };

    static constexpr std::string_view defaultXcrun = "/usr/bin/xcrun";

    // The programs always run the default; tests put a stand-in here.
    std::string xcrun = std::string(defaultXcrun);
    RecorderTiming recorderTiming;

    // Every available simulator, sorted by name (code point order, case
    // sensitive). Output that is not the expected JSON throws the decoder's
    // DecodingError.
    std::vector<Device> devices() const;
    // The booted ones among `devices()`, in its order.
    std::vector<Device> bootedDevices() const;
    // The booted simulator to work on: the only one when `query` is absent or
    // "booted", else the first whose UDID or name is exactly `query`. Throws
    // KeltoError::notFound when none is booted or none matches, and
    // KeltoError::invalid when several are booted and none was named.
    Device resolve(const std::optional<std::string>& query) const;
    // Boots the first available simulator whose UDID or name is exactly
    // `query` (unless it already runs) and waits until it has finished
    // booting. Returns it as it was listed before. Throws
    // KeltoError::notFound when nothing matches.
    Device boot(const std::string& query) const;
    // The fixed status bar of marketing shots: 9:41, full Wi-Fi and cellular
    // bars, no operator name, a charged battery at 100 %.
    void cleanStatusBar(const std::string& udid) const;
    void setAppearance(const std::string& udid, bool dark) const;
    // Passed as it is, without checking.
    void openURL(const std::string& udid, const std::string& url) const;

    // The simulator's displays, sorted by id; empty on any failure.
    std::vector<Screen> screens(const std::string& udid) const;
    // The displays listed in the output of `simctl io <udid> enumerate`,
    // sorted by id (equal ids in the order found).
    static std::vector<Screen> parseScreens(std::string_view text);
    // A PNG of the display (the default one when absent) at `path`, whose
    // folder is made first.
    void screenshot(const std::string& udid, std::optional<int> display,
                    const std::filesystem::path& path) const;
    // True when the image, reduced to 48 × 48 over black, has no channel of
    // any pixel above 5. A transparent image reads black.
    static bool isDark(const Image& image);
    // The display to capture when the simulator has several integrated ones:
    // the largest that is not black. Absent when the default display will do.
    // Throws KeltoError::invalid when every candidate is black, and the
    // screenshot's or the image loader's errors.
    std::optional<int> litDisplay(const std::string& udid) const;
    // Records the display (the default one when absent) as H.264 into `path`
    // for `seconds` after the recorder has started (or given up waiting for
    // it). Throws KeltoError::io when the recorder left no recording.
    void recordVideo(const std::string& udid, std::optional<int> display,
                     const std::filesystem::path& path, double seconds) const;
};

template <>
struct JSONCoding<Simctl::Device> {
    static Simctl::Device decode(const Decoder& decoder);
    // "deviceTypeIdentifier" only when present.
    static nlohmann::json encode(const Simctl::Device& device);
};

}  // namespace kelto
