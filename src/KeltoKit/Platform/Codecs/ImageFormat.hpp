#pragma once

#include <optional>

#include "KeltoKit/Platform/Files/RegularFile.hpp"

namespace kelto::codecs {

enum class ImageFormat { png, jpeg, heif, tiff, webp };

// The format the file's first bytes announce. File names are never asked: a
// JPEG named ".png" is a JPEG.
std::optional<ImageFormat> sniffImageFormat(const RegularFile& file);

}  // namespace kelto::codecs
