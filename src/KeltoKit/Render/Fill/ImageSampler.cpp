/*
 * Finds the colours of picture fills by reading pixels from a small thumbnail. A sample first asks
 * for the thumbnail, which comes from the cache if the file's version still matches and is
 * otherwise drawn anew; it then averages the pixels or maps the point through the fill's placement
 * to one of them. Dim is applied to the result and is not part of the cached thumbnail, so fills
 * that differ only in dim, fit or blur share one entry.
 */
#include "KeltoKit/Render/Fill/ImageSampler.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"

namespace kelto {
namespace {

// A thumbnail is a few kilobytes; these bound the cache for the life of an
// editor or server that sees many pictures.
constexpr std::int64_t thumbnailCountLimit = 4096;
// In bytes, as Image::byteCost counts them. Both limits are met together at a mean of 8 KiB a
// thumbnail; larger ones reach this limit first.
constexpr std::int64_t thumbnailCostLimit = std::int64_t{32} << 20;

constexpr RGBColor midGrey{0.5, 0.5, 0.5, 1};
constexpr RGBColor black{0, 0, 0, 1};

// Takes channels of 0 to 255 and gives the result of laying black at opacity `dim` over them, as
// the painter does: 204 with a dim of 0.25 becomes 0.8 × 0.75 = 0.6.
RGBColor darkened(double red, double green, double blue, double dim) {
    const double kept = 1 - dim;
    return RGBColor{red / 255 * kept, green / 255 * kept, blue / 255 * kept, 1};
}

}  // namespace

ImageSampler& ImageSampler::shared() {
    static ImageSampler instance;
    return instance;
}

ImageSampler::ImageSampler() : thumbnails_(thumbnailCountLimit, thumbnailCostLimit) {}

std::optional<Image> ImageSampler::thumbnail(const std::string& path) {
    // Read before the picture: if the file changes in between, the new pixels are kept under the
    // old version and the next call makes them again. The other order could keep old pixels under
    // the new version.
    const std::optional<FileStamp> version = ImageFillPainter::fileVersion(path);
    if (version) {
        // Released before the picture is loaded and drawn, so two threads that miss together may
        // both make the thumbnail.
        const std::lock_guard guard(lock_);
        const auto entry = thumbnails_.value(path);
        if (entry && entry->version == *version) {
            // Unless a drawing of it was refused since: no colour of it is
            // known then, as no picture of it is shown.
            if (VectorImage::isVectorPath(path) && !VectorImage::keptRefusal(path).empty()) {
                return std::nullopt;
            }
            return entry->thumbnail;
        }
    }
    const auto picture = ImageFillPainter::loadForWidth(path, thumbnailWidth);
    if (!picture) {
        return std::nullopt;
    }
    // 64-bit, for a picture far taller than wide (1 × 1000 asks for 48000
    // rows, which the canvas refuses).
    const std::int64_t height = std::max<std::int64_t>(
        1, std::int64_t{picture->height()} * thumbnailWidth / std::max(picture->width(), 1));
    // Guards the cast to int below. At the other extreme, a 4800 × 50 picture gives 50 × 48 / 4800
    // = 0 in whole numbers, which the maximum above raises to 1.
    if (height > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    std::optional<Image> thumbnail;
    try {
        Canvas canvas = Images::opaqueContext(thumbnailWidth, static_cast<int>(height));
        canvas.drawImage(*picture, Rect(0, 0, thumbnailWidth, static_cast<double>(height)));
        thumbnail = std::move(canvas).finish();
    } catch (const KeltoError&) {
        return std::nullopt;
    }
    // Without a version a later change could not be noticed, so the thumbnail is returned but not
    // kept.
    if (version) {
        const std::lock_guard guard(lock_);
        thumbnails_.setValue(Entry{*version, *thumbnail}, path, thumbnail->byteCost());
    }
    return thumbnail;
}

RGBColor ImageSampler::sample(const ImageFill& fill, double x, double y, Size size, bool average) {
    const auto thumb = thumbnail(fill.path);
    if (!thumb) {
        return midGrey;
    }
    const int width = thumb->width();
    const int height = thumb->height();
    if (average) {
        double red = 0;
        double green = 0;
        double blue = 0;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const RGBA8 pixel = thumb->pixel(column, row);
                red += pixel.r;
                green += pixel.g;
                blue += pixel.b;
            }
        }
        const double count = static_cast<double>(width) * height;
        return darkened(red / count, green / count, blue / count, fill.dim);
    }
    // The thumbnail keeps the picture's proportions, up to the rounding of its height, so it can
    // be placed in the picture's stead. A 2:1 picture covering a 100 × 100 area is placed 200 wide
    // from x = -50, so x = 0 gives u = 50 / 200 = 0.25, column 12.
    const Rect placed = fill.placement(thumb->size(), Rect(0, 0, size.width, size.height));
    const double u = (x * size.width - placed.minX()) / placed.width();
    const double v = (y * size.height - placed.minY()) / placed.height();
    // Written so that NaN (an empty area) lands outside too.
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) {
        return black;
    }
    // At u = 1 the product is 48, one past the last column, so it is held to 47; rows likewise.
    const int column = std::min(width - 1, static_cast<int>(u * width));
    const int row = std::min(height - 1, static_cast<int>(v * height));
    const RGBA8 pixel = thumb->pixel(column, row);
    return darkened(pixel.r, pixel.g, pixel.b, fill.dim);
}

}  // namespace kelto
