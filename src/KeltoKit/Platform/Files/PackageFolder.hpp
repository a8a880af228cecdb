#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {

// A folder held open, through which every file Kelto makes, replaces,
// removes or lists beneath it is reached. Each folder on the way is opened
// without following a symbolic link (openat2 with RESOLVE_BENEATH |
// RESOLVE_NO_SYMLINKS where the kernel has it, else one component at a time
// with O_NOFOLLOW); folders are made with mkdirat, files written under a
// temporary name in their folder's descriptor and renamed within it, and
// removed with unlinkat. Checking a path and then acting on it by name
// cannot be made whole, since a folder may be swapped for a link in
// between; here the act is the check: a link planted beneath the root, at
// any moment, is met by the act itself and refused, never followed.
//
// The root is opened as named, links followed: where it lies is the
// caller's choice. Paths beneath it are relative and "/"-separated, each
// component a plain name; an empty, absolute or "."/".."-holding path is
// refused with KeltoError::invalid. A link met beneath the root is refused
// with KeltoError::invalid naming it (`refusedLink`). Other errors of the
// system pass through as std::system_error naming the path.
class PackageFolder {
public:
    // What to do where a folder on the way is missing.
    enum class Missing {
        fail,  // std::system_error ENOENT naming it
        make,  // made with mkdirat (0777 less the umask), as are those below
    };

    enum class Write {
        replace,    // the new file takes the place of a regular file there
        noReplace,  // fails with EEXIST when anything is already there
        // The new file takes the place of a regular file or of a symbolic
        // link there, the link itself and never what it leads to: for files
        // Kelto keeps as its own, which a link planted there must not
        // redirect.
        replaceEntry,
    };

    // What stands at an entry, its link not followed.
    enum class Kind { missing, regularFile, folder, link, other };

    // Opens the folder at `root` (made absolute, "." and ".." removed) as
    // the root of its own tree. Throws std::system_error naming it when it
    // cannot be opened (ENOENT when missing, ENOTDIR when no folder).
    static PackageFolder open(const std::filesystem::path& root);
    // The same, nothing when nothing is at `root`.
    static std::optional<PackageFolder> openIfPresent(const std::filesystem::path& root);

    // The refusal of a link met at `link` beneath `root`, in the words every
    // writer uses: where the link leads outside the root, "<link> leads
    // outside <root> (to <where>). Kelto writes the files it names only
    // inside the package."; where it stays inside, "<link> is a symbolic
    // link. …" saying that Kelto writes there never through a link.
    static KeltoError refusedLink(const std::filesystem::path& link,
                                  const std::filesystem::path& root);

