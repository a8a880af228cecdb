// Watching the package folder: which reports lead to which reaction, and the
// scans of the captures and fonts that other programs add.
#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "KeltoKit/Platform/Text/FontConfig.hpp"

#include "KeltoApp/Document/PackageChanges.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/RenderService.hpp"

namespace kelto::app {
namespace fs = std::filesystem;

namespace {

// Other files settle for this long before the pictures are made again, so
// that a burst of writes (a capture run) costs one refresh.
constexpr double filesRefreshDelay = 0.25;

constexpr std::array captureExtensionsKnown = {std::string_view("png"), std::string_view("jpg"),
                                               std::string_view("jpeg")};

std::string asciiLowercase(std::string text) {
    std::ranges::transform(text, text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

}  // namespace

void ProjectModel::startWatching() {
    if (options_.fileWatchers == nullptr) {
        return;
    }
    // The watcher is the model's own and goes first when the model goes, so
    // the handler never outlives it.
    watcher_ = options_.fileWatchers->watch(
        canonicalRoot_, [this](const std::vector<std::string>& paths) { handleFileEvents(paths); });
}

void ProjectModel::stopWatching() {
    closed_ = true;
    if (watcher_) {
        watcher_->stop();
        watcher_.reset();
    }
    inflightSweep_.reset();
}

void ProjectModel::handleFileEvents(const std::vector<std::string>& paths) {
    if (closed_ || paths.empty()) {
        return;
    }
    const PackageChanges changes = PackageChanges::of(paths, canonicalRoot_);
    // The activity first: a reload of the same batch then words its toast
    // from the agent's newest event.
    if (changes.activity) {
        readActivity();
    }
    if (changes.fonts) {
        scanFonts();
    }
    if (changes.files) {
        filesDidChange();
    }
    if (changes.project) {
        reloadFromDisk();
    }
}

void ProjectModel::filesDidChange() {
    filesTask_ = runtime_.after(filesRefreshDelay, [this] {
        // The generation moves only once the caches are empty, so that no
        // request under the new one finds a picture of the old files.
        renderService().invalidateAll(renderCaller(), [this] {
            ++filesGeneration_;
            announce(Field::filesGeneration);
            scanCaptures();
            schedulePrewarm();
        });
    });
}

// A name is one scene however many locale folders hold it; a PNG wins over
// a JPEG of the same name, and the extension keeps its case for the path.
void ProjectModel::scanCaptures() {
    std::map<std::string, std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(
             store_.root() / "captures", fs::directory_options::skip_permission_denied, error),
         end;
         !error && entry != end; entry.increment(error)) {
        const fs::path& path = entry->path();
        const std::string extension = path.extension().string();
        if (extension.size() < 2) {
            continue;
        }
        const std::string written = extension.substr(1);
        const std::string lower = asciiLowercase(written);
        if (std::ranges::find(captureExtensionsKnown, lower) == captureExtensionsKnown.end()) {
            continue;
        }
        const std::string name = path.stem().string();
        if (found.contains(name) && lower != "png") {
            continue;
        }
        found[name] = written;
    }
    std::vector<std::string> scenes;
    for (const auto& [name, extension] : found) {
        scenes.push_back(name);
    }
    captureExtensions_ = std::move(found);
    assign(captureScenes_, std::move(scenes), Field::captureScenes);
}

// Names for the font pickers only: nothing is registered here, the engine
// registers a project's fonts when it lays text out.
void ProjectModel::scanFonts() {
    std::set<std::string> families;
    std::error_code error;
    const fs::path folder = fs::canonical(store_.root() / "fonts", error);
    if (!error) {
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            for (const FontFace& face : FontConfig::faces(entry->path())) {
                if (face.family) {
                    families.insert(*face.family);
                }
            }
        }
    }
    assign(projectFonts_, std::vector<std::string>(families.begin(), families.end()),
           Field::projectFonts);
}

}  // namespace kelto::app
