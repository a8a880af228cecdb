#pragma once

#include <map>
#include <optional>
#include <string>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/TextStyle.hpp"

namespace kelto {

// The project-wide look of a screenshot set: the two palettes (ordinary and
// inverted slides), the accent of emphasised words, the muted colour of
// secondary text, the font and the text styles laid under every text.
struct Theme {
    Fill background;
    Fill invertedBackground;
    RGBColor foreground;
    RGBColor invertedForeground;  // at opacity 0.72 also the secondary colour of inverted slides
    RGBColor accent;
    RGBColor muted;
    std::optional<std::string> fontFamily{};  // absent: the system font
    FontWeight headlineWeight;
    std::optional<EmphasisStyle> emphasisStyle{};  // absent: color
    // Keyed by the JSON name of a TextRole; other keys are kept and unused.
    std::optional<std::map<std::string, TextStyle>> textStyles{};

    // The theme every new project starts with.
    static Theme kelto();

    bool operator==(const Theme&) const = default;
};

template <>
struct JSONCoding<Theme> {
    static Theme decode(const Decoder& decoder);
    static nlohmann::json encode(const Theme& theme);
};

}  // namespace kelto
