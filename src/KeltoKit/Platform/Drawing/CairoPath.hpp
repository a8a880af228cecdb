#pragma once

#include <cairo.h>

#include "KeltoKit/Platform/Drawing/Path.hpp"

// Handing our paths to cairo. Only code inside Platform/ includes this header.
namespace kelto {

// Appends the path to the context's current path, in the context's user
// space. Quadratic curves become the cubics that trace them, and every
// subpath begins with its own move, so cairo never has to invent a current
// point.
void appendToCairo(cairo_t* context, const Path& path);

}  // namespace kelto
