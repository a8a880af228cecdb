#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"

namespace kelto {

// A folder opened once, and the files beneath it reached by name without
// ever following a symbolic link: every folder on the way is opened with
// O_NOFOLLOW, so a link planted anywhere below the root leads nowhere.
// Deleting files named by data (an export's manifest, say) goes through here,
// so that such data can delete only regular files inside the folder.
//
// Entries are named by their components below the root; a component must be
// a plain name (not empty, not "." or "..", without "/"). Errors of the
// system pass through as std::system_error naming the entry.
class FileTree {
public:
    using Components = std::vector<std::string>;

    enum class EntryKind {
        missing,  // nothing there, or a link or non-folder on the way
        regularFile,
        other,  // a folder, link, FIFO, device or socket
    };

    // The folder, links followed (the caller chose it); nothing when it does
    // not exist. Other failures throw.
    static std::optional<FileTree> open(const std::filesystem::path& root);
    // The folder held, as it was reached, whatever its path leads to now.
    static FileTree of(const PackageFolder& folder);

    const std::filesystem::path& root() const { return root_; }

    // What is at the entry, without following a link at it or on the way.
    EntryKind kind(const Components& entry) const;

    // Unlinks the entry when it is a regular file and returns true; returns
    // false, changing nothing, for anything else. A failing unlink throws.
    bool removeFile(const Components& entry) const;

    // Unlinks the regular files right in the folder (the root itself for no
    // components) whose names `chosen` picks, and returns their names in the
    // order listed. Nothing below the folder is looked at, and a folder that
    // is missing, a link or cannot be listed removes nothing. A failing
    // unlink throws.
    std::vector<std::string> removeFilesIn(
        const Components& folder, const std::function<bool(std::string_view name)>& chosen) const;

    // Removes the folder that held the entry and the folders above it, up
    // to the root (never the root itself), as long as each holds nothing
    // but a ".DS_Store" file, which goes with it. Stops quietly at the
    // first folder that holds more or that cannot be listed or removed.
    void removeEmptyParents(const Components& entry) const;

private:
    FileTree(std::filesystem::path root, FileDescriptor descriptor)
        : root_(std::move(root)), descriptor_(std::move(descriptor)) {}

    // The folder made of the first `depth` components, opened without
    // following links; an unopened descriptor when it is missing or no
    // folder.
    FileDescriptor folder(const Components& entry, std::size_t depth) const;

    std::filesystem::path root_;
    FileDescriptor descriptor_;
};

}  // namespace kelto
