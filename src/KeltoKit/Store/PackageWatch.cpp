/*
 * Identifies a folder by its device and inode numbers, recorded once at construction, and later
 * compares them with what the path leads to. A mismatch or an absent path becomes the notFound
 * error; other system errors are thrown as they are.
 */
#include "KeltoKit/Store/PackageWatch.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace kelto {

PackageWatch::PackageWatch(const std::filesystem::path& root, std::string work)
    : root_(root),
      work_(std::move(work)),
      folder_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    struct stat status {};
    if (!folder_.isOpen() || fstat(folder_.get(), &status) != 0) {
        // When open failed, fstat was never called, so errno still tells why.
        if (errno == ENOENT || errno == ENOTDIR) {
            throw gone();
        }
        throw std::system_error(errno, std::generic_category(), root_.string());
    }
    device_ = status.st_dev;
    inode_ = status.st_ino;
}

bool PackageWatch::present() const {
    struct stat status {};
    if (stat(root_.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return false;
        }
        throw std::system_error(errno, std::generic_category(), root_.string());
    }
    // A new folder at the old path gives false; a link there to the original gives true, since
    // stat follows links.
    return status.st_dev == device_ && status.st_ino == inode_;
}

KeltoError PackageWatch::gone() const {
    return KeltoError::notFound("The package " + root_.string() + " is gone; " + work_ +
                                " stopped.");
}

void PackageWatch::check() const {
    if (!present()) {
        throw gone();
    }
}

}  // namespace kelto
