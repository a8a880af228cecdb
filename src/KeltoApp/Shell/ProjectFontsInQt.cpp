/*
 * Keeps Qt's application fonts in step with the files in a package's fonts folder. A refresh
 * compares what is on disk with what was registered, by path and stamp, drops what is gone or
 * changed and then registers what is not yet known. The constructor does the first refresh and the
 * destructor takes the registrations back; refreshes in between are up to the owner.
 */
#include "KeltoApp/Shell/ProjectFontsInQt.hpp"

#include <QFontDatabase>
#include <algorithm>
#include <system_error>

#include "KeltoKit/Render/Text/FontRegistry.hpp"

namespace kelto::app {

namespace {

// Upper and lower case count the same: ".TTF" loses its dot and becomes "ttf". Fewer than two
// characters means no extension or a lone dot.
bool isQtFontCandidate(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (extension.size() < 2) {
        return false;
    }
    extension.erase(0, 1);
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return std::ranges::find(FontRegistry::acceptedExtensions, extension) !=
           FontRegistry::acceptedExtensions.end();
}

}  // namespace

ProjectFontsInQt::ProjectFontsInQt(std::filesystem::path root) : root_(std::move(root)) {
    refresh();
}

ProjectFontsInQt::~ProjectFontsInQt() {
    for (const auto& [path, registration] : registered_) {
        remove(registration);
    }
}

void ProjectFontsInQt::refresh() {
    std::map<std::string, FileStamp> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(root_ / "fonts", error), end;
         !error && entry != end; entry.increment(error)) {
        if (!entry->is_regular_file(error) || !isQtFontCandidate(entry->path())) {
            continue;
        }
        if (const std::optional<FileStamp> stamp = Images::fileStamp(entry->path())) {
            found.emplace(entry->path().string(), *stamp);
        }
    }
    // Removal comes before adding: a changed file is erased here, so the loop below finds its path
    // unknown and registers it afresh with the new stamp.
    for (auto known = registered_.begin(); known != registered_.end();) {
        const auto now = found.find(known->first);
        if (now == found.end() || now->second != known->second.stamp) {
            remove(known->second);
            known = registered_.erase(known);
        } else {
            ++known;
        }
    }
    for (const auto& [path, stamp] : found) {
        if (!registered_.contains(path)) {
            const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
            registered_.emplace(path, Registration{.stamp = stamp, .id = id});
        }
    }
}

QStringList ProjectFontsInQt::families() const {
    QStringList families;
    for (const auto& [path, registration] : registered_) {
        if (registration.id >= 0) {
            families += QFontDatabase::applicationFontFamilies(registration.id);
        }
    }
    // Several files, say a regular and a bold, often share one family name.
    families.sort();
    families.removeDuplicates();
    return families;
}

void ProjectFontsInQt::remove(const Registration& registration) {
    if (registration.id >= 0) {
        QFontDatabase::removeApplicationFont(registration.id);
    }
}

}  // namespace kelto::app