    // The root of the tree this folder was reached from, and this folder's
    // own path (the root's for the root); both as errors show them.
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return descriptor_.get(); }

    // A second descriptor of this folder, for those that keep one of their
    // own (FileTree, a listing).
    FileDescriptor duplicate() const;

    // Where `path` (made absolute, "." and ".." removed) leads beneath this
    // folder by what its folders are, not by how it is spelt, so that a
    // folder reached through a link to it or to a folder above it is known
    // as this one. The path is followed from "/" as the system follows a
    // name, its links read and followed, until a folder on the way is this
    // one (same device and inode), or, where a mount is attached, is one of
    // its folders (a bind mount of it); the rest of the way from this
    // folder, relative ("." for this folder itself), for the writes beneath
    // to take without following a link. Nothing when the way never passes
    // through this folder or one of its own: it leads elsewhere, or stops at
    // something missing, at a file or at too many links first.
    std::optional<std::filesystem::path> beneath(const std::filesystem::path& path) const;

    // The folder at `relative` beneath this one, held open.
    PackageFolder folder(const std::filesystem::path& relative,
                         Missing missing = Missing::fail) const;
    // The same, nothing when a folder on the way is missing.
    std::optional<PackageFolder> existingFolder(const std::filesystem::path& relative) const;

    // What is at the entry. A link on the way is refused; a missing folder
    // on the way answers missing.
    Kind kind(const std::filesystem::path& relative) const;

    // Refuses, as `write` would, what stands at the entry when it is not a
    // regular file (a link, a folder, a FIFO, device or socket): for
    // callers that check their outputs before any costly work. Missing
    // folders on the way are no refusal.
    void checkWritable(const std::filesystem::path& relative) const;

    // Writes the bytes whole and atomically to the file at `relative`,
    // making missing folders on the way: a temporary file in the destination
    // folder's descriptor, synced and renamed over the entry within it (the
    // mode of a file it replaces kept). A link at the entry is refused; so
    // are a folder (EISDIR) and a FIFO, device or socket ("<path> is not a
    // regular file."). Errors name the entry, never the temporary file.
    void write(const std::filesystem::path& relative, std::string_view bytes,
               Write mode = Write::replace) const;

    // The whole regular file at `relative`, read through its folder's
    // descriptor; refused as AtomicFile::read refuses, a link at the entry
    // included.
    std::string read(const std::filesystem::path& relative, std::uint64_t limit) const;

    // Unlinks the entry when it is a regular file and returns true; false,
    // changing nothing, when it is missing or anything else. A link on the
    // way is refused.
    bool remove(const std::filesystem::path& relative) const;

    // Removes the entry when it is an empty folder and returns true; false,
    // changing nothing, when it is missing, holds anything or is no folder
    // (a link is never followed). A link on the way is refused.
    bool removeEmptyFolder(const std::filesystem::path& relative) const;

    // The names in this folder, "." and ".." left out, sorted.
    std::vector<std::string> names() const;

    // A file being made in a folder under a temporary name, which takes its
    // name only by `commit` and is removed when it never does.
    class NewFile {
    public:
        NewFile(NewFile&&) noexcept = default;
        NewFile& operator=(NewFile&&) noexcept = delete;
        ~NewFile();

        // The temporary file, open for writing.
        int descriptor() const { return file_.get(); }
        // Writes the whole of the open regular file `source` from its start,
        // whatever its position; its read errors name `sourceShown`, write
        // errors the destination.
        void copyFrom(int source, const std::filesystem::path& sourceShown);
        // A path that reaches the temporary file through its folder's
        // descriptor, for libraries that open their files by name.
        std::filesystem::path reachingPath() const;
        const std::string& temporaryName() const { return temporary_; }

        // Syncs the file and renames it to its name within its folder, as
        // its write mode says. A failure throws naming the destination; the
        // file then goes when this object does.
        void commit();

    private:
        friend class PackageFolder;
        NewFile(FileDescriptor folder, FileDescriptor file, std::string temporary, std::string name,
                std::filesystem::path shown, Write mode)
            : folder_(std::move(folder)),
              file_(std::move(file)),
              temporary_(std::move(temporary)),
              name_(std::move(name)),
              shown_(std::move(shown)),
              mode_(mode) {}

        FileDescriptor folder_;
        FileDescriptor file_;
        std::string temporary_;
        std::string name_;
        std::filesystem::path shown_;
        Write mode_;
        bool committed_ = false;
    };

    // Starts the file at `relative` (its folders made), refused as `write`
    // refuses what stands there. `temporaryName`, when given, is the
    // temporary file's name in that folder; else it is named as AtomicFile
    // names its own.
    NewFile create(const std::filesystem::path& relative, Write mode = Write::replace,
                   std::optional<std::string> temporaryName = std::nullopt) const;

private:
    PackageFolder(std::filesystem::path root, std::filesystem::path path, FileDescriptor descriptor)
        : root_(std::move(root)), path_(std::move(path)), descriptor_(std::move(descriptor)) {}

    struct Entry;
    Entry entry(const std::filesystem::path& relative, Missing missing) const;
    std::optional<FileDescriptor> walk(const std::vector<std::string>& components,
                                       std::size_t count, Missing missing) const;

    std::filesystem::path root_;
    std::filesystem::path path_;
    FileDescriptor descriptor_;
};

}  // namespace kelto
