/*
 * Works out the chooser's marked tile and preset fills from plain values, keeping no state.
 * `fixedTileFill` first compares the pressed id with `current`, then builds the fill.
 * `FillControl` draws its swatches with the same preset functions, so a tile previews the fill a
 * press would give.
 */
#include "KeltoApp/Inspector/Rows/FillChoice.hpp"

#include <algorithm>

namespace kelto::app::FillChoice {
namespace {

constexpr double presetAngle = 160;
constexpr double glowLift = 0.55;

// Covers 55 % of the distance to 1: 0.2 gives 0.64, and 1 stays 1.
double towardWhite(double component) {
    return component + (1 - component) * glowLift;
}

}  // namespace

std::string kindID(const Fill& fill) {
    struct Kind {
        std::string operator()(const Fill::Solid&) const { return color; }
        std::string operator()(const Fill::Linear&) const { return gradient; }
        std::string operator()(const Fill::Image&) const { return image; }
        std::string operator()(const Fill::Radial&) const { return glow; }
    };
    return std::visit(Kind{}, fill.value);
}

std::string current(const std::optional<Fill>& fill, const std::string& selectedBase) {
    return fill ? kindID(*fill) : selectedBase;
}

Fill gradientPreset(const std::optional<Fill>& fill, const RGBColor& suggestion) {
    if (fill && std::holds_alternative<Fill::Linear>(fill->value)) {
        return *fill;
    }
    // Mid grey 0.5 turns into 0.53, 0.41, 0.50. The caps act only on components above 1, as 1
    // itself gives 0.98 and 0.94.
    const RGBColor cooler(std::min(0.9 * suggestion.r + 0.08, 1.0), 0.82 * suggestion.g,
                          std::min(0.88 * suggestion.b + 0.06, 1.0), 1);
    return Fill{Fill::Linear{.colors = {suggestion, cooler}, .angle = presetAngle}};
}

Fill glowPreset(const std::optional<Fill>& fill, const RGBColor& suggestion) {
    if (fill && std::holds_alternative<Fill::Radial>(fill->value)) {
        return *fill;
    }
    const RGBColor lighter(towardWhite(suggestion.r), towardWhite(suggestion.g),
                           towardWhite(suggestion.b), towardWhite(suggestion.a));
    return Fill{Fill::Radial{.colors = {lighter, suggestion}, .x = 0.5, .y = 0.35, .radius = 0.75}};
}

std::optional<Fill> fixedTileFill(const std::string& id, const std::optional<Fill>& fill,
                                  const std::string& selectedBase, const RGBColor& suggestion) {
    // Past this check a gradient or glow press finds no such fill in effect, so the presets below
    // build a new one.
    if (id == current(fill, selectedBase)) {
        return std::nullopt;
    }
    if (id == color) {
        // A solid fill in effect was caught above, so this is always the
        // suggestion, never a colour taken from a gradient.
        return Fill{Fill::Solid{suggestion}};
    }
    if (id == gradient) {
        return gradientPreset(fill, suggestion);
    }
    if (id == glow) {
        return glowPreset(fill, suggestion);
    }
    // Base ids and "image" end here.
    return std::nullopt;
}

}  // namespace kelto::app::FillChoice
