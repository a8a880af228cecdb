#pragma once

#include <filesystem>
#include <set>
#include <system_error>

namespace kelto::testing {

// The SVG files of Debian's desktop-base package, each once however many
// links lead to it: real wallpapers, lock screens and logos at every size
// they come in. `themesOnly` keeps those of its `*-theme` folders. Empty when
// the package is not installed.
inline std::set<std::filesystem::path> desktopBasePictures(bool themesOnly) {
    const std::filesystem::path folder = "/usr/share/desktop-base";
    std::error_code error;
    std::set<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        const auto relative = entry.path().lexically_relative(folder);
        if (entry.path().extension() != ".svg" ||
            (themesOnly && !relative.begin()->string().ends_with("-theme"))) {
            continue;
        }
        if (const auto file = std::filesystem::canonical(entry.path(), error); !error) {
            files.insert(file);
        }
    }
    return files;
}

}  // namespace kelto::testing
