/*
 * Pixel memory starts as a zeroed, row-aligned buffer, which its owner fills and then moves into
 * an image. From there the pixels are const and reference counted. A crop is another image on the
 * same storage with its own offset and size, and pixel reads go through `row`, which adds that
 * offset. The deleter carries what it needs to return a block to where it came from.
 */
#include "KeltoKit/Platform/Drawing/Image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "KeltoKit/Platform/Drawing/LargeBlockPool.hpp"

namespace kelto {
namespace {

// Slack after the last row, for libraries that write past a packed end.
constexpr std::size_t trailingSlack = 256;

// Adding half of alpha rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap
// matters when a component exceeds its alpha, as 200 at alpha 100 would give 510.
std::uint8_t unpremultiply(std::uint8_t component, std::uint8_t alpha) {
    if (alpha == 0) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::min(255, (component * 255 + alpha / 2) / alpha));
}

}  // namespace

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format)
    : width_(width), height_(height), stride_(0), format_(format) {
    if (width <= 0 || height <= 0) {
        throw std::bad_alloc();
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel(format);
    // Rounds up to whole 64-byte units: 100 argb32 pixels take 400 bytes, so the stride is 448.
    stride_ = (rowBytes + rowAlignment - 1) / rowAlignment * rowAlignment;
    const std::size_t rows = static_cast<std::size_t>(height);
    // Dividing the limit keeps the test itself from overflowing; `rows` is at least 1 here.
    if (stride_ > (std::numeric_limits<std::size_t>::max() - trailingSlack) / rows) {
        throw std::bad_alloc();
    }
    const std::size_t total = stride_ * rows + trailingSlack;
    // Zeroed by calloc or the kernel's mapping: clearing a large block again
    // would touch every page of a layer before a single pixel is drawn.
    if (total > std::numeric_limits<std::size_t>::max() - rowAlignment) {
        throw std::bad_alloc();
    }
    if (total >= LargeBlockPool::smallestBlock) {
        // Page aligned. Through malloc, a freed slide or video frame of tens
        // of megabytes would stay in the arena of the thread that freed it.
        const LargeBlockPool::Block block = LargeBlockPool::shared().take(total);
        // The deleter gets the pool's rounded size, not `total`, because the pool files and unmaps
        // blocks by it.
        data_ = std::unique_ptr<std::uint8_t[], AlignedFree>(block.bytes,
                                                             AlignedFree{0, block.size});
        return;
    }
    auto* block = static_cast<std::uint8_t*>(std::calloc(total + rowAlignment, 1));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    // The outer modulo turns 64 into 0 for an address already aligned. An address 16 past a
    // boundary moves on by 48, and the extra `rowAlignment` bytes allocated cover the largest
    // shift, 63.
    const std::size_t offset = (rowAlignment - address % rowAlignment) % rowAlignment;
    data_ = std::unique_ptr<std::uint8_t[], AlignedFree>(block + offset, AlignedFree{offset, 0});
}

void PixelBuffer::AlignedFree::operator()(std::uint8_t* bytes) const {
    if (mapped != 0) {
        LargeBlockPool::shared().give({bytes, mapped});
    } else {
        std::free(bytes - offset);
    }
}

// `storage_` is declared before the sizes, so it is already built when they are read from it.
Image::Image(PixelBuffer&& buffer, bool opaque)
    : storage_(std::make_shared<const Storage>(Storage{std::move(buffer), opaque})),
      width_(storage_->buffer.width()),
      height_(storage_->buffer.height()) {}

Image::Image(std::shared_ptr<const Storage> storage, int left, int top, int width, int height)
    : storage_(std::move(storage)), left_(left), top_(top), width_(width), height_(height) {}

const std::uint8_t* Image::row(int y) const {
    return storage_->buffer.row(top_ + y) +
           static_cast<std::size_t>(left_) * PixelBuffer::bytesPerPixel(format());
}

RGBA8 Image::pixel(int x, int y) const {
    const std::uint8_t* start = row(y);
    if (format() == PixelFormat::a8) {
        return {0, 0, 0, start[x]};
    }
    std::uint32_t word = 0;
    // Copied as a native word, so the shifts below find alpha in the top byte whatever the byte
    // order.
    std::memcpy(&word, start + static_cast<std::size_t>(x) * 4, 4);
    return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 24)};
}

RGBA8 Image::unpremultipliedPixel(int x, int y) const {
    const RGBA8 stored = pixel(x, y);
    return {unpremultiply(stored.r, stored.a), unpremultiply(stored.g, stored.a),
            unpremultiply(stored.b, stored.a), stored.a};
}

std::optional<Image> Image::cropped(const Rect& rect) const {
    if (rect.isNull() || !std::isfinite(rect.minX()) || !std::isfinite(rect.minY()) ||
        !std::isfinite(rect.maxX()) || !std::isfinite(rect.maxY())) {
        return std::nullopt;
    }
    // These are the bounds of this view, not of the storage, so cropping a crop cannot reach
    // pixels outside the first.
    const Rect bounds(0, 0, width_, height_);
    const Rect inside = rect.integral().intersection(bounds);
    if (inside.isEmpty()) {
        return std::nullopt;
    }
    // Within the bounds, so every value is a small whole number.
    const int x = static_cast<int>(inside.minX());
    const int y = static_cast<int>(inside.minY());
    const int width = static_cast<int>(inside.width());
    const int height = static_cast<int>(inside.height());
    // Offsets add up: x 5 in a view starting at column 10 is column 15 of the storage.
    return Image(storage_, left_ + x, top_ + y, width, height);
}

}  // namespace kelto
