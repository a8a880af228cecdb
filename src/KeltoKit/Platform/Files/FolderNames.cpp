/*
 * Lists a folder held open through a directory stream on a separate descriptor, and throws rather
 * than return part of a list.
 */
#include "KeltoKit/Platform/Files/FolderNames.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"

namespace kelto {

namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

struct DirectoryClose {
    void operator()(DIR* directory) const { closedir(directory); }
};

}  // namespace

std::vector<std::string> folderNames(int folder, const std::filesystem::path& shown) {
    // A duplicated descriptor would share its read position with `folder`; a fresh open starts at
    // the beginning.
    FileDescriptor listing(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.isOpen()) {
        fail(errno, shown);
    }
    // On failure the descriptor still belongs to `listing`, so it is released only once the stream
    // exists.
    const std::unique_ptr<DIR, DirectoryClose> directory(fdopendir(listing.get()));
    if (!directory) {
        fail(errno, shown);
    }
    // The directory stream owns the descriptor now.
    static_cast<void>(listing.release());
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only an error sets errno.
    errno = 0;
    while (const dirent* item = readdir(directory.get())) {
        const std::string_view name = item->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    if (errno != 0) {
        fail(errno, shown);
    }
    return names;
}

}  // namespace kelto
