// The sample's creative in motion: one layout at rest, one inside the
// transition that changes its headline (two boards and the hand-over), and
// a filmstrip of 8 frames 2400 px wide. Medians of 5 repetitions.
//
//   build/bench/CreativeMotionBenchmarks
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

namespace {

struct Sample {
    std::filesystem::path root = KELTO_SAMPLE_PACKAGE;
    kelto::Project project = kelto::FileProjectStore(root).load();
    kelto::Creative creative = *project.creative("header");
};

const Sample& sample() {
    static const Sample loaded;
    return loaded;
}

// Its scenes last 3 s and hand over for the last 1.1 s of each.
void layoutAt(benchmark::State& state, double time) {
    const Sample& header = sample();
    const kelto::SlideLayoutEngine engine(kelto::DeviceCatalog::shared());
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelto::MotionRenderer::layout(
            engine, header.project, header.root, header.creative, "en-US", time));
    }
}

void layoutAtRest(benchmark::State& state) {
    layoutAt(state, 1.0);
}

void layoutInTransition(benchmark::State& state) {
    layoutAt(state, 2.45);
}

void filmstrip(benchmark::State& state) {
    const Sample& header = sample();
    const kelto::SlideRenderer renderer(kelto::DeviceCatalog::shared());
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelto::MotionRenderer::filmstrip(
            renderer, header.project, header.root, header.creative, "en-US", 8, 2400, false));
    }
}

}  // namespace

BENCHMARK(layoutAtRest)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(layoutInTransition)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(filmstrip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
