#include "KeltoKit/Render/Layout/ImageSizeCache.hpp"

#include <algorithm>
#include <cmath>

#include "KeltoKit/Platform/SVG/VectorImage.hpp"

namespace kelto {
namespace {

std::optional<Size> measure(const std::filesystem::path& path) {
    if (VectorImage::isVectorPath(path)) {
        const auto drawing = VectorImage::load(path);
        if (!drawing) {
            return std::nullopt;
        }
        return drawing->size();
    }
    return Images::pixelSize(path);
}

bool isUsable(const Size& size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 &&
           size.height > 0;
}

}  // namespace

ImageSizeCache& ImageSizeCache::shared() {
    static ImageSizeCache cache;
    return cache;
}

std::optional<Size> ImageSizeCache::size(const std::filesystem::path& path) {
    const auto stamp = Images::fileStamp(path);
    if (!stamp) {
        return std::nullopt;
    }
    const std::string key = path.string();
    {
        const std::lock_guard guard(lock_);
        const auto found = sizes_.find(key);
        if (found != sizes_.end() && found->second.stamp == *stamp) {
            return found->second.size;
        }
    }
    const auto measured = measure(path);
    if (!measured || !isUsable(*measured)) {
        return std::nullopt;
    }
    const std::lock_guard guard(lock_);
    sizes_.insert_or_assign(key, Entry{*stamp, *measured});
    return measured;
}

}  // namespace kelto
