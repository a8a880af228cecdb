/*
 * Looks up and deletes files beneath a folder that stays open as a descriptor. Names are checked
 * first, then a walk from that descriptor opens the entry's parent, and the last name is examined
 * or unlinked relative to that parent. The stored root path serves error messages here and is not
 * resolved again, so renaming the root does not redirect later calls. Entries found missing give a
 * quiet result, while other system errors mostly throw; the clean-up of empty parents swallows
 * them.
 */
#include "KeltoKit/Platform/Files/FileTree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "KeltoKit/Platform/Files/FolderNames.hpp"

namespace kelto {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view finderLeftover = ".DS_Store";

// A "/" would let one component cross several folders, and O_NOFOLLOW guards only the last of
// them. A NUL would cut the name short at c_str(), so the system would see another name than the
// one checked.
bool isPlainName(const std::string& component) {
    return !component.empty() && component != "." && component != ".." &&
           component.find('/') == std::string::npos && component.find('\0') == std::string::npos;
}

// An empty entry must fail here, because callers go on to use entry.size() - 1, which would wrap
// around, and entry.back().
bool isPlainEntry(const FileTree::Components& entry) {
    if (entry.empty()) {
        return false;
    }
    for (const std::string& component : entry) {
        if (!isPlainName(component)) {
            return false;
        }
    }
    return true;
}

// What a missing entry looks like from the walk: nothing there, something
// that is no folder on the way, or a link where O_NOFOLLOW met it.
bool meansMissing(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Builds the path shown in errors: with root "/r" and entry {"a", "b", "c"}, depth 2 gives
// "/r/a/b". The depth must not exceed the entry's size.
fs::path described(const fs::path& root, const FileTree::Components& entry, std::size_t depth) {
    fs::path path = root;
    for (std::size_t index = 0; index < depth; ++index) {
        path /= entry[index];
    }
    return path;
}

[[noreturn]] void fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// The names in the open folder, or nothing when it cannot be listed; no
// caller shows why, so the error names no path.
std::optional<std::vector<std::string>> namesIn(int folder) {
    try {
        return folderNames(folder, fs::path());
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

bool isRegularFileIn(int folder, const char* name) {
    struct stat status {};
    // A link to a regular file reports itself as a link, so it does not count. A failing look
    // counts as no regular file.
    return fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

// Unlinks a lone ".DS_Store" regular file; true when the folder is then
// empty.
bool emptiedOfLeftovers(int folder) {
    const std::optional<std::vector<std::string>> names = namesIn(folder);
    if (!names) {
        return false;
    }
    // Every name is checked before anything is unlinked, so a folder with other content keeps its
    // ".DS_Store" too.
    for (const std::string& name : *names) {
        if (name != finderLeftover) {
            return false;
        }
    }
    if (names->empty()) {
        return true;
    }
    const std::string leftover(finderLeftover);
    return isRegularFileIn(folder, leftover.c_str()) && unlinkat(folder, leftover.c_str(), 0) == 0;
}

}  // namespace

std::optional<FileTree> FileTree::open(const fs::path& root) {
    FileDescriptor descriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        // Only an absent root gives nothing; a root that is a file fails with ENOTDIR and throws.
        if (errno == ENOENT) {
            return std::nullopt;
        }
        fail(errno, root);
    }
    return FileTree(root, std::move(descriptor));
}

FileTree FileTree::of(const PackageFolder& folder) {
    // The tree gets a descriptor of its own, so it does not depend on how long the PackageFolder
    // lives.
    return FileTree(folder.path(), folder.duplicate());
}

FileDescriptor FileTree::folder(const Components& entry, std::size_t depth) const {
    // Opening "." gives the walk a descriptor it can replace and hand to the caller while
    // descriptor_ stays open. For depth 0 this is the result.
    FileDescriptor current(openat(descriptor_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.isOpen()) {
        fail(errno, root_);
    }
    for (std::size_t index = 0; index < depth; ++index) {
        // O_NOFOLLOW applies to the last component of a path only, so opening one name at a time
        // extends it to every folder on the way.
        FileDescriptor next(openat(current.get(), entry[index].c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen()) {
            if (meansMissing(errno)) {
                return {};
            }
            fail(errno, described(root_, entry, index + 1));
        }
        current = std::move(next);
    }
    return current;
}

FileTree::EntryKind FileTree::kind(const Components& entry) const {
    if (!isPlainEntry(entry)) {
        return EntryKind::missing;
    }
    // For a single component the depth is 0, and the parent is the root itself.
    const FileDescriptor parent = folder(entry, entry.size() - 1);
    if (!parent.isOpen()) {
        return EntryKind::missing;
    }
    struct stat status {};
    if (fstatat(parent.get(), entry.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (meansMissing(errno)) {
            return EntryKind::missing;
        }
        fail(errno, described(root_, entry, entry.size()));
    }
    return S_ISREG(status.st_mode) ? EntryKind::regularFile : EntryKind::other;
}

bool FileTree::removeFile(const Components& entry) const {
    if (!isPlainEntry(entry)) {
        return false;
    }
    const FileDescriptor parent = folder(entry, entry.size() - 1);
    if (!parent.isOpen() || !isRegularFileIn(parent.get(), entry.back().c_str())) {
        return false;
    }
    // Without AT_REMOVEDIR this never removes a folder, and a link that took
    // the file's place since the check is unlinked, never followed.
    if (unlinkat(parent.get(), entry.back().c_str(), 0) != 0) {
        // The file vanished between the check and the unlink, so this call removed nothing.
        if (errno == ENOENT) {
            return false;
        }
        fail(errno, described(root_, entry, entry.size()));
    }
    return true;
}

std::vector<std::string> FileTree::removeFilesIn(
    const Components& folder, const std::function<bool(std::string_view name)>& chosen) const {
    // Checked here rather than with isPlainEntry, which refuses the empty list that stands for the
    // root.
    for (const std::string& component : folder) {
        if (!isPlainName(component)) {
            return {};
        }
    }
    const FileDescriptor held = this->folder(folder, folder.size());
    if (!held.isOpen()) {
        return {};
    }
    std::vector<std::string> removed;
    // The names are read in full before the first unlink, so deleting does not disturb the
    // listing.
    for (const std::string& name : namesIn(held.get()).value_or(std::vector<std::string>{})) {
        // `chosen` is asked first, so it also sees the names of folders and links, and picking one
        // does not mean it is removed.
        if (!chosen(name) || !isRegularFileIn(held.get(), name.c_str())) {
            continue;
        }
        if (unlinkat(held.get(), name.c_str(), 0) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            Components entry = folder;
            entry.push_back(name);
            fail(errno, described(root_, entry, entry.size()));
        }
        removed.push_back(name);
    }
    return removed;
}

void FileTree::removeEmptyParents(const Components& entry) const {
    if (!isPlainEntry(entry)) {
        return;
    }
    try {
        // Works from the innermost folder up: for {"a", "b", "f"} depth 2 removes "b" from "a",
        // depth 1 removes "a" from the root, and the loop ends before depth 0.
        for (std::size_t depth = entry.size() - 1; depth > 0; --depth) {
            const FileDescriptor held = folder(entry, depth);
            if (!held.isOpen() || !emptiedOfLeftovers(held.get())) {
                return;
            }
            const FileDescriptor parent = folder(entry, depth - 1);
            // AT_REMOVEDIR refuses a folder that is not empty, so anything added since the listing
            // keeps its folder.
            if (!parent.isOpen() ||
                unlinkat(parent.get(), entry[depth - 1].c_str(), AT_REMOVEDIR) != 0) {
                return;
            }
        }
    } catch (const std::system_error&) {
        // A folder that cannot be opened is one that stays; nothing is lost.
    }
}

}  // namespace kelto
