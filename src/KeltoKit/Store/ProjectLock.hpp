#pragma once

#include <filesystem>
#include <mutex>
#include <type_traits>
#include <utility>

#include "KeltoKit/Platform/FileDescriptor.hpp"

// The exclusive lock that serialises the read-change-write of one package's
// project.json across the command line, the MCP server and the editor, and
// across threads of one process. It is advisory: it excludes only writers
// that take it. The lock file lives outside the package, in Kelto's caches
// folder, named after a digest of the package's resolved path, so every way
// of naming one folder leads to one lock.
namespace kelto::ProjectLock {

// <caches>/kelto/locks/<32 hex digits>.lock for the package folder `root`.
// Computes, touches nothing.
std::filesystem::path lockFile(const std::filesystem::path& root);

// Holds the lock of one package for its lifetime. Not re-entrant: a second
// guard for the same package in the same thread waits for itself forever.
class Guard {
public:
    // Waits as long as it takes. Throws KeltoError::io when the lock file
    // cannot be opened or locked; the error of creating the lock folder
    // passes through.
    explicit Guard(const std::filesystem::path& root);
    ~Guard();

    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    std::unique_lock<std::mutex> threadLock_;
    FileDescriptor file_;
};

// Runs the body while holding the package's lock, and returns its result or
// lets its exception through; the lock is released in every case.
template <typename Body>
std::invoke_result_t<Body> withLock(const std::filesystem::path& root, Body&& body) {
    Guard guard(root);
    return std::forward<Body>(body)();
}

}  // namespace kelto::ProjectLock
