#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

#include "KeltoKit/Cache/LRUCache.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {

// Images painted on demand for many threads at once and kept within a byte
// budget, the least recently used leaving first. Each key is painted once:
// a thread that asks for a key another thread is painting sleeps until that
// painting ends instead of painting it again, while different keys paint in
// parallel.
class SharedImageCache {
public:
    // A negative limit counts as 0, which keeps only the latest image.
    explicit SharedImageCache(std::int64_t byteLimit);
    // Within the budget of the moment: more while heavy work runs, and at
    // rest nothing over the resting budget, not even the latest image.
    explicit SharedImageCache(ByteBudget budget);
    SharedImageCache(const SharedImageCache&) = delete;
    SharedImageCache& operator=(const SharedImageCache&) = delete;

    // The image kept under `key`, or the one `paint` makes, which runs
    // without the lock. Its error passes to this caller unchanged; threads
    // that waited for it then paint the image themselves. A `paint` that
    // waits for work of other threads must not take on work that could ask
    // for this key.
    Image image(const std::string& key, const std::function<Image()>& paint);

    // Drops the least recently used images down to the budget at rest, the
    // latest too when it alone passes it.
    void rest();

    // The bytes of the images kept now.
    std::int64_t keptBytes();

private:
    class PaintingClaim;

    std::mutex mutex_;
    std::condition_variable painted_;
    const ByteBudget budget_;
    const bool followsWork_;  // false: one limit, at work and at rest
    // Both guarded by mutex_.
    LRUCache<std::string, Image> images_;
    std::unordered_set<std::string> painting_;  // keys being painted right now
};

}  // namespace kelto
