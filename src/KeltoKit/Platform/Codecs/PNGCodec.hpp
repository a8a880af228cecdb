#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "KeltoKit/Platform/Codecs/DecodedImage.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/ImageHeader.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"

namespace kelto::codecs {

// The stored size from the IHDR chunk; alpha from its colour type, or a tRNS
// chunk before the image data, found by reading chunk headers only.
std::optional<ImageHeader> readPNGHeader(const RegularFile& file);

// Palette, grey and tRNS expanded, 16-bit samples scaled to 8; an iCCP
// profile applies unless an sRGB chunk says the values are sRGB already.
// Absent when the file is not a PNG libpng can read whole, or too large.
std::optional<DecodedImage> decodePNG(const RegularFile& file);

}  // namespace kelto::codecs
