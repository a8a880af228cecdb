#pragma once

#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"
#include "KeltoKit/Render/Layout/ComposedSlide.hpp"

// The simplest compositor of a board, for tests of layers and goldens: the
// background, then every element's layer over its layer rect, lowest z first
// (equal z in element order), each placed upright at its own size with
// normal blending and full fade. Rotation, draw scale, fade and blend are
// the real compositor's business and are ignored here.
namespace kelto::testing {

// The board at `scale` (clamped as the painters clamp it), as large as its
// background; pixel (0, 0) is the board's top-left.
Image composite(const ComposedSlide& slide, double scale, const Typesetter& typesetter);

// One slice the straightforward way, the yardstick of the renderer's own
// compositor: one full-size canvas, the board background painted into it,
// then, in turn, every element whose drawn layer can reach the slice painted
// afresh and placed, rotated, scaled, faded and blended.
Image fullFrameComposite(const ComposedSlide& slide, int slice, double scale);

}  // namespace kelto::testing
