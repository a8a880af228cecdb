#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/Placement.hpp"
#include "KeltoKit/Model/SlideElement.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

namespace kelto {

// Consecutive slides joined into one board, so that a background runs across
// them as a panorama and elements may cross the seams. Each member is still
// rendered as its own screenshot. Reading checks only types: the rules a
// stored spread keeps (two or more existing members, in slide order, without
// gaps) are restored by the project's spread repair.
struct Spread {
    std::string id;
    std::vector<std::string> slides;  // member slide ids, left to right
    std::optional<Fill> background;   // absent: each member keeps its own
    // Drawn behind each member's own content unless their z is above 0.
    std::vector<SlideElement> elements;
    // Placements in board coordinates: x in slide widths from the first
    // member's left edge, so 1.0 is the first seam.
    std::map<std::string, SlideOverride> overrides;

    // The placement stored for element `id` under exactly `targetID`.
    std::optional<Placement> placement(std::string_view id, std::string_view targetID) const;

    // The placement of element `id` on `target`, its own or borrowed from a
    // similar target.
    std::optional<EffectivePlacement> effectivePlacement(std::string_view id,
                                                         const StoreTarget& target) const;

    bool operator==(const Spread&) const = default;
};

template <>
struct JSONCoding<Spread> {
    static Spread decode(const Decoder& decoder);
    static nlohmann::json encode(const Spread& spread);
};

}  // namespace kelto
