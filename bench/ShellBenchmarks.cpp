#include <benchmark/benchmark.h>

#include <string>

#include "KeltoKit/Platform/Process/Shell.hpp"

namespace {

// What one call costs beyond the child's own work: starting it, polling it
// and collecting it.
void runTrue(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelto::Shell::runData("/bin/true", {}, 30));
    }
}
BENCHMARK(runTrue)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A child whose output is many times what a pipe holds, as a device listing
// or a screenshot on standard output is.
void runOneMegabyte(benchmark::State& state) {
    for (auto _ : state) {
        const auto output =
            kelto::Shell::runData("/usr/bin/head", {"-c", "1048576", "/dev/zero"}, 30);
        if (output.size() != 1048576) {
            state.SkipWithError("short output");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1048576);
}
BENCHMARK(runOneMegabyte)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
