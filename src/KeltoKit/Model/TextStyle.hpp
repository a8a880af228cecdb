#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/ElementEnums.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/RGBColor.hpp"

// The style records of texts and element shadows. Every field is optional:
// reading fills in no defaults and limits no ranges, writing gives back
// exactly the fields that are set. Limits and fallbacks belong to whoever
// lays a style over a text or draws a shadow.
namespace kelto {

enum class FontWeight { regular, medium, semibold, bold, heavy, black };

// How the words wrapped in ** stand out.
enum class EmphasisStyle {
    color,      // in the emphasis colour, with no mark
    highlight,  // on a solid block of the emphasis colour
    marker,     // over a translucent marker stroke
    sticker,    // every line on its own tilted block
};

template <>
struct EnumNames<FontWeight> {
    static constexpr std::string_view typeName = "FontWeight";
    static constexpr std::array values = {
        std::pair{FontWeight::regular, std::string_view("regular")},
        std::pair{FontWeight::medium, std::string_view("medium")},
        std::pair{FontWeight::semibold, std::string_view("semibold")},
        std::pair{FontWeight::bold, std::string_view("bold")},
        std::pair{FontWeight::heavy, std::string_view("heavy")},
        std::pair{FontWeight::black, std::string_view("black")},
    };
};

template <>
struct EnumNames<EmphasisStyle> {
    static constexpr std::string_view typeName = "EmphasisStyle";
    static constexpr std::array values = {
        std::pair{EmphasisStyle::color, std::string_view("color")},
        std::pair{EmphasisStyle::highlight, std::string_view("highlight")},
        std::pair{EmphasisStyle::marker, std::string_view("marker")},
        std::pair{EmphasisStyle::sticker, std::string_view("sticker")},
    };
};

// Tuning of highlight blocks, marker strokes and stickers. Lengths are in
// the font size of the emphasised run or in its cap height.
struct MarkStyle {
    std::optional<RGBColor> color{};      // blocks and strokes; sticker lines with emphasis
    std::optional<RGBColor> textColor{};  // emphasised words drawn over a mark
    std::optional<RGBColor> paper{};      // sticker lines without emphasis
    std::optional<double> padding{};
    std::optional<double> radius{};
    std::optional<double> tilt{};  // degrees, alternating from mark to mark
    std::optional<double> height{};
    std::optional<double> offset{};
    std::optional<double> opacity{};

    bool operator==(const MarkStyle&) const = default;
};

// An outline and a hard, unblurred shadow of the letters, in font sizes.
struct TextEffect {
    std::optional<RGBColor> outline{};
    std::optional<double> outlineWidth{};
    std::optional<RGBColor> shadow{};
    std::optional<double> shadowX{};
    std::optional<double> shadowY{};

    bool operator==(const TextEffect&) const = default;
};

// A soft drop shadow of a whole element, in widths of its box.
struct ShadowStyle {
    std::optional<RGBColor> color{};
    std::optional<double> opacity{};
    std::optional<double> blur{};
    std::optional<double> x{};
    std::optional<double> y{};

    bool operator==(const ShadowStyle&) const = default;
};

// Overrides for one text, laid over the values of the layers below it.
struct TextStyle {
    std::optional<std::string> fontFamily{};  // an empty family counts as unset when applied
    std::optional<FontWeight> weight{};
    std::optional<double> scale{};       // factor on the size
    std::optional<double> tracking{};    // in font sizes
    std::optional<double> lineHeight{};  // in font sizes
    std::optional<bool> uppercase{};
    std::optional<bool> italic{};
    std::optional<RGBColor> color{};
    std::optional<TextAlign> align{};
    std::optional<double> slant{};  // degrees, positive leans right
    std::optional<EmphasisStyle> emphasisStyle{};
    std::optional<MarkStyle> mark{};
    std::optional<TextEffect> effect{};
    std::optional<Fill> fill{};

    // True only when no field is set; an empty `mark` or `effect`, or an
    // empty family, is still a field.
    bool isEmpty() const { return *this == TextStyle{}; }

    bool operator==(const TextStyle&) const = default;
};

template <>
struct JSONCoding<MarkStyle> {
    static MarkStyle decode(const Decoder& decoder);
    static nlohmann::json encode(const MarkStyle& style);
};

template <>
struct JSONCoding<TextEffect> {
    static TextEffect decode(const Decoder& decoder);
    static nlohmann::json encode(const TextEffect& effect);
};

template <>
struct JSONCoding<ShadowStyle> {
    static ShadowStyle decode(const Decoder& decoder);
    static nlohmann::json encode(const ShadowStyle& style);
};

template <>
struct JSONCoding<TextStyle> {
    static TextStyle decode(const Decoder& decoder);
    static nlohmann::json encode(const TextStyle& style);
};

}  // namespace kelto
