/*
 * Turns colours into hex text and back, and does the contrast arithmetic that finds a readable
 * variant of a colour. Text is read strictly, digit by digit, into one 32-bit number whose bytes
 * become components from 0 to 1; writing rounds each component to a byte again. Contrast is built
 * on luminance, and the search for an adjusted colour tries candidates against contrast. The JSON
 * coding goes through the same two text conversions, so a stored colour has byte precision.
 */
#include "KeltoKit/Model/RGBColor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace {

bool isTrimmed(char32_t codePoint) {
    return codePoint == U'\t' || Unicode::isSpaceSeparator(codePoint);
}

std::optional<std::uint32_t> hexDigit(char32_t codePoint) {
    if (codePoint >= U'0' && codePoint <= U'9') {
        return codePoint - U'0';
    }
    if (codePoint >= U'A' && codePoint <= U'F') {
        return codePoint - U'A' + 10;
    }
    if (codePoint >= U'a' && codePoint <= U'f') {
        return codePoint - U'a' + 10;
    }
    return std::nullopt;
}

// Takes the byte that starts `shift` bits up: for 0xFF8000 and a shift of 8 that is 0x80, giving
// 128 / 255, about 0.502.
double component(std::uint32_t number, int shift) {
    return static_cast<double>((number >> shift) & 0xFF) / 255.0;
}

// Clamped before the cast so that NaN, infinities and stray values never
// reach an integer conversion.
void appendByte(std::string& text, double value) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    // Rounds to the nearest byte instead of cutting off, so a component read from hex is written
    // back as the same two digits. 0.5 gives 127.5, then 128, then "80".
    const long byte = std::lround(clamped * 255.0);
    text += digits[static_cast<std::size_t>(byte >> 4)];
    text += digits[static_cast<std::size_t>(byte & 0xF)];
}

// Undoes the sRGB transfer curve, since luminance weights apply to linear light.
double linearComponent(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

}  // namespace

std::optional<RGBColor> RGBColor::fromHex(std::string_view text) {
    const std::u32string codePoints = Unicode::codePoints(text);
    auto begin = codePoints.begin();
    auto end = codePoints.end();
    while (begin != end && isTrimmed(*begin)) {
        ++begin;
    }
    while (end != begin && isTrimmed(*(end - 1))) {
        --end;
    }
    // Only one hash sign is dropped: "##AABBCC" leaves seven characters and is refused below.
    if (begin != end && *begin == U'#') {
        ++begin;
    }
    const auto length = end - begin;
    if (length != 6 && length != 8) {
        return std::nullopt;
    }
    // Digit by digit: strtoul would also take a sign, blanks or "0x".
    std::uint32_t number = 0;
    for (auto it = begin; it != end; ++it) {
        const auto digit = hexDigit(*it);
        if (!digit) {
            return std::nullopt;
        }
        // Eight digits fill the 32 bits exactly, so the length check above is what keeps this
        // shift from losing digits.
        number = (number << 4) | *digit;
    }
    if (length == 6) {
        return RGBColor{component(number, 16), component(number, 8), component(number, 0), 1.0};
    }
    return RGBColor{component(number, 24), component(number, 16), component(number, 8),
                    component(number, 0)};
}

std::string RGBColor::hex() const {
    std::string text = "#";
    appendByte(text, r);
    appendByte(text, g);
    appendByte(text, b);
    // Compares the opacity before rounding, so 0.999 still writes the pair, as "FF".
    if (a < 1) {
        appendByte(text, a);
    }
    return text;
}

double RGBColor::luminance() const {
    return 0.2126 * linearComponent(r) + 0.7152 * linearComponent(g) + 0.0722 * linearComponent(b);
}

double RGBColor::contrast(const RGBColor& other) const {
    const double first = luminance();
    const double second = other.luminance();
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

std::optional<RGBColor> RGBColor::adjusted(double ratio, const RGBColor& background) const {
    const double goal = ratio + 0.05;
    struct Found {
        double t;
        RGBColor color;
    };
    auto walkToward = [&](double end) -> std::optional<Found> {
        // t grows by repeated addition, not i / 100, so that the suggested
        // colours stay bit for bit what they have been; the last step lands
        // just above 1, still inside the bound.
        for (double t = 0; t <= 1.0001; t += 0.01) {
            // The first candidate, at t = 0, is the colour itself, so one that already has enough
            // contrast comes back unchanged except for its opacity, which is set to 1.
            const RGBColor candidate{r + (end - r) * t, g + (end - g) * t, b + (end - b) * t, 1.0};
            if (candidate.contrast(background) >= goal) {
                return Found{t, candidate};
            }
        }
        return std::nullopt;
    };
    const auto towardBlack = walkToward(0.0);
    const auto towardWhite = walkToward(1.0);
    // The shorter way wins, and black wins a tie.
    if (towardBlack && (!towardWhite || towardBlack->t <= towardWhite->t)) {
        return towardBlack->color;
    }
    if (towardWhite) {
        return towardWhite->color;
    }
    return std::nullopt;
}

RGBColor RGBColor::mixed(const RGBColor& other, double t) const {
    // NaN is tested apart because std::clamp would hand it back unchanged.
    const double f = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    return RGBColor{r + (other.r - r) * f, g + (other.g - g) * f, b + (other.b - b) * f,
                    a + (other.a - a) * f};
}

RGBColor JSONCoding<RGBColor>::decode(const Decoder& decoder) {
    const std::string text = decoder.string();
    if (auto color = RGBColor::fromHex(text)) {
        return *color;
    }
    // Nothing is returned after this call, so `fail` has to leave by throwing.
    decoder.fail("Invalid color " + echoed(text) + ". Use #RRGGBB.");
}

nlohmann::json JSONCoding<RGBColor>::encode(const RGBColor& color) {
    return color.hex();
}

}  // namespace kelto
