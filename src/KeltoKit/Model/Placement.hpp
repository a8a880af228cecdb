#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

namespace kelto {

// The layout pattern of a slide.
enum class Archetype { hero, deviceTop, textOnly };

struct SlideOverride;
struct EffectivePlacement;

// An element placed by hand on one target: its centre (x in slide widths
// from the left, so that on a spread's board 1.0 is the first seam; y in
// slide heights from the top) and its width in slide widths.
struct Placement {
    double x = 0;
    double y = 0;
    double width = 0;
    std::optional<double> height;
    std::optional<double> fontScale;  // absent: 1
    std::optional<double> rotation;   // degrees; absent: none

    // The same placement moved right by dx slide widths.
    Placement shifted(double dx) const;

    // The placement stored for element `id` under exactly `targetID`, with no
    // borrowing.
    static std::optional<Placement> stored(std::string_view id, std::string_view targetID,
                                           const std::map<std::string, SlideOverride>& overrides);

    // The placement of element `id` on `target`: the target's own, or else
    // one borrowed from a screenshot target of the same family, then from
    // any wide target when `target` is wide. Canvases never borrow.
    static std::optional<EffectivePlacement> effective(
        std::string_view id, const StoreTarget& target,
        const std::map<std::string, SlideOverride>& overrides);

    bool operator==(const Placement&) const = default;
};

struct EffectivePlacement {
    Placement placement;
    bool inherited = false;  // borrowed from another target

    bool operator==(const EffectivePlacement&) const = default;
};

// What a slide, spread or creative changes for one target. Owners keep these
// in a map from target id.
struct SlideOverride {
    std::optional<Archetype> archetype;
    std::optional<double> deviceWidth;  // fraction of the canvas width
    std::optional<double> deviceOffsetY;
    std::optional<double> headlineScale;
    // Keyed by element id, or by the slide's own parts: "eyebrow",
    // "headline", "subhead", "device".
    std::optional<std::map<std::string, Placement>> placements;

    // Nothing set, and no placement either.
    bool isEmpty() const;

    // The same override with every placement moved right by dx, as when the
    // slides before it join or leave a spread.
    SlideOverride shiftingPlacements(double dx) const;

    bool operator==(const SlideOverride&) const = default;
};

// Stores `placement` for element `id` under target `targetID`, or removes it
// when absent. An override left with nothing in it is removed, so clearing
// the last placement leaves the map as it was before the first.
void setPlacement(std::map<std::string, SlideOverride>& overrides,
                  const std::optional<Placement>& placement, const std::string& id,
                  const std::string& targetID);

template <>
struct EnumNames<Archetype> {
    static constexpr std::string_view typeName = "Archetype";
    static constexpr std::array values = {
        std::pair{Archetype::hero, std::string_view("hero")},
        std::pair{Archetype::deviceTop, std::string_view("device-top")},
        std::pair{Archetype::textOnly, std::string_view("text-only")},
    };
};

template <>
struct JSONCoding<Placement> {
    static Placement decode(const Decoder& decoder);
    static nlohmann::json encode(const Placement& placement);
};

template <>
struct JSONCoding<SlideOverride> {
    static SlideOverride decode(const Decoder& decoder);
    static nlohmann::json encode(const SlideOverride& slideOverride);
};

}  // namespace kelto
