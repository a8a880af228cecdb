#include "KeltoKit/Platform/Files/PackageFolder.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <memory>
#include <unordered_map>
#include <system_error>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Files/FolderNames.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The components of a relative path, each a plain name; anything else
// would reach past the folder or stand for it.
std::vector<std::string> componentsOf(const fs::path& relative, const fs::path& shown) {
    const std::string text = relative.string();
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty() && text.front() != '/') {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string component = text.substr(start, end - start);
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string::npos) {
            break;
        }
        components.push_back(component);
        if (end == text.size()) {
            return components;
        }
        start = end + 1;
    }
    throw KeltoError::invalid(echoed((shown / relative).string()) +
                              " does not name a file inside " + echoed(shown.string()) + ".");
}

fs::path joined(const fs::path& folder, const std::vector<std::string>& components,
                std::size_t count) {
    fs::path path = folder;
    for (std::size_t index = 0; index < count; ++index) {
        path /= components[index];
    }
    return path;
}

// Whether openat2 can be asked: kernels before 5.6 lack it, and some
// sandboxes' filters refuse it; either way the walk below does its work.
std::atomic<bool> kernelResolves{true};

// The folder at `relative` beneath `folder` in one call, no link followed
// and nothing above `folder` reached; an unopened descriptor on any error,
// for the walk to find and name its cause.
FileDescriptor resolvedByKernel(int folder, const std::string& relative) {
    if (!kernelResolves.load(std::memory_order_relaxed)) {
        return {};
    }
    open_how how{};
    how.flags = folderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long descriptor = syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    if (descriptor < 0 && (errno == ENOSYS || errno == EPERM)) {
        kernelResolves.store(false, std::memory_order_relaxed);
    }
    return FileDescriptor(static_cast<int>(descriptor));
}

std::optional<struct stat> statusOf(int folder, const std::string& name, const fs::path& shown) {
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return status;
    }
    if (errno == ENOENT) {
        return std::nullopt;
    }
    fail(errno, shown);
}

// Where a link holding `target` in the folder that really is `folder` (no
// link on its way) leads, as far as that exists. The system follows each
// link and each ".." of the target from where the link really lies, not from
// the spelling it was reached by: a package reached through a link of its
// own would otherwise name a place that is not there. What does not exist is
// appended as the target writes it.
fs::path whereTargetLeads(const fs::path& folder, const fs::path& target) {
    const fs::path joined = target.is_absolute() ? target : folder / target;
    fs::path existing = joined;
    std::vector<fs::path> missing;
    while (true) {
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(existing.c_str(), nullptr),
                                                             &std::free);
        if (resolved) {
            fs::path result = resolved.get();
            for (auto component = missing.rbegin(); component != missing.rend(); ++component) {
                result /= *component;
            }
            return FileSystem::standardized(result);
        }
        if (!existing.has_relative_path()) {
            return FileSystem::standardized(joined);
        }
        if (!existing.filename().empty()) {
            missing.push_back(existing.filename());
        }
        existing = existing.parent_path();
    }
}

// Where the folder held open really is, links resolved; `shown`, as far as
// it exists, when the system cannot tell.
fs::path realFolder(int folder, const fs::path& shown) {
    std::error_code error;
    fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(folder), error);
    if (error || !real.is_absolute()) {
        return FileSystem::resolvedAsFarAsExists(shown);
    }
    return real;
}

// Where the link leads, as far as that exists: its own path when it cannot
// be read.
fs::path whereLinkLeads(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    if (error) {
        return FileSystem::resolvedAsFarAsExists(link);
    }
    return whereTargetLeads(FileSystem::resolvedAsFarAsExists(link.parent_path()), target);
}

KeltoError linkRefusal(const fs::path& link, const fs::path& root, const fs::path& leads) {
    const fs::path shownLink = FileSystem::standardized(link);
    const fs::path shownRoot = FileSystem::standardized(root);
    const fs::path relative = leads.lexically_relative(FileSystem::resolvedAsFarAsExists(root));
    if (relative.empty() || *relative.begin() == "..") {
        return KeltoError::invalid(shownLink.string() + " leads outside " + shownRoot.string() +
                                   " (to " + leads.string() +
                                   "). Kelto writes the files it names only inside the package.");
    }
    return KeltoError::invalid(shownLink.string() +
                               " is a symbolic link. Kelto writes the files it names inside " +
                               shownRoot.string() +
                               " only in its own folders, never through a "
                               "link: remove the link and try again.");
}

