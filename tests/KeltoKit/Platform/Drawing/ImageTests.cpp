/*
 * Checks pixel buffers and the images made from them. Where colours matter, a test writes raw
 * premultiplied words into a zeroed buffer, moves it into an image and reads the pixels back as
 * RGBA, whole or through a crop.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "KeltoKit/Platform/Drawing/Image.hpp"

namespace kelto {
namespace {

// Packs alpha, red, green and blue from the top byte down and copies the word in the machine's
// byte order. The colour must already be multiplied by its alpha; nothing here does that.
void setPremultiplied(PixelBuffer& buffer, int x, int y, RGBA8 premultiplied) {
    const std::uint32_t word = (std::uint32_t{premultiplied.a} << 24) |
                               (std::uint32_t{premultiplied.r} << 16) |
                               (std::uint32_t{premultiplied.g} << 8) | premultiplied.b;
    std::memcpy(buffer.row(y) + x * 4, &word, 4);
}

TEST(PixelBuffer, RowsAreAlignedAndZeroed) {
    const PixelBuffer buffer(100, 3, PixelFormat::argb32);
    // 100 pixels take 400 bytes, padded to 448, the next multiple of 64.
    EXPECT_EQ(buffer.stride(), 448u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % PixelBuffer::rowAlignment, 0u);
    EXPECT_EQ(buffer.row(2)[399], 0);
    EXPECT_EQ(PixelBuffer(3, 1, PixelFormat::a8).stride(), 64u);
    EXPECT_THROW(PixelBuffer(0, 10, PixelFormat::argb32), std::bad_alloc);
}

TEST(Image, ByteCostIsStrideTimesHeight) {
    const Image image(PixelBuffer(100, 50, PixelFormat::argb32), true);
    EXPECT_EQ(image.stride(), 448u);
    EXPECT_EQ(image.byteCost(), 448 * 50);
}

TEST(Image, PixelsReadAsRGBA) {
    PixelBuffer buffer(2, 2, PixelFormat::argb32);
    setPremultiplied(buffer, 1, 0, {128, 64, 0, 128});
    const Image image(std::move(buffer), false);
    EXPECT_EQ(image.pixel(1, 0), (RGBA8{128, 64, 0, 128}));
    // 64 * 255 / 128 is 127.5 and rounds up to 128. With alpha 0, as in the next line, there is
    // nothing to divide by and the result is all zeros.
    EXPECT_EQ(image.unpremultipliedPixel(1, 0), (RGBA8{255, 128, 0, 128}));
    EXPECT_EQ(image.unpremultipliedPixel(0, 0), (RGBA8{0, 0, 0, 0}));
    EXPECT_TRUE(image.hasAlpha());
}

TEST(Image, CropsAreIntegralClampedViews) {
    PixelBuffer buffer(10, 10, PixelFormat::argb32);
    setPremultiplied(buffer, 3, 4, {255, 0, 0, 255});
    const Image image(std::move(buffer), true);

    const auto crop = image.cropped(Rect(2.5, 3.5, 2, 2));  // integral: (2, 3, 3, 3)
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width(), 3);
    EXPECT_EQ(crop->height(), 3);
    // The crop starts at (2, 3), so its pixel (1, 1) is (3, 4) in the source.
    EXPECT_EQ(crop->pixel(1, 1), (RGBA8{255, 0, 0, 255}));

    const auto edge = image.cropped(Rect(8, 8, 10, 10));
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->width(), 2);
    EXPECT_FALSE(image.cropped(Rect(20, 20, 5, 5)));
    // Edges this large fit no int, so the crop must be refused before they are converted.
    EXPECT_FALSE(image.cropped(Rect(0, 0, 1e300, 1e300).offsetBy(1e300, 0)));
    EXPECT_TRUE(image.cropped(Rect(0, 0, 10, 10))->isSameImage(image));
}

}  // namespace
}  // namespace kelto
