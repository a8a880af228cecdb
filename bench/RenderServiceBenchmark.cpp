// What the editor's prewarm costs through the rendering service: every slide
// of the sample laid out and every element layer rendered at the canvas scale
// 0.5, once with the service's caches empty (cold) and once again from them
// (warm). The engine's own process-wide caches (pictures, fonts) stay warm
// after the first run, so cold measures the service's work, not the disk.
//
//   build/bench/RenderServiceBenchmark [package] [runs]
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "BenchTiming.hpp"
#include "KeltoApp/Document/RenderService.hpp"

namespace {

using namespace kelto;
using kelto::bench::median;
using kelto::bench::millisecondsOf;
namespace fs = std::filesystem;

// A main thread of the benchmark's own: answers queue up until it takes them.
class WaitingRuntime : public app::Runtime {
public:
    ActivityTime now() const override { return {}; }
    app::PendingCallHandle after(double, Job) override { return nullptr; }
    void post(Job call) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        arrived_.notify_one();
    }
    void background(Job job, Job done) override {
        job();
        post(std::move(done));
    }

    // Runs answers as they come until `done` holds.
    template <typename Done>
    void runUntil(Done done) {
        while (!done()) {
            Job call;
            {
                std::unique_lock lock(mutex_);
                arrived_.wait(lock, [this] { return !calls_.empty(); });
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Job> calls_;
};

constexpr double canvasScale = 0.5;

// Lays out every slide, then renders every layer of every layout, all
// requests in flight at once as the windows of the editor make them.
std::size_t prewarm(app::RenderService& service, WaitingRuntime& runtime,
                    const std::shared_ptr<const Project>& project, const fs::path& root,
                    const std::string& target, const std::string& locale) {
    const auto token = std::make_shared<int>(0);
    const app::RenderCaller caller{.runtime = &runtime, .token = token};
    std::vector<ComposedSlide> layouts;
    std::size_t answered = 0;
    for (const Slide& slide : project->slides) {
        const app::RenderKey key{.fingerprint = "bench",
                                 .slideID = slide.id,
                                 .target = target,
                                 .locale = locale,
                                 .scale = canvasScale};
        service.layout(key, project, root, caller, [&](std::optional<ComposedSlide> layout) {
            ++answered;
            if (layout) {
                layouts.push_back(std::move(*layout));
            }
        });
    }
    runtime.runUntil([&] { return answered == project->slides.size(); });

    std::size_t asked = 0;
    std::size_t rendered = 0;
    answered = 0;
    for (const ComposedSlide& layout : layouts) {
        for (const ElementLayout& element : layout.elements) {
            ++asked;
            service.layer(element, canvasScale, 0, caller,
                          [&](const std::optional<app::LayerImage>& image) {
                              ++answered;
                              rendered += image ? 1 : 0;
                          });
        }
    }
    runtime.runUntil([&] { return answered == asked; });
    return rendered;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path package = argc > 1 ? fs::path(argv[1]) : fs::path(KELTO_SAMPLE_PACKAGE);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    try {
        const auto project = std::make_shared<const Project>(FileProjectStore(package).load());
        const std::string target =
            project->targets.empty() ? StoreTarget::iphone69().id : project->targets.front();
        const std::string locale = project->locales.empty() ? "en-US" : project->locales.front();
        WaitingRuntime runtime;
        app::RenderService service{SlideRenderer(DeviceCatalog::shared())};

        std::size_t layers = prewarm(service, runtime, project, package, target, locale);
        std::vector<double> cold;
        std::vector<double> warm;
        for (int run = 0; run < runs; ++run) {
            bool cleared = false;
            service.invalidateAll({.runtime = &runtime, .token = project},
                                  [&cleared] { cleared = true; });
            runtime.runUntil([&] { return cleared; });
            cold.push_back(millisecondsOf(
                [&] { layers = prewarm(service, runtime, project, package, target, locale); }));
            warm.push_back(millisecondsOf(
                [&] { prewarm(service, runtime, project, package, target, locale); }));
        }
        service.shutDown();
        std::cout << project->slides.size() << " slides, " << layers << " layers at "
                  << fixed(canvasScale, 1) << "\n"
                  << "cold median: " << fixed(median(cold), 1) << " ms\n"
                  << "warm median: " << fixed(median(warm), 2) << " ms\n";
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
