/*
 * Turns the four style records into JSON and back, with one decode and encode pair for each. A
 * text style carries a mark and an effect, so its pair goes through theirs for the nested objects.
 * The keys are spelled out separately in both directions and must stay the same in each pair, or a
 * written style would not read back as it was.
 */
#include "KeltoKit/Model/TextStyle.hpp"

#include "KeltoKit/Coding/Encoder.hpp"

// Fields are read in declaration order (a braced initialiser list is
// evaluated left to right), so the first bad field in that order is the one
// reported, whatever order the file has.
namespace kelto {

// The designated initialisers have to follow the order in which the struct declares its fields, so
// moving a field there means moving it here, and that also changes which bad field is reported
// first.
MarkStyle JSONCoding<MarkStyle>::decode(const Decoder& decoder) {
    return MarkStyle{
        .color = decoder.optional<RGBColor>("color"),
        .textColor = decoder.optional<RGBColor>("textColor"),
        .paper = decoder.optional<RGBColor>("paper"),
        .padding = decoder.optional<double>("padding"),
        .radius = decoder.optional<double>("radius"),
        .tilt = decoder.optional<double>("tilt"),
        .height = decoder.optional<double>("height"),
        .offset = decoder.optional<double>("offset"),
        .opacity = decoder.optional<double>("opacity"),
    };
}

// A new field needs a line here and one in decode. Neither omission stops the build: without the
// first the field is lost on writing, without the second it stays unset on reading.
nlohmann::json JSONCoding<MarkStyle>::encode(const MarkStyle& style) {
    ObjectEncoder encoder;
    encoder.optional("color", style.color);
    encoder.optional("textColor", style.textColor);
    encoder.optional("paper", style.paper);
    encoder.optional("padding", style.padding);
    encoder.optional("radius", style.radius);
    encoder.optional("tilt", style.tilt);
    encoder.optional("height", style.height);
    encoder.optional("offset", style.offset);
    encoder.optional("opacity", style.opacity);
    // The encoder gives up its contents here, so this has to be its last use.
    return std::move(encoder).json();
}

// No field is checked against another: a shadowX without a shadow colour is kept as read.
TextEffect JSONCoding<TextEffect>::decode(const Decoder& decoder) {
    return TextEffect{
        .outline = decoder.optional<RGBColor>("outline"),
        .outlineWidth = decoder.optional<double>("outlineWidth"),
        .shadow = decoder.optional<RGBColor>("shadow"),
        .shadowX = decoder.optional<double>("shadowX"),
        .shadowY = decoder.optional<double>("shadowY"),
    };
}

// A zero counts as set: a shadowX of 0 is written, while an unset one leaves no key.
nlohmann::json JSONCoding<TextEffect>::encode(const TextEffect& effect) {
    ObjectEncoder encoder;
    encoder.optional("outline", effect.outline);
    encoder.optional("outlineWidth", effect.outlineWidth);
    encoder.optional("shadow", effect.shadow);
    encoder.optional("shadowX", effect.shadowX);
    encoder.optional("shadowY", effect.shadowY);
    return std::move(encoder).json();
}

// A shadow given only a colour and a blur keeps opacity, x and y unset, so the drawing code can
// still tell them from zeros.
ShadowStyle JSONCoding<ShadowStyle>::decode(const Decoder& decoder) {
    return ShadowStyle{
        .color = decoder.optional<RGBColor>("color"),
        .opacity = decoder.optional<double>("opacity"),
        .blur = decoder.optional<double>("blur"),
        .x = decoder.optional<double>("x"),
        .y = decoder.optional<double>("y"),
    };
}

nlohmann::json JSONCoding<ShadowStyle>::encode(const ShadowStyle& style) {
    ObjectEncoder encoder;
    encoder.optional("color", style.color);
    encoder.optional("opacity", style.opacity);
    encoder.optional("blur", style.blur);
    encoder.optional("x", style.x);
    encoder.optional("y", style.y);
    return std::move(encoder).json();
}

// The nested records are read at their place in the order, so a bad tilt inside `mark` is reported
// before a bad `effect` or `fill`, but after a bad `slant`. An empty `mark` object gives a set
// record with no fields, and the style is then not empty.
TextStyle JSONCoding<TextStyle>::decode(const Decoder& decoder) {
    return TextStyle{
        .fontFamily = decoder.optional<std::string>("fontFamily"),
        .weight = decoder.optional<FontWeight>("weight"),
        .scale = decoder.optional<double>("scale"),
        .tracking = decoder.optional<double>("tracking"),
        .lineHeight = decoder.optional<double>("lineHeight"),
        .uppercase = decoder.optional<bool>("uppercase"),
        .italic = decoder.optional<bool>("italic"),
        .color = decoder.optional<RGBColor>("color"),
        .align = decoder.optional<TextAlign>("align"),
        .slant = decoder.optional<double>("slant"),
        .emphasisStyle = decoder.optional<EmphasisStyle>("emphasisStyle"),
        .mark = decoder.optional<MarkStyle>("mark"),
        .effect = decoder.optional<TextEffect>("effect"),
        .fill = decoder.optional<Fill>("fill"),
    };
}

// An empty font family is still a set string and is written as one, which keeps it distinct from
// an unset family after a round trip.
nlohmann::json JSONCoding<TextStyle>::encode(const TextStyle& style) {
    ObjectEncoder encoder;
    encoder.optional("fontFamily", style.fontFamily);
    encoder.optional("weight", style.weight);
    encoder.optional("scale", style.scale);
    encoder.optional("tracking", style.tracking);
    encoder.optional("lineHeight", style.lineHeight);
    encoder.optional("uppercase", style.uppercase);
    encoder.optional("italic", style.italic);
    encoder.optional("color", style.color);
    encoder.optional("align", style.align);
    encoder.optional("slant", style.slant);
    encoder.optional("emphasisStyle", style.emphasisStyle);
    encoder.optional("mark", style.mark);
    encoder.optional("effect", style.effect);
    encoder.optional("fill", style.fill);
    return std::move(encoder).json();
}

}  // namespace kelto
