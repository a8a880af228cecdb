#include "KeltoKit/Platform/AtomicFile.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "KeltoKit/Platform/FileDescriptor.hpp"
#include "KeltoKit/Platform/UUID.hpp"

namespace kelto::AtomicFile {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

void writeAll(int descriptor, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Moves the finished temporary file to the target without replacing it. A
// file system that cannot rename that way gets link and unlink, which also
// refuse an existing target.
void renameWithoutReplacing(const fs::path& temporary, const fs::path& target) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        fail(errno, target);
    }
    if (link(temporary.c_str(), target.c_str()) != 0) {
        fail(errno, target);
    }
    unlink(temporary.c_str());
}

}  // namespace

void write(const fs::path& path, std::string_view bytes, Mode mode) {
    // A random name created exclusively: the kernel applies the umask to
    // 0666, where mkstemp would make the file private.
    const fs::path temporary =
        path.parent_path() / ("." + path.filename().string() + "." + makeUUID() + ".tmp");
    FileDescriptor file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.isOpen()) {
        fail(errno, temporary);
    }
    try {
        struct stat existing {};
        if (mode == Mode::replace && stat(path.c_str(), &existing) == 0 &&
            fchmod(file.get(), existing.st_mode & 07777) != 0) {
            fail(errno, temporary);
        }
        writeAll(file.get(), bytes, temporary);
        if (fsync(file.get()) != 0) {
            fail(errno, temporary);
        }
        file.reset();
        if (mode == Mode::noReplace) {
            renameWithoutReplacing(temporary, path);
        } else if (rename(temporary.c_str(), path.c_str()) != 0) {
            fail(errno, path);
        }
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
}

std::string read(const fs::path& path) {
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        fail(errno, path);
    }
    std::string bytes;
    std::array<char, 1 << 16> buffer{};
    while (true) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, path);
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace kelto::AtomicFile
