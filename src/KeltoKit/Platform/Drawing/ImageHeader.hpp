#pragma once

#include "KeltoKit/Platform/Drawing/Geometry.hpp"

namespace kelto {

// What an image file's header says without decoding a pixel: the stored size,
// whether the pixels carry an alpha channel (whether or not any pixel is
// actually transparent), and whether the picture can be made smaller while
// it decodes (Images::loadReduced): a JPEG, a PNG that is not interlaced and
// a still WebP can, anything else decodes whole.
struct ImageHeader {
    Size size;
    bool hasAlpha = false;
    bool reducesWhileDecoding = false;

    bool operator==(const ImageHeader&) const = default;
};

}  // namespace kelto
