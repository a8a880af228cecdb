/*
 * Finds the font files in a package's fonts folder and hands the new or changed ones to the
 * typesetter as one batch. The folder is listed and sorted first, then compared under the lock
 * with the stamps kept from earlier calls. Listing and membership test start from the same
 * resolved folder path.
 */
#include "KeltoKit/Render/Text/FontRegistry.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"

namespace kelto {
namespace {

std::filesystem::path fontsFolder(const std::filesystem::path& root) {
    return FileSystem::resolvedAsFarAsExists(FileSystem::standardized(root / "fonts"));
}

}  // namespace

bool FontRegistry::hasFontExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // `extension()` keeps the dot, so this turns away both no extension and a bare "." before the
    // dot is cut off.
    if (extension.size() < 2) {
        return false;
    }
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return std::find(FontRegistry::acceptedExtensions.begin(),
                     FontRegistry::acceptedExtensions.end(),
                     extension) != FontRegistry::acceptedExtensions.end();
}

FontRegistry& FontRegistry::shared() {
    static FontRegistry registry(PangoTypesetter::shared());
    return registry;
}

void FontRegistry::registerFonts(const std::filesystem::path& root) {
    const std::filesystem::path folder = fontsFolder(root);
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    if (error) {
        return;
    }
    for (const auto end = std::filesystem::directory_iterator(); listing != end;
         listing.increment(error)) {
        if (error) {
            return;
        }
        entries.push_back(listing->path());
    }
    // Directory order is unspecified; sorting hands files over in the same order on each run.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.string() < b.string(); });

    // Held until the hand-over is done, so a second caller that finds the stamps recorded cannot
    // return before the fonts are added.
    const std::lock_guard guard(lock_);
    std::vector<std::filesystem::path> changed;
    for (const auto& entry : entries) {
        if (!hasFontExtension(entry)) {
            continue;
        }
        // An entry without a readable stamp is recorded under the default one, so it is not handed
        // over on every call.
        const FileStamp stamp = Images::fileStamp(entry).value_or(FileStamp{});
        const auto known = registered_.find(entry.string());
        if (known != registered_.end() && known->second == stamp) {
            continue;
        }
        changed.push_back(entry);
        registered_[entry.string()] = stamp;
    }
    // One new generation for all of them.
    if (!changed.empty()) {
        typesetter_.addFontFiles(changed);
    }
}

bool FontRegistry::isProjectFont(const std::filesystem::path& file,
                                 const std::filesystem::path& root) {
    // The closing slash keeps a sibling such as "fonts-old/a.ttf" from matching.
    const std::string prefix = fontsFolder(root).string() + "/";
    const std::string path =
        FileSystem::resolvedAsFarAsExists(FileSystem::standardized(file)).string();
    return path.starts_with(prefix);
}

}  // namespace kelto
