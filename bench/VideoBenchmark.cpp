// How much rendering adds to encoding in a video: the sample's creative
// "header" with its loop set to 15 s at 30 fps, written whole, against the
// time spent inside the writer alone (conversion and encoding, measured by a
// sink around the real one). A ratio of 1.5 means laying out and compositing
// the frames costs half of what encoding them does.
//
//   build/bench/VideoBenchmark [package] [runs]
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Export/VideoExporter.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "BenchTiming.hpp"

namespace {

using kelto::bench::median;
using kelto::bench::millisecondsOf;

namespace fs = std::filesystem;

// The real writer, with the time spent inside it added up.
class TimingSink final : public kelto::VideoSink {
public:
    TimingSink(std::unique_ptr<kelto::VideoSink> inner, double& milliseconds)
        : inner_(std::move(inner)), milliseconds_(milliseconds) {}

    void append(const kelto::Image& image) override {
        milliseconds_ += millisecondsOf([&] { inner_->append(image); });
    }
    void finish() override {
        milliseconds_ += millisecondsOf([&] { inner_->finish(); });
    }

private:
    std::unique_ptr<kelto::VideoSink> inner_;
    double& milliseconds_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace kelto;
    const fs::path package = argc > 1 ? fs::path(argv[1]) : fs::path(KELTO_SAMPLE_PACKAGE);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    try {
        const Project project = FileProjectStore(package).load();
        const auto header = std::ranges::find(project.creatives, "header", &Creative::id);
        if (header == project.creatives.end() || !header->motion) {
            std::cerr << "The package has no creative \"header\" in motion.\n";
            return 1;
        }
        Creative creative = *header;
        creative.motion->duration = 15;
        creative.motion->fps = 30;
        const std::string locale = project.locales.empty() ? "en-US" : project.locales.front();
        const fs::path output = fs::temp_directory_path() / "kelto-video-benchmark.mp4";

        double inWriter = 0;
        VideoExporterOptions options;
        options.sink = [&](const fs::path& path, PixelSize size, std::int64_t fps) {
            return std::make_unique<TimingSink>(VideoExporter::writerSink(path, size, fps),
                                                inWriter);
        };
        const VideoExporter exporter(SlideRenderer(DeviceCatalog::shared()), options);

        std::vector<double> totals, writers;
        for (int run = 0; run < runs; ++run) {
            inWriter = 0;
            totals.push_back(millisecondsOf(
                [&] { exporter.write(project, package, creative, locale, output); }));
            writers.push_back(inWriter);
        }
        fs::remove(output);

        std::cout << "write median: " << fixed(median(totals), 0) << " ms\n"
                  << "inside the writer median: " << fixed(median(writers), 0) << " ms\n"
                  << "ratio " << fixed(median(totals) / median(writers), 2) << "\n";
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
