#pragma once

#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"

namespace kelto {

// The colour as the Canvas takes it.
inline Color canvasColor(const RGBColor& color) {
    return {color.r, color.g, color.b, color.a};
}

// The colour as the Canvas takes it, with `alpha` in place of its own opacity.
inline Color canvasColor(const RGBColor& color, double alpha) {
    return {color.r, color.g, color.b, alpha};
}

}  // namespace kelto
