#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "KeltoKit/Platform/Drawing/Image.hpp"

// Every image the engine writes is a PNG, so its encoder sits on the path of
// each render and export. Rows are filtered and deflated in bands on oneTBB,
// each band a raw deflate stream of its own, joined behind one zlib header
// the way parallel gzip tools join theirs. Inside the exporter's parallel
// loop the bands share its threads instead of adding their own.
namespace kelto::codecs {

// The widest and tallest PNG written: libpng's default limits, past which
// the common readers refuse to open a file at all.
inline constexpr int largestPNGSide = 1'000'000;

// Rows per band for rows of `rowBytes` filtered bytes: as many as hold
// 1 MiB, and at least 64. It depends on the image alone, never on the
// threads at hand, which keeps the bytes the same on every machine.
int pngBandHeight(std::size_t rowBytes);

// 8-bit RGB for opaque images, RGBA with straight alpha otherwise, tagged
// sRGB, deflated at level 6. The same image always gives the same bytes,
// whatever the number of threads. Absent when a side is above
// `largestPNGSide` (refused before any memory is taken), when the memory
// cannot be had, or when zlib fails.
std::optional<std::vector<std::uint8_t>> encodePNG(const Image& image);

}  // namespace kelto::codecs
