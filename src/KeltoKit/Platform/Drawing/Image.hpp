#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "KeltoKit/Platform/Drawing/Geometry.hpp"

namespace kelto {

// The two pixel layouts of the system, both cairo's own: `argb32` is one
// native-endian 32-bit word per pixel holding premultiplied sRGB with alpha
// (B, G, R, A in memory on little-endian machines); `a8` is one byte of
// coverage per pixel, for masks.
enum class PixelFormat { argb32, a8 };

// One pixel as components, 0–255. Whether r, g and b are premultiplied is
// said by the function that returns it.
struct RGBA8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    bool operator==(const RGBA8&) const = default;
};

// A pixel buffer being filled: by a decoder, a canvas or a video frame. Every
// buffer of the system is allocated here, zeroed, with rows 64-byte aligned
// and slack after the last row, because some libraries (libswscale) write a
// little past the end of a tightly packed destination.
class PixelBuffer {
public:
    // Throws std::bad_alloc when the size is not positive or cannot be held.
    PixelBuffer(int width, int height, PixelFormat format);

    PixelBuffer(PixelBuffer&&) noexcept = default;
    PixelBuffer& operator=(PixelBuffer&&) noexcept = default;

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t stride() const { return stride_; }
    PixelFormat format() const { return format_; }

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::uint8_t* row(int y) { return data_.get() + static_cast<std::size_t>(y) * stride_; }
    const std::uint8_t* row(int y) const {
        return data_.get() + static_cast<std::size_t>(y) * stride_;
    }

    // Bytes of pixel data per row, before the alignment.
    static std::size_t bytesPerPixel(PixelFormat format) {
        return format == PixelFormat::argb32 ? 4 : 1;
    }

    // Rows start on boundaries of this many bytes.
    static constexpr std::size_t rowAlignment = 64;

private:
    // Gives back the block whose aligned start is `offset` bytes in: a
    // block of `mapped` bytes to the shared LargeBlockPool, or a calloc'ed
    // block when that is 0.
    struct AlignedFree {
        std::size_t offset;
        std::size_t mapped;
        void operator()(std::uint8_t* bytes) const;
    };

    int width_;
    int height_;
    std::size_t stride_;
    PixelFormat format_;
    std::unique_ptr<std::uint8_t[], AlignedFree> data_;
};

// An immutable bitmap, shared by copying: premultiplied 8-bit sRGB (or an
// alpha-only mask). A crop is a view on the same pixels.
class Image {
public:
    // Takes the buffer without copying it. `opaque` says every alpha is 255,
    // which lets writers drop the alpha channel.
    Image(PixelBuffer&& buffer, bool opaque);

    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return {static_cast<double>(width_), static_cast<double>(height_)}; }
    std::size_t stride() const { return storage_->buffer.stride(); }
    PixelFormat format() const { return storage_->buffer.format(); }
    bool isOpaque() const { return storage_->opaque; }
    bool hasAlpha() const { return !storage_->opaque; }

    // What the image counts against the budget of a cache: bytes per row,
    // alignment included, times height.
    std::int64_t byteCost() const {
        return static_cast<std::int64_t>(stride()) * static_cast<std::int64_t>(height_);
    }

    // The first byte of row y of this image (row 0 is the top row).
    const std::uint8_t* row(int y) const;

    // The pixel at column x of row y (row 0 at the top), premultiplied.
    RGBA8 pixel(int x, int y) const;
    // The same pixel with its colour divided by its alpha.
    RGBA8 unpremultipliedPixel(int x, int y) const;

    // The part of the image inside the rect (pixels, origin at the top-left),
    // after the rect is made integral and intersected with the bounds;
    // absent when nothing is left. Shares the pixels.
    std::optional<Image> cropped(const Rect& rect) const;

    // True when another image, a view of other bounds included, holds these
    // pixels too, so that dropping this one would free nothing.
    bool isShared() const { return storage_.use_count() > 1; }

    // True when both are views of the same pixels at the same place.
    bool isSameImage(const Image& other) const {
        return storage_ == other.storage_ && left_ == other.left_ && top_ == other.top_ &&
               width_ == other.width_ && height_ == other.height_;
    }

private:
    struct Storage {
        PixelBuffer buffer;
        bool opaque;
    };

    Image(std::shared_ptr<const Storage> storage, int left, int top, int width, int height);

    std::shared_ptr<const Storage> storage_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace kelto
