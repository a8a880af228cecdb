/*
 * Makes pictures, layouts, layers and backgrounds on background queues and posts each answer to
 * the runtime of the caller that asked. Each request becomes a job on the executor, which the
 * engine constructor creates with a single worker, so caches and in-flight maps need no lock.
 * Slide pictures and layers that miss their cache are rendered in the pool, then return to the
 * executor, where finish stores them and answers the waiters; layouts and backgrounds are made on
 * the executor itself. After shutDown new jobs are dropped without an answer.
 */
#include "KeltoApp/Document/RenderService.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/LayerCache.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

namespace kelto::app {
namespace fs = std::filesystem;

namespace {

// What a key names in a project: the board and the target, and the creative
// when it moves.
struct Subject {
    Slide slide;
    StoreTarget target;
    std::optional<Creative> moving;
};

std::optional<Subject> subject(const RenderKey& key, const Project& project) {
    // A key that is not equal to itself could never be found again: its
    // waiters would wait for ever.
    if (!std::isfinite(key.scale) || (key.time && !std::isfinite(*key.time))) {
        return std::nullopt;
    }
    std::optional<Slide> slide = project.board(key.slideID);
    // A store target of that name wins; the id is tried as a creative canvas only when there is
    // none.
    std::optional<StoreTarget> target = StoreTarget::named(key.target);
    if (!target) {
        target = StoreTarget::canvas(key.target);
    }
    if (!slide || !target) {
        return std::nullopt;
    }
    std::optional<Creative> creative = project.creative(key.slideID);
    // A creative without motion is drawn through its board like a slide, so a filled moving means
    // that motion is present, which timeOf relies on when it dereferences it.
    if (creative && !creative->motion) {
        creative.reset();
    }
    // The board and target are filled for a moving creative too, because layoutNow falls back to
    // them when its motion layout fails.
    return Subject{std::move(*slide), std::move(*target), std::move(creative)};
}

// The fills of a board: one across a spread, else one per slide.
std::vector<Fill> boardFills(const ComposedSlide& slide) {
    return slide.spanningBackground ? std::vector{*slide.spanningBackground}
                                    : slide.sliceBackgrounds;
}

// Backgrounds of colours and gradients alone look the same at any scale,
// painted small and stretched; a picture needs the scale asked for.
double backgroundScale(const ComposedSlide& slide, double scale) {
    // One picture among the fills is enough: asked for at scale 2, a spread with one image slice
    // is painted at 2, one of gradients alone at plainBackgroundScale.
    const bool hasImage = std::ranges::any_of(boardFills(slide), [](const Fill& fill) {
        return std::holds_alternative<Fill::Image>(fill.value);
    });
    return hasImage ? scale : RenderService::plainBackgroundScale;
}

double timeOf(const RenderKey& key, const Creative& moving) {
    // A key without a time shows the creative at its poster time.
    return key.time.value_or(posterTime(*moving.motion));
}

// A failed render is no reason to stop the editor, nor may an error escape a
// job of the pool or the executor: the picture is missing, and the next
// request tries again.
template <typename Work>
auto attempt(Work&& work) -> std::optional<decltype(work())> {
    // The result is wrapped once more, so work that itself returns an optional gives a nested one,
    // which the caller has to flatten.
    try {
        return work();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The main thread stays smooth while the machine's other cores render; one
// core is left to it, and two workers are the least.
unsigned workerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    // Eight cores give 7 workers and three give 2; the standard lets hardware_concurrency return 0
    // when the count is unknown, and that gives 2 as well.
    return cores > 2 ? cores - 1 : 2;
}

// Does not own the service: a Scope sets it and clears it again, so scopes must not overlap.
RenderService* sharedService = nullptr;

}  // namespace

RenderFunctions RenderFunctions::engine(const SlideRenderer& renderer) {
    const SlideLayoutEngine engine(renderer.catalog());
    // The closures capture the renderer or the layout engine by value, since pool jobs call them
    // long after this function and its parameter are gone.
    return RenderFunctions{
        .slide =
            [renderer](const Project& project, const fs::path& root, const Slide& slide,
                       const StoreTarget& target, const std::string& locale, double scale) {
                RenderOutput output = renderer.render(project, root, slide, target, locale, scale);
                return RenderResult{std::move(output.image), std::move(output.report)};
            },
        .motionFrame =
            [renderer](const Project& project, const fs::path& root, const Creative& creative,
                       const std::string& locale, double time, double scale) {
                CreativeFrame frame =
                    MotionRenderer::frame(renderer, project, root, creative, locale, time, scale);
                // The report reads the frame's image, so it has to be made before the next line
                // moves the image out.
                RenderReport report = SlideRenderer::report(frame.composed, frame.image);
                return RenderResult{std::move(frame.image), std::move(report)};
            },
        .layout =
            [engine](const Project& project, const fs::path& root, const Slide& slide,
                     const StoreTarget& target, const std::string& locale) {
                return engine.layout(project, root, slide, target, locale);
            },
        .motionLayout =
            [engine](const Project& project, const fs::path& root, const Creative& creative,
                     const std::string& locale, double time) {
                return MotionRenderer::layout(engine, project, root, creative, locale, time);
            },
        .layer = [](const ElementLayout& element,
                    double scale) { return LayerRenderer::render(element, scale); },
        .background = [](const ComposedSlide& slide,
                         double scale) { return LayerRenderer::background(slide, scale); },
    };
}

// ---- The shared service ----

RenderService& RenderService::shared() {
    if (sharedService == nullptr) {
        // A window that renders after main let the service go would touch
        // threads that are gone; better to stop at once than later, anywhere.
        std::fputs("RenderService::shared() called outside RenderService::Scope\n", stderr);
        std::abort();
    }
    return *sharedService;
}

RenderService::Scope::Scope()
    : service_(std::make_unique<RenderService>(SlideRenderer(DeviceCatalog::shared()))) {
    sharedService = service_.get();
}

RenderService::Scope::~Scope() {
    // The pointer is cleared only after the queues have ended, so a call to shared() while they
    // wind down still finds the service.
    service_->shutDown();
    sharedService = nullptr;
}

RenderService::RenderService(std::unique_ptr<JobQueue> executor, std::unique_ptr<JobQueue> pool,
                             RenderFunctions functions)
    : functions_(std::move(functions)), executor_(std::move(executor)), pool_(std::move(pool)) {}

RenderService::RenderService(const SlideRenderer& renderer)
    : RenderService(std::make_unique<WorkQueue>(1), std::make_unique<WorkQueue>(workerCount()),
                    RenderFunctions::engine(renderer)) {}

RenderService::~RenderService() {
    // After a Scope this is the second call, so shutting down the queues has to bear repetition.
    shutDown();
}

// Running renders hand their results to the executor, so the pool ends
// first; the executor then runs out its current job and drops the rest.
void RenderService::shutDown() {
    // Set before the queues end, so that onExecutor drops both new requests and the results of
    // renders that finish from here on.
    stopped_ = true;
    pool_->shutDown();
    executor_->shutDown();
    // The jobs used these maps, so they are emptied only once both queues have ended. Waiters
    // still listed go without an answer.
    inflight_.clear();
    inflightLayers_.clear();
}

void RenderService::onExecutor(JobQueue::Job job) {
    if (!stopped_) {
        executor_->submit(std::move(job));
    }
}

template <typename Value>
void RenderService::answer(const Waiter<Value>& waiter, const std::optional<Value>& value) {
    // A request without a runtime or a completion is still rendered and cached; there is just
    // nobody to tell.
    if (waiter.caller.runtime == nullptr || !waiter.completion) {
        return;
    }
    waiter.caller.runtime->post(
        [token = waiter.caller.token, completion = waiter.completion, value] {
            // The token is checked when the posted call runs, not when it is queued, so a caller
            // that went away in between is not called.
            if (!token.expired()) {
                completion(value);
            }
        });
}

// Stores a render's result and answers everyone who waited for it.
template <typename Key, typename Value>
void RenderService::finish(LRUCache<Key, Value>& cache,
                           std::unordered_map<Key, Waiters<Value>>& inflight, const Key& key,
                           const std::optional<Value>& result) {
    if (result) {
        // The cache is filled before the in-flight entry goes, and within one executor job, so a
        // later request for the key finds either the running render or its picture. An empty
        // result is not stored.
        cache.setValue(*result, key, result->image.byteCost());
    }
    const auto running = inflight.find(key);
    if (running == inflight.end()) {
        return;
    }
    // The waiters are moved out first, since erasing the entry destroys the list it holds.
    const Waiters<Value> waiters = std::move(running->second);
    inflight.erase(running);
    for (const Waiter<Value>& waiter : waiters) {
        answer(waiter, result);
    }
}

// ---- Keys ----

std::string RenderService::layerKey(const std::string& contentKey, double scale,
                                    std::int64_t generation) {
    // The generation is part of the key, so a layer stored under generation 3 is never found by a
    // request for generation 4, even if content and scale are equal.
    return LayerCache::key(contentKey, scale) + "|" + std::to_string(generation);
}

std::string RenderService::backgroundKey(const ComposedSlide& slide, double scale) {
    std::string key;
    // Two slides with fills A and B on target T give "A;B|T|2|true", and one fill A across both
    // gives "A|T|2|false". The count separates a fill across two slides from the same fill across
    // three, and the flag separates a spanning fill from a slice where there is only one slide.
    for (const Fill& fill : boardFills(slide)) {
        if (!key.empty()) {
            key += ';';
        }
        key += canonicalJSON(encodeJSON(fill), JSONLayout::compact);
    }
    key += '|' + slide.target.id;
    key += '|' + std::to_string(slide.slideIDs.size());
    key += slide.spanningBackground ? "|false" : "|true";
    // The key's last field is the scale the background is painted at.
    return LayerCache::key(key, backgroundScale(slide, scale));
}

// ---- Slides ----

void RenderService::cached(const RenderKey& key, RenderCaller caller,
                           Completion<RenderResult> completion) {
    onExecutor(
        [this, key, waiter = Waiter<RenderResult>{std::move(caller), std::move(completion)}] {
            // Answers from the cache alone: a miss gives an empty value at once, without starting
            // a render or joining one that is running.
            answer(waiter, slides_.value(key));
        });
}

void RenderService::render(const RenderKey& key, std::shared_ptr<const Project> project,
                           fs::path root, RenderCaller caller,
                           Completion<RenderResult> completion) {
    onExecutor([this, key, project = std::move(project), root = std::move(root),
                waiter = Waiter<RenderResult>{std::move(caller), std::move(completion)}]() mutable {
        // The order makes equal requests share work: if three arrive while nothing is cached, the
        // first starts the render, the other two join its list, and finish answers all three.
        if (std::optional<RenderResult> hit = slides_.value(key)) {
            answer(waiter, hit);
        } else if (const auto running = inflight_.find(key); running != inflight_.end()) {
            running->second.push_back(std::move(waiter));
        } else {
            startRender(key, std::move(project), std::move(root), std::move(waiter));
        }
    });
}

void RenderService::startRender(const RenderKey& key, std::shared_ptr<const Project> project,
                                fs::path root, Waiter<RenderResult> waiter) {
    std::optional<Subject> found = subject(key, *project);
    // Answered before an in-flight entry exists, so a key that names nothing leaves no list behind
    // for later requests to join.
    if (!found) {
        answer(waiter, std::optional<RenderResult>());
        return;
    }
    // The entry has to exist before the job is submitted: requests from now on join it, and finish
    // finds its waiters there however soon the render ends.
    inflight_[key].push_back(std::move(waiter));
    // The render reads only the values it captured; only its hand-back knows
    // the service, which joins the pool before it goes.
    pool_->submit([this, key, project = std::move(project), root = std::move(root),
                   found = std::move(*found), slide = functions_.slide,
                   frame = functions_.motionFrame] {
        // An error becomes an empty result, so finish still runs; without it the entry would stay
        // and later requests for the key would wait on a render that has ended.
        std::optional<RenderResult> result = attempt([&] {
            return found.moving
                       ? frame(*project, root, *found.moving, key.locale,
                               timeOf(key, *found.moving), key.scale)
                       : slide(*project, root, found.slide, found.target, key.locale, key.scale);
        });
        // The pool thread touches neither the cache nor the map; it only passes the result on.
        onExecutor(
            [this, key, result = std::move(result)] { finish(slides_, inflight_, key, result); });
    });
}

// ---- Layouts ----

void RenderService::layout(const RenderKey& key, std::shared_ptr<const Project> project,
                           fs::path root, RenderCaller caller,
                           Completion<ComposedSlide> completion) {
    onExecutor([this, key, project = std::move(project), root = std::move(root),
                waiter = Waiter<ComposedSlide>{std::move(caller), std::move(completion)}] {
        // Needs no in-flight list: on the single-worker executor an equal request runs after this
        // one and finds the layout in the cache.
        answer(waiter, layoutNow(key, *project, root));
    });
}

std::optional<ComposedSlide> RenderService::layoutNow(const RenderKey& key, const Project& project,
                                                      const fs::path& root) {
    if (std::optional<ComposedSlide> hit = layouts_.value(key)) {
        return hit;
    }
    const std::optional<Subject> found = subject(key, project);
    if (!found) {
        return std::nullopt;
    }
    std::optional<ComposedSlide> composed;
    if (found->moving) {
        // The motion layout can throw or come back empty. value_or flattens both cases into an
        // empty composed, and the still board is then laid out instead.
        composed = attempt([&] {
                       return functions_.motionLayout(project, root, *found->moving, key.locale,
                                                      timeOf(key, *found->moving));
                   }).value_or(std::nullopt);
    }
    if (!composed) {
        composed = attempt([&] {
            return functions_.layout(project, root, found->slide, found->target, key.locale);
        });
    }
    if (composed) {
        // Entered at cost 0, where pictures enter at their size in bytes.
        layouts_.setValue(*composed, key, 0);
    }
    return composed;
}

// ---- Layers ----

void RenderService::layer(const ElementLayout& element, double scale, std::int64_t generation,
                          RenderCaller caller, Completion<LayerImage> completion) {
    onExecutor([this, element, scale, generation,
                waiter = Waiter<LayerImage>{std::move(caller), std::move(completion)}]() mutable {
        // The key is made from the content key, not from the element's id, so elements with equal
        // content share one layer at the same scale and generation.
        const std::string key = layerKey(element.contentKey, scale, generation);
        if (std::optional<LayerImage> hit = layers_.value(key)) {
            answer(waiter, hit);
        } else if (const auto running = inflightLayers_.find(key);
                   running != inflightLayers_.end()) {
            running->second.push_back(std::move(waiter));
        } else {
            startLayer(key, element, scale, std::move(waiter));
        }
    });
}

void RenderService::startLayer(const std::string& key, const ElementLayout& element, double scale,
                               Waiter<LayerImage> waiter) {
    // Listed before the job is submitted, for the same reason as in startRender.
    inflightLayers_[key].push_back(std::move(waiter));
    pool_->submit([this, key, element, scale, paint = functions_.layer] {
        std::optional<LayerImage> result = attempt([&] {
            return LayerImage{key, paint(element, scale)};
        });
        onExecutor([this, key, result = std::move(result)] {
            finish(layers_, inflightLayers_, key, result);
        });
    });
}

// ---- Backgrounds ----

void RenderService::background(const ComposedSlide& slide, double scale, RenderCaller caller,
                               Completion<LayerImage> completion) {
    onExecutor([this, slide, scale,
                waiter = Waiter<LayerImage>{std::move(caller), std::move(completion)}] {
        answer(waiter, backgroundNow(slide, scale));
    });
}

std::optional<LayerImage> RenderService::backgroundNow(const ComposedSlide& slide, double scale) {
    // A fill JSON cannot carry (a number that is not finite) names no entry.
    const std::optional<std::string> key = attempt([&] { return backgroundKey(slide, scale); });
    if (!key) {
        return std::nullopt;
    }
    if (std::optional<LayerImage> hit = backgrounds_.value(*key)) {
        return hit;
    }
    std::optional<LayerImage> painted = attempt([&] {
        // Painted at the scale that backgroundKey wrote into the key. A plain background asked for
        // at 1 and then at 2 is therefore painted once and found the second time.
        return LayerImage{*key, functions_.background(slide, backgroundScale(slide, scale))};
    });
    if (painted) {
        // Stored only when painting succeeded, so a failed background is tried again on the next
        // request.
        backgrounds_.setValue(*painted, *key, painted->image.byteCost());
    }
    return painted;
}

// ---- Invalidation ----

void RenderService::invalidateAll(RenderCaller caller, std::function<void()> done) {
    // Wrapping done as a completion that ignores its value sends it through answer, so it runs on
    // the caller's runtime and only while the caller's token lives.
    onExecutor([this, waiter = Waiter<bool>{std::move(caller), [done = std::move(done)](auto) {
                                                if (done) {
                                                    done();
                                                }
                                            }}] {
        // Only the caches are emptied; the in-flight maps stay, because their waiters are still
        // owed an answer.
        slides_.removeAll();
        layouts_.removeAll();
        layers_.removeAll();
        backgrounds_.removeAll();
        // Posted after the four caches are empty, which filesDidChange relies on when it moves its
        // generation in done.
        answer(waiter, std::optional(true));
    });
}

}  // namespace kelto::app
