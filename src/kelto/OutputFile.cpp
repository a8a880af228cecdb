#include "kelto/OutputFile.hpp"

#include <cstdint>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"

namespace kelto::cli {
namespace fs = std::filesystem;

OutputFile::OutputFile(fs::path file, const fs::path& root) : file_(std::move(file)) {
    // Judged by the names alone: where a link in the package leads is
    // for the walk through the package's folder to refuse.
    const fs::path relative = file_.lexically_relative(FileSystem::standardized(root));
    if (!relative.empty() && *relative.begin() != "..") {
        package_ = PackageFolder::open(root);
        relative_ = relative;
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
