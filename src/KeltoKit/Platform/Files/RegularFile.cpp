/*
 * Opens a path only when it proves to be a regular file, then reads it by position through the
 * descriptor. The size taken at opening is what readAll allocates and expects; read keeps no
 * position of its own, so calls need no order.
 */
#include "KeltoKit/Platform/Files/RegularFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace kelto {
namespace {

// ENOTDIR counts as missing too: a file stands where the path needs a folder.
RegularFile::OpenFailure failureOf(int error) {
    return error == ENOENT || error == ENOTDIR ? RegularFile::OpenFailure::missing
                                               : RegularFile::OpenFailure::unreadable;
}

}  // namespace

std::variant<RegularFile, RegularFile::OpenFailure> RegularFile::open(
    const std::filesystem::path& path) {
    // Looked at before opening, because opening some devices has effects of
    // its own; looked at again through the descriptor, because the path may
    // have been replaced in between.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return failureOf(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return OpenFailure::notRegular;
    }
    // O_NONBLOCK keeps this from stalling if a FIFO has taken the path since the stat.
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!descriptor.isOpen()) {
        return failureOf(errno);
    }
    if (::fstat(descriptor.get(), &status) != 0) {
        return OpenFailure::unreadable;
    }
    if (!S_ISREG(status.st_mode)) {
        return OpenFailure::notRegular;
    }
    return RegularFile(std::move(descriptor), static_cast<std::uint64_t>(status.st_size));
}

std::size_t RegularFile::read(std::uint64_t offset, std::span<std::uint8_t> buffer) const noexcept {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::uint64_t position = offset + done;
        // pread takes a signed offset, so a position past its maximum ends the read before the
        // cast.
        if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            break;
        }
        const ssize_t count = ::pread(descriptor_.get(), buffer.data() + done, buffer.size() - done,
                                      static_cast<off_t>(position));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        // A short count is no end: with 60 of 100 bytes read, the next pass asks for 40 at offset
        // + 60.
        done += static_cast<std::size_t>(count);
    }
    return done;
}

std::optional<std::vector<std::uint8_t>> RegularFile::readAll(std::uint64_t limit) const {
    if (size_ > limit || size_ > std::numeric_limits<std::size_t>::max()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
    // A file that has shrunk since opening comes up short here and is reported absent.
    if (read(0, bytes) != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace kelto
