/*
 * Checks that a QImage made from an Image views the same pixel memory, keeps that memory alive by
 * itself, and starts a crop at the crop's own corner. Both tests use one small sample with a
 * single written pixel.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <optional>

#include "KeltoApp/UIKit/ImageBridge.hpp"

namespace kelto::app {
namespace {

// A 3 × 2 image whose pixel (2, 1) is half-transparent red, premultiplied.
Image sample() {
    PixelBuffer buffer(3, 2, PixelFormat::argb32);
    // The row is cast to 32-bit pixels before 2 is added, so the step is two pixels, not two
    // bytes.
    auto* pixel = reinterpret_cast<std::uint32_t*>(buffer.row(1)) + 2;
    *pixel = (0x80u << 24) | (0x80u << 16);
    return Image(std::move(buffer), false);
}

TEST(ImageBridge, WrapsTheSamePixelsAndKeepsThemAlive) {
    std::optional<Image> image = sample();
    const QImage wrapped = ImageBridge::qImage(*image);
    EXPECT_EQ(wrapped.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(wrapped.size(), QSize(3, 2));
    EXPECT_EQ(wrapped.bytesPerLine(), static_cast<qsizetype>(image->stride()));
    EXPECT_EQ(wrapped.constBits(), image->row(0));

    image.reset();  // the QImage's share is now the only one
    const QColor pixel = wrapped.pixelColor(2, 1);
    // Reading undoes the premultiplication: 0x80 × 255 / 0x80 gives full red again.
    EXPECT_EQ(pixel.red(), 255);
    EXPECT_EQ(pixel.alpha(), 0x80);
    EXPECT_EQ(wrapped.pixelColor(0, 0).alpha(), 0);
}

TEST(ImageBridge, WrapsACropAtItsOwnOrigin) {
    const std::optional<Image> crop = sample().cropped(Rect(1, 1, 2, 1));
    ASSERT_TRUE(crop);
    const QImage wrapped = ImageBridge::qImage(*crop);
    EXPECT_EQ(wrapped.size(), QSize(2, 1));
    // The sample's pixel (2, 1) less the crop's corner (1, 1) is (1, 0).
    EXPECT_EQ(wrapped.pixelColor(1, 0).alpha(), 0x80);
}

}  // namespace
}  // namespace kelto::app
