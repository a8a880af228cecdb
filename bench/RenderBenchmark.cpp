// How much a render and its PNG cost against what a conventional renderer
// pays only to encode the picture: the first slide of the sample (then of
// the package given) rendered at the 6.9-inch iPhone size and written as
// PNG, against the same image written by libpng alone, single-threaded at
// level 6 (the floor such a renderer cannot beat).
//
// Printed as medians: render + write warm; our PNG write alone; libpng's
// write; the sizes of the two files; then `writer` (ours ÷ libpng's) and
// `ratio` (render + write ÷ libpng's). `ratio` stays the last line, since
// scripts read it.
//
//   build/bench/RenderBenchmark [package] [runs]   (package "" for the sample alone)
//   build/bench/RenderBenchmark --help             how it is run, and nothing run
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "BenchTiming.hpp"
#include "TestSupport/LibpngReference.hpp"

namespace {

using namespace kelto;
using kelto::bench::median;
using kelto::bench::millisecondsOf;
using kelto::testing::libpngEncoding;
using kelto::testing::libpngRows;

namespace fs = std::filesystem;

std::string_view text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void measure(const fs::path& package, int runs) {
    const Project project = FileProjectStore(package).load();
    if (project.slides.empty()) {
        throw std::runtime_error("The package has no slides.");
    }
    const Slide& slide = project.slides.front();
    const StoreTarget& target = StoreTarget::iphone69();
    const std::string locale = project.locales.empty() ? "en-US" : project.locales.front();
    const fs::path output = fs::temp_directory_path() / "kelto-render-benchmark.png";
    const SlideRenderer renderer(DeviceCatalog::shared());

    std::optional<Image> image;
    const auto renderAndWrite = [&] {
        image = renderer.render(project, package, slide, target, locale, 1.0).image;
        Images::write(*image, output, ImageType::png());
    };
    const double cold = millisecondsOf(renderAndWrite);
    // Both writers get the same file write; libpng is handed its rows ready,
    // which favours it slightly.
    const std::vector<std::uint8_t> rows = libpngRows(*image);
    std::vector<std::uint8_t> ours, libpngs;
    std::vector<double> warm, oursAlone, libpngAlone;
    // Interleaved, so that a change in the machine's load hits all three.
    for (int run = 0; run < runs; ++run) {
        warm.push_back(millisecondsOf(renderAndWrite));
        oursAlone.push_back(millisecondsOf([&] {
            ours = Images::encode(*image, ImageType::png(), 0.9);
            AtomicFile::write(output, text(ours));
        }));
        libpngAlone.push_back(millisecondsOf([&] {
            libpngs = libpngEncoding(*image, rows);
            AtomicFile::write(output, text(libpngs));
        }));
    }
    fs::remove(output);

    const double a = median(warm);
    const double b = median(oursAlone);
    const double c = median(libpngAlone);
    std::cout << package.filename().string() << ", first slide, " << image->width() << "\u00d7"
              << image->height() << "\n"
              << "render+write cold: " << fixed(cold, 1) << " ms\n"
              << "render+write warm median: " << fixed(a, 1) << " ms\n"
              << "our PNG write median: " << fixed(b, 1) << " ms, " << ours.size() << " bytes\n"
              << "libpng level-6 write median: " << fixed(c, 1) << " ms, " << libpngs.size()
              << " bytes\n"
              << "size " << fixed(static_cast<double>(ours.size()) / libpngs.size(), 3) << "\n"
              << "writer " << fixed(b / c, 2) << "\n"
              << "ratio " << fixed(a / c, 2) << "\n";
}

// How the program is run, printed for --help and with a usage error.
constexpr std::string_view usage =
    "usage: RenderBenchmark [package] [runs]   the sample, then the package (\"\" for none)\n"
    "       RenderBenchmark --help             this text\n"
    "Runs are 15 when not given.\n";

// What the command line asks for; none when it asks for something else.
struct Request {
    bool help = false;
    std::string package;
    int runs = 15;
};

std::optional<Request> requestOf(const std::vector<std::string>& arguments) {
    Request request;
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        request.help = true;
        return request;
    }
    // An option it does not know is no package, and runs are a whole number.
    if (arguments.size() > 2 || (!arguments.empty() && arguments[0].starts_with('-'))) {
        return std::nullopt;
    }
    if (!arguments.empty()) {
        request.package = arguments[0];
    }
    if (arguments.size() == 2) {
        const std::string& runs = arguments[1];
        const auto [end, failure] =
            std::from_chars(runs.data(), runs.data() + runs.size(), request.runs);
        if (failure != std::errc() || end != runs.data() + runs.size() || request.runs < 1) {
            return std::nullopt;
        }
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
    if (request->help) {
        std::cout << usage;
        return 0;
    }
    // As `kelto render` does, so that the figures are its own.
    kelto::WorkBurst::beginForProgram();
    const int runs = request->runs;
    try {
        measure(KELTO_SAMPLE_PACKAGE, runs);
        // An empty package leaves the sample alone, so that runs can be given.
        if (!request->package.empty()) {
            std::cout << "\n";
            measure(request->package, runs);
        }
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
