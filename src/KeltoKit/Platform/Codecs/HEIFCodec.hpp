#pragma once

#include <optional>

#include "KeltoKit/Platform/Codecs/DecodedImage.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/ImageHeader.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"

namespace kelto::codecs {

// The primary image's stored size (its ispe box) and whether it has an
// alpha image, reading boxes only: the coded data is never read.
std::optional<ImageHeader> readHEIFHeader(const RegularFile& file);

// The primary image at its stored size and orientation (rotation, mirroring
// and cropping are ignored), with alpha, deeper samples reduced to 8 bits.
// An ICC profile applies; without one, nclx primaries other than BT.709 do.
// Absent when libheif cannot decode it, or it is too large.
std::optional<DecodedImage> decodeHEIF(const RegularFile& file);

}  // namespace kelto::codecs
