#include "KeltoKit/Platform/Drawing/Blur.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace kelto {
namespace {

// Up to this σ the Gaussian kernel is applied as it is (at most 19 taps);
// above it three box passes approximate it at a cost that no longer grows.
constexpr double largestDirectSigma = 3.0;
// Far beyond any size the painters ask for; bounds the memory a line takes.
constexpr double largestSigma = 2048;
// Columns worked on together in the vertical pass, so that each task reads
// whole cache lines of every row.
constexpr int columnBlock = 16;

// Runs body(begin, end) over parts of [0, count) in parallel. An exception
// thrown by any part is rethrown here once every part has finished.
template <typename Body>
void parallelFor(int count, const Body& body) {
    std::mutex failureLock;
    std::exception_ptr failure;
    tbb::parallel_for(tbb::blocked_range<int>(0, count), [&](const tbb::blocked_range<int>& range) {
        try {
            body(range.begin(), range.end());
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (!failure) {
                failure = std::current_exception();
            }
        }
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

struct Scratch {
    std::vector<float> copy;
    std::vector<double> prefix;
};

// The one-dimensional filter applied along rows and then along columns. A
// line holds `count` positions of `lanes` interleaved values.
class LineFilter {
public:
    explicit LineFilter(double sigma) {
        if (sigma <= largestDirectSigma) {
            const int radius = static_cast<int>(std::ceil(3 * sigma));
            double total = 0;
            for (int offset = -radius; offset <= radius; ++offset) {
                const double weight = std::exp(-offset * offset / (2 * sigma * sigma));
                kernel_.push_back(static_cast<float>(weight));
                total += weight;
            }
            for (float& weight : kernel_) {
                weight = static_cast<float>(weight / total);
            }
            return;
        }
        // Three boxes whose combined variance is closest to σ²: the first
        // `narrow` of them one odd width, the rest the next odd width.
        constexpr int passes = 3;
        const double variance = 12 * sigma * sigma;
        auto width = static_cast<std::int64_t>(std::floor(std::sqrt(variance / passes + 1)));
        if (width % 2 == 0) {
            --width;
        }
        const double w = static_cast<double>(width);
        const auto narrow = static_cast<std::int64_t>(
            std::round((variance - passes * w * w - 4 * passes * w - 3 * passes) / (-4 * w - 4)));
        for (int pass = 0; pass < passes; ++pass) {
            const std::int64_t passWidth = pass < narrow ? width : width + 2;
            boxRadii_[pass] = (passWidth - 1) / 2;
        }
    }

    void apply(float* line, int count, int lanes, BlurEdges edges, Scratch& scratch) const {
        if (kernel_.empty()) {
            boxes(line, count, lanes, edges, scratch);
        } else {
            convolve(line, count, lanes, edges, scratch);
        }
    }

private:
    void convolve(float* line, int count, int lanes, BlurEdges edges, Scratch& scratch) const {
        const std::size_t size = static_cast<std::size_t>(count) * lanes;
        scratch.copy.assign(line, line + size);
        const int radius = static_cast<int>(kernel_.size() / 2);
        for (int position = 0; position < count; ++position) {
            float* out = line + static_cast<std::size_t>(position) * lanes;
            std::fill(out, out + lanes, 0.0f);
            for (int offset = -radius; offset <= radius; ++offset) {
                int source = position + offset;
                if (source < 0 || source >= count) {
                    if (edges == BlurEdges::transparent) {
                        continue;
                    }
                    source = std::clamp(source, 0, count - 1);
                }
                const float weight = kernel_[offset + radius];
                const float* in = scratch.copy.data() + static_cast<std::size_t>(source) * lanes;
                for (int lane = 0; lane < lanes; ++lane) {
                    out[lane] += weight * in[lane];
                }
            }
        }
    }

    // The three boxes, each on the line as the one before left it. What the
    // first passes spread beyond the ends must come back in the later ones,
    // so the line is first extended by their total reach in the way of the
    // edge mode; that extension then stays true to the mode at every pass.
    void boxes(float* line, int count, int lanes, BlurEdges edges, Scratch& scratch) const {
        const std::int64_t margin = boxRadii_[0] + boxRadii_[1] + boxRadii_[2];
        const std::size_t rowSize = static_cast<std::size_t>(lanes);
        const std::size_t extended = static_cast<std::size_t>(count + 2 * margin);
        scratch.copy.resize(extended * rowSize);
        float* wide = scratch.copy.data();
        const float* first = line;
        const float* last = line + static_cast<std::size_t>(count - 1) * rowSize;
        const auto edge = [&](const float* source, std::size_t from, std::size_t to) {
            for (std::size_t position = from; position < to; ++position) {
                for (std::size_t lane = 0; lane < rowSize; ++lane) {
                    wide[position * rowSize + lane] =
                        edges == BlurEdges::clamped ? source[lane] : 0.0f;
                }
            }
        };
        const auto before = static_cast<std::size_t>(margin);
        edge(first, 0, before);
        std::copy(line, line + static_cast<std::size_t>(count) * rowSize, wide + before * rowSize);
        edge(last, before + static_cast<std::size_t>(count), extended);
        for (const std::int64_t radius : boxRadii_) {
            box(wide, static_cast<int>(extended), lanes, radius, edges, scratch);
        }
        std::copy(wide + before * rowSize,
                  wide + (before + static_cast<std::size_t>(count)) * rowSize, line);
    }

    // A box of width 2 × radius + 1 through running sums, so its cost does
    // not depend on the radius.
    static void box(float* line, int count, int lanes, std::int64_t radius, BlurEdges edges,
                    Scratch& scratch) {
        if (radius == 0) {
            return;
        }
        scratch.prefix.assign(static_cast<std::size_t>(count + 1) * lanes, 0.0);
        double* prefix = scratch.prefix.data();
        for (int position = 0; position < count; ++position) {
            for (int lane = 0; lane < lanes; ++lane) {
                const std::size_t at = static_cast<std::size_t>(position) * lanes + lane;
                prefix[at + lanes] = prefix[at] + line[at];
            }
        }
        const double width = static_cast<double>(2 * radius + 1);
        const std::size_t lastRow = static_cast<std::size_t>(count - 1) * lanes;
        for (int position = 0; position < count; ++position) {
            const std::int64_t low = position - radius;
            const std::int64_t high = position + radius;
            const std::int64_t lowInside = std::max<std::int64_t>(low, 0);
            const std::int64_t highInside = std::min<std::int64_t>(high, count - 1);
            // How many times the clamped edges repeat inside the window.
            const double before = static_cast<double>(lowInside - low);
            const double after = static_cast<double>(high - highInside);
            for (int lane = 0; lane < lanes; ++lane) {
                double sum = prefix[static_cast<std::size_t>(highInside + 1) * lanes + lane] -
                             prefix[static_cast<std::size_t>(lowInside) * lanes + lane];
                if (edges == BlurEdges::clamped) {
                    sum += before * (prefix[lanes + lane] - prefix[lane]) +
                           after * (prefix[lastRow + lanes + lane] - prefix[lastRow + lane]);
                }
                line[static_cast<std::size_t>(position) * lanes + lane] =
                    static_cast<float>(sum / width);
            }
        }
    }

    std::vector<float> kernel_;
    std::array<std::int64_t, 3> boxRadii_{};
};

std::uint8_t toByte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

// Pixels as lanes: one per a8 pixel; alpha, red, green and blue per argb32
// pixel, whatever the byte order of the word.
int lanesPerPixel(PixelFormat format) {
    return format == PixelFormat::argb32 ? 4 : 1;
}

void loadPixels(const std::uint8_t* pixels, int count, PixelFormat format, float* lanes) {
    if (format == PixelFormat::a8) {
        for (int index = 0; index < count; ++index) {
            lanes[index] = pixels[index];
        }
        return;
    }
    for (int index = 0; index < count; ++index) {
        std::uint32_t word = 0;
        std::memcpy(&word, pixels + static_cast<std::size_t>(index) * 4, 4);
        for (int lane = 0; lane < 4; ++lane) {
            lanes[index * 4 + lane] = static_cast<float>((word >> (24 - 8 * lane)) & 0xFF);
        }
    }
}

void storePixels(const float* lanes, int count, PixelFormat format, std::uint8_t* pixels) {
    if (format == PixelFormat::a8) {
        for (int index = 0; index < count; ++index) {
            pixels[index] = toByte(lanes[index]);
        }
        return;
    }
    for (int index = 0; index < count; ++index) {
        const std::uint8_t alpha = toByte(lanes[index * 4]);
        std::uint32_t word = std::uint32_t{alpha} << 24;
        // Premultiplied colour never exceeds its alpha, rounding included.
        for (int lane = 1; lane < 4; ++lane) {
            word |= std::uint32_t{std::min(toByte(lanes[index * 4 + lane]), alpha)}
                    << (24 - 8 * lane);
        }
        std::memcpy(pixels + static_cast<std::size_t>(index) * 4, &word, 4);
    }
}

}  // namespace

void gaussianBlur(PixelBuffer& pixels, double sigma, BlurEdges edges) {
    if (!(sigma > 0) || !std::isfinite(sigma)) {
        return;
    }
    const LineFilter filter(std::min(sigma, largestSigma));
    const PixelFormat format = pixels.format();
    const int lanes = lanesPerPixel(format);
    const std::size_t bytesPerPixel = PixelBuffer::bytesPerPixel(format);
    const int width = pixels.width();
    const int height = pixels.height();

    parallelFor(height, [&](int begin, int end) {
        std::vector<float> line(static_cast<std::size_t>(width) * lanes);
        Scratch scratch;
        for (int y = begin; y < end; ++y) {
            loadPixels(pixels.row(y), width, format, line.data());
            filter.apply(line.data(), width, lanes, edges, scratch);
            storePixels(line.data(), width, format, pixels.row(y));
        }
    });

    const int blocks = (width + columnBlock - 1) / columnBlock;
    parallelFor(blocks, [&](int begin, int end) {
        std::vector<float> columns;
        Scratch scratch;
        for (int block = begin; block < end; ++block) {
            const int left = block * columnBlock;
            const int span = std::min(columnBlock, width - left);
            const int blockLanes = span * lanes;
            columns.resize(static_cast<std::size_t>(height) * blockLanes);
            for (int y = 0; y < height; ++y) {
                loadPixels(pixels.row(y) + left * bytesPerPixel, span, format,
                           columns.data() + static_cast<std::size_t>(y) * blockLanes);
            }
            filter.apply(columns.data(), height, blockLanes, edges, scratch);
            for (int y = 0; y < height; ++y) {
                storePixels(columns.data() + static_cast<std::size_t>(y) * blockLanes, span, format,
                            pixels.row(y) + left * bytesPerPixel);
            }
        }
    });
}

Image blurred(const Image& image, double sigma, BlurEdges edges) {
    if (!(sigma > 0) || !std::isfinite(sigma)) {
        return image;
    }
    PixelBuffer pixels(image.width(), image.height(), image.format());
    const std::size_t rowBytes =
        static_cast<std::size_t>(image.width()) * PixelBuffer::bytesPerPixel(image.format());
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(pixels.row(y), image.row(y), rowBytes);
    }
    gaussianBlur(pixels, sigma, edges);
    return Image(std::move(pixels), image.isOpaque() && edges == BlurEdges::clamped);
}

}  // namespace kelto
