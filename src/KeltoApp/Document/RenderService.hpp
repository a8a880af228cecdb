#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "KeltoKit/Cache/LRUCache.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Platform/Image.hpp"
#include "KeltoKit/Render/Compose/RenderReport.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"

#include "KeltoApp/Document/RenderKey.hpp"
#include "KeltoApp/Document/Runtime.hpp"
#include "KeltoApp/Document/WorkQueue.hpp"

namespace kelto::app {

// One rendered slide or creative.
struct RenderResult {
    Image image;
    RenderReport report;
};

// Renders slides and creatives for every window of the editor and keeps the
// pictures in a bounded cache. Requests are sorted out on one serial executor
// thread (cache, requests already on their way); the renders themselves run
// on a pool of workers, several at once, and hold no lock. Every request for
// a key whose render is on its way waits for that render and gets its result.
// Results reach the caller through its runtime's `post`, on the main thread.
//
// Keys change whenever what they picture changes, so nothing needs clearing
// after an edit; only `invalidateAll` clears, after files other than
// project.json changed.
class RenderService {
public:
    using Completion = std::function<void(std::optional<RenderResult>)>;

    // The cache's bounds: 160 pictures and 160 MiB of pixels.
    static constexpr std::int64_t slideCountLimit = 160;
    static constexpr std::int64_t slideCostLimit = std::int64_t{160} << 20;

    // The one service of the process, made on first use and never released.
    static RenderService& shared();

    RenderService(SlideRenderer renderer, unsigned workers);
    ~RenderService();
    RenderService(const RenderService&) = delete;
    RenderService& operator=(const RenderService&) = delete;

    // The picture when it is in the cache; never renders.
    std::optional<RenderResult> cached(const RenderKey& key);

    // The picture the key names, from the cache or rendered, handed to
    // `completion` through `runtime`. None when the project has no slide or
    // creative with the key's id, the key's target names no target or
    // canvas, or the engine fails (asking again tries again). The runtime
    // must outlive the request.
    void render(const RenderKey& key, std::shared_ptr<const Project> project,
                std::filesystem::path root, Runtime& runtime, Completion completion);

    // Empties the cache. Renders on their way go on and store their results
    // under their keys, which no new request asks for when the package's
    // files changed.
    void invalidateAll();

private:
    struct Waiter {
        Runtime* runtime;
        Completion completion;
    };

    void request(const RenderKey& key, std::shared_ptr<const Project> project,
                 std::filesystem::path root, Waiter waiter);
    void finish(const RenderKey& key, std::optional<RenderResult> result);
    std::optional<RenderResult> renderNow(const RenderKey& key, const Project& project,
                                          const std::filesystem::path& root) const;

    SlideRenderer renderer_;
    std::mutex cacheMutex_;  // held only around lookups and stores
    LRUCache<RenderKey, RenderResult> slides_{slideCountLimit, slideCostLimit};
    // Touched only on the executor.
    std::unordered_map<RenderKey, std::vector<Waiter>> inflight_;
    // Destroyed first: workers end before the executor they report to.
    WorkQueue executor_{1};
    WorkQueue workers_;
};

}  // namespace kelto::app
