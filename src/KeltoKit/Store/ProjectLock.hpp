#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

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

using Deadline = std::chrono::steady_clock::time_point;

// What a guard with a deadline throws when the deadline passes before the
// lock is free: a wait that may go on, where every other error is final.
class LockedByAnother : public KeltoError {
public:
    explicit LockedByAnother(KeltoError error) : KeltoError(std::move(error)) {}
};

// Holds the lock of one package for its lifetime. Not re-entrant: a second
// guard for the same package in the same thread waits for itself forever (or
// until its deadline).
class Guard {
public:
    // Waits as long as it takes. Throws KeltoError::io when the lock file
    // cannot be opened or locked; the error of creating the lock folder
    // passes through.
    explicit Guard(const std::filesystem::path& root);

    // Waits until `deadline` at most, for a caller that must not hang on a
    // program that keeps the package locked (the editor's window). Besides
    // the errors above, throws LockedByAnother, of kind io, "<package folder
    // name> is locked by another program." when the deadline passes first.
    Guard(const std::filesystem::path& root, Deadline deadline);

    ~Guard();

    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    Guard(const std::filesystem::path& root, std::optional<Deadline> deadline);

    std::unique_lock<std::timed_mutex> threadLock_;
    FileDescriptor file_;
};

// Runs the body while holding the package's lock, and returns its result or
// lets its exception through; the lock is released in every case.
template <typename Body>
std::invoke_result_t<Body> withLock(const std::filesystem::path& root, Body&& body) {
    Guard guard(root);
    return std::forward<Body>(body)();
}

// The same with a deadline for taking the lock; the body itself is not timed.
template <typename Body>
std::invoke_result_t<Body> withLock(const std::filesystem::path& root, Deadline deadline,
                                    Body&& body) {
    Guard guard(root, deadline);
    return std::forward<Body>(body)();
}

}  // namespace kelto::ProjectLock