// What the link `name` in the open folder holds; nothing when no link is
// there (any more).
std::optional<fs::path> linkTarget(int folder, const std::string& name) {
    std::array<char, 4096> target{};
    const ssize_t size = readlinkat(folder, name.c_str(), target.data(), target.size());
    if (size <= 0 || static_cast<std::size_t>(size) == target.size()) {
        return std::nullopt;
    }
    return fs::path(std::string(target.data(), static_cast<std::size_t>(size)));
}

// The refusal of the link met as `name` in the open folder, told by what
// the link holds as read through that folder: read again by its path, a
// link swapped away meanwhile would be told as whatever took its place.
KeltoError refusedLinkIn(int folder, const std::string& name, const fs::path& shown,
                         const fs::path& root) {
    const std::optional<fs::path> target = linkTarget(folder, name);
    if (!target) {
        return PackageFolder::refusedLink(shown, root);
    }
    const fs::path standard = FileSystem::standardized(shown);
    return linkRefusal(shown, root,
                       whereTargetLeads(realFolder(folder, standard.parent_path()), *target));
}

void writeAll(int descriptor, std::string_view bytes, const fs::path& shown) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, shown);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

// The folder that holds an entry, held open, and the entry's name in it.
struct PackageFolder::Entry {
    FileDescriptor folder;
    std::string name;
    fs::path shown;
};

PackageFolder PackageFolder::open(const fs::path& root) {
    const fs::path standard = FileSystem::standardized(root);
    FileDescriptor descriptor(::open(standard.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        fail(errno, standard);
    }
    return PackageFolder(standard, standard, std::move(descriptor));
}

std::optional<PackageFolder> PackageFolder::openIfPresent(const fs::path& root) {
    try {
        return open(root);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory) {
            return std::nullopt;
        }
        throw;
    }
}

KeltoError PackageFolder::refusedLink(const fs::path& link, const fs::path& root) {
    return linkRefusal(link, root, whereLinkLeads(FileSystem::standardized(link)));
}

FileDescriptor PackageFolder::duplicate() const {
    FileDescriptor copy(fcntl(descriptor_.get(), F_DUPFD_CLOEXEC, 0));
    if (!copy.isOpen()) {
        fail(errno, path_);
    }
    return copy;
}

namespace {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const Identity&) const = default;
};

struct IdentityHash {
    std::size_t operator()(const Identity& identity) const noexcept {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(identity.device) * 31 +
                                          static_cast<std::uint64_t>(identity.inode));
    }
};

std::optional<Identity> identityOf(int folder) {
    struct stat status {};
    if (fstat(folder, &status) != 0) {
        return std::nullopt;
    }
    return Identity{status.st_dev, status.st_ino};
}

// Whether the folder held open is where a mount is attached: the one way to
// reach a folder of the package without passing through the package's own
// folder is a bind mount of it. Yes when the system cannot tell.
bool mayBeMountRoot(int folder) {
    struct statx status {};
    if (statx(folder, "", AT_EMPTY_PATH, 0, &status) != 0 ||
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) {
        return true;
    }
    return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Every folder beneath the folder held open, by identity, with its path
// from there; no link followed. A package holds a few hundred folders at
// most; a tree far larger than any package is read only so far.
std::unordered_map<Identity, fs::path, IdentityHash> foldersBeneath(int root) {
    constexpr std::size_t mostFolders = 20'000;
    std::unordered_map<Identity, fs::path, IdentityHash> found;
    std::deque<std::pair<FileDescriptor, fs::path>> pending;
    pending.emplace_back(FileDescriptor(fcntl(root, F_DUPFD_CLOEXEC, 0)), fs::path());
    while (!pending.empty() && found.size() < mostFolders) {
        auto [folder, relative] = std::move(pending.front());
        pending.pop_front();
        if (!folder.isOpen()) {
            continue;
        }
        std::vector<std::string> names;
        try {
            names = folderNames(folder.get(), relative);
        } catch (const std::system_error&) {
            continue;
        }
        for (const std::string& name : names) {
            FileDescriptor next(openat(folder.get(), name.c_str(), folderFlags));
            if (!next.isOpen()) {
                continue;
            }
            if (const std::optional<Identity> identity = identityOf(next.get())) {
                found.emplace(*identity, relative / name);
            }
            pending.emplace_back(std::move(next), relative / name);
        }
    }
    return found;
}

}  // namespace

