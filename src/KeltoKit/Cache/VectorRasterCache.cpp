#include "KeltoKit/Cache/VectorRasterCache.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

namespace kelto {
namespace {

// The number in the shortest form that reads back to it, so that two
// placements share a raster only when they are the same to the last bit.
std::string exactly(double value) {
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, written.ptr);
}

std::vector<std::optional<FileStamp>> stampsOf(const std::vector<std::filesystem::path>& files) {
    std::vector<std::optional<FileStamp>> stamps;
    stamps.reserve(files.size());
    for (const std::filesystem::path& file : files) {
        stamps.push_back(Images::fileStamp(file));
    }
    return stamps;
}

bool isFinite(const Rect& rect) {
    return std::isfinite(rect.minX()) && std::isfinite(rect.minY()) &&
           std::isfinite(rect.maxX()) && std::isfinite(rect.maxY());
}

}  // namespace

VectorRasterCache& VectorRasterCache::shared() {
    // Never destroyed: an export still running as the program ends may end
    // its burst after the statics are gone.
    static VectorRasterCache* const instance = [] {
        VectorRasterCache* const made = std::make_unique<VectorRasterCache>().release();
        WorkBurst::atEnd([made] { made->rest(); });
        return made;
    }();
    return *instance;
}

void VectorRasterCache::rest() {
    const std::lock_guard guard(lock_);
    rasters_.setCostLimit(budget.atRest, LRUCache<std::string, Raster>::LastItem::dropped);
}

std::int64_t VectorRasterCache::keptBytes() {
    const std::lock_guard guard(lock_);
    return rasters_.totalCost();
}

std::optional<VectorRasterCache::Piece> VectorRasterCache::raster(
    const std::filesystem::path& path, const Rect& placement, const Rect& shown) {
    const Rect area = placement.standardized();
    const Rect view = shown.standardized();
    if (area.isEmpty() || view.isEmpty() || !isFinite(area) || !isFinite(view)) {
        return std::nullopt;
    }
    const double left = std::max(std::floor(area.minX()), std::floor(view.minX()));
    const double bottom = std::max(std::floor(area.minY()), std::floor(view.minY()));
    const double right = std::min(std::ceil(area.maxX()), std::ceil(view.maxX()));
    const double top = std::min(std::ceil(area.maxY()), std::ceil(view.maxY()));
    const double width = right - left;
    const double height = top - bottom;
    if (!(width >= 1 && height >= 1) || !(width * height <= double(largestRaster)) ||
        width > VectorImage::maximumRasterSide || height > VectorImage::maximumRasterSide) {
        return std::nullopt;
    }
    // Where the drawing lies from the first pixel that shows: with the
    // raster's size, all that decides its pixels, so differing parts of one
    // drawing never share a key.
    const Rect within(area.minX() - left, area.minY() - bottom, area.width(), area.height());
    const std::optional<FileStamp> version = Images::fileStamp(path);
    std::string key;
    if (version) {
        key = path.string() + "|" + version->text() + "|" + exactly(within.minX()) + "," +
              exactly(within.minY()) + "," + exactly(within.width()) + "," +
              exactly(within.height()) + "|" + exactly(width) + "," + exactly(height);
        std::optional<Raster> found;
        {
            const std::lock_guard guard(lock_);
            found = rasters_.value(key);
        }
        if (found && stampsOf(found->files) == found->stamps) {
            if (std::string refusal = VectorImage::keptRefusal(path); !refusal.empty()) {
                throw KeltoError::invalid(std::move(refusal));
            }
            return Piece{found->image, Rect(left, bottom, width, height)};
        }
    }
    const std::optional<VectorImage> drawing = VectorImage::load(path);
    if (!drawing) {
        return std::nullopt;
    }
    // Stamped before drawing, so that a file changed while it is drawn
    // leaves a raster that is drawn again next time.
    std::vector<std::optional<FileStamp>> stamps = stampsOf(drawing->files());
    Canvas canvas = Images::transparentContext(static_cast<int>(width), static_cast<int>(height));
    drawing->draw(canvas, within);
    Image image = std::move(canvas).finish();
    if (version) {
        const std::int64_t cost = image.byteCost();
        const std::lock_guard guard(lock_);
        rasters_.setCostLimit(budget);
        rasters_.setValue(Raster{image, drawing->files(), std::move(stamps)}, key, cost);
    }
    return Piece{std::move(image), Rect(left, bottom, width, height)};
}

}  // namespace kelto
