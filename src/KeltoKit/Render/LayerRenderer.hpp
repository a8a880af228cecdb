#pragma once

#include <array>
#include <string_view>

#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Platform/Canvas.hpp"
#include "KeltoKit/Platform/Geometry.hpp"

// Painting of element layers, fills and board backgrounds.
namespace kelto::LayerRenderer {

// File extensions, in lower case, of images drawn as vectors rather than
// decoded into pixels.
inline constexpr std::array<std::string_view, 2> vectorExtensions = {"svg", "pdf"};

// The colour as the Canvas takes it.
inline Color canvasColor(const RGBColor& color) {
    return {color.r, color.g, color.b, color.a};
}

// Paints the fill into the rect of the canvas's y-up space: a solid colour;
// a linear gradient along `angle` (0 bottom to top, 90 left to right, 180
// top to bottom) or a radial one from its centre (measured from the rect's
// top-left), each clipped to the rect and extended past its ends; an image
// fill as its painter draws it. A gradient of fewer than two colours paints
// its one colour, black when it has none. Never fails.
void paint(const Fill& fill, Canvas& canvas, const Rect& rect);

}  // namespace kelto::LayerRenderer
