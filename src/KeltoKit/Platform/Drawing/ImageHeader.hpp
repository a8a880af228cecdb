#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "KeltoKit/Platform/Drawing/Geometry.hpp"

namespace kelto {

// What an image file's header says without decoding a pixel: the stored size,
// whether the pixels carry an alpha channel (whether or not any pixel is
// actually transparent), whether the picture can be made smaller while it
// decodes (Images::loadReduced): a JPEG, a PNG that is not interlaced and a
// still WebP can, anything else decodes whole; and what its decoder holds.
struct ImageHeader {
    Size size;
    bool hasAlpha = false;
    bool reducesWhileDecoding = false;
    // The bytes the decoder holds at its peak besides the image it hands
    // over, whatever the reduction: a progressive JPEG's coefficients, a
    // lossless WebP's whole picture, a TIFF's strip, a HEIF's planes, the
    // file where it is read whole, and the library's own rows and tables.
    std::int64_t decoderBytes = 0;

    // The most bytes a decode at `reduction` holds at once: the decoder's
    // own and the image it hands over, reduced where the format reduces
    // while it decodes, whole otherwise. What a decode takes from the
    // process-wide budget, so that the budget bounds what decoders really
    // hold, not just what they give back.
    std::int64_t peakBytes(int reduction) const {
        const double by = reducesWhileDecoding ? std::max(reduction, 1) : 1;
        const double pixels = std::ceil(size.width / by) * std::ceil(size.height / by);
        return decoderBytes + static_cast<std::int64_t>(pixels) * 4;
    }

    bool operator==(const ImageHeader&) const = default;
};

}  // namespace kelto
