#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/DeviceSlot.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/LocalizedText.hpp"
#include "KeltoKit/Model/Placement.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/SlideElement.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Model/TextStyle.hpp"

namespace kelto {

// One screenshot position of the set: the same design rendered for every
// target and locale. A creative embeds the same record, with a headline that
// may be missing.
struct Slide {
    // The slide's own texts, in this order. Their names key `textColors`,
    // `textStyles` and `textSizeCaps`, and are the placement ids of the texts.
    static constexpr std::array<std::string_view, 3> textFields = {"eyebrow", "headline",
                                                                   "subhead"};

    std::string id;
    Archetype archetype = Archetype::hero;  // for targets without an override of their own
    std::optional<LocalizedText> eyebrow;
    // Light markup: "\n" breaks a line, "**x**" accents a span, "{0.7}" at a
    // line's start sizes that line. Stored as written.
    LocalizedText headline;
    std::optional<LocalizedText> subhead;
    std::optional<DeviceSlot> device;
    bool inverted = false;                           // the theme's dark palette
    std::optional<Fill> background;                  // absent: the theme's
    std::map<std::string, SlideOverride> overrides;  // keyed by target id
    std::vector<SlideElement> elements;
    std::map<std::string, RGBColor> textColors;   // keyed by text field
    std::optional<EmphasisStyle> emphasisStyle;   // absent: the theme's
    std::map<std::string, TextStyle> textStyles;  // keyed by text field
    std::optional<RGBColor> accent;               // absent: the theme's
    // The largest size the layout may give each text, so that a creative in
    // motion keeps one size through all its scenes. Filled only at run time:
    // never read or written, yet part of equality.
    std::map<std::string, double> textSizeCaps;

    // The placement stored for element `id` under exactly `targetID`.
    std::optional<Placement> placement(std::string_view id, std::string_view targetID) const;

    // The placement of element `id` on `target`, its own or borrowed from a
    // similar target.
    std::optional<EffectivePlacement> effectivePlacement(std::string_view id,
                                                         const StoreTarget& target) const;

    bool operator==(const Slide&) const = default;
};

// A slide is one JSON object. A creative writes its slide's keys into its own
// object and reads them with the headline not required: then a missing
// headline is an empty text, and an empty one is not written.
template <>
struct JSONCoding<Slide> {
    static Slide decode(const Decoder& decoder, bool headlineRequired = true);
    static nlohmann::json encode(const Slide& slide, bool headlineRequired = true);
};

}  // namespace kelto
