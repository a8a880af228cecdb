#include "KeltoKit/Cache/VectorRasterCache.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "KeltoKit/Platform/Canvas.hpp"
#include "KeltoKit/Platform/Images.hpp"
#include "KeltoKit/Platform/VectorImage.hpp"

namespace kelto {
namespace {

// The number in the shortest form that reads back to it, so that two
// placements share a raster only when they are the same to the last bit.
std::string exactly(double value) {
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, written.ptr);
}

}  // namespace

VectorRasterCache& VectorRasterCache::shared() {
    static VectorRasterCache instance;
    return instance;
}

std::optional<Image> VectorRasterCache::raster(const std::filesystem::path& path,
                                               const Rect& placement) {
    const Rect area = placement.standardized();
    if (area.isEmpty() || !std::isfinite(area.minX()) || !std::isfinite(area.minY()) ||
        !std::isfinite(area.maxX()) || !std::isfinite(area.maxY())) {
        return std::nullopt;
    }
    const double left = std::floor(area.minX());
    const double bottom = std::floor(area.minY());
    const double width = std::ceil(area.maxX()) - left;
    const double height = std::ceil(area.maxY()) - bottom;
    if (!(width * height <= double(largestRaster)) || width > VectorImage::maximumRasterSide ||
        height > VectorImage::maximumRasterSide) {
        return std::nullopt;
    }
    // Where the drawing lies within its whole pixels.
    const Rect within(area.minX() - left, area.minY() - bottom, area.width(), area.height());
    const std::optional<FileStamp> version = Images::fileStamp(path);
    std::string key;
    if (version) {
        key = path.string() + "|" + version->text() + "|" + exactly(within.minX()) + "," +
              exactly(within.minY()) + "," + exactly(within.width()) + "," +
              exactly(within.height());
        const std::lock_guard guard(lock_);
        if (std::optional<Image> found = rasters_.value(key)) {
            return found;
        }
    }
    const std::optional<VectorImage> drawing = VectorImage::load(path);
    if (!drawing) {
        return std::nullopt;
    }
    Canvas canvas = Images::transparentContext(static_cast<int>(width), static_cast<int>(height));
    drawing->draw(canvas, within);
    Image image = std::move(canvas).finish();
    if (version) {
        const std::lock_guard guard(lock_);
        rasters_.setValue(image, key, image.byteCost());
    }
    return image;
}

}  // namespace kelto
