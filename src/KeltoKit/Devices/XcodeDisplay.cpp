/*
 * Turns the property lists of a simulator device type into portrait screens. Small readers check
 * each number first. An entry without a usable size or scale is dropped whole, while an unreadable
 * mask or corner set only leaves that field empty. The capabilities' list is tried first, and the
 * profile's main screen stands in when the list yields no display.
 */
#include "KeltoKit/Devices/XcodeDisplay.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

namespace kelto {
namespace {

std::optional<int> side(const PlistNode& node) {
    const std::optional<std::int64_t> value = node.integer();
    // The range is checked on the 64-bit value, so the cast below cannot change it: 100000 passes,
    // 0 and 100001 give nothing.
    if (!value || *value < XcodeDisplay::minimumSide || *value > XcodeDisplay::maximumSide) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<double> scale(const PlistNode& node) {
    const std::optional<double> value = node.number();
    // NaN compares false with everything, so the sign test alone would let it through.
    if (!value || !std::isfinite(*value) || *value <= 0) {
        return std::nullopt;
    }
    return value;
}

// A radius becomes a pixel length and an entry of the corner-radii file, which
// can hold only finite numbers.
std::optional<double> cornerRadius(const PlistNode& node) {
    const std::optional<double> value = node.number();
    // Unlike a scale, a radius may be 0, which is a known square corner.
    if (!value || !std::isfinite(*value) || *value < 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<XcodeDisplay::Corners> corners(const PlistNode& entry) {
    const auto topLeft = cornerRadius(entry.member("cornerRadiusUL"));
    const auto topRight = cornerRadius(entry.member("cornerRadiusUR"));
    const auto bottomLeft = cornerRadius(entry.member("cornerRadiusLL"));
    const auto bottomRight = cornerRadius(entry.member("cornerRadiusLR"));
    if (!topLeft || !topRight || !bottomLeft || !bottomRight) {
        return std::nullopt;
    }
    // Filled by position, so the order must follow the members of Corners; all four are doubles,
    // and a swapped pair would still compile.
    return XcodeDisplay::Corners{*topLeft, *topRight, *bottomLeft, *bottomRight};
}

// The mask and corners are drawn for the portrait screen; a display given in
// landscape keeps only its size.
XcodeDisplay portrait(XcodeDisplay display) {
    // A 2400 by 1080 display becomes 1080 by 2400 without mask or corners; a square one is left
    // untouched.
    if (display.height < display.width) {
        std::swap(display.width, display.height);
        display.mask.reset();
        display.corners.reset();
    }
    return display;
}

std::optional<XcodeDisplay> readEntry(const PlistNode& entry, const PlistNode& profile) {
    // An entry without a displayType string compares unequal too, and is skipped.
    if (entry.member("displayType").string() != "integrated") {
        return std::nullopt;
    }
    const std::optional<int> width = side(entry.member("width"));
    const std::optional<int> height = side(entry.member("height"));
    const std::optional<double> pixelsPerPoint = scale(entry.member("scale"));
    if (!width || !height || !pixelsPerPoint) {
        return std::nullopt;
    }
    std::optional<std::string> mask = entry.member("framebufferMaskIdentifier").string();
    // The entry's own mask wins over the profile's.
    if (!mask) {
        mask = profile.member("framebufferMask").string();
    }
    // Turning to portrait comes last, so that a landscape entry loses a mask taken from the
    // profile as well.
    return portrait(XcodeDisplay{.width = *width,
                                 .height = *height,
                                 .scale = *pixelsPerPoint,
                                 .mask = std::move(mask),
                                 .corners = corners(entry)});
}

std::optional<XcodeDisplay> mainScreen(const PlistNode& profile) {
    const std::optional<int> width = side(profile.member("mainScreenWidth"));
    const std::optional<int> height = side(profile.member("mainScreenHeight"));
    const std::optional<double> pixelsPerPoint = scale(profile.member("mainScreenScale"));
    if (!width || !height || !pixelsPerPoint) {
        return std::nullopt;
    }
    return portrait(XcodeDisplay{.width = *width,
                                 .height = *height,
                                 .scale = *pixelsPerPoint,
                                 .mask = profile.member("framebufferMask").string()});
}

// The entries of "displays" only when every one is a dictionary.
std::optional<std::vector<PlistNode>> displayEntries(const PlistNode& capabilities) {
    std::optional<std::vector<PlistNode>> entries = capabilities.member("displays").elements();
    if (!entries) {
        return std::nullopt;
    }
    for (const PlistNode& entry : *entries) {
        // One element of another type discards the whole list, whereas a dictionary that readEntry
        // cannot use is merely skipped.
        if (!entry.isDictionary()) {
            return std::nullopt;
        }
    }
    return entries;
}

}  // namespace

std::vector<XcodeDisplay> XcodeDisplay::all(const PlistNode& capabilities,
                                            const PlistNode& profile) {
    std::vector<XcodeDisplay> displays;
    if (const auto entries = displayEntries(capabilities)) {
        for (const PlistNode& entry : *entries) {
            if (std::optional<XcodeDisplay> display = readEntry(entry, profile)) {
                displays.push_back(std::move(*display));
            }
        }
    }
    // Tests the displays read, not the list, so a list without a usable integrated entry falls
    // back too. The result stays empty when the profile's size or scale is unusable as well.
    if (displays.empty()) {
        if (std::optional<XcodeDisplay> display = mainScreen(profile)) {
            displays.push_back(std::move(*display));
        }
    }
    return displays;
}

}  // namespace kelto
