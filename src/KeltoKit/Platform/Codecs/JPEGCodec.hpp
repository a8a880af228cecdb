#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "KeltoKit/Platform/Codecs/DecodedImage.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/ImageHeader.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"

namespace kelto::codecs {

// The stored size from the frame header (SOF), reading markers only; a JPEG
// never has alpha.
std::optional<ImageHeader> readJPEGHeader(const RegularFile& file);

// Greyscale, YCbCr and RGB through libjpeg-turbo's colour conversion; CMYK
// and YCCK converted here, taking Adobe's inverted values into account; an
// embedded ICC profile (APP2) applies to RGB results. Absent when the file
// is not a JPEG libjpeg can read, is too large, ends before its end-of-image
// marker, or has corrupt data where its pixels are: libjpeg would show grey
// or smeared blocks there, which are not the file's picture. With a
// `reduction` of 2, 4 or 8 each side decodes that many times smaller,
// rounded up, straight from the compressed blocks.
std::optional<DecodedImage> decodeJPEG(const RegularFile& file, int reduction = 1);

// Baseline JPEG at `quality` (0–100) of the image over black: the alpha is
// dropped. Absent when libjpeg fails.
std::optional<std::vector<std::uint8_t>> encodeJPEG(const Image& image, int quality);

}  // namespace kelto::codecs
