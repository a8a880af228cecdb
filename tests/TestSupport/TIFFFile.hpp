#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace kelto::testing {

// An 8-bit RGB TIFF of `rowsPerStrip` rows a strip, written row by row:
// `row(y)` gives the width × 3 samples of row y. False when libtiff cannot
// create the file.
inline bool writeRGBTIFF(const std::filesystem::path& path, int width, int height, int rowsPerStrip,
                         const std::function<std::uint8_t*(int y)>& row,
                         std::uint16_t compression = COMPRESSION_NONE) {
    TIFF* const tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    for (int y = 0; y < height; ++y) {
        TIFFWriteScanline(tiff, row(y), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tiff);
    return true;
}

// An opaque grey TIFF: a format that decodes whole whatever size is asked.
inline void writeGreyTIFF(const std::filesystem::path& path, int width, int height) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * 3, 0x80);
    ASSERT_TRUE(writeRGBTIFF(path, width, height, 16, [&](int) { return grey.data(); }));
}

}  // namespace kelto::testing
