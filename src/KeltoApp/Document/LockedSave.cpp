/*
 * Performs one save of project.json under the package's lock, and lets several threads share a
 * single run of it. saveLocked reads the file again inside the lock and compares its bytes with
 * those the model last knew: the request's project goes out as it is when they match or the file
 * is gone, and is merged with the found project when they differ. KeltoError and system errors
 * come back as a status in the outcome. SaveRun wraps this: the first caller of runOrWait does the
 * work, later ones block until the outcome is stored, and claim picks the one who handles it.
 */
#include "KeltoApp/Document/LockedSave.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto::app {
namespace fs = std::filesystem;

namespace {

// The file as it is now; absent when there is none, so that a deleted
// project.json is written again. Any other failure to read passes through:
// what cannot be read is not written over.
std::optional<std::string> currentBytes(const fs::path& file) {
    try {
        return AtomicFile::read(file);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory) {
            return std::nullopt;
        }
        throw;
    }
}

// Moves the unreadable file to the first free "project.json.bak",
// "project.json.bak.2", … beside it, never replacing another backup.
void moveAside(const fs::path& file) {
    for (int attempt = 1;; ++attempt) {
        fs::path backup = file;
        backup += attempt == 1 ? ".bak" : ".bak." + std::to_string(attempt);
        // RENAME_NOREPLACE checks for the target and renames in one step, so a backup that appears
        // between two attempts gives EEXIST and the next number, not an overwrite.
        if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0) {
            return;
        }
        if (errno != EEXIST) {
            throw std::system_error(errno, std::generic_category(), file.string());
        }
    }
}

// stat follows symbolic links, so a link to a folder passes; a plain file at that path is refused
// like a missing folder.
void requireFolder(const fs::path& root) {
    struct stat info {};
    if (stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw KeltoError::io(root.string() + " no longer exists.");
    }
}

SaveOutcome failure(SaveOutcome::Status status, std::string error) {
    SaveOutcome outcome;
    outcome.status = status;
    outcome.error = std::move(error);
    return outcome;
}

}  // namespace

SaveOutcome saveLocked(const SaveRequest& request) {
    // A negative patience counts as zero, which puts the deadline at the present moment.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(request.lockPatience, 0.0)));
    try {
        return request.store.withLock(deadline, [&] {
            // FileProjectStore::save makes missing folders; a package that
            // was moved or deleted must not come back empty.
            requireFolder(request.store.root());
            SaveOutcome outcome;
            outcome.status = SaveOutcome::Status::written;
            outcome.written = request.project;
            const std::optional<std::string> bytes = currentBytes(request.store.projectFile());
            // An empty lastWritten differs from whatever bytes are there, so a model that does not
            // know the file's content merges with it.
            if (bytes && bytes != request.lastWritten) {
                std::optional<Project> theirs;
                try {
                    theirs = FileProjectStore::decode(*bytes);
                } catch (const KeltoError& error) {
                    if (!request.replaceUnreadable) {
                        return failure(SaveOutcome::Status::unreadable, error.what());
                    }
                    // With `theirs` still empty the merge below is skipped, and the request's
                    // project is written whole in place of the file just moved.
                    moveAside(request.store.projectFile());
                }
                if (theirs) {
                    Project::MergeOutcome merged =
                        Project::mergeReporting(request.synced, request.project, *theirs);
                    outcome.written = std::move(merged.project);
                    outcome.theirsWonConflict = merged.theirsWonConflict || merged.fellBackToTheirs;
                }
            }
            outcome.written.schemaVersion = Project::currentSchemaVersion;
            outcome.bytes = request.store.save(outcome.written);
            return outcome;
        });
    } catch (const KeltoError& error) {
        return failure(SaveOutcome::Status::failed, error.what());
    } catch (const std::system_error& error) {
        return failure(SaveOutcome::Status::failed, error.what());
    }
}

const SaveOutcome& SaveRun::runOrWait() {
    std::unique_lock lock(mutex_);
    if (!started_) {
        started_ = true;
        // The save runs without the mutex, so claim() is not held up for its duration. started_ is
        // already set, which sends a second caller to the wait below.
        lock.unlock();
        SaveOutcome outcome = saveLocked(request_);
        lock.lock();
        outcome_ = std::move(outcome);
        finished_.notify_all();
        return *outcome_;
    }
    finished_.wait(lock, [&] { return outcome_.has_value(); });
    // The reference outlives the lock: outcome_ is stored once and not replaced, so it stays valid
    // as long as this SaveRun.
    return *outcome_;
}

bool SaveRun::claim() {
    std::lock_guard lock(mutex_);
    return !std::exchange(claimed_, true);
}

}  // namespace kelto::app
