/*
 * Supplies the built-in theme and maps a theme to and from JSON. Both directions spell out the
 * same keys, so a field added to the struct needs a line in decode and in encode, under one name.
 */
#include "KeltoKit/Model/Theme.hpp"

#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {
namespace {

// Unwraps the parsed colour with no fallback, so it suits the literals below and not text that
// comes from a file.
RGBColor opaque(std::string_view hex) {
    return RGBColor::fromHex(hex).value();
}

}  // namespace

Theme Theme::kelto() {
    // Built once, on the first call, and returned by value, so a caller may change its copy. The
    // inverted palette swaps the same two colours. The font family, emphasis style and text styles
    // aren't named here and stay empty.
    static const Theme theme{
        .background = Fill{Fill::Solid{opaque("#EEF0F3")}},
        .invertedBackground = Fill{Fill::Solid{opaque("#14171D")}},
        .foreground = opaque("#14171D"),
        .invertedForeground = opaque("#EEF0F3"),
        .accent = opaque("#C8216A"),
        .muted = opaque("#4A515E"),
        .headlineWeight = FontWeight::heavy,
    };
    return theme;
}

// Fields are read in declaration order, so the first bad field in that order
// is the one reported.
Theme JSONCoding<Theme>::decode(const Decoder& decoder) {
    // Braced initialisers run from left to right, which fixes the order of the reads. Designators
    // must follow the member order, so moving a member means moving its line here.
    return Theme{
        .background = decoder.required<Fill>("background"),
        .invertedBackground = decoder.required<Fill>("invertedBackground"),
        .foreground = decoder.required<RGBColor>("foreground"),
        .invertedForeground = decoder.required<RGBColor>("invertedForeground"),
        .accent = decoder.required<RGBColor>("accent"),
        .muted = decoder.required<RGBColor>("muted"),
        .fontFamily = decoder.optional<std::string>("fontFamily"),
        .headlineWeight = decoder.required<FontWeight>("headlineWeight"),
        .emphasisStyle = decoder.optional<EmphasisStyle>("emphasisStyle"),
        .textStyles = decoder.optional<std::map<std::string, TextStyle>>("textStyles"),
    };
}

nlohmann::json JSONCoding<Theme>::encode(const Theme& theme) {
    ObjectEncoder encoder;
    encoder.field("background", theme.background);
    encoder.field("invertedBackground", theme.invertedBackground);
    encoder.field("foreground", theme.foreground);
    encoder.field("invertedForeground", theme.invertedForeground);
    encoder.field("accent", theme.accent);
    encoder.field("muted", theme.muted);
    encoder.optional("fontFamily", theme.fontFamily);
    encoder.field("headlineWeight", theme.headlineWeight);
    encoder.optional("emphasisStyle", theme.emphasisStyle);
    encoder.optional("textStyles", theme.textStyles);
    return std::move(encoder).json();
}

}  // namespace kelto