std::optional<fs::path> PackageFolder::beneath(const fs::path& path) const {
    const std::optional<Identity> own = identityOf(descriptor_.get());
    if (!own) {
        fail(errno, path_);
    }
    const auto top = [] { return FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); };
    const Identity systemRoot = identityOf(top().get()).value_or(Identity{});
    // Learned when the walk first meets a mount: where each folder of this
    // one lies beneath it.
    std::optional<std::unordered_map<Identity, fs::path, IdentityHash>> folders;
    // Where the folder held open lies beneath this one: "." for this one, a
    // path for a folder of it reached through a bind mount, nothing else.
    const auto placeOf = [&](int folder) -> std::optional<fs::path> {
        const std::optional<Identity> identity = identityOf(folder);
        if (!identity) {
            return std::nullopt;
        }
        if (*identity == *own) {
            return fs::path();
        }
        // "/" is a mount everywhere and no folder of a package.
        if (*identity == systemRoot || !mayBeMountRoot(folder)) {
            return std::nullopt;
        }
        if (!folders) {
            folders = foldersBeneath(descriptor_.get());
        }
        const auto found = folders->find(*identity);
        return found == folders->end() ? std::nullopt : std::optional(found->second);
    };
    // The names still to follow, the next first; a link's target takes the
    // link's place among them.
    std::deque<std::string> pending;
    const auto prepend = [&](const fs::path& names) {
        std::vector<std::string> parts;
        for (const fs::path& part : names.relative_path()) {
            if (!part.empty() && part != ".") {
                parts.push_back(part.string());
            }
        }
        pending.insert(pending.begin(), parts.begin(), parts.end());
    };
    prepend(FileSystem::standardized(path));
    // As many as the system follows for one name before it gives up.
    constexpr int linkLimit = 40;
    int links = 0;
    for (FileDescriptor current = top(); current.isOpen();) {
        if (std::optional<fs::path> place = placeOf(current.get())) {
            fs::path rest = *std::move(place);
            for (const std::string& name : pending) {
                rest /= name;
            }
            return rest.empty() ? fs::path(".") : rest;
        }
        if (pending.empty()) {
            return std::nullopt;
        }
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == "..") {
            current = FileDescriptor(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            continue;
        }
        struct stat status {};
        if (fstatat(current.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        if (S_ISLNK(status.st_mode)) {
            const std::optional<fs::path> target = linkTarget(current.get(), name);
            if (!target || ++links > linkLimit) {
                return std::nullopt;
            }
            if (target->is_absolute()) {
                current = top();
            }
            prepend(*target);
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            return std::nullopt;
        }
        current = FileDescriptor(
            openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return std::nullopt;
}

// Opens the first `count` components one at a time, never through a link,
// making the missing ones when asked; nothing when one is missing and is
// not to be made.
std::optional<FileDescriptor> PackageFolder::walk(const std::vector<std::string>& components,
                                                  std::size_t count, Missing missing) const {
    if (count == 0) {
        return duplicate();
    }
    std::string relative = components[0];
    for (std::size_t index = 1; index < count; ++index) {
        relative += '/';
        relative += components[index];
    }
    if (FileDescriptor resolved = resolvedByKernel(descriptor_.get(), relative);
        resolved.isOpen()) {
        return resolved;
    }
    FileDescriptor current = duplicate();
    for (std::size_t index = 0; index < count; ++index) {
        const char* name = components[index].c_str();
        const fs::path shown = joined(path_, components, index + 1);
        // A folder made by someone else between our look and our mkdirat is
        // as good as ours; an entry that changes as it is looked at is
        // looked at again, a few times.
        constexpr int attempts = 4;
        for (int attempt = 0;; ++attempt) {
            if (attempt == attempts) {
                fail(EAGAIN, shown);
            }
            FileDescriptor next(openat(current.get(), name, folderFlags));
            if (next.isOpen()) {
                current = std::move(next);
                break;
            }
            const int error = errno;
            // ELOOP: the name was a link as it was opened, and is refused
            // as such whatever takes its place after.
            if (error == ELOOP) {
                throw refusedLinkIn(current.get(), components[index], shown, root_);
            }
            if (error == ENOTDIR) {
                const std::optional<struct stat> status = statusOf(current.get(), name, shown);
                if (status && S_ISLNK(status->st_mode)) {
                    throw refusedLinkIn(current.get(), components[index], shown, root_);
                }
                if (status && !S_ISDIR(status->st_mode)) {
                    fail(ENOTDIR, shown);
                }
                // Missing, or a folder again: it changed as it was looked at.
                continue;
            }
            if (error != ENOENT) {
                fail(error, shown);
            }
            if (missing == Missing::fail) {
                return std::nullopt;
            }
            if (mkdirat(current.get(), name, 0777) != 0 && errno != EEXIST) {
                fail(errno, shown);
            }
        }
    }
    return current;
}

PackageFolder PackageFolder::folder(const fs::path& relative, Missing missing) const {
    const std::vector<std::string> components = componentsOf(relative, path_);
    std::optional<FileDescriptor> held = walk(components, components.size(), missing);
    const fs::path shown = joined(path_, components, components.size());
    if (!held) {
        fail(ENOENT, shown);
    }
    return PackageFolder(root_, shown, *std::move(held));
}

std::optional<PackageFolder> PackageFolder::existingFolder(const fs::path& relative) const {
    const std::vector<std::string> components = componentsOf(relative, path_);
    std::optional<FileDescriptor> held = walk(components, components.size(), Missing::fail);
    if (!held) {
        return std::nullopt;
    }
    return PackageFolder(root_, joined(path_, components, components.size()), *std::move(held));
}

PackageFolder::Entry PackageFolder::entry(const fs::path& relative, Missing missing) const {
    const std::vector<std::string> components = componentsOf(relative, path_);
    std::optional<FileDescriptor> parent = walk(components, components.size() - 1, missing);
    return {parent ? *std::move(parent) : FileDescriptor(), components.back(),
            joined(path_, components, components.size())};
}

PackageFolder::Kind PackageFolder::kind(const fs::path& relative) const {
    const Entry found = entry(relative, Missing::fail);
    if (!found.folder.isOpen()) {
        return Kind::missing;
    }
    const std::optional<struct stat> status = statusOf(found.folder.get(), found.name, found.shown);
    if (!status) {
        return Kind::missing;
    }
    if (S_ISREG(status->st_mode)) {
        return Kind::regularFile;
    }
    if (S_ISDIR(status->st_mode)) {
        return Kind::folder;
    }
    return S_ISLNK(status->st_mode) ? Kind::link : Kind::other;
}

namespace {

// Refuses what a file must never replace; the status of a regular file
// there, for its mode to be kept.
std::optional<struct stat> replaceable(int folder, const std::string& name, const fs::path& shown,
                                       const fs::path& root, bool linkReplaced = false) {
    const std::optional<struct stat> status = statusOf(folder, name, shown);
    if (!status || S_ISREG(status->st_mode)) {
        return status;
    }
    if (S_ISLNK(status->st_mode)) {
        if (linkReplaced) {
            return std::nullopt;
        }
        throw refusedLinkIn(folder, name, shown, root);
    }
    if (S_ISDIR(status->st_mode)) {
        fail(EISDIR, shown);
    }
    throw KeltoError::invalid(echoed(shown.string()) + " is not a regular file.");
}

}  // namespace

void PackageFolder::checkWritable(const fs::path& relative) const {
    const Entry found = entry(relative, Missing::fail);
    if (found.folder.isOpen()) {
        replaceable(found.folder.get(), found.name, found.shown, root_);
    }
}

PackageFolder::NewFile PackageFolder::create(const fs::path& relative, Write mode,
                                             std::optional<std::string> temporaryName) const {
    Entry found = entry(relative, Missing::make);
    const std::optional<struct stat> existing = replaceable(
        found.folder.get(), found.name, found.shown, root_, mode == Write::replaceEntry);
    std::string temporary = temporaryName.value_or(AtomicFile::temporaryName(found.name));
    FileDescriptor file(openat(found.folder.get(), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.isOpen()) {
        fail(errno, found.shown);
    }
    NewFile made(std::move(found.folder), std::move(file), std::move(temporary),
                 std::move(found.name), found.shown, mode);
    if (existing && fchmod(made.descriptor(), existing->st_mode & 07777) != 0) {
        fail(errno, found.shown);
    }
    return made;
}

void PackageFolder::write(const fs::path& relative, std::string_view bytes, Write mode) const {
    NewFile file = create(relative, mode);
    writeAll(file.descriptor(), bytes, file.shown_);
    file.commit();
}

std::string PackageFolder::read(const fs::path& relative, std::uint64_t limit) const {
    const Entry found = entry(relative, Missing::fail);
    if (!found.folder.isOpen()) {
        fail(ENOENT, found.shown);
    }
    // Looked at before opening, because opening a device can have effects
    // of its own.
    const std::optional<struct stat> status =
        replaceable(found.folder.get(), found.name, found.shown, root_);
    if (!status) {
        fail(ENOENT, found.shown);
    }
    FileDescriptor file(openat(found.folder.get(), found.name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) {
        if (errno == ELOOP) {
            throw refusedLinkIn(found.folder.get(), found.name, found.shown, root_);
        }
        fail(errno, found.shown);
    }
    struct stat opened {};
    if (fstat(file.get(), &opened) != 0) {
        fail(errno, found.shown);
    }
    if (!S_ISREG(opened.st_mode)) {
        throw KeltoError::invalid(echoed(found.shown.string()) + " is not a regular file.");
    }
    return AtomicFile::readOpened(file.get(), found.shown, limit);
}

bool PackageFolder::remove(const fs::path& relative) const {
    const Entry found = entry(relative, Missing::fail);
    if (!found.folder.isOpen()) {
        return false;
    }
    const std::optional<struct stat> status = statusOf(found.folder.get(), found.name, found.shown);
    if (!status || !S_ISREG(status->st_mode)) {
        return false;
    }
    // Without AT_REMOVEDIR this never removes a folder, and a link that took
    // the file's place since the look is unlinked, never followed.
    if (unlinkat(found.folder.get(), found.name.c_str(), 0) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        fail(errno, found.shown);
    }
    return true;
}

bool PackageFolder::removeEmptyFolder(const fs::path& relative) const {
    const Entry found = entry(relative, Missing::fail);
    if (!found.folder.isOpen()) {
        return false;
    }
    // AT_REMOVEDIR removes only an empty folder and refuses a link in its
    // place, so what another hand put there since stays.
    if (unlinkat(found.folder.get(), found.name.c_str(), AT_REMOVEDIR) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTEMPTY || error == EEXIST || error == ENOTDIR) {
            return false;
        }
        fail(error, found.shown);
    }
    return true;
}

std::vector<std::string> PackageFolder::names() const {
    std::vector<std::string> names = folderNames(descriptor_.get(), path_);
    std::ranges::sort(names);
    return names;
}

PackageFolder::NewFile::~NewFile() {
    if (folder_.isOpen() && !committed_) {
        file_.reset();
        unlinkat(folder_.get(), temporary_.c_str(), 0);
    }
}

void PackageFolder::NewFile::copyFrom(int source, const fs::path& sourceShown) {
    std::array<char, 1 << 16> buffer{};
    for (off_t offset = 0;;) {
        const ssize_t got = pread(source, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, sourceShown);
        }
        if (got == 0) {
            return;
        }
        writeAll(file_.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                 shown_);
        offset += got;
    }
}

fs::path PackageFolder::NewFile::reachingPath() const {
    return fs::path("/proc/self/fd") / std::to_string(folder_.get()) / temporary_;
}

void PackageFolder::NewFile::commit() {
    if (fsync(file_.get()) != 0) {
        fail(errno, shown_);
    }
    if (file_.close() != 0) {
        fail(errno, shown_);
    }
    const int folder = folder_.get();
    if (mode_ != Write::noReplace) {
        if (renameat(folder, temporary_.c_str(), folder, name_.c_str()) != 0) {
            fail(errno, shown_);
        }
    } else if (renameat2(folder, temporary_.c_str(), folder, name_.c_str(), RENAME_NOREPLACE) !=
               0) {
        // A file system that cannot rename that way gets link and unlink,
        // which also refuse an existing entry.
        if (errno != EINVAL && errno != ENOSYS) {
            fail(errno, shown_);
        }
        if (linkat(folder, temporary_.c_str(), folder, name_.c_str(), 0) != 0) {
            fail(errno, shown_);
        }
        unlinkat(folder, temporary_.c_str(), 0);
    }
    committed_ = true;
}

}  // namespace kelto
