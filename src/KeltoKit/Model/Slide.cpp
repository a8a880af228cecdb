/*
 * Maps a slide to and from its JSON object and answers placement questions by passing the slide's
 * overrides on to Placement. Decode and encode take the same flag for the headline, and a caller
 * must use the same value both ways: an empty headline is left out when it is not required, and a
 * decode that requires it would then miss the key.
 */
#include "KeltoKit/Model/Slide.hpp"

#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {

std::optional<Placement> Slide::placement(std::string_view id, std::string_view targetID) const {
    return Placement::stored(id, targetID, overrides);
}

std::optional<EffectivePlacement> Slide::effectivePlacement(std::string_view id,
                                                            const StoreTarget& target) const {
    return Placement::effective(id, target, overrides);
}

// Fields are read in declaration order, so the first bad key in that order
// is the one reported; `textSizeCaps` is never read.
Slide JSONCoding<Slide>::decode(const Decoder& decoder, bool headlineRequired) {
    // Designated initialisers run in the order written, and C++ demands that this is the order of
    // declaration. A new field has to be put at its declared place here and added to encode as
    // well, or its value is lost on a round trip.
    return Slide{
        .id = decoder.required<std::string>("id"),
        .archetype = decoder.optional("archetype", Archetype::hero),
        .eyebrow = decoder.optional<LocalizedText>("eyebrow"),
        .headline = headlineRequired ? decoder.required<LocalizedText>("headline")
                                     : decoder.optional("headline", LocalizedText{}),
        .subhead = decoder.optional<LocalizedText>("subhead"),
        .device = decoder.optional<DeviceSlot>("device"),
        .inverted = decoder.optional("inverted", false),
        .background = decoder.optional<Fill>("background"),
        .overrides = decoder.optional("overrides", std::map<std::string, SlideOverride>{}),
        .elements = decoder.optional("elements", std::vector<SlideElement>{}),
        .textColors = decoder.optional("textColors", std::map<std::string, RGBColor>{}),
        .emphasisStyle = decoder.optional<EmphasisStyle>("emphasisStyle"),
        .textStyles = decoder.optional("textStyles", std::map<std::string, TextStyle>{}),
        .accent = decoder.optional<RGBColor>("accent"),
    };
}

// `textSizeCaps` is not written, yet it counts in equality, so a slide with caps does not equal
// its own round trip.
nlohmann::json JSONCoding<Slide>::encode(const Slide& slide, bool headlineRequired) {
    ObjectEncoder encoder;
    encoder.field("id", slide.id);
    encoder.field("archetype", slide.archetype);
    encoder.optional("eyebrow", slide.eyebrow);
    if (headlineRequired) {
        encoder.field("headline", slide.headline);
    } else {
        // When the headline is required, an empty one is still written, so that reading finds the
        // key again.
        if (!slide.headline.values.empty()) {
            encoder.field("headline", slide.headline);
        }
    }
    encoder.optional("subhead", slide.subhead);
    encoder.optional("device", slide.device);
    encoder.unlessDefault("inverted", slide.inverted, false);
    encoder.optional("background", slide.background);
    encoder.nonEmpty("overrides", slide.overrides);
    encoder.nonEmpty("elements", slide.elements);
    encoder.nonEmpty("textColors", slide.textColors);
    encoder.optional("emphasisStyle", slide.emphasisStyle);
    encoder.nonEmpty("textStyles", slide.textStyles);
    encoder.optional("accent", slide.accent);
    return std::move(encoder).json();
}

}  // namespace kelto
