#pragma once

#include "KeltoKit/Platform/Drawing/Image.hpp"

namespace kelto {

// The image with each block of `across` × `down` pixels averaged into one,
// the blocks of the last column and row being partial: ceil(width ÷ across)
// × ceil(height ÷ down) pixels, in the image's own format and opacity. Each
// pixel of the result covers exactly its block, so the result drawn over
// the rect of the whole image enlarged to whole blocks lies where the image
// did. Premultiplied components average as they are, which weighs each
// colour by its coverage. A factor below 1 counts as 1. Throws
// std::bad_alloc when the result cannot be held.
//
// Drawing an image far smaller than its pixels needs it: cairo's filter
// reads at most 16 pixels each way for one it draws, so a larger shrink
// samples the picture instead of averaging it, and fine lines turn into
// speckle.
Image boxReduced(const Image& image, int across, int down);

}  // namespace kelto
