/*
 * Merges an optional style into a text spec and looks up the spec's font through TextLayout.
 */
#include "KeltoKit/Render/Text/TextSpec.hpp"

#include <algorithm>
#include <cmath>

#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {
namespace {

// Holds a setting to its range; NaN, which no range holds, is no setting.
void setClamped(double& field, std::optional<double> value, double low, double high) {
    if (value && !std::isnan(*value)) {
        field = std::clamp(*value, low, high);
    }
}

}  // namespace

void TextSpec::apply(const std::optional<TextStyle>& style,
                     const std::optional<std::filesystem::path>& root) {
    if (!style) {
        return;
    }
    // An empty family name counts as no setting, so the current family stays.
    if (style->fontFamily && !style->fontFamily->empty()) {
        family = style->fontFamily;
    }
    if (style->weight) {
        weight = *style->weight;
    }
    if (style->scale && !std::isnan(*style->scale)) {
        // Scale multiplies the current size instead of replacing it, so styles applied in turn add
        // up: 80 with 0.5 and then 1.5 gives 60. Applying the same style twice scales twice.
        size *= std::clamp(*style->scale, 0.1, 5.0);
    }
    setClamped(tracking, style->tracking, -0.2, 1);
    setClamped(lineHeight, style->lineHeight, 0.6, 3);
    if (style->uppercase) {
        uppercase = *style->uppercase;
    }
    if (style->italic) {
        italic = *style->italic;
    }
    if (style->color) {
        color = *style->color;
    }
    if (style->align) {
        alignment = *style->align;
    }
    setClamped(slant, style->slant, -20, 20);
    if (style->emphasisStyle) {
        emphasisStyle = *style->emphasisStyle;
    }
    if (style->effect) {
        // An effect, like a mark below, is replaced as a whole; its fields aren't merged with
        // those of the earlier one.
        effect = style->effect;
    }
    if (style->mark) {
        mark = style->mark;
    }
    if (style->fill) {
        // Without a root the fill is taken over as it stands, with its path unresolved.
        fill = root ? style->fill->resolved(*root) : *style->fill;
    }
}

FontInfo TextSpec::font(const Typesetter& typesetter, double fontSize) const {
    return TextLayout::font(typesetter, fontSize, weight, family, italic);
}

}  // namespace kelto
