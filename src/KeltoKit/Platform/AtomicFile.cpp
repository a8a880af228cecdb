#include "KeltoKit/Platform/AtomicFile.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include "KeltoKit/Platform/FileDescriptor.hpp"

namespace kelto {
namespace {

[[noreturn]] void throwSystemError(int error, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// A name no other writer picks: 64 random bits. Recognisable, so a temporary
// left behind by a crash can be told from the user's files.
std::string temporaryName() {
    std::array<std::uint8_t, 8> random{};
    std::size_t filled = 0;
    while (filled < random.size()) {
        const ssize_t count = ::getrandom(random.data() + filled, random.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(count);
    }
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string name = ".kelto-";
    for (const std::uint8_t byte : random) {
        name += hexDigits[byte >> 4];
        name += hexDigits[byte & 0xf];
    }
    return name + ".tmp";
}

// Removes the temporary file unless the write got as far as the rename.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }

    const std::filesystem::path& path() const { return path_; }
    void markRenamed() { renamed_ = true; }

private:
    std::filesystem::path path_;
    bool renamed_ = false;
};

// Creates the temporary file, trying new names on the unlikely clash. The
// mode 0666 goes through the umask (or the folder's default ACL) as for any
// new file, which is why no fchmod is needed: mkstemp, which would force 0600,
// is not used.
FileDescriptor createTemporary(const std::filesystem::path& folder,
                               std::filesystem::path& temporaryPath) {
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        temporaryPath = folder / temporaryName();
        const int descriptor = ::open(temporaryPath.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor >= 0) {
            return FileDescriptor(descriptor);
        }
        if (errno != EEXIST) {
            throwSystemError(errno, temporaryPath);
        }
    }
    throwSystemError(EEXIST, temporaryPath);
}

void writeAll(int descriptor, std::span<const std::uint8_t> bytes,
              const std::filesystem::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError(errno, path);
        }
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         AtomicWriteMode mode) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::path temporaryPath;
    FileDescriptor descriptor = createTemporary(folder, temporaryPath);
    TemporaryFile temporary(temporaryPath);

    writeAll(descriptor.get(), bytes, path);
    while (::fsync(descriptor.get()) != 0) {
        if (errno != EINTR) {
            throwSystemError(errno, path);
        }
    }
    // On Linux the descriptor is released even when close is interrupted.
    if (descriptor.close() != 0 && errno != EINTR) {
        throwSystemError(errno, path);
    }

    const int renamed = mode == AtomicWriteMode::replaceExisting
                            ? ::rename(temporary.path().c_str(), path.c_str())
                            : ::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD,
                                          path.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        throwSystemError(errno, path);
    }
    temporary.markRenamed();
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         AtomicWriteMode mode) {
    writeFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), mode);
}

}  // namespace kelto
