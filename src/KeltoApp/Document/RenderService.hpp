#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "KeltoKit/Cache/LRUCache.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Render/Compose/RenderReport.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Render/Layout/ComposedSlide.hpp"

#include "KeltoApp/Document/RenderKey.hpp"
#include "KeltoApp/Document/Runtime.hpp"
#include "KeltoApp/Document/WorkQueue.hpp"

namespace kelto::app {

// One rendered slide or creative.
struct RenderResult {
    Image image;
    RenderReport report;
};

// One element layer or board background, with the cache key it was made under.
struct LayerImage {
    std::string key;
    Image image;
};

// The engine's work as the service calls it; tests hand in fakes. Each may
// throw the engine's errors, which the service turns into a missing picture.
// All but `layout`, `motionLayout` and `background` run on the pool, several
// at once.
struct RenderFunctions {
    std::function<RenderResult(const Project&, const std::filesystem::path& root, const Slide&,
                               const StoreTarget&, const std::string& locale, double scale)>
        slide;
    std::function<RenderResult(const Project&, const std::filesystem::path& root, const Creative&,
                               const std::string& locale, double time, double scale)>
        motionFrame;
    std::function<ComposedSlide(const Project&, const std::filesystem::path& root, const Slide&,
                                const StoreTarget&, const std::string& locale)>
        layout;
    // Nothing when the creative's canvas is unknown.
    std::function<std::optional<ComposedSlide>(const Project&, const std::filesystem::path& root,
                                               const Creative&, const std::string& locale,
                                               double time)>
        motionLayout;
    std::function<Image(const ElementLayout&, double scale)> layer;
    std::function<Image(const ComposedSlide&, double scale)> background;

    // The engine's renderer, layout engine, motion renderer and painters.
    static RenderFunctions engine(const SlideRenderer& renderer);
};

// Who asked: answers go through its runtime to the main thread and are
// dropped there once the token is gone (the window closed). The runtime must
// outlive the service's work for it.
struct RenderCaller {
    Runtime* runtime = nullptr;
    std::weak_ptr<const void> token;
};

// Lays out and renders slides, creatives, element layers and board
// backgrounds for every window of the editor, and keeps them in four bounded
// caches.
//
// Requests are sorted out on one serial executor, which alone owns the caches
// and the requests on their way; they have no locks. Layouts and backgrounds
// are computed on the executor itself; slide and layer renders run on a pool,
// several at once, at most one per key: whoever asks for a key while its
// render runs is parked and answered with the same result. The executor never
// waits for a render.
//
// Answers reach the caller through `RenderCaller`, in no particular order. A
// late answer may name a picture the caller no longer shows: each view
// compares the answer's key with its current one and drops a stale answer,
// so that it never replaces a newer picture.
//
// Keys change whenever what they picture changes, so nothing needs clearing
// after an edit; only `invalidateAll` clears, after files other than
// project.json changed.
class RenderService {
public:
    template <typename Value>
    using Completion = std::function<void(std::optional<Value>)>;

    // What the editor keeps between one look at a picture and the next: the
    // pictures its windows show, so that going back to a slide, a zoom or a
    // look just seen draws at once. Exports never fill these (they render
    // with an engine and layer cache of their own), so they hold the same
    // whether or not the editor has exported; only browsing fills them, up
    // to these bounds, and the oldest leave first.
    static constexpr std::int64_t mebibyte = std::int64_t{1} << 20;
    // Slides at the sizes shown: the slide list's and the board's.
    static constexpr std::int64_t slideCountLimit = 160;
    static constexpr std::int64_t slideCostLimit = 160 * mebibyte;
    static constexpr std::int64_t layoutCountLimit = 200;
    // The board's elements, each drawn alone so that a drag or an edit
    // redraws only its own.
    static constexpr std::int64_t layerCountLimit = 400;
    static constexpr std::int64_t layerCostLimit = 320 * mebibyte;
    static constexpr std::int64_t backgroundCountLimit = 40;
    static constexpr std::int64_t backgroundCostLimit = 64 * mebibyte;
    // The scale of backgrounds made of colours and gradients alone.
    static constexpr double plainBackgroundScale = 0.25;

    // The process's one service, made and shut down by `RenderService::Scope`
    // in main. Calling it outside that scope is a programming error that
    // aborts the program.
    static RenderService& shared();

    // Makes the shared service over the engine for as long as it lives, and
    // shuts it down when it goes.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::unique_ptr<RenderService> service_;
    };

