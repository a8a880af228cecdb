#include <benchmark/benchmark.h>

#include "KeltoKit/Platform/Drawing/Blur.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"

namespace {

// The blur's cost per pixel should stay flat as σ grows past the direct
// kernels (box passes take over).
void gaussianBlurBySigma(benchmark::State& state) {
    const double sigma = static_cast<double>(state.range(0));
    kelto::PixelBuffer pixels(1320, 1000, kelto::PixelFormat::argb32);
    for (auto _ : state) {
        kelto::gaussianBlur(pixels, sigma, kelto::BlurEdges::clamped);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels.width() * pixels.height());
}
BENCHMARK(gaussianBlurBySigma)->Arg(1)->Arg(3)->Arg(8)->Arg(60)->Arg(400)->UseRealTime();

// A device-sized card with a soft shadow on a phone-sized layer.
void shadowedCard(benchmark::State& state) {
    const double blur = static_cast<double>(state.range(0));
    for (auto _ : state) {
        kelto::Canvas canvas(1320, 2868, kelto::CanvasKind::transparent);
        canvas.setShadow({0, -0.3 * blur}, blur, {0, 0, 0, 0.25});
        canvas.fill(kelto::continuousRect(kelto::Rect(160, 300, 1000, 2200), 160),
                    {0.1, 0.1, 0.12, 1});
        benchmark::DoNotOptimize(std::move(canvas).finish());
    }
}
BENCHMARK(shadowedCard)->Arg(12)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
