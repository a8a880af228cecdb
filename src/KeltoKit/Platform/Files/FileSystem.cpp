/*
 * Turns paths into absolute or link-free forms, makes folder chains, and works out the home,
 * caches and temporary folders from the environment. The home and caches lookups try environment
 * variables first and read the passwd database only when those give nothing usable; tilde
 * expansion of a named user goes straight to that database. Resolving links starts from the
 * lexically standardized path, so ".." is gone before a link is followed. No results are kept
 * between calls, so a changed environment shows at the next one.
 */
#include "KeltoKit/Platform/Files/FileSystem.hpp"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace kelto::FileSystem {
namespace fs = std::filesystem;

namespace {

// With a null buffer, realpath returns memory from malloc, which must go back through free rather
// than delete.
struct FreeDelete {
    void operator()(char* text) const { std::free(text); }
};

// The passwd entry's home folder of a user named (when `name` is given) or of
// the effective user; absent when there is no such entry.
std::optional<std::string> passwdHome(const char* name) {
    // sysconf gives -1 when it has no limit to suggest; the buffer then starts at 16384 bytes.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (true) {
        const int error = name != nullptr
                              ? getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found)
                              : getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. Doubling from 16384 reaches 1048576 after six
        // rounds, and an ERANGE at that size ends as an absent entry instead of growing further.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr) {
            return std::nullopt;
        }
        // pw_dir points into the local buffer, so the text is copied out before the buffer goes.
        return std::string(found->pw_dir);
    }
}

std::string passwdHome() {
    if (std::optional<std::string> home = passwdHome(nullptr)) {
        return *home;
    }
    throw std::system_error(ENOENT, std::generic_category(), "No home folder for the current user");
}

}  // namespace

fs::path standardized(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::absolute(path, error);
    if (error) {
        throw std::system_error(error, path.string());
    }
    result = result.lexically_normal();
    // "a/b/" normalises to "a/b/", whose filename() is empty.
    const std::string text = result.string();
    // The length check keeps the root "/" whole.
    if (text.size() > 1 && text.back() == '/') {
        result = text.substr(0, text.size() - 1);
    }
    return result;
}

fs::path resolvedAsFarAsExists(const fs::path& path) {
    const fs::path absolute = standardized(path);
    fs::path existing = absolute;
    std::vector<fs::path> missing;
    // Climbs one component at a time until realpath succeeds. If /a links to /x and holds no b,
    // then /a/b/c collects c, then b, and appending them in reverse gives /x/b/c.
    while (true) {
        std::unique_ptr<char, FreeDelete> resolved(realpath(existing.c_str(), nullptr));
        if (resolved) {
            fs::path result = resolved.get();
            for (auto component = missing.rbegin(); component != missing.rend(); ++component) {
                result /= *component;
            }
            return result;
        }
        if (!existing.has_relative_path()) {
            return absolute;
        }
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }
}

std::vector<fs::path> createFolders(const fs::path& folder, mode_t mode) {
    std::vector<fs::path> toCreate;
    // Collects missing levels from the innermost outwards. A relative path ends at an empty
    // parent; an absolute one needs the root check below, as the root is its own parent.
    for (fs::path current = folder; !current.empty(); current = current.parent_path()) {
        struct stat info {};
        if (stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                throw std::system_error(ENOTDIR, std::generic_category(), current.string());
            }
            break;
        }
        toCreate.push_back(current);
        if (!current.has_relative_path()) {
            break;
        }
    }
    std::vector<fs::path> made;
    for (auto level = toCreate.rbegin(); level != toCreate.rend(); ++level) {
        if (mkdir(level->c_str(), mode) == 0) {
            // A level that appeared since the stat gives EEXIST and stays out of this list, so the
            // rollback never removes a folder another process made.
            made.push_back(*level);
        } else if (errno != EEXIST) {
            // Saved first, because rmdir may overwrite errno.
            const int error = errno;
            // All or nothing: the parents made on the way go again.
            for (auto parent = made.rbegin(); parent != made.rend(); ++parent) {
                rmdir(parent->c_str());
            }
            throw std::system_error(error, std::generic_category(), level->string());
        }
    }
    return made;
}

fs::path cachesFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        return fs::path(cache) / "kelto";
    }
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return fs::path(home) / ".cache" / "kelto";
    }
    return fs::path(passwdHome()) / ".cache" / "kelto";
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return home;
    }
    return passwdHome();
}

std::string expandingTilde(const std::string& path) {
    if (path.empty() || path.front() != '~') {
        return path;
    }
    const std::size_t slash = path.find('/');
    // For "~bob/x" the slash is at 4, so three characters give "bob" and the rest is "/x".
    const std::string user = path.substr(1, slash == std::string::npos ? slash : slash - 1);
    const std::string rest = slash == std::string::npos ? "" : path.substr(slash);
    if (user.empty()) {
        return homeFolder().string() + rest;
    }
    // A name with a NUL in it names nobody; as a C string it would name
    // whoever its first part does.
    if (user.find('\0') != std::string::npos) {
        return path;
    }
    if (std::optional<std::string> home = passwdHome(user.c_str())) {
        return *home + rest;
    }
    return path;
}

fs::path temporaryFolder() {
    if (const char* folder = std::getenv("TMPDIR"); folder && folder[0] == '/') {
        return fs::path(folder);
    }
    return fs::path("/tmp");
}

std::string errorText(int error) {
    return std::generic_category().message(error);
}

}  // namespace kelto::FileSystem
