#pragma once

#include <optional>
#include <string>

#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/RGBColor.hpp"

// The rules of the fill chooser that need no widget: which tile is marked,
// and the fills that the fixed tiles offer.
namespace kelto::app::FillChoice {

// The ids of the fixed tiles, in the row's order.
inline constexpr const char* color = "color";
inline constexpr const char* gradient = "gradient";
inline constexpr const char* glow = "glow";
inline constexpr const char* image = "image";

// The id of the fill's kind: "color", "gradient", "image" or "glow".
std::string kindID(const Fill& fill);

// The id the row marks: the kind of the object's own fill, else the base in
// effect.
std::string current(const std::optional<Fill>& fill, const std::string& selectedBase);

// The linear fill in effect, else one at 160° from the suggestion (alpha
// kept) to a cooler, opaque twin of it.
Fill gradientPreset(const std::optional<Fill>& fill, const RGBColor& suggestion);

// The radial fill in effect, else a glow from the suggestion moved
// 55 % of the way to white (alpha too) out to the suggestion itself.
Fill glowPreset(const std::optional<Fill>& fill, const RGBColor& suggestion);

// What pressing the fixed tile gives, "image" aside (it asks for a file):
// none for the tile already marked or an id of no fixed tile.
std::optional<Fill> fixedTileFill(const std::string& id, const std::optional<Fill>& fill,
                                  const std::string& selectedBase, const RGBColor& suggestion);

}  // namespace kelto::app::FillChoice
