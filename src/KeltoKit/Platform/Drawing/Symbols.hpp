#pragma once

#include <string_view>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

// The symbols that designs name ("star.fill", "bell.fill"): a table of our
// own maps each name to an icon of bootstrap-icons, embedded in the program
// when it is built. Names are exact and case-sensitive; a name outside the
// table is unknown and draws nothing.
namespace kelto::Symbols {

bool exists(std::string_view name);

// Every name of the table, in the table's order (content symbols first).
std::vector<std::string_view> names();

// Draws the symbol in one colour (its alpha included): the icon's ink is
// fitted uniformly into the rect and centred in it. An unknown or empty name,
// or an empty or non-finite rect, draws nothing. Safe on many threads at
// once, each with its own canvas.
void draw(Canvas& canvas, std::string_view name, const Rect& rect, const Color& colour);

}  // namespace kelto::Symbols
