#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Drawing/ImageHeader.hpp"

namespace kelto {

// A file type by its uniform type identifier ("public.png").
struct ImageType {
    std::string identifier;

    static ImageType png() { return {"public.png"}; }
    static ImageType jpeg() { return {"public.jpeg"}; }
    static ImageType heic() { return {"public.heic"}; }
    static ImageType tiff() { return {"public.tiff"}; }
    static ImageType webp() { return {"public.webp"}; }

    bool operator==(const ImageType&) const = default;
};

// One version of a file's contents, as the file system tells it: the key of
// every cache of decoded files. The modification time alone misses a file
// rewritten within the timestamp's granularity, or replaced by another file
// with the same time; size, inode and device catch those. Any program may
// set the modification time back after rewriting a file in place; the
// change time moves with every write and only the system sets it.
struct FileStamp {
    std::int64_t modificationTime = 0;  // nanoseconds since 1 January 1970
    std::int64_t changeTime = 0;        // nanoseconds since 1 January 1970
    std::int64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;

    // The five numbers joined by ":", for the keys of caches kept as text.
    std::string text() const;

    bool operator==(const FileStamp&) const = default;
};

// The engine's one place for image files: reading, measuring, encoding and
// writing them, and scaling images down. Every operation may run on any
// thread at the same time.
namespace Images {

// The first image of the file, decoded now into premultiplied sRGB, whatever
// the file's colour profile. The format is told by the file's first bytes,
// never its name: PNG, JPEG, HEIF (HEIC, AVIF), TIFF and WebP; SVG and PDF go
// through VectorImage. Orientation metadata is ignored. Throws
// KeltoError::notFound "Image not found: <path>" when nothing is at the path;
// KeltoError::invalid with `unreadableSentence` for anything else: an image
// whose header claims more than 32767 pixels a side or 2^28 pixels in all
// (refused before any pixel memory is taken), a folder, FIFO or device, a
// file in no known format, or one that does not decode whole (cut short, or
// with damage its decoder reports where its pixels are).
// `decode` asks for decoding now; an Image is immutable, so it always is.
Image load(const std::filesystem::path& path, bool decode = true);

// The steps by which a picture is made smaller while it decodes: each side
// divided by 2, 4 or 8 and rounded up, as libjpeg's reduced inverse DCT does
// it. A photo drawn a quarter of its size then never exists whole in memory.
inline constexpr int reductions[] = {1, 2, 4, 8};

// The largest reduction that decodes a picture of `stored` pixels to no
// fewer pixels each way than `drawn`: what is drawn is never reduced below
// the pixels it covers, and the drawing scales it as it scales the whole
// picture. 1 when `drawn` is not a finite, positive size.
int reductionFor(Size stored, Size drawn);

// The size a picture of `stored` pixels decodes to at `reduction`.
Size reducedSize(Size stored, int reduction);

// As `load`, with each side reduced by `reduction` (one of `reductions`)
// while decoding where the format allows it: JPEG, PNG that is not
// interlaced, and still WebP; any other picture decodes whole. A caller
// tells which by the image's size.
Image loadReduced(const std::filesystem::path& path, int reduction);

// "The image <path> is W × H pixels, larger than Kelto can open (at most
// 32767 pixels a side and 268435456 pixels in all): scale it down.", the path
// through `echoed`, when the file's header gives a size past those limits;
// absent otherwise.
std::optional<std::string> tooLargeSentence(const std::filesystem::path& path);

// The one sentence for a picture file that is there but gives no picture,
// the path through `echoed`: `tooLargeSentence` where that says something;
// "The image <path> is a GIF, which Kelto does not read: save it as a PNG."
// for a GIF; otherwise "Not a readable image: <path>".
std::string unreadableSentence(const std::filesystem::path& path);

// The stored size in pixels from the file's header, without decoding; absent
// when the file is missing, not a regular file, or not in a known format.
std::optional<Size> pixelSize(const std::filesystem::path& path);

// The stored size, whether the pixels carry an alpha channel and whether
// `loadReduced` can reduce the picture, from the file's header alone; absent
// like `pixelSize`. A PNG has alpha when its colour type holds it or a tRNS
// chunk comes before the image data; a JPEG never has.
std::optional<ImageHeader> header(const std::filesystem::path& path);

// Seconds since 1970 with the fraction, or absent when the file's attributes
// cannot be read.
std::optional<double> modificationTime(const std::filesystem::path& path);

// The file's stamp, or absent when its attributes cannot be read.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);

// PNG (8-bit RGB when the image is opaque, RGBA with straight alpha
// otherwise; `quality` is ignored, so the bytes never change with it) or JPEG
// (`quality` 0…1; the alpha is dropped, leaving the image over black). Any
// other type throws KeltoError::io "Could not create a <identifier> encoder.";
// a failing encoder or a quality that is not a number throws KeltoError::io
// "Image encoding failed.".
std::vector<std::uint8_t> encode(const Image& image, const ImageType& type, double quality);

// Creates missing parent folders, encodes at quality 0.9 and writes the file
// atomically: a failed write leaves any earlier file untouched. Errors of the
// file system pass through as std::system_error; those of encode as above.
void write(const Image& image, const std::filesystem::path& path, const ImageType& type);

// The image itself when its longer side is at most `maxDimension`; otherwise
// a copy scaled so that it is, each side rounded half away from zero and at
// least 1, each of its pixels the average of those it covers, transparent
// where the image is. Throws KeltoError::io when the copy cannot be held.
Image downscale(const Image& image, int maxDimension);

// The fraction of pixels, 0…1, that differ visibly between the two images: 1
// when their sizes differ. A pixel counts when its red, green and blue, as
// drawn over black (premultiplied), differ by more than 6 in all (on the
// 0…255 scale); alpha is ignored.
double pixelDifference(const Image& a, const Image& b);

// Whether the image has transparency to keep.
bool hasAlpha(const Image& image);

// The two drawing contexts every bitmap of the system is drawn in: opaque
// (starts black) and transparent (starts clear), 8-bit sRGB. Throw
// KeltoError::io "Could not allocate a W×H canvas." or "… layer.".
Canvas opaqueContext(int width, int height);
Canvas transparentContext(int width, int height);

}  // namespace Images
}  // namespace kelto

template <>
struct std::hash<kelto::FileStamp> {
    std::size_t operator()(const kelto::FileStamp& stamp) const noexcept {
        std::size_t seed = 0;
        const auto mix = [&seed](std::uint64_t value) {
            seed ^= std::hash<std::uint64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) +
                    (seed >> 2);
        };
        mix(static_cast<std::uint64_t>(stamp.modificationTime));
        mix(static_cast<std::uint64_t>(stamp.changeTime));
        mix(static_cast<std::uint64_t>(stamp.size));
        mix(stamp.inode);
        mix(stamp.device);
        return seed;
    }
};
