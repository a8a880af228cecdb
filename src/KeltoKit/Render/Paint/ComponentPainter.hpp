#pragma once

#include <filesystem>
#include <string_view>

#include "KeltoKit/Model/ComponentSpec.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Drawing/Path.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"
#include "KeltoKit/Render/Layout/ComponentDrawing.hpp"

// Painting of component drawings, for slides and for the editor's library.
// Stateless; each call works only on the canvas it is given.
namespace kelto::ComponentPainter {

// Paints the drawing into `rect` of the canvas's y-up space: the drawing's
// top-left corner at the rect's top-left, scaled uniformly so that its width
// fills the rect's width (a drawing of width 0 counts as 1 wide). The rect's
// height does not limit it. An unknown symbol or an image that cannot be
// loaded paints nothing for that part.
void draw(const Typesetter& typesetter, const ComponentDrawing& drawing, const Rect& rect,
          Canvas& canvas);

// The five-pointed star of one star cell, in the drawing's y-down space:
// its top tip first, centred a little below the cell's centre.
Path star(const Rect& cell);

// One left-hand laurel branch in `rect`, in the drawing's y-down space.
void drawLaurel(Canvas& canvas, const Rect& rect, const RGBColor& color);

}  // namespace kelto::ComponentPainter
