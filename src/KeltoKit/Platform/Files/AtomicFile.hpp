#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Whole-file reading and writing. Every file the engine writes is written
// whole and atomically: a reader sees the old file or the new one, never a
// part, and a failed write leaves the old file as it was. Errors of the
// system pass through as std::system_error with their own text; our own
// show the path as messages show input (echoed).
namespace kelto::AtomicFile {

enum class Mode {
    replace,    // the new file replaces the regular file at the path (see replacedFile)
    noReplace,  // fails with EEXIST when something is already at the path
    // The new file takes the place of whatever file or symbolic link is at
    // the path, a link itself and never what it leads to: for the files
    // Kelto keeps as its own, which a link planted there must not redirect.
    replaceEntry,
};

// Whether `read` follows a symbolic link at the path itself.
enum class Links {
    follow,
    refuse,  // a link is refused with KeltoError::invalid, never read through
};

// The most `read` takes unless told otherwise: far more than any file the
// engine reads whole, far less than the memory of the machines it runs on.
inline constexpr std::uint64_t defaultReadLimit = std::uint64_t{256} << 20;

// The file that a replacing write to `path` replaces: the path itself when
// nothing or a regular file is there, or the regular file that a symbolic
// link there leads to, so that the link stays a link. Anything else is never
// replaced by a plain file: a folder fails as the system says (EISDIR), and a
// FIFO, device or socket, or a link that leads nowhere or to one of those, is
// refused with KeltoError::invalid "<path> is not a regular file.". A path
// that cannot be looked at (its folder is missing, say) is answered as it
// is, for the write itself to report. Callers check their outputs with it
// before any costly work.
std::filesystem::path replacedFile(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside the target (created with mode
// 0666 less the umask, or with the mode of the file it replaces), syncs it
// and renames it over the target. A replacing write puts the temporary file
// beside the file that `replacedFile` names and throws its errors. The
// target's folder must exist. Any name the file system takes can be written,
// and errors name the target, never the temporary file.
void write(const std::filesystem::path& path, std::string_view bytes, Mode mode = Mode::replace);

// The name `write` gives the temporary file of a file named `name`: hidden,
// unique, and short enough whatever the length of `name`.
std::string temporaryName(std::string_view name);

// Whether a file's name is one `write` gives its temporary files: those of
// a write that never ended (its process killed) may be removed by whoever
// owns the folder.
bool isTemporaryName(std::string_view name);

// The whole content of a regular file. A FIFO (which would block forever), a
// device (which may never end) or a socket at the path, and a file larger
// than `limit`, are refused with KeltoError::invalid naming the path before a
// byte is read; a folder fails as the system says (EISDIR).
// With Links::refuse, a symbolic link at the path is refused as such
// ("<path> is a symbolic link.").
std::string read(const std::filesystem::path& path, std::uint64_t limit = defaultReadLimit,
                 Links links = Links::follow);

// The rest of a regular file its caller opened and looked at, refused as
// `read` refuses one larger than `limit`; errors name `path`.
std::string readOpened(int descriptor, const std::filesystem::path& path, std::uint64_t limit);

}  // namespace kelto::AtomicFile
