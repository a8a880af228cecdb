#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {

// The package folder a long piece of work (an export, a video) began in.
// Writing a file makes the folders it goes into, so a package deleted or
// moved away meanwhile would come back holding only what the work wrote; the
// work asks before each write whether the folder is still the one it began
// in. Holding it open keeps its inode from being handed to another folder
// meanwhile.
class PackageWatch {
public:
    // `work` names the work in the error: "the export". Throws
    // KeltoError::notFound when the folder is already gone.
    PackageWatch(const std::filesystem::path& root, std::string work);

    // Whether the folder still stands at its path. Errors other than its
    // absence throw.
    bool present() const;

    // "The package <root> is gone; <work> stopped.", of kind notFound.
    KeltoError gone() const;

    // Throws gone() unless the folder still stands.
    void check() const;

private:
    std::filesystem::path root_;
    std::string work_;
    FileDescriptor folder_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace kelto
