#include "KeltoKit/Store/ProjectLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <span>
#include <string>

#include "KeltoKit/Platform/Digest.hpp"
#include "KeltoKit/Platform/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto::ProjectLock {
namespace fs = std::filesystem;

namespace {

constexpr mode_t privateFolderMode = 0700;
constexpr mode_t lockFileMode = 0644;

// Where flock is emulated per process (some network file systems), two
// threads would both get the lock; a mutex per lock file excludes them.
std::mutex& threadMutex(const fs::path& lockPath) {
    static std::mutex tableMutex;
    static std::map<std::string, std::mutex> mutexes;
    std::lock_guard guard(tableMutex);
    return mutexes[lockPath.string()];
}

}  // namespace

fs::path lockFile(const fs::path& root) {
    const std::string resolved = FileSystem::resolvedAsFarAsExists(root).string();
    const Digest::SHA256 digest = Digest::sha256(resolved);
    const std::string name =
        Digest::lowerHex(std::span(digest).first(16)) + ".lock";
    return FileSystem::cachesFolder() / "locks" / name;
}

Guard::Guard(const fs::path& root) {
    const fs::path path = lockFile(root);
    FileSystem::createFolders(path.parent_path(), privateFolderMode);
    threadLock_ = std::unique_lock(threadMutex(path));

    file_ = FileDescriptor(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, lockFileMode));
    if (!file_.isOpen()) {
        throw KeltoError::io("Couldn't open " + path.string() + ": " +
                             FileSystem::errorText(errno) + ".");
    }
    while (flock(file_.get(), LOCK_EX) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        file_.reset();
        throw KeltoError::io("Couldn't lock " + FileSystem::standardized(root).filename().string() +
                             ": " + FileSystem::errorText(error) + ".");
    }
}

Guard::~Guard() {
    if (file_.isOpen()) {
        flock(file_.get(), LOCK_UN);
    }
}

}  // namespace kelto::ProjectLock
