#pragma once

#include "TestSupport/TemporaryFolder.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Drawing/Image.hpp"

// Image files made by the tests, with the codecs' own writers, in a folder of
// their own under the system's temporary folder.
namespace kelto::fixtures {

using testing::TemporaryFolder;

void writeText(const std::filesystem::path& path, const std::string& text);
std::string readText(const std::filesystem::path& path);

// Straight (not premultiplied) colour of the pixel at (x, y), row 0 at the top.
using PixelFunction = std::function<RGBA8(int x, int y)>;

// A PNG through libpng. `colourType` and `bitDepth` as libpng names them; the
// samples are the pixel function's, scaled to the depth (grey takes red).
struct PNGOptions {
    int colourType = 6;  // PNG_COLOR_TYPE_RGB_ALPHA
    int bitDepth = 8;
    std::vector<std::uint8_t> iccProfile;
};
void writePNG(const std::filesystem::path& path, int width, int height, const PixelFunction& pixel,
              const PNGOptions& options = {});

// A 1-bit grey PNG, all black: any size in a few bytes per row.
void writeBlankPNG(const std::filesystem::path& path, int width, int height);

// A PNG whose palette is `palette` (straight RGBA, alpha through tRNS) and
// whose pixels are the indices the function gives in its red component.
void writePalettePNG(const std::filesystem::path& path, int width, int height,
                     const std::vector<RGBA8>& palette, const PixelFunction& index);

// A JPEG through libjpeg: RGB, grey (from red), or CMYK with Adobe's
// inverted values (the function's r, g, b, a carry c, m, y, k as ink
// amounts, 255 = full ink).
enum class JPEGColours { rgb, grey, adobeCMYK };
void writeJPEG(const std::filesystem::path& path, int width, int height, const PixelFunction& pixel,
               int quality = 95, JPEGColours colours = JPEGColours::rgb,
               const std::vector<std::uint8_t>& iccProfile = {});

// A TIFF through libtiff: RGB, or RGBA with unassociated alpha, with the
// given Orientation tag (1: rows top to bottom, 4: bottom to top).
void writeTIFF(const std::filesystem::path& path, int width, int height, const PixelFunction& pixel,
               bool withAlpha, std::uint16_t orientation = 1);

// A lossless WebP through libwebp.
void writeLosslessWebP(const std::filesystem::path& path, int width, int height,
                       const PixelFunction& pixel);

// A HEIC through libheif's HEVC encoder (lossy); false when there is none.
// `primaries`, when given, is written as the nclx colour primaries.
bool writeHEIC(const std::filesystem::path& path, int width, int height, const PixelFunction& pixel,
               bool withAlpha, std::optional<int> primaries = std::nullopt);

// A 200 × 100 point PDF page, red over its top half and blue below.
void writeHalvesPDF(const std::filesystem::path& path);

// Display P3 (P3 primaries, D65, the sRGB curve) as ICC bytes, and the sRGB
// value lcms2 converts a P3 value to, relative colorimetric.
std::vector<std::uint8_t> displayP3Profile();
RGBA8 displayP3ToSRGB(RGBA8 colour);

// An image made in memory from straight colours.
Image makeImage(int width, int height, const PixelFunction& pixel);

// Whether the two images hold the same pixels, byte for byte.
bool samePixels(const Image& a, const Image& b);

// Everything written on stderr while `action` runs.
std::string captureStandardError(const std::function<void()>& action);

}  // namespace kelto::fixtures
