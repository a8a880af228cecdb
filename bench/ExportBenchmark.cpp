// A full export of a set of 10 slides × 4 targets × 5 locales (200 PNGs at
// store size), with oneTBB held to one thread and then given every core:
// the speed-up of the parallel export and the peak memory it costs.
//
// Each configuration runs in a process of its own, so that its peak memory
// is its own; a process exports once to warm up, then once timed into a
// fresh folder. It runs as `kelto export` does, the whole process one burst
// of work, or with --server as `kelto mcp` does, each export a burst of its
// own that gives back what it took: the timed export is then a server's
// second. Last, the sample package as it is, videos included, is exported
// once on every core in a process of its own: what `kelto export` costs a
// user.
//
// Besides times, each prints the page faults of its timed export: their
// count hardly moves with the machine's load, so it tells two builds apart
// where the times on a busy machine cannot.
//
//   build/bench/ExportBenchmark [package]          all configurations
//   build/bench/ExportBenchmark --threads N [--server] [package]
//                                                  one, in this process
//   build/bench/ExportBenchmark --whole [package]  the package as it is
#include <stdlib.h>
#include <sys/resource.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Export/Exporter.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Process/FreedMemory.hpp"
#include "KeltoKit/Platform/Process/Shell.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "BenchTiming.hpp"
#include "ScratchFolder.hpp"

namespace {

using namespace kelto;
using bench::ScratchFolder;
namespace fs = std::filesystem;

constexpr int slideCount = 10;
const std::vector<std::string> locales = {"en-US", "de-DE", "fr-FR", "es-ES", "ja-JP"};

std::vector<StoreTarget> benchmarkTargets() {
    return {StoreTarget::iphone69(), StoreTarget::ipad13(), StoreTarget::playPhone(),
            StoreTarget::playTablet10()};
}

// The sample grown to the benchmark's set: its slides repeated under ids and
// headlines of their own, and its first capture for every locale.
FileProjectStore makePackage(const fs::path& sample, const fs::path& folder) {
    Project project = FileProjectStore(sample).load();
    const std::vector<Slide> designs = project.slides;
    project.slides.clear();
    for (int index = 0; index < slideCount; ++index) {
        Slide slide = designs[static_cast<std::size_t>(index) % designs.size()];
        slide.id = "slide-" + std::to_string(index + 1);
        std::map<std::string, std::string> headlines;
        for (const std::string& locale : locales) {
            headlines[locale] = "Headline **" + std::to_string(index + 1) + "** in " + locale;
        }
        slide.headline = LocalizedText(headlines);
        project.slides.push_back(slide);
    }
    project.locales = locales;
    project.targets.clear();
    for (const StoreTarget& target : benchmarkTargets()) {
        project.targets.push_back(target.id);
    }
    project.creatives.clear();
    project.spreads.clear();

    const FileProjectStore store(folder / "Bench.kelto");
    store.create(project);
    for (const std::string& locale : locales) {
        fs::create_directories(store.capturesDir() / locale);
        fs::copy_file(sample / "captures/en-US/home.png", store.capturesDir() / locale / "home.png",
                      fs::copy_options::overwrite_existing);
    }
    return store;
}

double peakRSSMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The process's page faults so far. Unlike its times, their count is the same
// on a busy machine as on a quiet one, and each is time the kernel holds the
// process's memory map while the export's other threads wait for it.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// How the process sets its memory up, as the program it stands for does.
enum class Program { oneExport, server };

void setUp(Program program) {
    if (program == Program::server) {
        limitThreadHeaps();
    } else {
        WorkBurst::beginForProgram();
    }
}

// One configuration: prints "wall_ms <t> peak_rss_mb <m> png_ms <p> faults
// <f> warm_up_faults <w>".
int runOne(int threads, Program program, const fs::path& sample) {
    setUp(program);
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(threads));
    const ScratchFolder scratch("kelto-export-bench-");
    const FileProjectStore store = makePackage(sample, scratch.path());
    const Project project = store.load();
    const Exporter exporter{SlideRenderer(DeviceCatalog::shared())};
    const auto exportInto = [&](const std::string& name) {
        return exporter.exportProject(project, store, benchmarkTargets(), std::nullopt,
                                      ExportLayout::kelto, scratch.path() / name);
    };
    const long before = pageFaults();
    exportInto("warm-up");
    const long warmUpFaults = pageFaults() - before;
    ExportSummary summary;
    const double wall = bench::millisecondsOf([&] { summary = exportInto("timed"); });
    const long faults = pageFaults() - before - warmUpFaults;

