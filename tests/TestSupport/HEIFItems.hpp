#pragma once

#include <libheif/heif.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// HEIF files put together box by box from coded pictures, for what libheif
// here cannot write: grids of tiles, as cameras and AV1 encoders write large
// pictures, and AV1 deeper than 8 bits.
namespace kelto::testing {

// One coded picture: its codec's configuration box (hvcC or av1C, whole)
// and its coded data.
struct CodedPicture {
    heif_compression_format format = heif_compression_HEVC;
    int width = 0;
    int height = 0;
    std::string configuration;
    std::string data;
};

// Straight RGB samples of row y, 3 bytes a pixel.
using RGBRowFill = std::function<void(std::uint8_t* row, int y)>;

// How libheif's own encoder (x265 or libaom) codes a picture: `quality`
// 0…100, the colours' sampling ("420", "422", "444") and the bits a sample.
struct Coding {
    int quality = 60;
    std::string chroma = "420";
    int bits = 8;
};

// The file libheif writes of the picture, each 8-bit sample of `rows`
// shifted up to the depth asked for. A size its encoder cannot code is
// coded larger and cropped by a grid of one tile, unless `alwaysSingle`.
std::string heifByLibheif(heif_compression_format format, int width, int height,
                          const RGBRowFill& rows, const Coding& coding = {},
                          bool alwaysSingle = false);

// The one picture of such a file, at the size its encoder coded.
CodedPicture codedByLibheif(heif_compression_format format, int width, int height,
                            const RGBRowFill& rows, const Coding& coding = {});

// The picture coded as 10-bit AV1 by libaom directly, 4:2:0 or, where
// `fullColour`, 4:4:4 (as avifenc codes a PNG): the red of each pixel as
// luma, green and blue as the colour planes.
CodedPicture codedDeepAV1(int width, int height, const RGBRowFill& rows, bool fullColour = false);

// A file whose primary item is the picture itself.
std::string singleHEIF(const CodedPicture& picture);

// A file whose primary item is a grid of `columns` tiles a row (all of one
// size and format), cropped to width × height as a grid is.
std::string gridHEIF(const std::vector<CodedPicture>& tiles, int columns, int width, int height);

// The offset and length of each coded picture's data in a file made above,
// in the order given.
struct DataSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};
std::vector<DataSpan> codedDataSpans(const std::vector<CodedPicture>& pictures,
                                     const std::string& file);

}  // namespace kelto::testing
