#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "KeltoKit/Coding/Decoder.hpp"

namespace kelto {

// The one colour value of a project: sRGB components and an opacity that is
// not premultiplied. Written in JSON as "#RRGGBB" or "#RRGGBBAA".
//
// A colour is built from all four values: a constructor instead of an
// aggregate, so that one built from three does not compile and silently turn
// transparent. The default value exists only for records being read.
struct RGBColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    constexpr RGBColor() = default;
    constexpr RGBColor(double r, double g, double b, double a) : r(r), g(g), b(b), a(a) {}

    // Reads "#RRGGBB" or "#RRGGBBAA" (the hash sign is optional, digits in
    // either case) after trimming spaces and tabs; absent for anything else.
    static std::optional<RGBColor> fromHex(std::string_view text);

    // "#RRGGBB" with upper-case digits, then the opacity pair when a < 1.
    std::string hex() const;
    std::string description() const { return hex(); }

    // Relative luminance as WCAG 2.0 defines it; opacity is ignored.
    double luminance() const;
    // The WCAG contrast ratio, 1 through 21, the same either way round.
    double contrast(const RGBColor& other) const;
    // The opaque colour nearest to this one on the way to black or white
    // whose contrast against `background` reaches `ratio` with a margin of
    // 0.05; absent when neither way gets there.
    std::optional<RGBColor> adjusted(double ratio, const RGBColor& background) const;
    // The colour a fraction t (clamped to 0..1, NaN as 0) of the way to
    // `other`, opacity included.
    RGBColor mixed(const RGBColor& other, double t) const;
    // The same colour with `alpha` as its opacity.
    constexpr RGBColor withAlpha(double alpha) const { return {r, g, b, alpha}; }

    bool operator==(const RGBColor&) const = default;
};

template <>
struct JSONCoding<RGBColor> {
    static RGBColor decode(const Decoder& decoder);
    static nlohmann::json encode(const RGBColor& color);
};

}  // namespace kelto
