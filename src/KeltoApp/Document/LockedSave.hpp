#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

namespace kelto::app {

// What one save needs, captured on the main thread so that the locked part
// can run on any thread.
struct SaveRequest {
    FileProjectStore store;
    Project project;                         // the base to write, the look folded in
    Project synced;                          // the common ancestor of a merge
    std::optional<std::string> lastWritten;  // the bytes the model last wrote or read
    double lockPatience = 5.0;               // seconds
    // Moves an unreadable project.json aside instead of refusing to write.
    bool replaceUnreadable = false;
};

struct SaveOutcome {
    enum class Status {
        written,
        failed,      // nothing written: the lock, the folder or the write failed
        unreadable,  // nothing written: project.json does not decode (or is newer)
    };
    Status status = Status::failed;
    std::string error;  // the user-facing reason, for failed and unreadable
    Project written;    // what was written
    std::string bytes;  // the exact bytes written
    // The file had changed and the merge kept its version of something
    // the model had changed too, or could not merge at all.
    bool theirsWonConflict = false;
};

// The locked part of a save: take the package's lock (waiting at most the
// request's patience), read project.json again, merge when another program
// wrote it since, and write. Never throws. It never writes over a file it
// cannot decode, and never recreates a package folder that is gone.
SaveOutcome saveLocked(const SaveRequest& request);

// One save on its way, shared by the worker that runs it and the main thread
// that takes its outcome. Whoever comes first runs it: a flush on the main
// thread does not wait for a worker that has not started.
class SaveRun {
public:
    explicit SaveRun(SaveRequest request) : request_(std::move(request)) {}

    const SaveRequest& request() const { return request_; }

    // Runs the save unless it ran or is running; then waits for its outcome.
    const SaveOutcome& runOrWait();

    // True for the first caller only: the outcome is handled once.
    bool claim();

private:
    SaveRequest request_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool started_ = false;
    bool claimed_ = false;
    std::optional<SaveOutcome> outcome_;
};

}  // namespace kelto::app
