#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

// The editor lints the whole project after every change, so one lint must
// stay well inside a frame or two. Both run ten times and report the median.
namespace {

// 30 slides in 10 locales, with eyebrows, subheads, a component and a
// spread, and 3 looks: applying each look is two JSON round trips.
kelto::Project largeProject() {
    const std::vector<std::string> locales = {"en-US", "de-DE", "fr-FR", "es-ES", "it-IT",
                                              "ja-JP", "ko-KR", "pt-BR", "nl-NL", "sv-SE"};
    const auto text = [&](const std::string& words) {
        std::map<std::string, std::string> values;
        for (const std::string& locale : locales) {
            values[locale] = words + " (" + locale + ")";
        }
        return kelto::LocalizedText(values);
    };
    kelto::Project project;
    project.appName = "Large";
    project.locales = locales;
    project.targets = {"ios.iphone-6.9", "ios.iphone-duo", "ios.ipad-13", "play.phone"};
    for (int index = 0; index < 30; ++index) {
        kelto::Slide slide;
        slide.id = "slide-" + std::to_string(index);
        slide.headline = text("Plan your **whole week** in one place");
        slide.eyebrow = text("New");
        slide.subhead = text("Tasks, notes and reminders together");
        slide.elements = {kelto::decodeJSON<kelto::SlideElement>(
            R"({"id": "list", "kind": "component", "component": {"type": "checklist",
                "title": "Today", "items": ["Call Anna", "Groceries", "Gym"]}})")};
        project.slides.push_back(slide);
    }
    project.spreads = {kelto::Spread{.id = "pair", .slides = {"slide-0", "slide-1"}}};
    for (const std::string id : {"warm", "calm", "bold"}) {
        project.variants.push_back(kelto::Variant{
            .id = id,
            .patch = kelto::decodeJSON<kelto::JSONValue>(
                R"({"theme": {"accent": "#FF6B2C"}, "slides": {"slide-3": {"headline": "Hi"}}})")});
    }
    return project;
}

void lintSample(benchmark::State& state) {
    const kelto::Project sample = kelto::FileProjectStore(KELTO_SAMPLE_PACKAGE).load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelto::Linter::lint(sample));
    }
}
BENCHMARK(lintSample)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void lintLargeProject(benchmark::State& state) {
    const kelto::Project project = largeProject();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelto::Linter::lint(project));
    }
}
BENCHMARK(lintLargeProject)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

kelto::Project oneHeadline(const std::string& headline) {
    kelto::Project project;
    project.appName = "Long";
    project.locales = {"en-US"};
    project.targets = {"ios.iphone-6.9"};
    kelto::Slide slide;
    slide.id = "long";
    slide.headline = kelto::LocalizedText(headline);
    project.slides = {slide};
    return project;
}

// A headline of one long run of letters and hyphens, which an agent can
// store and the editor lints on every change: the web-address rule must read
// it in time linear in its length. The argument is its length in characters.
void lintLongHeadline(benchmark::State& state) {
    std::string headline;
    while (headline.size() < static_cast<std::size_t>(state.range(0))) {
        headline += "a-";
    }
    const kelto::Project project = oneHeadline(headline);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelto::Linter::lint(project));
    }
}
BENCHMARK(lintLongHeadline)->Arg(8'000)->Arg(32'000)->Unit(benchmark::kMillisecond);

// A headline of one run of digits: the price and discount rules must read it
// once, not once from each of its digits. The argument is its length.
void lintDigitsHeadline(benchmark::State& state) {
    const kelto::Project project =
        oneHeadline(std::string(static_cast<std::size_t>(state.range(0)), '7'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelto::Linter::lint(project));
    }
}
BENCHMARK(lintDigitsHeadline)->Arg(8'000)->Arg(16'000)->Arg(32'000)->Unit(benchmark::kMillisecond);

// A slide with one unknown key of the given length in bytes, as an agent
// may send by mistake: the check measures it against no known key, so it
// costs no more than reading it.
void schemaCheckLongKey(benchmark::State& state) {
    const nlohmann::json slide = {{"id", "long"},
                                  {std::string(static_cast<std::size_t>(state.range(0)), 'k'), 1}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelto::SchemaCheck::slide(slide));
    }
}
BENCHMARK(schemaCheckLongKey)->Arg(3 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
