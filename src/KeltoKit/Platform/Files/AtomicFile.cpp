#include "KeltoKit/Platform/Files/AtomicFile.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/UUID.hpp"

namespace kelto::AtomicFile {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

fs::path temporaryBeside(const fs::path& target) {
    return target.parent_path() / temporaryName(target.filename().string());
}

bool isHexDigit(char character) {
    return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'F') ||
           (character >= 'a' && character <= 'f');
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in hexadecimal digits, as makeUUID
// writes.
bool isUUID(std::string_view text) {
    constexpr std::size_t uuidLength = 36;
    if (text.size() != uuidLength) {
        return false;
    }
    for (std::size_t index = 0; index < text.size(); ++index) {
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? text[index] != '-' : !isHexDigit(text[index])) {
            return false;
        }
    }
    return true;
}

std::string describedSize(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
    return bytes % mebibyte == 0 ? std::to_string(bytes / mebibyte) + " MiB"
                                 : std::to_string(bytes) + " bytes";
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

// Hidden and unique by its UUID; the target's own name is cut to at most
// `keptNameBytes` (on a UTF-8 boundary, so that listings stay readable), so
// that any target name leaves room for the rest.
std::string temporaryName(std::string_view name) {
    constexpr std::size_t keptNameBytes = 150;
    std::size_t kept = std::min(name.size(), keptNameBytes);
    while (kept > 0 && kept < name.size() &&
           (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) {
        --kept;
    }
    std::string temporary;
    temporary.reserve(kept + 48);
    temporary.push_back('.');
    temporary.append(name, 0, kept);
    temporary.push_back('.');
    temporary.append(makeUUID());
    temporary.append(".tmp");
    return temporary;
}

fs::path replacedFile(const fs::path& path) {
    const auto notRegular = [&] {
        return KeltoError::invalid(echoed(path.string()) + " is not a regular file.");
    };
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return path;
    }
    if (S_ISLNK(status.st_mode)) {
        // The whole chain is resolved, so that the temporary file is made in
        // the real file's folder and the rename stays on its file system.
        std::error_code error;
        fs::path resolved = fs::canonical(path, error);
        if (error || stat(resolved.c_str(), &status) != 0) {
            throw notRegular();
        }
        if (S_ISREG(status.st_mode)) {
            return resolved;
        }
    }
    if (S_ISDIR(status.st_mode)) {
        fail(EISDIR, path);
    }
    throw notRegular();
}

void write(const fs::path& path, std::string_view bytes, Mode mode) {
    const fs::path target = mode == Mode::replace ? replacedFile(path) : path;
    // A random name created exclusively: the kernel applies the umask to
    // 0666, where mkstemp would make the file private.
    const fs::path temporary = temporaryBeside(target);
    FileDescriptor file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.isOpen()) {
        fail(errno, path);
    }
    try {
        struct stat existing {};
        const bool replaced = (mode == Mode::replace && stat(target.c_str(), &existing) == 0) ||
                              (mode == Mode::replaceEntry &&
                               lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode));
        if (replaced && fchmod(file.get(), existing.st_mode & 07777) != 0) {
            fail(errno, path);
        }
        writeAll(file.get(), bytes, path);
        if (fsync(file.get()) != 0) {
            fail(errno, path);
        }
        file.reset();
        if (mode == Mode::noReplace) {
            renameWithoutReplacing(temporary, path);
        } else if (rename(temporary.c_str(), target.c_str()) != 0) {
            fail(errno, path);
        }
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
}

bool isTemporaryName(std::string_view name) {
    // "." + the target's name (never empty) + "." + a UUID + ".tmp".
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t uuidLength = 36;
    if (!name.starts_with('.') || !name.ends_with(suffix) ||
        name.size() < 2 + 1 + uuidLength + suffix.size()) {
        return false;
    }
    const std::size_t uuidStart = name.size() - suffix.size() - uuidLength;
    return name[uuidStart - 1] == '.' && isUUID(name.substr(uuidStart, uuidLength));
}

std::string read(const fs::path& path, std::uint64_t limit, Links links) {
    const auto refuseUnlessRegular = [&](const struct stat& status) {
        if (S_ISLNK(status.st_mode)) {
            throw KeltoError::invalid(echoed(path.string()) + " is a symbolic link.");
        }
        if (S_ISDIR(status.st_mode)) {
            fail(EISDIR, path);
        }
        if (!S_ISREG(status.st_mode)) {
            throw KeltoError::invalid(echoed(path.string()) + " is not a regular file.");
        }
    };
    // Looked at before opening, because opening a device can have effects of
    // its own; looked at again through the descriptor, because the path may
    // have been replaced in between.
    struct stat status {};
    const bool follows = links == Links::follow;
    if ((follows ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) {
        fail(errno, path);
    }
    refuseUnlessRegular(status);
    FileDescriptor file(open(
        path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follows ? 0 : O_NOFOLLOW)));
    if (!file.isOpen()) {
        if (errno == ELOOP && !follows) {
            throw KeltoError::invalid(echoed(path.string()) + " is a symbolic link.");
        }
        fail(errno, path);
    }
    if (fstat(file.get(), &status) != 0) {
        fail(errno, path);
    }
    refuseUnlessRegular(status);
    return readOpened(file.get(), path, limit);
}

std::string readOpened(int descriptor, const fs::path& path, std::uint64_t limit) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        fail(errno, path);
    }
    const auto tooLarge = [&] {
        return KeltoError::invalid(echoed(path.string()) + " is larger than " +
                                   describedSize(limit) + ", the most Kelto reads of such a file.");
    };
    if (static_cast<std::uint64_t>(status.st_size) > limit) {
        throw tooLarge();
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::array<char, 1 << 16> buffer{};
    while (true) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, path);
        }
        if (got == 0) {
            return bytes;
        }
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::uint64_t>(got) > limit) {
            throw tooLarge();
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace kelto::AtomicFile
