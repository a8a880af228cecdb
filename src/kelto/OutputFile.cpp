#include "kelto/OutputFile.hpp"

#include <cstdint>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"

namespace kelto::cli {
namespace fs = std::filesystem;

OutputFile::OutputFile(fs::path file, const fs::path& root) : file_(std::move(file)) {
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

void OutputFile::check() const {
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
