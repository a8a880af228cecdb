/*
 * Looks up where an element sits on a board and converts a spread to and from JSON. Both lookups
 * hand the spread's own overrides to Placement, so the rules for borrowing from a similar target
 * live there and not here.
 */
#include "KeltoKit/Model/Spread.hpp"

#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {

std::optional<Placement> Spread::placement(std::string_view id, std::string_view targetID) const {
    return Placement::stored(id, targetID, overrides);
}

std::optional<EffectivePlacement> Spread::effectivePlacement(std::string_view id,
                                                             const StoreTarget& target) const {
    return Placement::effective(id, target, overrides);
}

Spread JSONCoding<Spread>::decode(const Decoder& decoder) {
    return Spread{
        .id = decoder.required<std::string>("id"),
        .slides = decoder.required<std::vector<std::string>>("slides"),
        .background = decoder.optional<Fill>("background"),
        .elements = decoder.optional("elements", std::vector<SlideElement>{}),
        .overrides = decoder.optional("overrides", std::map<std::string, SlideOverride>{}),
    };
}

// An absent background and empty elements or overrides are left out, and decode fills the same
// defaults for missing keys, so such a spread reads back equal. A new field needs a line in both
// functions.
nlohmann::json JSONCoding<Spread>::encode(const Spread& spread) {
    ObjectEncoder encoder;
    encoder.field("id", spread.id);
    encoder.field("slides", spread.slides);
    encoder.optional("background", spread.background);
    encoder.nonEmpty("elements", spread.elements);
    encoder.nonEmpty("overrides", spread.overrides);
    return std::move(encoder).json();
}

}  // namespace kelto
