#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace kelto {

enum class AtomicWriteMode {
    replaceExisting,  // an earlier file at the path is replaced
    keepExisting,     // an earlier file wins: the write fails with EEXIST
};

// The engine's one way to write a file. The bytes go to a new file with a
// unique name in the same folder, are flushed to disk, and the new file is
// then renamed onto the path, so a reader sees the earlier file or the whole
// new one, never a part. The new file gets the permissions a plain creation
// would (0666 less the umask).
//
// Errors of the system pass through as std::system_error; whatever fails, the
// temporary file is removed and any earlier file at the path is untouched.
// Parent folders must exist.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         AtomicWriteMode mode = AtomicWriteMode::replaceExisting);
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         AtomicWriteMode mode = AtomicWriteMode::replaceExisting);

}  // namespace kelto
