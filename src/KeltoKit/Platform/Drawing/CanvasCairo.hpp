#pragma once

#include <cairo.h>

#include <functional>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"

// Drawing on a Canvas with libraries that speak cairo: the typesetter
// (PangoCairo) and vector images (librsvg, poppler). Only code inside
// Platform/ includes this header.
namespace kelto {

struct CanvasCairoAccess {
    static void draw(Canvas& canvas, const std::function<void(cairo_t*)>& draw);
};

// Runs `draw` with a cairo context whose user space is the canvas's y-up
// user space, as one drawing operation under the canvas's alpha, blend mode
// and shadow. Content laid out y-down (text, SVG, PDF pages) flips locally:
// translate to the top of its box and scale by (1, −1).
//
// `draw` may be called more than once (a shadow is drawn from its own pass)
// and with different contexts; it must draw the same each time, may change
// the context's state freely (it is saved and restored around the call), and
// must leave no cairo error behind. Nothing is drawn while the canvas's
// transform cannot be inverted.
inline void drawWithCairo(Canvas& canvas, const std::function<void(cairo_t*)>& draw) {
    CanvasCairoAccess::draw(canvas, draw);
}

}  // namespace kelto
