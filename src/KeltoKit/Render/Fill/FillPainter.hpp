#pragma once

#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

// The one painter of fills: backgrounds, boards, shapes, text and component
// thumbnails all paint their fills through it, so that a fill looks the same
// wherever it is used. May run on many threads at once.
namespace kelto::FillPainter {

// Paints the fill into the rect of the canvas's y-up space: a solid colour;
// a linear gradient along `angle` (0 bottom to top, 90 left to right, 180
// top to bottom) or a radial one from its centre (measured from the rect's
// top-left), each clipped to the rect and extended past its ends; an image
// fill as its painter draws it. A gradient of fewer than two colours paints
// its one colour, black when it has none. Never fails.
void paint(const Fill& fill, Canvas& canvas, const Rect& rect);

}  // namespace kelto::FillPainter
