#pragma once

#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

// The colours a fill shows, for contrast checks and colour suggestions. A
// picture's colours come from ImageSampler::shared(), which reads the file:
// that is why these live beside the painters and not on the Fill record.
namespace kelto::FillSampling {

// The colour at (x, y), fractions of an area of `size` from its left and top
// edges: a solid fill's colour as it is (opacity included); a gradient's
// opaque colour there; a picture's through the sampler (the path already
// resolved).
RGBColor sample(const Fill& fill, double x, double y, Size size);

// The fill's mean colour: a solid fill's colour as it is; the plain mean of a
// gradient's colours, opaque; a picture's through the sampler.
RGBColor averageColor(const Fill& fill);

}  // namespace kelto::FillSampling