    // `executor` must run one job at a time, in order.
    RenderService(std::unique_ptr<JobQueue> executor, std::unique_ptr<JobQueue> pool,
                  RenderFunctions functions);
    // Over the engine, on threads of its own.
    explicit RenderService(const SlideRenderer& renderer);
    ~RenderService();
    RenderService(const RenderService&) = delete;
    RenderService& operator=(const RenderService&) = delete;

    // The picture when it is in the cache; never renders.
    void cached(const RenderKey& key, RenderCaller caller, Completion<RenderResult> completion);

    // The picture the key names, from the cache or rendered. None when the
    // project has no slide or creative with the key's id, the key's target
    // names no store target or canvas, its scale or time is not a finite
    // number, or the engine fails (asking again
    // tries again). A creative in motion shows the key's time, else its
    // poster.
    void render(const RenderKey& key, std::shared_ptr<const Project> project,
                std::filesystem::path root, RenderCaller caller,
                Completion<RenderResult> completion);

    // The slide or creative laid out, cached under the whole key. None as for
    // `render`; a creative whose motion cannot be laid out is laid out still.
    void layout(const RenderKey& key, std::shared_ptr<const Project> project,
                std::filesystem::path root, RenderCaller caller,
                Completion<ComposedSlide> completion);

    // One element's layer at `scale`, cached under its content, the scale and
    // the generation of the package's other files.
    void layer(const ElementLayout& element, double scale, std::int64_t generation,
               RenderCaller caller, Completion<LayerImage> completion);

    // The board background of a laid-out slide. Shared by every board with
    // the same fills on the same target and slide count.
    void background(const ComposedSlide& slide, double scale, RenderCaller caller,
                    Completion<LayerImage> completion);

    // Empties the four caches; `done` (optional) is told afterwards through
    // the caller. Renders on their way go on and store their results under
    // their old keys, which no new request asks for once the generation was
    // raised.
    void invalidateAll(RenderCaller caller = {}, std::function<void()> done = {});

    // Stops taking requests, lets running renders end, drops the answers not
    // yet given and joins every thread. No answer is posted after it
    // returns. Idempotent; the destructor calls it.
    void shutDown();

    // The cache keys of layers and backgrounds.
    static std::string layerKey(const std::string& contentKey, double scale,
                                std::int64_t generation);
    static std::string backgroundKey(const ComposedSlide& slide, double scale);

private:
    template <typename Value>
    struct Waiter {
        RenderCaller caller;
        Completion<Value> completion;
    };
    template <typename Value>
    using Waiters = std::vector<Waiter<Value>>;

    template <typename Value>
    static void answer(const Waiter<Value>& waiter, const std::optional<Value>& value);
    void onExecutor(JobQueue::Job job);

    template <typename Key, typename Value>
    static void finish(LRUCache<Key, Value>& cache,
                       std::unordered_map<Key, Waiters<Value>>& inflight, const Key& key,
                       const std::optional<Value>& result);

    void startRender(const RenderKey& key, std::shared_ptr<const Project> project,
                     std::filesystem::path root, Waiter<RenderResult> waiter);
    void startLayer(const std::string& key, const ElementLayout& element, double scale,
                    Waiter<LayerImage> waiter);
    std::optional<ComposedSlide> layoutNow(const RenderKey& key, const Project& project,
                                           const std::filesystem::path& root);
    std::optional<LayerImage> backgroundNow(const ComposedSlide& slide, double scale);

    RenderFunctions functions_;
    std::atomic<bool> stopped_{false};

    // Touched only on the executor.
    LRUCache<RenderKey, RenderResult> slides_{slideCountLimit, slideCostLimit};
    // Layouts hold no pixels: only their number is bounded.
    LRUCache<RenderKey, ComposedSlide> layouts_{layoutCountLimit,
                                                std::numeric_limits<std::int64_t>::max()};
    LRUCache<std::string, LayerImage> layers_{layerCountLimit, layerCostLimit};
    LRUCache<std::string, LayerImage> backgrounds_{backgroundCountLimit, backgroundCostLimit};
    std::unordered_map<RenderKey, Waiters<RenderResult>> inflight_;
    std::unordered_map<std::string, Waiters<LayerImage>> inflightLayers_;

    std::unique_ptr<JobQueue> executor_;
    std::unique_ptr<JobQueue> pool_;
};

}  // namespace kelto::app
