/*
 * Sorts the paths of one watcher batch into four flags by their place in the package. Each path is
 * cut to its part below the root and falls into the first branch that fits, so the order of the
 * branches matters.
 */
#include "KeltoApp/Document/PackageChanges.hpp"

#include <string_view>

namespace kelto::app {

namespace {

// Hidden files and everything in hidden folders (.git, editors' swap files,
// the demo's files) never change what the window shows.
bool isHidden(std::string_view relative) {
    // Tests one path component per round, so "assets/.tmp/a.png" is hidden because of its middle
    // part.
    while (!relative.empty()) {
        const std::size_t end = relative.find('/');
        if (relative.substr(0, end).starts_with('.')) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        relative.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

PackageChanges PackageChanges::of(const std::vector<std::string>& paths, const std::string& root) {
    // The slash keeps a sibling such as "/work/app2/x" from matching the root "/work/app".
    const std::string prefix = root + "/";
    PackageChanges changes;
    for (const std::string& path : paths) {
        if (!path.starts_with(prefix)) {
            continue;
        }
        const std::string_view relative = std::string_view(path).substr(prefix.size());
        if (relative == "project.json") {
            changes.project = true;
        } else if (relative == ".activity.jsonl") {
            // Must come before the isHidden test, which would discard this name for its leading
            // dot.
            changes.activity = true;
        } else if (relative.starts_with("renders/") || relative.starts_with("exports/") ||
                   isHidden(relative)) {
            continue;
        } else if (relative.starts_with("fonts/")) {
            changes.fonts = true;
            changes.files = true;
        } else {
            changes.files = true;
        }
    }
    return changes;
}

}  // namespace kelto::app
