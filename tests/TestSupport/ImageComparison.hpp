#pragma once

#include "KeltoKit/Platform/Drawing/Image.hpp"

namespace kelto::testing_support {

// The opaque image made `width` × `height` by averaging, into each pixel,
// exactly the part of the image it covers (the pixels its edges cut weigh
// by the part of them inside it): what the image shows at that size.
Image areaAveraged(const Image& image, int width, int height);

// Columns and rows of an image, from its top-left.
struct PixelArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The peak signal-to-noise ratio, in dB, of the colours of two opaque
// images over the pixels of `area`.
double psnr(const Image& a, const Image& b, const PixelArea& area);

// The same over every pixel of two images of one size.
double psnr(const Image& a, const Image& b);

}  // namespace kelto::testing_support
