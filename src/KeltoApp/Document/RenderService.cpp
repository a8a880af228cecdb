#include "KeltoApp/Document/RenderService.hpp"

#include <thread>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"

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
    std::optional<Slide> slide = project.board(key.slideID);
    std::optional<StoreTarget> target = StoreTarget::named(key.target);
    if (!target) {
        target = StoreTarget::canvas(key.target);
    }
    if (!slide || !target) {
        return std::nullopt;
    }
    std::optional<Creative> creative = project.creative(key.slideID);
    if (creative && !creative->motion) {
        creative.reset();
    }
    return Subject{std::move(*slide), std::move(*target), std::move(creative)};
}

// Renders on the main thread stay smooth while the machine's other cores
// render; one core is left to the main thread.
unsigned workerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 2 ? cores - 1 : 2;
}

}  // namespace

RenderService& RenderService::shared() {
    // Never destroyed: windows may ask for renders until the process ends.
    static RenderService* const service =
        std::make_unique<RenderService>(SlideRenderer(DeviceCatalog::shared()), workerCount())
            .release();
    return *service;
}

RenderService::RenderService(SlideRenderer renderer, unsigned workers)
    : renderer_(std::move(renderer)), workers_(workers) {}

RenderService::~RenderService() = default;

std::optional<RenderResult> RenderService::cached(const RenderKey& key) {
    std::lock_guard lock(cacheMutex_);
    return slides_.value(key);
}

void RenderService::render(const RenderKey& key, std::shared_ptr<const Project> project,
                           fs::path root, Runtime& runtime, Completion completion) {
    executor_.submit([this, key, project = std::move(project), root = std::move(root),
                      waiter = Waiter{&runtime, std::move(completion)}]() mutable {
        request(key, std::move(project), std::move(root), std::move(waiter));
    });
}

void RenderService::request(const RenderKey& key, std::shared_ptr<const Project> project,
                            fs::path root, Waiter waiter) {
    if (std::optional<RenderResult> hit = cached(key)) {
        waiter.runtime->post([completion = std::move(waiter.completion), hit = std::move(*hit)] {
            completion(hit);
        });
        return;
    }
    if (const auto running = inflight_.find(key); running != inflight_.end()) {
        running->second.push_back(std::move(waiter));
        return;
    }
    if (!subject(key, *project)) {
        waiter.runtime->post(
            [completion = std::move(waiter.completion)] { completion(std::nullopt); });
        return;
    }
    inflight_[key].push_back(std::move(waiter));
    workers_.submit([this, key, project = std::move(project), root = std::move(root)] {
        std::optional<RenderResult> result = renderNow(key, *project, root);
        executor_.submit(
            [this, key, result = std::move(result)]() mutable { finish(key, std::move(result)); });
    });
}

void RenderService::finish(const RenderKey& key, std::optional<RenderResult> result) {
    if (result) {
        std::lock_guard lock(cacheMutex_);
        slides_.setValue(*result, key, result->image.byteCost());
    }
    const auto running = inflight_.find(key);
    if (running == inflight_.end()) {
        return;
    }
    std::vector<Waiter> waiters = std::move(running->second);
    inflight_.erase(running);
    for (Waiter& waiter : waiters) {
        waiter.runtime->post(
            [completion = std::move(waiter.completion), result] { completion(result); });
    }
}

// An engine error is no reason to stop the editor: the picture is missing,
// and the next request tries again.
std::optional<RenderResult> RenderService::renderNow(const RenderKey& key, const Project& project,
                                                     const fs::path& root) const {
    const std::optional<Subject> found = subject(key, project);
    if (!found) {
        return std::nullopt;
    }
    try {
        if (found->moving) {
            const double time = key.time.value_or(posterTime(*found->moving->motion));
            CreativeFrame frame = MotionRenderer::frame(renderer_, project, root, *found->moving,
                                                        key.locale, time, key.scale);
            RenderReport report = SlideRenderer::report(frame.composed, frame.image);
            return RenderResult{std::move(frame.image), std::move(report)};
        }
        RenderOutput output =
            renderer_.render(project, root, found->slide, found->target, key.locale, key.scale);
        return RenderResult{std::move(output.image), std::move(output.report)};
    } catch (const KeltoError&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

void RenderService::invalidateAll() {
    std::lock_guard lock(cacheMutex_);
    slides_.removeAll();
}

}  // namespace kelto::app
