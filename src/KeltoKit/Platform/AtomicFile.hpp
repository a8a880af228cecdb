#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Whole-file reading and writing. Every file the engine writes is written
// whole and atomically: a reader sees the old file or the new one, never a
// part, and a failed write leaves the old file as it was. Errors of the
// system pass through as std::system_error with their own text.
namespace kelto::AtomicFile {

enum class Mode {
    replace,    // the new file replaces whatever is at the path
    noReplace,  // fails with EEXIST when something is already at the path
};

// Writes the bytes to a temporary file beside the target (created with mode
// 0666 less the umask, or with the mode of the file it replaces), syncs it
// and renames it over the target. The target's folder must exist.
void write(const std::filesystem::path& path, std::string_view bytes, Mode mode = Mode::replace);

// The whole content of a file.
std::string read(const std::filesystem::path& path);

}  // namespace kelto::AtomicFile
