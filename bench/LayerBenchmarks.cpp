#include <benchmark/benchmark.h>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

namespace {

// A softened shape a phone wide, its blur a fraction (in percent) of its
// width up to the half that layout allows: the time should barely grow with
// the blur.
void softenedShapeLayer(benchmark::State& state) {
    const double width = 1000;
    kelto::ElementLayout element;
    element.kind = kelto::ElementLayout::Kind::shape;
    element.frame = kelto::Rect(0, 0, width, 1400);
    element.bleed = 100;
    element.content = kelto::ShapeSpec{.kind = kelto::ShapeKind::circle,
                                       .fill = kelto::Fill{kelto::Fill::Solid{{1, 0.4, 0.3, 1}}},
                                       .blur = width * static_cast<double>(state.range(0)) / 100};
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelto::LayerRenderer::render(element, 1));
    }
}
BENCHMARK(softenedShapeLayer)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
