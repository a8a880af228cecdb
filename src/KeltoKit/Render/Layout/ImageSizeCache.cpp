#include "KeltoKit/Render/Layout/ImageSizeCache.hpp"

#include <algorithm>
#include <cmath>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

namespace kelto {
namespace {

bool isUsable(const Size& size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 &&
           size.height > 0;
}

std::optional<Size> usable(const std::optional<Size>& size) {
    return size && isUsable(*size) ? size : std::nullopt;
}

}  // namespace

ImageSizeCache& ImageSizeCache::shared() {
    static ImageSizeCache cache;
    return cache;
}

std::optional<ImageSizeCache::Entry> ImageSizeCache::entry(const std::filesystem::path& path) {
    const auto stamp = Images::fileStamp(path);
    if (!stamp) {
        return std::nullopt;
    }
    const std::string key = path.string();
    {
        const std::lock_guard guard(lock_);
        const auto found = sizes_.find(key);
        if (found != sizes_.end() && found->second.stamp == *stamp) {
            return found->second;
        }
    }
    Entry measured{*stamp, std::nullopt, {}, std::nullopt};
    bool kept = true;
    if (VectorImage::isVectorPath(path)) {
        if (const auto drawing = VectorImage::measured(path)) {
            measured.size = usable(drawing->size);
            measured.refusal = drawing->refusal;
            // An SVG's finding is kept by SVGFindings alone: a copy here
            // would go on saying it draws after a drawing of it was refused.
            kept = drawing->kind == VectorImage::Kind::pdf;
        }
    } else {
        measured.size = usable(Images::pixelSize(path));
    }
    // A file that cannot be measured is asked about again: it may be being
    // written.
    if (!measured.size && measured.refusal.empty()) {
        return std::nullopt;
    }
    if (!kept) {
        return measured;
    }
    const std::lock_guard guard(lock_);
    sizes_.insert_or_assign(key, measured);
    return measured;
}

std::optional<Size> ImageSizeCache::size(const std::filesystem::path& path) {
    const std::optional<Entry> found = entry(path);
    return found ? found->size : std::nullopt;
}

std::string ImageSizeCache::refusal(const std::filesystem::path& path) {
    std::optional<Entry> found = entry(path);
    return found ? std::move(found->refusal) : std::string();
}

bool ImageSizeCache::decodes(const std::filesystem::path& path) {
    const std::optional<Entry> found = entry(path);
    if (!found || !found->size) {
        return false;
    }
    if (found->decodes) {
        return *found->decodes;
    }
    bool whole = true;
    try {
        // Read to its end at an eighth of its size: reading every row is
        // what tells, and the whole of a large photo would cost hundreds of
        // megabytes for a yes or a no.
        ImageCache::shared().image(path, Size{1, 1});
    } catch (const KeltoError&) {
        whole = false;
    } catch (const std::system_error&) {
        whole = false;
    }
    // Kept only for the version measured: a file rewritten meanwhile is
    // decoded again when next asked about.
    const std::lock_guard guard(lock_);
    if (const auto kept = sizes_.find(path.string());
        kept != sizes_.end() && kept->second.stamp == found->stamp) {
        kept->second.decodes = whole;
    }
    return whole;
}

}  // namespace kelto
