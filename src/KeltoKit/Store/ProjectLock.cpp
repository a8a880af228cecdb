#include "KeltoKit/Store/ProjectLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <span>
#include <string>
#include <thread>

#include "KeltoKit/Platform/Digest.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto::ProjectLock {
namespace fs = std::filesystem;

namespace {

constexpr mode_t privateFolderMode = 0700;
constexpr mode_t lockFileMode = 0644;

// How often a guard with a deadline asks for the lock again: short beside the
// deadlines people notice, long enough not to busy the processor.
constexpr auto pollInterval = std::chrono::milliseconds(20);

// Where flock is emulated per process (some network file systems), two
// threads would both get the lock; a mutex per lock file excludes them.
std::timed_mutex& threadMutex(const fs::path& lockPath) {
    static std::mutex tableMutex;
    static std::map<std::string, std::timed_mutex> mutexes;
    std::lock_guard guard(tableMutex);
    return mutexes[lockPath.string()];
}

}  // namespace

fs::path lockFile(const fs::path& root) {
    const std::string resolved = FileSystem::resolvedAsFarAsExists(root).string();
    const Digest::SHA256 digest = Digest::sha256(resolved);
    const std::string name = Digest::lowerHex(std::span(digest).first(16)) + ".lock";
    return FileSystem::cachesFolder() / "locks" / name;
}

Guard::Guard(const fs::path& root) : Guard(root, std::optional<Deadline>()) {}

Guard::Guard(const fs::path& root, Deadline deadline)
    : Guard(root, std::optional<Deadline>(deadline)) {}

Guard::Guard(const fs::path& root, std::optional<Deadline> deadline) {
    const fs::path path = lockFile(root);
    const std::string packageName = FileSystem::standardized(root).filename().string();
    const auto lockedByAnother = [&] {
        return LockedByAnother(KeltoError::io(packageName + " is locked by another program."));
    };
    FileSystem::createFolders(path.parent_path(), privateFolderMode);
    threadLock_ = std::unique_lock(threadMutex(path), std::defer_lock);
    if (!deadline) {
        threadLock_.lock();
    } else if (!threadLock_.try_lock_until(*deadline)) {
        throw lockedByAnother();
    }

    file_ =
        FileDescriptor(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, lockFileMode));
    if (!file_.isOpen()) {
        throw KeltoError::io("Couldn't open " + path.string() + ": " +
                             FileSystem::errorText(errno) + ".");
    }
    // flock has no timeout of its own; with a deadline it is asked without
    // blocking until the deadline passes.
    const int operation = deadline ? LOCK_EX | LOCK_NB : LOCK_EX;
    while (flock(file_.get(), operation) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EWOULDBLOCK && deadline) {
            const auto now = std::chrono::steady_clock::now();
            if (now < *deadline) {
                std::this_thread::sleep_for(
                    std::min<std::chrono::steady_clock::duration>(pollInterval, *deadline - now));
                continue;
            }
            file_.reset();
            throw lockedByAnother();
        }
        file_.reset();
        throw KeltoError::io("Couldn't lock " + packageName + ": " + FileSystem::errorText(error) +
                             ".");
    }
}

Guard::~Guard() {
    if (file_.isOpen()) {
        flock(file_.get(), LOCK_UN);
    }
}

}  // namespace kelto::ProjectLock
