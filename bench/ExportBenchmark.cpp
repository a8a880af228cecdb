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
//   build/bench/ExportBenchmark --help             this, and nothing run
#include <stdlib.h>
#include <sys/resource.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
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

// How the program is run, printed for --help and with a usage error.
constexpr std::string_view usage =
    "usage: ExportBenchmark [package]                         all configurations\n"
    "       ExportBenchmark --threads N [--server] [package]  one, in this process\n"
    "       ExportBenchmark --whole [package]                 the package as it is\n"
    "       ExportBenchmark --help                            this text\n"
    "The package is the sample's when none is given.\n";

// What the command line asks for; none when it asks for something else.
struct Request {
    enum class Kind { all, one, whole, help } kind = Kind::all;
    int threads = 0;
    bool server = false;
    fs::path package = KELTO_SAMPLE_PACKAGE;
};

std::optional<Request> requestOf(const std::vector<std::string>& arguments) {
    Request request;
    std::span<const std::string> rest(arguments);
    if (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h")) {
        request.kind = Request::Kind::help;
        return request;
    }
    if (!rest.empty() && rest[0] == "--threads") {
        if (rest.size() < 2) {
            return std::nullopt;
        }
        const std::string& count = rest[1];
        const auto [end, failure] =
            std::from_chars(count.data(), count.data() + count.size(), request.threads);
        if (failure != std::errc() || end != count.data() + count.size() || request.threads < 1) {
            return std::nullopt;
        }
        request.kind = Request::Kind::one;
        rest = rest.subspan(2);
        if (!rest.empty() && rest[0] == "--server") {
            request.server = true;
            rest = rest.subspan(1);
        }
    } else if (!rest.empty() && rest[0] == "--whole") {
        request.kind = Request::Kind::whole;
        rest = rest.subspan(1);
    }
    // An option it does not know is no package: "--help" with more after it,
    // say, is a mistake to show, not a folder to look for.
    if (rest.size() > 1 || (!rest.empty() && rest[0].starts_with('-'))) {
        return std::nullopt;
    }
    if (!rest.empty()) {
        request.package = rest[0];
    }
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Request> request =
        requestOf(std::vector<std::string>(argv + 1, argv + argc));
    if (!request) {
        std::cerr << usage;
        return 64;
    }
    try {
        switch (request->kind) {
        case Request::Kind::help:
            std::cout << usage;
            return 0;
        case Request::Kind::one:
            return runOne(request->threads, request->server ? Program::server : Program::oneExport,
                          request->package);
        case Request::Kind::whole:
            return runWhole(request->package);
        case Request::Kind::all:
            break;
        }
        const std::string sample = request->package.string();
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
