#pragma once

#include "KeltoKit/Platform/Drawing/Geometry.hpp"

namespace kelto {

// What an image file's header says without decoding a pixel: the stored size
// and whether the pixels carry an alpha channel (whether or not any pixel is
// actually transparent).
struct ImageHeader {
    Size size;
    bool hasAlpha = false;

    bool operator==(const ImageHeader&) const = default;
};

}  // namespace kelto
