#pragma once

#include <optional>

#include "KeltoKit/Platform/Codecs/DecodedImage.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/ImageHeader.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"

namespace kelto::codecs {

// The stored size and alpha from the first directory's tags.
std::optional<ImageHeader> readTIFFHeader(const RegularFile& file);

// The first directory through libtiff's RGBA reader (any bit depth, palette,
// grey, CMYK, YCbCr, alpha), rows in stored order whatever the Orientation
// tag says; the ICC profile tag applies. Absent when libtiff cannot read it,
// or it is too large.
std::optional<DecodedImage> decodeTIFF(const RegularFile& file);

}  // namespace kelto::codecs
