#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Small wrappers over the POSIX file calls, whose errors reach callers as
// std::system_error with the operating system's own text.
namespace kelto::FileSystem {

// The path made absolute against the working directory, "." and ".."
// removed lexically, without a trailing "/". Symbolic links are kept.
std::filesystem::path standardized(const std::filesystem::path& path);

// The path with every symbolic link resolved, as far as it exists: the
// deepest existing ancestor is resolved by realpath and the components below
// it are appended as they are. So a folder named before it exists resolves to
// the same path as after it is created.
std::filesystem::path resolvedAsFarAsExists(const std::filesystem::path& path);

// Creates the folder and any missing parents with the given mode (subject to
// the umask). Existing folders are left as they are. Returns the folders this
// call made, outermost first, for a caller that takes them back on failure;
// a call that fails removes again those it made before failing.
std::vector<std::filesystem::path> createFolders(const std::filesystem::path& folder, mode_t mode);

// Kelto's folder in the user's caches folder: $XDG_CACHE_HOME/kelto when
// that is set and absolute, else $HOME/.cache/kelto, else the passwd home's
// .cache/kelto. Computed on every call, never created here.
std::filesystem::path cachesFolder();

// The user's home folder: $HOME when it is set and not empty, else the
// passwd entry's.
std::filesystem::path homeFolder();

// The path with a leading "~" expanded the way a shell does: "~" alone or
// before "/" is homeFolder(), "~name" or "~name/…" that user's home folder. A
// user that does not exist, and any path not beginning with "~", stay as they
// are.
std::string expandingTilde(const std::string& path);

// The user's temporary folder: $TMPDIR when that is set and absolute, else
// /tmp. Computed on every call.
std::filesystem::path temporaryFolder();

// The text of an error number, as std::system_error would give it.
std::string errorText(int error);

}  // namespace kelto::FileSystem
