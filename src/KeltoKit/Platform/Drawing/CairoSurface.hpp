#pragma once

#include <cairo.h>

#include <memory>

#include "KeltoKit/Platform/Drawing/Image.hpp"

// cairo surfaces over our own pixel buffers. Only code inside Platform/
// includes this header: the rest of the engine never sees cairo.
namespace kelto {

struct CairoSurfaceDelete {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoContextDelete {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct CairoPatternDelete {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};

using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDelete>;
using CairoContext = std::unique_ptr<cairo_t, CairoContextDelete>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoPatternDelete>;

// A surface drawing into the buffer, which must outlive it. `opaque` buffers
// are wrapped as RGB24, whose alpha bytes cairo leaves undefined.
CairoSurface makeSurface(PixelBuffer& buffer, bool opaque);

// A fresh surface reading the image, for use as a source only; a new one is
// made at each use so that no cairo object is shared between threads.
CairoSurface makeSourceSurface(const Image& image);

}  // namespace kelto
