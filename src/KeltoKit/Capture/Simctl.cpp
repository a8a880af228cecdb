/*
 * Lists simulators through `simctl list devices --json`, then picks, boots and prepares one with
 * further simctl commands. The JSON is first read into raw structs shaped like simctl's own
 * output, a map from runtime to simulators, and then flattened into one list sorted by name. Both
 * ways of choosing search that list: `resolve` looks at its booted entries, `boot` at all of it.
 * The commands that prepare a simulator take a UDID, so a Device is obtained from the listing
 * first.
 */
#include "KeltoKit/Capture/Simctl.hpp"

#include <algorithm>
#include <map>

#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/Shell.hpp"

namespace kelto {
namespace {

constexpr double simulatorListingTimeout = 60;
constexpr double bootTimeout = 120;
constexpr double bootStatusTimeout = 240;
constexpr double settingTimeout = 60;
constexpr std::string_view runtimePrefix = "com.apple.CoreSimulator.SimRuntime.";
constexpr std::size_t mostNamesListed = 12;

// One entry of `simctl list devices --json`; other keys are ignored.
struct RawDevice {
    std::string udid;
    std::string name;
    std::string state;
    std::optional<std::string> deviceTypeIdentifier;
    std::optional<bool> isAvailable;
};

// The whole listing: runtime identifier to its simulators.
struct RawListing {
    std::map<std::string, std::vector<RawDevice>> devices;
};

// Cuts out the prefix wherever it stands and returns an identifier without it unchanged: the
// prefix followed by "iOS-18-0" becomes "iOS-18-0". The search resumes at `found`, where the text
// after the cut now begins.
std::string withoutPrefix(std::string runtime) {
    for (auto found = runtime.find(runtimePrefix); found != std::string::npos;
         found = runtime.find(runtimePrefix, found)) {
        runtime.erase(found, runtimePrefix.size());
    }
    return runtime;
}

std::string joinedNames(const std::vector<Simctl::Device>& devices) {
    std::string text;
    for (const Simctl::Device& device : devices) {
        if (!text.empty()) {
            text += ", ";
        }
        text += device.name;
    }
    return text;
}

}  // namespace

// The raw types are decoded before any entry is filtered out, so an unavailable simulator that
// lacks a required key fails the whole listing too.
template <>
struct JSONCoding<RawDevice> {
    static RawDevice decode(const Decoder& decoder) {
        return {.udid = decoder.required<std::string>("udid"),
                .name = decoder.required<std::string>("name"),
                .state = decoder.required<std::string>("state"),
                .deviceTypeIdentifier = decoder.optional<std::string>("deviceTypeIdentifier"),
                .isAvailable = decoder.optional<bool>("isAvailable")};
    }
};

template <>
struct JSONCoding<RawListing> {
    static RawListing decode(const Decoder& decoder) {
        return {.devices =
                    decoder.required<std::map<std::string, std::vector<RawDevice>>>("devices")};
    }
};

Simctl::Device JSONCoding<Simctl::Device>::decode(const Decoder& decoder) {
    return {.udid = decoder.required<std::string>("udid"),
            .name = decoder.required<std::string>("name"),
            .state = decoder.required<std::string>("state"),
            .runtime = decoder.required<std::string>("runtime"),
            .deviceTypeIdentifier = decoder.optional<std::string>("deviceTypeIdentifier")};
}

nlohmann::json JSONCoding<Simctl::Device>::encode(const Simctl::Device& device) {
    nlohmann::json object = {{"udid", device.udid},
                             {"name", device.name},
                             {"state", device.state},
                             {"runtime", device.runtime}};
    if (device.deviceTypeIdentifier) {
        object["deviceTypeIdentifier"] = *device.deviceTypeIdentifier;
    }
    return object;
}

std::vector<Simctl::Device> Simctl::devices() const {
    const std::string output =
        Shell::run(xcrun, {"simctl", "list", "devices", "--json"}, simulatorListingTimeout);
    const nlohmann::json tree = parseJSON(output);
    const RawListing listing = Decoder(tree).decode<RawListing>();
    std::vector<Device> result;
    // The map yields runtimes in the byte order of their identifiers, and the stable sort below
    // keeps that order among equal names. An "iPhone 16" under iOS-17-5 therefore comes before one
    // under iOS-18-0, and a search by name finds the former first; the other needs its UDID.
    for (const auto& [runtime, entries] : listing.devices) {
        for (const RawDevice& entry : entries) {
            // An absent flag does not equal false, so such an entry stays. Writing
            // `!entry.isAvailable` would test for the flag's presence instead.
            if (entry.isAvailable == false) {
                continue;
            }
            result.push_back({.udid = entry.udid,
                              .name = entry.name,
                              .state = entry.state,
                              .runtime = withoutPrefix(runtime),
                              .deviceTypeIdentifier = entry.deviceTypeIdentifier});
        }
    }
    // std::string compares its bytes as unsigned, and the byte order of UTF-8
    // is the order of its code points.
    std::stable_sort(result.begin(), result.end(),
                     [](const Device& a, const Device& b) { return a.name < b.name; });
    return result;
}

std::vector<Simctl::Device> Simctl::bootedDevices() const {
    std::vector<Device> booted = devices();
    std::erase_if(booted, [](const Device& device) { return device.state != "Booted"; });
    return booted;
}

Simctl::Device Simctl::resolve(const std::optional<std::string>& query) const {
    const std::vector<Device> booted = bootedDevices();
    if (booted.empty()) {
        throw KeltoError::notFound(
            "No simulator is booted. Boot one in Xcode or with `xcrun simctl boot <name>`.");
    }
    // "booted" is handled before names are compared, so it never selects a simulator by its name.
    // With one booted, that one is the answer; with two, the error lists both, as nothing tells
    // which was meant.
    if (!query || *query == "booted") {
        if (booted.size() == 1) {
            return booted.front();
        }
        throw KeltoError::invalid(std::to_string(booted.size()) + " simulators are booted (" +
                                  joinedNames(booted) + "). Pass a device name or UDID.");
    }
    for (const Device& device : booted) {
        if (device.udid == *query || device.name == *query) {
            return device;
        }
    }
    throw KeltoError::notFound("No booted simulator matches " + echoed(*query) +
                               ". Booted: " + joinedNames(booted) + ".");
}

Simctl::Device Simctl::boot(const std::string& query) const {
    const std::vector<Device> available = devices();
    const auto found = std::find_if(available.begin(), available.end(), [&](const Device& device) {
        return device.udid == query || device.name == query;
    });
    if (found == available.end()) {
        std::vector<std::string> names;
        for (const Device& device : available) {
            names.push_back(device.name);
        }
        // Sorting puts equal names side by side, which `unique` needs. Repeats go before the cut
        // to 12 so that they take up no places: 14 entries with 3 repeats show 11 names. The `min`
        // keeps a shorter list from being padded with empty names.
        std::stable_sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        names.resize(std::min(names.size(), mostNamesListed));
        std::string list;
        for (const std::string& name : names) {
            list += (list.empty() ? "" : ", ") + name;
        }
        throw KeltoError::notFound("No simulator named " + echoed(query) + ". Available: " + list +
                                   ".");
    }
    // simctl refuses to boot a simulator that is already booted, so the call is skipped then. The
    // UDID is passed rather than `query`, since several simulators may share a name.
    if (found->state != "Booted") {
        Shell::run(xcrun, {"simctl", "boot", found->udid}, bootTimeout);
    }
    // Runs for a booted simulator as well, because the state can read "Booted" before the system
    // has finished starting. With `-b` it also boots one that has shut down since the listing.
    Shell::run(xcrun, {"simctl", "bootstatus", found->udid, "-b"}, bootStatusTimeout);
    return *found;
}

// The override stays on the simulator until it is cleared, which no method here does. Flags and
// their values are separate arguments, so each pair has to stay together and in order.
void Simctl::cleanStatusBar(const std::string& udid) const {
    Shell::run(xcrun,
               {"simctl",
                "status_bar",
                udid,
                "override",
                "--time",
                "9:41",
                "--dataNetwork",
                "wifi",
                "--wifiMode",
                "active",
                "--wifiBars",
                "3",
                "--cellularMode",
                "active",
                "--cellularBars",
                "4",
                "--operatorName",
                "",
                "--batteryState",
                "charged",
                "--batteryLevel",
                "100"},
               settingTimeout);
}

void Simctl::setAppearance(const std::string& udid, bool dark) const {
    Shell::run(xcrun, {"simctl", "ui", udid, "appearance", dark ? "dark" : "light"},
               settingTimeout);
}

void Simctl::openURL(const std::string& udid, const std::string& url) const {
    Shell::run(xcrun, {"simctl", "openurl", udid, url}, settingTimeout);
}

}  // namespace kelto
