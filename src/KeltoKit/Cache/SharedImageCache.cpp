/*
 * Looks up an image under the mutex, or paints it with the mutex released while its key stands in
 * a set of keys being painted. Callers that find their key there sleep until a painting ends, then
 * look again. A finished painting is stored and its key removed in one locked step; one that
 * throws only removes the key.
 */
#include "KeltoKit/Cache/SharedImageCache.hpp"

#include <limits>
#include <optional>

namespace kelto {

// One thread's claim on painting one key. However the painting ends, stored
// or thrown, the key stops being painted and every waiter wakes, so no
// waiter sleeps on a painting that is over.
class SharedImageCache::PaintingClaim {
public:
    PaintingClaim(SharedImageCache& cache, const std::string& key) noexcept
        : cache_(cache), key_(key) {}
    PaintingClaim(const PaintingClaim&) = delete;
    PaintingClaim& operator=(const PaintingClaim&) = delete;

    ~PaintingClaim() {
        if (released_) {
            return;
        }
        {
            const std::lock_guard lock(cache_.mutex_);
            cache_.painting_.erase(key_);
        }
        cache_.painted_.notify_all();
    }

    void store(const Image& image) {
        {
            const std::lock_guard lock(cache_.mutex_);
            // Set before storing, since the store evicts by it: with a resting limit of 64 bytes,
            // a 100-byte image is dropped at once, and a waiter paints it again.
            if (cache_.followsWork_) {
                cache_.images_.setCostLimit(cache_.budget_);
            }
            cache_.images_.setValue(image, key_, image.byteCost());
            cache_.painting_.erase(key_);
            released_ = true;
        }
        cache_.painted_.notify_all();
    }

private:
    SharedImageCache& cache_;
    // Refers to the caller's string, which must outlive the claim.
    const std::string& key_;
    bool released_ = false;
};

SharedImageCache::SharedImageCache(std::int64_t byteLimit)
    : budget_{byteLimit, byteLimit},
      followsWork_(false),
      images_(std::numeric_limits<std::int64_t>::max(), byteLimit) {}

SharedImageCache::SharedImageCache(ByteBudget budget)
    : budget_(budget),
      followsWork_(true),
      images_(std::numeric_limits<std::int64_t>::max(), budget.duringWork) {}

void SharedImageCache::rest() {
    const std::lock_guard lock(mutex_);
    images_.setCostLimit(budget_.atRest, LRUCache<std::string, Image>::LastItem::dropped);
}

std::int64_t SharedImageCache::keptBytes() {
    const std::lock_guard lock(mutex_);
    return images_.totalCost();
}

Image SharedImageCache::image(const std::string& key, const std::function<Image()>& paint) {
    {
        std::unique_lock lock(mutex_);
        // One condition serves every key, and a painting may have failed or its image been
        // evicted, so each wake repeats both checks.
        for (;;) {
            if (std::optional<Image> cached = images_.value(key)) {
                return *std::move(cached);
            }
            if (!painting_.contains(key)) {
                break;
            }
            painted_.wait(lock);
        }
        painting_.insert(key);
    }
    // Nothing between the insertion and this claim can throw, so the key cannot stay marked for
    // ever.
    PaintingClaim claim(*this, key);
    const Image image = paint();
    claim.store(image);
    return image;
}

}  // namespace kelto
