#include "KeltoKit/Cache/ImageCache.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace kelto {

ImageCache& ImageCache::shared() {
    // Never destroyed: an export still running as the program ends may end
    // its burst after the statics are gone.
    static ImageCache* const instance = [] {
        ImageCache* const made = std::make_unique<ImageCache>(VideoFrames::shared()).release();
        WorkBurst::atEnd([made] { made->rest(); });
        return made;
    }();
    return *instance;
}

ImageCache::ImageCache(VideoFrames& frames)
    : frames_(frames), entries_(std::numeric_limits<std::int64_t>::max(), budget.duringWork) {}

void ImageCache::rest() {
    const std::lock_guard guard(lock_);
    entries_.setCostLimit(budget.atRest);
}

std::int64_t ImageCache::keptBytes() {
    const std::lock_guard guard(lock_);
    return entries_.totalCost();
}

Image ImageCache::image(const std::filesystem::path& path) {
    const std::string text = path.string();
    if (const auto moment = RecordingMoment::parse(text)) {
        return frames_.frame(moment->file, moment->time);
    }
    // A file without a stamp (gone, say) matches no entry, so its error
    // comes from loading it.
    const std::optional<FileStamp> version = Images::fileStamp(path);
    if (version) {
        const std::lock_guard guard(lock_);
        if (const auto entry = entries_.value(text); entry && entry->version == *version) {
            return entry->image;
        }
    }
    // The stamp is read before the file, so a file that changes while it
    // loads is kept under its old stamp and read again at the next call.
    Image image = Images::load(path);
    if (version) {
        const std::lock_guard guard(lock_);
        entries_.setCostLimit(budget.now());
        entries_.setValue(Entry{*version, image}, text, image.byteCost());
    }
    return image;
}

Image capture(const std::filesystem::path& path) {
    return ImageCache::shared().image(path);
}

}  // namespace kelto
