/*
 * Times the canonical JSON writer over a generated tree and, in the other direction, the parsing
 * and decoding of such text into a JSONValue. Each benchmark builds its input before the timed
 * loop, so neither the tree nor, for the decoder, the writing of its text counts towards the
 * result. Both report throughput in bytes of JSON text, which makes the runs of 100 and 5000
 * objects comparable.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/JSONValue.hpp"

namespace {

// A tree shaped like a large project: many objects of mixed members.
nlohmann::json largeTree(int objects) {
    nlohmann::json slides = nlohmann::json::array();
    for (int index = 0; index < objects; ++index) {
        slides.push_back({
            {"id", "slide-" + std::to_string(index)},
            {"headline", {{"en-US", "Plan your week *in minutes*"}, {"de-DE", "Plane deine Woche"}}},
            {"device", {{"screenshot", "captures/{locale}/home.png"}, {"scale", 0.86}}},
            {"rotation", static_cast<double>(index % 7)},
            {"elements", nlohmann::json::array({{{"kind", "symbol"}, {"size", 64.5}}})},
        });
    }
    return {{"schemaVersion", 5}, {"appName", "Benchmark"}, {"slides", slides}};
}

void canonicalWriter(benchmark::State& state) {
    const nlohmann::json tree = largeTree(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = kelto::canonicalJSON(tree);
        // The tree does not change, so each pass writes the same number of bytes and the last size
        // times the iterations gives the total.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(canonicalWriter)->Arg(100)->Arg(5000);

void parseAndDecodeTree(benchmark::State& state) {
    const std::string text = kelto::canonicalJSON(largeTree(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const auto value = kelto::decodeJSON<kelto::JSONValue>(text);
        benchmark::DoNotOptimize(&value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parseAndDecodeTree)->Arg(100)->Arg(5000);

}  // namespace
