#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/PropertyList.hpp"

namespace kelto {

// One screen of a simulator device type, as its property lists describe it,
// always in portrait.
struct XcodeDisplay {
    // The display's corner radii in points, known only when all four are.
    struct Corners {
        double topLeft = 0;
        double topRight = 0;
        double bottomLeft = 0;
        double bottomRight = 0;
        bool operator==(const Corners&) const = default;
    };

    // The sides a display may have, in pixels. Anything outside is not a
    // screen Kelto can lay out, and would give frames of zero or unbounded size.
    static constexpr int minimumSide = 1;
    static constexpr int maximumSide = 100000;

    // Pixels; the shorter side.
    int width = 0;
    // Pixels; the longer side.
    int height = 0;
    // Pixels per point; finite and positive.
    double scale = 1;
    // The screen mask PDF in the device type's resources folder, without ".pdf".
    std::optional<std::string> mask;
    std::optional<Corners> corners;

    // The displays of one device type: its integrated entries of
    // "displays" in the capabilities when any is readable, else the main
    // screen of the profile. A display listed in landscape loses its mask
    // and corners, which describe another orientation. Either node may be
    // empty.
    static std::vector<XcodeDisplay> all(const PlistNode& capabilities, const PlistNode& profile);

    bool operator==(const XcodeDisplay&) const = default;
};

}  // namespace kelto
