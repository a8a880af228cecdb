#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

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

// Words of everyday lengths, `length` characters of them.
std::string longText(std::size_t length) {
    static const std::string words = "plan your whole week with calm focus and fewer tabs ";
    std::string text;
    while (text.size() < length) {
        text += words;
    }
    text.resize(length);
    return text;
}

// A headline fitted into a phone's headline box, `range(0)` characters long:
// past the few hundred that can fit, the fitter's work must stay bounded.
void fitLongHeadline(benchmark::State& state) {
    const kelto::PangoTypesetter& typesetter = kelto::PangoTypesetter::shared();
    const std::string text = longText(static_cast<std::size_t>(state.range(0)));
    const kelto::TextLayout::Style style{.size = 120, .weight = kelto::FontWeight::bold};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            kelto::TextLayout::fit(typesetter, text, style, {1150, 560}, 0.55));
    }
}
BENCHMARK(fitLongHeadline)
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(20'000)
    ->Arg(2'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A whole slide whose headline is `text`, laid out and composited at full
// size: a text that cannot fit is drawn as far as it fits.
void renderHeadline(benchmark::State& state, const std::string& text, const std::string& locale) {
    kelto::Project project;
    project.locales = {locale};
    project.targets = {"ios.iphone-6.9"};
    kelto::Slide slide;
    slide.id = "long";
    slide.headline = kelto::LocalizedText(std::map<std::string, std::string>{{locale, text}});
    project.slides = {slide};
    const kelto::SlideRenderer renderer(kelto::DeviceCatalog::shared());
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.render(project, std::filesystem::temp_directory_path(),
                                                 slide, kelto::StoreTarget::iphone69(), locale, 1));
    }
}

// The headline `range(0)` characters long.
void renderLongHeadline(benchmark::State& state) {
    renderHeadline(state, longText(static_cast<std::size_t>(state.range(0))), "en-US");
}
BENCHMARK(renderLongHeadline)
    ->Arg(1'000)
    ->Arg(20'000)
    ->Arg(2'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Two million characters of Japanese (no spaces to break at) or Hebrew
// (right to left), with emphasis: as bounded as the Latin headline.
void renderHugeHeadlineInScript(benchmark::State& state, const std::string& words,
                                const std::string& locale) {
    std::string text;
    while (text.size() < 2'000'000) {
        text += words;
    }
    renderHeadline(state, text, locale);
}
BENCHMARK_CAPTURE(renderHugeHeadlineInScript, japanese,
                  "\u4E00\u9031\u9593\u306E**\u4E88\u5B9A**\u3092\u7ACB\u3066\u3088\u3046\u3002",
                  "ja")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// A million combining marks: one character of a million code points.
BENCHMARK_CAPTURE(renderHugeHeadlineInScript, marks, "\u0301", "en-US")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(renderHugeHeadlineInScript, hebrew,
                  "\u05EA\u05DB\u05E0\u05E0\u05D5 \u05D0\u05EA **\u05DB\u05DC** "
                  "\u05D4\u05E9\u05D1\u05D5\u05E2 ",
                  "he")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
