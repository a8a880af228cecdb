/*
 * Serves an upright canvas from the shared raster cache and otherwise draws the vector file
 * itself; a hidden picture returns before the file is looked at.
 */
#include "KeltoKit/Render/Fill/VectorPainter.hpp"

#include <optional>

#include "KeltoKit/Cache/VectorRasterCache.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

namespace kelto::VectorPainter {

bool draw(const std::string& path, const Rect& placement, Canvas& canvas) {
    const Rect clip = canvas.clipBoundingBox();
    if (clip.isNull() || !clip.intersects(placement.standardized())) {
        return true;
    }
    const AffineTransform device = canvas.deviceTransform();
    const std::optional<AffineTransform> back = device.inverted();
    // Zero b and c mean no turn or skew, and positive a and d mean no mirroring.
    if (back && device.b == 0 && device.c == 0 && device.a > 0 && device.d > 0) {
        if (const auto piece = VectorRasterCache::shared().raster(path, device.apply(placement),
                                                                  device.apply(clip))) {
            // The piece's rect is in device pixels, and the inverse cancels the transform the
            // canvas still applies.
            canvas.drawImage(piece->image, back->apply(piece->pixels));
            return true;
        }
    }
    const auto vector = VectorImage::load(path);
    if (!vector) {
        return false;
    }
    vector->draw(canvas, placement);
    return true;
}

}  // namespace kelto::VectorPainter
