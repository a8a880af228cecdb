#pragma once

#include <optional>

#include "KeltoKit/Platform/Codecs/DecodedImage.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/ImageHeader.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"

namespace kelto::codecs {

// The canvas size and alpha from the first chunks.
std::optional<ImageHeader> readWebPHeader(const RegularFile& file);

// A still image, or the first frame of an animation, with alpha; an ICCP
// chunk applies. Absent when libwebp cannot decode it, or it is too large.
// A still image is scaled while it decodes to its size divided by
// `reduction` (2 to 8), rounded up.
std::optional<DecodedImage> decodeWebP(const RegularFile& file, int reduction = 1);

}  // namespace kelto::codecs
