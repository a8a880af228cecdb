#pragma once

#include <cstdint>
#include <optional>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/ColourProfile.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"

namespace kelto::codecs {

// Images larger than this are refused from their header, before any pixel
// memory exists: a small file can claim any size, and decoding what it claims
// would let one picture take the machine's memory.
constexpr std::int64_t maximumPixelCount = std::int64_t{1} << 28;

// Whether a header's size may be decoded: both sides at least 1, neither
// above `largestCanvasSide`, and at most `maximumPixelCount` pixels.
bool isDecodableSize(std::int64_t width, std::int64_t height);

// What a decoder hands over: 8-bit components, four per pixel in `order`,
// in the colour space of `profile` (sRGB when absent).
struct DecodedImage {
    PixelBuffer pixels;
    ChannelOrder order = ChannelOrder::rgba;
    bool hasAlpha = false;       // false: the fourth byte is 255 filler
    bool premultiplied = false;  // the colour is already multiplied by alpha
    std::optional<ColourProfile> profile;
};

// Converts the pixels in place to premultiplied sRGB in cairo's
// native-endian ARGB32 word and wraps them in an Image, opaque when every
// alpha is 255.
Image finishDecoding(DecodedImage decoded);

}  // namespace kelto::codecs
