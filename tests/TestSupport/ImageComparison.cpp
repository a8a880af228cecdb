/*
 * Scales an image down by exact area averaging and measures how close two images are in decibels.
 * The scaling runs in two passes, first along the rows into a float buffer and then down the
 * columns, with the same kind of weight table for both. The comparison reads colours alone and
 * leaves alpha out.
 */
#include "TestSupport/ImageComparison.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace kelto::testing_support {

Image areaAveraged(const Image& image, int width, int height) {
    // The source pixels, from `first` on, that one pixel of the result
    // covers along a side, with the part of each it covers.
    struct Span {
        int first = 0;
        std::vector<double> weights;
    };
    // Cuts `side` source pixels into `count` equal spans whose weights add up to 1, apart from
    // rounding. For 5 pixels into 2 the step is 2.5: the first span starts at 0 with weights 0.4,
    // 0.4, 0.2, the second at 2 with 0.2, 0.4, 0.4.
    const auto spans = [](int side, int count) {
        std::vector<Span> result(static_cast<std::size_t>(count));
        const double step = static_cast<double>(side) / count;
        for (int index = 0; index < count; ++index) {
            const double begin = index * step;
            // Rounding could put the last end just past the side, and the loop below would then
            // add a pixel outside the image.
            const double end = std::min((index + 1) * step, static_cast<double>(side));
            Span& span = result[static_cast<std::size_t>(index)];
            span.first = static_cast<int>(std::floor(begin));
            for (int pixel = span.first; pixel < end; ++pixel) {
                span.weights.push_back(
                    (std::min<double>(pixel + 1, end) - std::max<double>(pixel, begin)) / step);
            }
        }
        return result;
    };
    const std::vector<Span> across = spans(image.width(), width);
    const std::vector<Span> down = spans(image.height(), height);

    // Each source row made `width` wide first, as red, green and blue.
    std::vector<float> narrowed(static_cast<std::size_t>(image.height()) * width * 3);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            const Span& span = across[static_cast<std::size_t>(x)];
            float* sum = &narrowed[(static_cast<std::size_t>(y) * width + x) * 3];
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const RGBA8 pixel = image.pixel(span.first + static_cast<int>(k), y);
                const auto weight = static_cast<float>(span.weights[k]);
                sum[0] += weight * pixel.r;
                sum[1] += weight * pixel.g;
                sum[2] += weight * pixel.b;
            }
        }
    }
    PixelBuffer pixels(width, height, PixelFormat::argb32);
    for (int y = 0; y < height; ++y) {
        const Span& span = down[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            double rgb[3] = {0, 0, 0};
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const float* row =
                    &narrowed[(static_cast<std::size_t>(span.first + k) * width + x) * 3];
                for (int channel = 0; channel < 3; ++channel) {
                    rgb[channel] += span.weights[k] * row[channel];
                }
            }
            const auto level = [&](int channel) {
                // Rounded to the nearest level only here, after both passes, so that the error of
                // rounding does not add up.
                return static_cast<std::uint32_t>(std::clamp(std::lround(rgb[channel]), 0L, 255L));
            };
            // Alpha is set to 255, so the result is opaque whatever alpha the source had.
            const std::uint32_t word = 0xFF000000U | level(0) << 16 | level(1) << 8 | level(2);
            std::memcpy(pixels.row(y) + static_cast<std::size_t>(x) * 4, &word, 4);
        }
    }
    return Image(std::move(pixels), true);
}

// The area must have at least one pixel and lie inside both images. If every channel differs by 1,
// the mean is 1 and the result about 48.13 dB.
double psnr(const Image& a, const Image& b, const PixelArea& area) {
    double squares = 0;
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            const RGBA8 p = a.pixel(x, y);
            const RGBA8 q = b.pixel(x, y);
            for (const int difference : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                squares += static_cast<double>(difference) * difference;
            }
        }
    }
    const double mean = squares / (3.0 * area.width * area.height);
    // Equal areas have no error to divide by and count as infinitely close, which passes any lower
    // limit.
    return mean == 0 ? std::numeric_limits<double>::infinity()
                     : 10 * std::log10(255.0 * 255.0 / mean);
}

double psnr(const Image& a, const Image& b) {
    // Takes its area from `a`, starting at 0, 0; `b` must be no smaller.
    return psnr(a, b, PixelArea{.width = a.width(), .height = a.height()});
}

}  // namespace kelto::testing_support
