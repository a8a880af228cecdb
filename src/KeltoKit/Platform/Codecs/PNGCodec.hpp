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
// With a `reduction` of 2 to 8 a picture that is not interlaced is reduced
// as its rows stream in, each block of reduction × reduction pixels
// averaged into one (the blocks of the last row and column being partial),
// so that the whole picture never exists.
std::optional<DecodedImage> decodePNG(const RegularFile& file, int reduction = 1);

}  // namespace kelto::codecs
