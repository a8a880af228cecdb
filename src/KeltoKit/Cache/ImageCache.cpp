#include "KeltoKit/Cache/ImageCache.hpp"

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace kelto {
namespace {

std::string runningKey(const std::string& path, const FileStamp& version, int reduction) {
    return path + "|" + version.text() + "|" + std::to_string(reduction);
}

// The reduction an image decoded at `asked` turned out to have: a format
// that cannot reduce while it decodes gives the whole picture.
int reductionOf(const Image& image, Size stored, int asked) {
    return image.width() == static_cast<int>(stored.width) &&
                   image.height() == static_cast<int>(stored.height)
               ? 1
               : asked;
}

}  // namespace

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

ImageCache::ImageCache(VideoFrames& frames, Decode decode, DecodingBudget& decoding,
                       ByteBudget kept)
    : frames_(frames),
      decode_(std::move(decode)),
      decoding_(decoding),
      budget_(kept),
      entries_(std::numeric_limits<std::int64_t>::max(), kept.duringWork) {}

void ImageCache::rest() {
    const std::lock_guard guard(lock_);
    entries_.setCostLimit(budget_.atRest, LRUCache<std::string, Entry>::LastItem::dropped);
}

std::int64_t ImageCache::keptBytes() {
    const std::lock_guard guard(lock_);
    return entries_.totalCost();
}

std::int64_t ImageCache::decodingBytes() {
    const std::lock_guard guard(lock_);
    return decodingBytes_;
}

void ImageCache::makeRoom() {
    entries_.removeOldestUntil(budget_.now() - decodingBytes_,
                               [](const Entry& entry) { return !entry.image.isShared(); });
}

std::int64_t ImageCache::callersWaiting() {
    const std::lock_guard guard(lock_);
    return waiting_;
}

void ImageCache::watchDecodes(DecodeWatcher watcher) {
    const std::lock_guard guard(lock_);
    decodeWatcher_ = std::move(watcher);
}

void ImageCache::announceDecode(const std::filesystem::path& path, int reduction) {
    DecodeWatcher watcher;
    {
        const std::lock_guard guard(lock_);
        watcher = decodeWatcher_;
    }
    if (watcher) {
        watcher(path, reduction);
    }
}

Image ImageCache::image(const std::filesystem::path& path) {
    return image(path, nullptr);
}

Image ImageCache::image(const std::filesystem::path& path, Size drawn) {
    return image(path, &drawn);
}

std::optional<Image> ImageCache::kept(const std::string& path, const FileStamp& version,
                                      const Size* drawn) {
    const auto entry = entries_.value(path);
    if (!entry || entry->version != version) {
        return std::nullopt;
    }
    const int needed = drawn ? Images::reductionFor(entry->stored, *drawn) : 1;
    if (entry->reduction > needed) {
        return std::nullopt;
    }
    return entry->image;
}

Image ImageCache::image(const std::filesystem::path& path, const Size* drawn) {
    const std::string text = path.string();
    if (const auto moment = RecordingMoment::parse(text)) {
        return frames_.frame(moment->file, moment->time);
    }
    // A file without a stamp (gone, say) matches no entry, so its error
    // comes from decoding it.
    const std::optional<FileStamp> version = Images::fileStamp(path);
    if (!version) {
        announceDecode(path, 1);
        return decode_(path, 1);
    }
    {
        const std::lock_guard guard(lock_);
        if (auto found = kept(text, *version, drawn)) {
            return *std::move(found);
        }
    }
    // A file without a readable header decodes whole, and fails there; so
    // does a format that cannot reduce while it decodes, whatever is asked,
    // and it is shared and counted as the whole picture it is.
    const std::optional<ImageHeader> header = Images::header(path);
    const Size stored = header ? header->size : Size{};
    const int reduction = header && header->reducesWhileDecoding && drawn
                              ? Images::reductionFor(stored, *drawn)
                              : 1;

    std::promise<Image> promise;
    std::shared_future<Image> running;
    {
        const std::lock_guard guard(lock_);
        if (auto found = kept(text, *version, drawn)) {
            return *std::move(found);
        }
        // A decode at this reduction or a smaller one serves this caller.
        for (int step = reduction; step >= 1 && !running.valid(); step /= 2) {
            if (const auto found = running_.find(runningKey(text, *version, step));
                found != running_.end()) {
                running = found->second;
            }
        }
        if (running.valid()) {
            ++waiting_;
        } else {
            running_.emplace(runningKey(text, *version, reduction), promise.get_future().share());
        }
    }
    if (running.valid()) {
        struct Waiting {
            ImageCache& cache;
            ~Waiting() {
                const std::lock_guard guard(cache.lock_);
                --cache.waiting_;
            }
        } const waiting{*this};
        return running.get();
    }

    // This caller decodes; however the decode ends, the callers waiting for
    // it are told, the error included.
    std::optional<Image> image;
    try {
        // What the decoder holds at its peak, not only what it hands over: a
        // progressive photo drawn small keeps every coefficient of the whole
        // picture while it decodes.
        const std::int64_t peak = header ? header->peakBytes(reduction) : 0;
        const DecodingBudget::Share share(decoding_, peak);
        // Counted only once its turn has come: decodes still waiting for
        // the budget hold nothing yet, and would empty the cache for nothing.
        struct Running {
            ImageCache& cache;
            std::int64_t bytes;
            Running(ImageCache& cache, std::int64_t bytes) : cache(cache), bytes(bytes) {
                const std::lock_guard guard(cache.lock_);
                cache.decodingBytes_ += bytes;
                cache.makeRoom();
            }
            ~Running() {
                const std::lock_guard guard(cache.lock_);
                cache.decodingBytes_ -= bytes;
            }
        } const running{*this, peak};
        announceDecode(path, reduction);
        image = decode_(path, reduction);
    } catch (...) {
        {
            const std::lock_guard guard(lock_);
            running_.erase(runningKey(text, *version, reduction));
        }
        promise.set_exception(std::current_exception());
        throw;
    }
    {
        // The stamp is read before the file, so a file that changes while it
        // decodes is kept under its old stamp and read again at the next call.
        const std::lock_guard guard(lock_);
        running_.erase(runningKey(text, *version, reduction));
        const Size whole = header ? stored : image->size();
        const int got = reductionOf(*image, whole, reduction);
        // A larger image of this version, decoded meanwhile, serves more
        // callers than this one.
        const auto current = entries_.value(text);
        if (!current || current->version != *version || current->reduction >= got) {
            entries_.setCostLimit(budget_);
            entries_.setValue(Entry{*version, whole, got, *image}, text, image->byteCost());
        }
        makeRoom();
    }
    promise.set_value(*image);
    return *std::move(image);
}

Image capture(const std::filesystem::path& path) {
    return ImageCache::shared().image(path);
}

}  // namespace kelto
