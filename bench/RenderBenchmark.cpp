// How much slower than writing a PNG a whole render is: the sample's first
// slide rendered at the 6.9-inch iPhone size and written as PNG, against the
// same image only encoded with the same encoder and settings (the floor no
// renderer can beat).
//
//   build/bench/RenderBenchmark [package] [runs]
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Images.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "BenchTiming.hpp"

namespace {

using kelto::bench::median;
using kelto::bench::millisecondsOf;

namespace fs = std::filesystem;

}  // namespace

int main(int argc, char** argv) {
    using namespace kelto;
    const fs::path package = argc > 1 ? fs::path(argv[1]) : fs::path(KELTO_SAMPLE_PACKAGE);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    try {
        const Project project = FileProjectStore(package).load();
        if (project.slides.empty()) {
            std::cerr << "The package has no slides.\n";
            return 1;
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
        std::vector<double> warm, encodeAlone;
        for (int run = 0; run < runs; ++run) {
            warm.push_back(millisecondsOf(renderAndWrite));
        }
        for (int run = 0; run < runs; ++run) {
            encodeAlone.push_back(
                millisecondsOf([&] { Images::write(*image, output, ImageType::png()); }));
        }
        fs::remove(output);

        std::cout << "render+write cold: " << fixed(cold, 1) << " ms\n"
                  << "render+write warm median: " << fixed(median(warm), 1) << " ms\n"
                  << "encode alone median: " << fixed(median(encodeAlone), 1) << " ms\n"
                  << "ratio " << fixed(median(warm) / median(encodeAlone), 2) << "\n";
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
