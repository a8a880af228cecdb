// Draws the wallpaper of every theme of Debian's desktop-base package (each
// theme's 1920×1080 file, else its 1920×1200 one) as the cover background of
// the largest store screenshot, as a slide shows it, and prints for each the
// processor time its worker spent measuring and drawing it against the time
// limit, the pixels asked for and the pixels the worker drew its layers over,
// then whether drawing it again for another slide asked the worker anything.
// Skips when the package is not installed.
//   build/bench/WallpaperCovers [desktop-base folder]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"

namespace {

using kelto::SVGWorkers;

// One wallpaper a theme, each file once (a theme may link another's).
std::map<std::string, std::filesystem::path> wallpapers(const std::filesystem::path& folder) {
    std::map<std::string, std::filesystem::path> found;
    std::set<std::filesystem::path> seen;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink(error) || !name.ends_with("-theme")) {
            continue;
        }
        const auto images = entry.path() / "wallpaper" / "contents" / "images";
        for (const char* size : {"1920x1080.svg", "1920x1200.svg"}) {
            const auto file = std::filesystem::canonical(images / size, error);
            if (!error) {
                if (seen.insert(file).second) {
                    found.emplace(name.substr(0, name.size() - 6), file);
                }
                break;
            }
        }
    }
    return found;
}

struct Spent {
    double measuring = 0;
    double drawing = 0;
    int drawings = 0;
    double asked = 0;
    double drawn = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : "/usr/share/desktop-base";
    const auto files = wallpapers(folder);
    if (files.empty()) {
        std::printf("No wallpapers of desktop-base in %s: nothing to draw.\n", folder.c_str());
        return 0;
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
    const kelto::StoreTarget& target = kelto::StoreTarget::iphone69();
    const kelto::Rect board(0, 0, target.width, target.height);
    const double limit = std::chrono::duration<double>(SVGWorkers::shared().limit()).count();
    std::printf("%s %d × %d, limit %.0f s of processor time\n", target.id.c_str(), target.width,
                target.height, limit);
    std::printf("%-16s %9s %9s %7s %12s %12s %7s\n", "theme", "measure", "draw", "limit",
                "asked px", "drawn px", "again");
    for (const auto& [theme, file] : files) {
        const kelto::ImageFill fill{.path = file.string()};
        std::string outcome;
        const auto paint = [&] {
            kelto::Canvas canvas = kelto::Images::transparentContext(target.width, target.height);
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
        paint();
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
        const double total = first.measuring + first.drawing;
        std::printf("%-16s %8.2fs %8.2fs %6.0f%% %12.0f %12.0f %7d %s\n", theme.c_str(),
                    first.measuring, first.drawing, 100 * total / limit, first.asked, first.drawn,
                    again, outcome.c_str());
    }
    SVGWorkers::shared().watchAttempts(nullptr);
}
