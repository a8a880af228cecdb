#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "KeltoKit/Platform/Drawing/Blur.hpp"

#include "TestSupport/DrawingProbes.hpp"

namespace kelto {
namespace {

using testing_support::near;

void setPixel(PixelBuffer& buffer, int x, int y, RGBA8 premultiplied) {
    if (buffer.format() == PixelFormat::a8) {
        buffer.row(y)[x] = premultiplied.a;
        return;
    }
    const std::uint32_t word = (std::uint32_t{premultiplied.a} << 24) |
                               (std::uint32_t{premultiplied.r} << 16) |
                               (std::uint32_t{premultiplied.g} << 8) | premultiplied.b;
    std::memcpy(buffer.row(y) + x * 4, &word, 4);
}

Image uniform(int width, int height, RGBA8 pixel, bool opaque) {
    PixelBuffer buffer(width, height, PixelFormat::argb32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            setPixel(buffer, x, y, pixel);
        }
    }
    return Image(std::move(buffer), opaque);
}

// One bright square of `side` pixels in the middle of a transparent image.
Image spot(int size, int side, PixelFormat format) {
    PixelBuffer buffer(size, size, format);
    const int first = (size - side) / 2;
    for (int y = first; y < first + side; ++y) {
        for (int x = first; x < first + side; ++x) {
            setPixel(buffer, x, y, {255, 255, 255, 255});
        }
    }
    return Image(std::move(buffer), false);
}

double totalAlpha(const Image& image) {
    double total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            total += image.pixel(x, y).a;
        }
    }
    return total;
}

// Direct kernels for small σ, box passes for large ones.
const double sigmas[] = {1.5, 8};

TEST(Blur, NothingToBlurIsTheIdentity) {
    const Image image = spot(9, 1, PixelFormat::argb32);
    for (const double sigma : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()}) {
        EXPECT_TRUE(blurred(image, sigma, BlurEdges::transparent).isSameImage(image));
    }
}

TEST(Blur, UniformStaysUniformWithClampedEdges) {
    const RGBA8 colour{200, 100, 0, 255};
    for (const double sigma : sigmas) {
        const Image result = blurred(uniform(40, 30, colour, true), sigma, BlurEdges::clamped);
        EXPECT_EQ(result.width(), 40);
        EXPECT_EQ(result.height(), 30);
        EXPECT_TRUE(result.isOpaque());
        for (const auto& [x, y] : {std::pair{0, 0}, {39, 29}, {20, 0}, {0, 15}, {20, 15}}) {
            EXPECT_TRUE(near(result.pixel(x, y), colour, 1)) << sigma << " at " << x << ", " << y;
        }
    }
}

TEST(Blur, TransparentEdgesFade) {
    for (const double sigma : sigmas) {
        const Image result =
            blurred(uniform(100, 100, {255, 255, 255, 255}, true), sigma, BlurEdges::transparent);
        EXPECT_FALSE(result.isOpaque());
        EXPECT_EQ(result.pixel(50, 50).a, 255) << sigma;
        // An edge pixel keeps the weights from its own column inward: half
        // the kernel and half its centre tap; a corner pixel that squared.
        const double kept = 0.5 + 0.5 / (std::sqrt(2 * std::numbers::pi) * sigma);
        EXPECT_NEAR(result.pixel(50, 0).a, 255 * kept, 6) << sigma;
        EXPECT_NEAR(result.pixel(0, 0).a, 255 * kept * kept, 6) << sigma;
        EXPECT_LE(result.pixel(0, 0).r, result.pixel(0, 0).a);
    }
}

TEST(Blur, KeepsTheTotalAwayFromTheEdges) {
    for (const PixelFormat format : {PixelFormat::argb32, PixelFormat::a8}) {
        // Every pixel is rounded to a whole value after each direction, and
        // the faint tails round down: a few percent of one pixel go.
        const Image pixel = spot(41, 1, format);
        EXPECT_NEAR(totalAlpha(blurred(pixel, 1.5, BlurEdges::transparent)), 255, 12);
        const Image square = spot(101, 8, format);
        EXPECT_NEAR(totalAlpha(blurred(square, 8, BlurEdges::transparent)), totalAlpha(square),
                    0.01 * totalAlpha(square));
    }
}

TEST(Blur, IsSymmetric) {
    for (const double sigma : sigmas) {
        const Image result = blurred(spot(61, 3, PixelFormat::argb32), sigma, BlurEdges::clamped);
        for (int y = 0; y < 61; ++y) {
            for (int x = 0; x < 61; ++x) {
                ASSERT_EQ(result.pixel(x, y), result.pixel(60 - x, y)) << sigma;
                ASSERT_EQ(result.pixel(x, y), result.pixel(x, 60 - y)) << sigma;
                // Rows are blurred before columns and rounded in between.
                ASSERT_TRUE(near(result.pixel(x, y), result.pixel(y, x), 1)) << sigma;
            }
        }
    }
}

TEST(Blur, SpreadsWithTheGivenSigma) {
    // A vertical line blurred: each row's profile has variance σ² (the
    // clamped rows above and below are the same line, so columns keep it).
    for (const double sigma : {2.0, 8.0}) {
        PixelBuffer buffer(201, 5, PixelFormat::a8);
        for (int y = 0; y < 5; ++y) {
            setPixel(buffer, 100, y, {0, 0, 0, 255});
        }
        gaussianBlur(buffer, sigma, BlurEdges::clamped);
        double total = 0, spread = 0;
        for (int x = 0; x < 201; ++x) {
            total += buffer.row(2)[x];
            spread += buffer.row(2)[x] * (x - 100.0) * (x - 100.0);
        }
        EXPECT_NEAR(std::sqrt(spread / total), sigma, 0.08 * sigma);
    }
}

TEST(Blur, PremultipliedColourNeverPassesItsAlpha) {
    PixelBuffer buffer(30, 30, PixelFormat::argb32);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            setPixel(buffer, x, y, (x + y) % 2 ? RGBA8{255, 0, 0, 255} : RGBA8{1, 1, 1, 1});
        }
    }
    gaussianBlur(buffer, 2.5, BlurEdges::transparent);
    const Image result(std::move(buffer), false);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const RGBA8 p = result.pixel(x, y);
            ASSERT_LE(std::max({p.r, p.g, p.b}), p.a);
        }
    }
}

}  // namespace
}  // namespace kelto
