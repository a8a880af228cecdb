// Draws every SVG of every theme of Debian's desktop-base package (each
// wallpaper, lock screen and login picture, at every size it comes in) as the
// cover background of the 6.9-inch iPhone's and the 13-inch iPad's
// screenshots, as a slide shows it, and prints for each the processor time
// its worker spent measuring and drawing it against the time limit, the
// pixels asked for and the pixels the worker drew its layers over, then
// whether drawing it again for another slide asked the worker anything. With
// --busy, a spinning thread on every processor runs beside it. Skips when the
// package is not installed.
//   build/bench/WallpaperCovers [--busy] [desktop-base folder]
//   build/bench/WallpaperCovers --help   how it is run, and nothing run

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"

namespace {

using kelto::SVGWorkers;

// Every SVG file under a theme's folder, each file once (a theme may link
// another's), by the path it was found at.
std::vector<std::filesystem::path> pictures(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::set<std::filesystem::path> seen;
    std::set<std::filesystem::path> sorted;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        const auto relative = entry.path().lexically_relative(folder);
        if (entry.path().extension() == ".svg" && relative.begin() != relative.end() &&
            relative.begin()->string().ends_with("-theme")) {
            sorted.insert(entry.path());
        }
    }
    for (const auto& path : sorted) {
        const auto file = std::filesystem::canonical(path, error);
        if (!error && seen.insert(file).second) {
            found.push_back(path);
        }
    }
    return found;
}

// The calling thread's processor time, in seconds.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Spent {
    double measuring = 0;
    double drawing = 0;
    int drawings = 0;
    double asked = 0;
    double drawn = 0;
};

// How the program is run, printed for --help and with a usage error.
constexpr std::string_view usage =
    "usage: WallpaperCovers [--busy] [desktop-base folder]   every picture as a cover\n"
    "       WallpaperCovers --help                           this text\n"
    "The folder is /usr/share/desktop-base when none is given.\n";

}  // namespace

int main(int argc, char** argv) {
    bool busy = false;
    std::filesystem::path folder = "/usr/share/desktop-base";
    bool folderGiven = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if ((argument == "--help" || argument == "-h") && argc == 2) {
            std::fputs(usage.data(), stdout);
            return 0;
        }
        if (argument == "--busy") {
            busy = true;
        } else if (!argument.starts_with('-') && !folderGiven) {
            // An option it does not know is no folder.
            folder = argv[index];
            folderGiven = true;
        } else {
            std::fputs(usage.data(), stderr);
            return 64;
        }
    }
    const auto files = pictures(folder);
    if (files.empty()) {
        std::printf("No pictures of desktop-base in %s: nothing to draw.\n", folder.c_str());
        return 0;
    }
    // Each stops as its thread is joined, however this ends.
    std::vector<std::jthread> spinners;
    if (busy) {
        for (unsigned index = 0; index < std::thread::hardware_concurrency(); ++index) {
            spinners.emplace_back([](const std::stop_token& stop) {
                volatile std::uint64_t spins = 0;
                while (!stop.stop_requested()) {
                    spins = spins + 1;
                }
            });
        }
    }
    std::mutex lock;
    Spent spent;
    SVGWorkers::shared().watchAttempts([&](const SVGWorkers::Attempt& attempt) {
        const std::lock_guard guard(lock);
        const double seconds =
            std::chrono::duration<double>(attempt.after.processor - attempt.before.processor)
                .count();
        if (attempt.asked.width > 0) {
            spent.drawing += seconds;
            ++spent.drawings;
            spent.asked += attempt.asked.width * attempt.asked.height;
            if (attempt.drawn) {
                spent.drawn += attempt.drawn->width() * attempt.drawn->height();
            }
        } else {
            spent.measuring += seconds;
        }
    });
    const double limit = std::chrono::duration<double>(SVGWorkers::shared().limit()).count();
    std::printf("%s, limit %.0f s of processor time%s\n", folder.c_str(), limit,
                busy ? ", a spinning thread on every processor beside it" : "");
    for (const kelto::StoreTarget* target :
         {&kelto::StoreTarget::iphone69(), &kelto::StoreTarget::ipad13()}) {
        const kelto::Rect board(0, 0, target->width, target->height);
        std::printf("\n%s %d × %d\n", target->id.c_str(), target->width, target->height);
        std::printf("%-60s %9s %9s %9s %7s %12s %12s %7s\n", "picture", "measure", "draw", "render",
                    "limit", "asked px", "drawn px", "again");
        double worst = 0;
        for (const auto& file : files) {
            const kelto::ImageFill fill{.path = file.string()};
            std::string outcome;
            const auto paint = [&] {
                kelto::Canvas canvas =
                    kelto::Images::transparentContext(target->width, target->height);
                try {
                    kelto::ImageFillPainter::paint(fill, canvas, board);
                } catch (const kelto::KeltoError& error) {
                    outcome = error.what();
                }
            };
            {
                const std::lock_guard guard(lock);
                spent = {};
            }
            const double before = threadSeconds();
            paint();
            const double rendering = threadSeconds() - before;
            Spent first;
            {
                const std::lock_guard guard(lock);
                first = spent;
                spent = {};
            }
            // Another slide, locale or look showing it at the same size.
            paint();
            int again = 0;
            {
                const std::lock_guard guard(lock);
                again = spent.drawings;
            }
            const double total = first.measuring + first.drawing + rendering;
            worst = std::max(worst, total);
            std::printf("%-60s %8.2fs %8.2fs %8.2fs %6.0f%% %12.0f %12.0f %7d %s\n",
                        file.lexically_relative(folder).c_str(), first.measuring, first.drawing,
                        rendering, 100 * total / limit, first.asked, first.drawn, again,
                        outcome.c_str());
        }
        std::printf("slowest: %.2f s, %.0f%% of the limit\n", worst, 100 * worst / limit);
    }
    SVGWorkers::shared().watchAttempts(nullptr);
}
