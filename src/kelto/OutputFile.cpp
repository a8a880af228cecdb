#include "kelto/OutputFile.hpp"

#include <cstdint>
#include <vector>

#include "KeltoKit/Export/ExportManifest.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Store/ActivityLog.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"
#include "KeltoKit/Store/ProjectLock.hpp"

namespace kelto::cli {
namespace fs = std::filesystem;

OutputFile::OutputFile(fs::path file, const fs::path& root) : file_(std::move(file)), root_(root) {
    // Judged by what the folders on the way are, not by their names: the
    // package reached through a link to it or to a folder above it, or from
    // a working folder entered through one, is the package still. Where a
    // link in the package leads is for the walk through its folder to refuse.
    std::optional<PackageFolder> package = PackageFolder::openIfPresent(root);
    if (!package) {
        return;
    }
    if (std::optional<fs::path> relative = package->beneath(file_)) {
        package_ = std::move(package);
        relative_ = *std::move(relative);
    }
}

void OutputFile::makeFolder() const {
    if (package_) {
        if (relative_.has_parent_path()) {
            package_->folder(relative_.parent_path(), PackageFolder::Missing::make);
        }
    } else if (file_.has_parent_path()) {
        FileSystem::createFolders(file_.parent_path(), 0777);
    }
}

namespace {

// What the file is to Kelto when it is one Kelto keeps for itself: the
// project, its activity log, an export's manifest (in any export folder) or
// a lock. Told by where the file lies, as the write will reach it, so that
// no spelling, link or working folder makes one pass for another file.
std::optional<std::string_view> ownFile(const fs::path& file, const PackageFolder* package,
                                        const fs::path& relative, const fs::path& root) {
    if (package != nullptr) {
        if (relative == FileProjectStore::projectFileName) {
            return "the project's file";
        }
        if (relative == ActivityLog::fileName) {
            return "the project's activity log";
        }
        if (relative.filename() == ExportManifest::fileName) {
            return "the manifest by which Kelto knows the files an export wrote";
        }
    }
    const fs::path resolved = FileSystem::resolvedAsFarAsExists(file);
    if (resolved.filename() == ExportManifest::fileName) {
        return "the manifest by which Kelto knows the files an export wrote";
    }
    if (resolved.parent_path() ==
        FileSystem::resolvedAsFarAsExists(ProjectLock::lockFile(root).parent_path())) {
        return "in the folder of the locks by which Kelto's programs take turns";
    }
    return std::nullopt;
}

}  // namespace

void OutputFile::check() const {
    if (const auto what = ownFile(file_, package(), relative_, root_)) {
        throw KeltoError::invalid(echoed(file_.string()) + " is " + std::string(*what) +
                                  ", which Kelto keeps for itself: pick another name for the "
                                  "file to write.");
    }
    if (package_) {
        package_->checkWritable(relative_);
    } else {
        AtomicFile::replacedFile(file_);
    }
}

void OutputFile::write(std::string_view bytes) const {
    if (package_) {
        package_->write(relative_, bytes);
        return;
    }
    makeFolder();
    AtomicFile::write(file_, bytes);
}

void OutputFile::write(const Image& image) const {
    const std::vector<std::uint8_t> bytes = Images::encode(image, ImageType::png(), 0.9);
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kelto::cli