    // The encoder's share: one written image of each target encoded again.
    double encoding = 0;
    for (const StoreTarget& target : benchmarkTargets()) {
        const std::string suffix = "/" + target.id + "/en-US/01-slide-1.png";
        const auto file = std::ranges::find_if(
            summary.files, [&](const std::string& path) { return path.ends_with(suffix); });
        if (file != summary.files.end()) {
            const Image image = Images::load(*file);
            encoding +=
                bench::millisecondsOf([&] { Images::encode(image, ImageType::png(), 0.9); });
        }
    }
    const double encodingPerExport =
        encoding * static_cast<double>(slideCount) * static_cast<double>(locales.size());
    std::cout << "files " << summary.files.size() << " wall_ms " << fixed(wall, 0)
              << " peak_rss_mb " << fixed(peakRSSMegabytes(), 0) << " png_ms "
              << fixed(encodingPerExport, 0) << " faults " << faults << " warm_up_faults "
              << warmUpFaults << "\n";
    return 0;
}

// The package as it is, every target, creative and video, exported once into
// a copy: prints "files <n> wall_ms <t> peak_rss_mb <m>".
int runWhole(const fs::path& sample) {
    setUp(Program::oneExport);
    const ScratchFolder scratch("kelto-export-bench-");
    const fs::path copy = scratch.path() / sample.filename();
    fs::copy(sample, copy, fs::copy_options::recursive);
    const FileProjectStore store(copy);
    const Project project = store.load();
    const Exporter exporter{SlideRenderer(DeviceCatalog::shared())};
    ExportSummary summary;
    const double wall = bench::millisecondsOf([&] {
        summary =
            exporter.exportProject(project, store, std::nullopt, std::nullopt, ExportLayout::kelto);
    });
    std::cout << "files " << summary.files.size() << " wall_ms " << fixed(wall, 0)
              << " peak_rss_mb " << fixed(peakRSSMegabytes(), 0) << "\n";
    return 0;
}

std::map<std::string, double> fieldsOf(const std::string& line) {
    std::map<std::string, double> fields;
    std::istringstream words(line);
    std::string key;
    double value = 0;
    while (words >> key >> value) {
        fields[key] = value;
    }
    return fields;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        if (arguments.size() >= 2 && arguments[0] == "--threads") {
            const bool server = arguments.size() >= 3 && arguments[2] == "--server";
            const std::size_t packageAt = server ? 3 : 2;
            const fs::path sample = arguments.size() > packageAt ? fs::path(arguments[packageAt])
                                                                 : fs::path(KELTO_SAMPLE_PACKAGE);
            return runOne(std::max(1, std::atoi(arguments[1].c_str())),
                          server ? Program::server : Program::oneExport, sample);
        }
        if (!arguments.empty() && arguments[0] == "--whole") {
            return runWhole(arguments.size() > 1 ? fs::path(arguments[1])
                                                 : fs::path(KELTO_SAMPLE_PACKAGE));
        }
        const std::string sample = !arguments.empty() ? arguments[0] : KELTO_SAMPLE_PACKAGE;
        const int cores = tbb::info::default_concurrency();
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        std::map<int, std::map<std::string, double>> results;
        for (const int threads : {1, cores}) {
            const std::string line =
                Shell::run(self, {"--threads", std::to_string(threads), sample}, 3600);
            results[threads] = fieldsOf(line);
            std::cout << "threads " << threads << ": " << line;
        }
        const double speedup = results[1]["wall_ms"] / results[cores]["wall_ms"];
        std::cout << "png_share " << fixed(results[1]["png_ms"] / results[1]["wall_ms"] * 100, 0)
                  << " % of one thread's export\n";
        std::cout << "speedup " << fixed(speedup, 2) << " on " << cores << " cores ("
                  << fixed(speedup / cores, 2) << ")\n";
        std::cout << "peak_rss_mb "
                  << fixed(std::max(results[1]["peak_rss_mb"], results[cores]["peak_rss_mb"]), 0)
                  << "\n";
        std::cout << "a server's second export, threads " << cores << ": "
                  << Shell::run(self, {"--threads", std::to_string(cores), "--server", sample},
                                3600);
        std::cout << "whole package, videos included: "
                  << Shell::run(self, {"--whole", sample}, 3600);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
