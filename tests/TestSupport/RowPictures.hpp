#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

// Large pictures written a row at a time, so that the writer never holds a
// whole one (lossless and lossy WebP excepted: libwebp encodes a whole
// picture). Plain libpng, libjpeg and libwebp, so that programs outside the
// tests, which link none of Kelto, can write them too.
namespace kelto::testing {

// Fills `row` with the samples of row `y`: width × 3 RGB samples, or for a
// JPEG width × its components.
using RowFill = std::function<void(std::uint8_t* row, int y)>;

struct JPEGSettings {
    int quality = 90;
    bool progressive = false;
    // libjpeg's default halves the chroma each way (4:2:0); otherwise every
    // component is whole (4:4:4).
    bool subsampled = true;
    // 1: grey; 3: RGB; 4: CMYK, which libjpeg marks as Adobe's.
    int components = 3;
    // Embedded as written when not empty.
    std::vector<std::uint8_t> iccProfile;
};

// Each is false when the file could not be written.
bool writeRowsPNG(const std::filesystem::path& path, int width, int height, bool interlaced,
                  const RowFill& fill);
bool writeRowsJPEG(const std::filesystem::path& path, int width, int height,
                   const JPEGSettings& settings, const RowFill& fill);
// With the encoder's fastest settings.
bool writeRowsWebP(const std::filesystem::path& path, int width, int height, bool lossless,
                   const RowFill& fill);
// Lossy, from rows of straight RGBA, with the alpha compressed as cwebp
// compresses it by default (losslessly, filtered, at the default effort,
// where the encoder picks the lossless transforms that suit the alpha).
bool writeRowsWebPWithAlpha(const std::filesystem::path& path, int width, int height,
                            const RowFill& fill);

}  // namespace kelto::testing
