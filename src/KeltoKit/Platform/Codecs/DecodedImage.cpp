/*
 * Checks picture sizes and turns decoded pixels into the words cairo draws from. Where there is a
 * profile, colours are first freed of their alpha, then converted, then multiplied by alpha again
 * while packing; another order would convert the wrong values. Each step rewrites the same buffer,
 * which finally moves into the Image.
 */
#include "KeltoKit/Platform/Codecs/DecodedImage.hpp"

#include <bit>
#include <cstring>

namespace kelto::codecs {
namespace {

// c × a ÷ 255, rounded to nearest, without a division.
std::uint32_t multiply(std::uint32_t component, std::uint32_t alpha) {
    // For 200 at alpha 128, t is 25600 + 128 = 25728; t >> 8 is 100, and (100 + 25728) >> 8 gives
    // 100, the rounded value of 100.39.
    const std::uint32_t t = component * alpha + 0x80;
    return ((t >> 8) + t) >> 8;
}

std::uint8_t divide(std::uint8_t component, std::uint8_t alpha) {
    if (alpha == 0) {
        return 0;
    }
    // Adding half of alpha rounds to nearest: 100 at alpha 128 gives 25564 / 128 = 199. A colour
    // above its alpha, such as 200 at 128, would give 398 and is capped to fit the byte.
    const unsigned quotient = (component * 255u + alpha / 2u) / alpha;
    return static_cast<std::uint8_t>(quotient > 255 ? 255 : quotient);
}

// Alpha is the fourth byte in both channel orders.
void unpremultiply(PixelBuffer& pixels) {
    const int alphaIndex = 3;
    for (int y = 0; y < pixels.height(); ++y) {
        std::uint8_t* pixel = pixels.row(y);
        for (int x = 0; x < pixels.width(); ++x, pixel += 4) {
            const std::uint8_t alpha = pixel[alphaIndex];
            pixel[0] = divide(pixel[0], alpha);
            pixel[1] = divide(pixel[1], alpha);
            pixel[2] = divide(pixel[2], alpha);
        }
    }
}

// Rewrites every pixel as the word cairo reads; returns whether every alpha
// is 255.
bool packWords(PixelBuffer& pixels, ChannelOrder order, bool hasAlpha, bool premultiplied) {
    // Only red and blue trade places between the two orders; green is at index 1 in both.
    const int red = order == ChannelOrder::rgba ? 0 : 2;
    const int blue = order == ChannelOrder::rgba ? 2 : 0;
    bool opaque = true;
    for (int y = 0; y < pixels.height(); ++y) {
        std::uint8_t* pixel = pixels.row(y);
        for (int x = 0; x < pixels.width(); ++x, pixel += 4) {
            const std::uint32_t alpha = hasAlpha ? pixel[3] : 255;
            std::uint32_t r = pixel[red];
            std::uint32_t g = pixel[1];
            std::uint32_t b = pixel[blue];
            // At alpha 255 multiplying would change nothing, so opaque pixels skip it.
            if (alpha != 255) {
                opaque = false;
                if (!premultiplied) {
                    r = multiply(r, alpha);
                    g = multiply(g, alpha);
                    b = multiply(b, alpha);
                }
            }
            // The components are read before this word overwrites them. Shifts place them by
            // value, so the word is right for either byte order.
            const std::uint32_t word = alpha << 24 | r << 16 | g << 8 | b;
            std::memcpy(pixel, &word, 4);
        }
    }
    return opaque;
}

}  // namespace

bool isDecodableSize(std::int64_t width, std::int64_t height) {
    // The sides are bounded before they are multiplied, so huge claimed sizes never reach the
    // product. The pixel limit equals 16384 × 16384.
    return width >= 1 && height >= 1 && width <= largestCanvasSide && height <= largestCanvasSide &&
           width * height <= maximumPixelCount;
}

Image finishDecoding(DecodedImage decoded) {
    if (decoded.profile) {
        if (decoded.hasAlpha && decoded.premultiplied) {
            unpremultiply(decoded.pixels);
            // Tells packWords that the colours are straight now, so it multiplies them by alpha
            // again.
            decoded.premultiplied = false;
        }
        decoded.profile->convertToSRGB(decoded.pixels, decoded.order);
    }
    // B, G, R and an alpha of 255 already are cairo's word on a little-endian
    // machine.
    if (!decoded.hasAlpha && decoded.order == ChannelOrder::bgra &&
        std::endian::native == std::endian::little) {
        return Image(std::move(decoded.pixels), true);
    }
    const bool opaque =
        packWords(decoded.pixels, decoded.order, decoded.hasAlpha, decoded.premultiplied);
    return Image(std::move(decoded.pixels), opaque);
}

}  // namespace kelto::codecs
