#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelto::app {

// A running watch of one package folder. Destroying it stops it like `stop`.
class FileWatcher {
public:
    virtual ~FileWatcher() = default;

    // No delivery reaches the handler after this returns. Idempotent.
    virtual void stop() = 0;
};

// Starts the watches of the document model's package folders. The editor
// watches through inotify; tests deliver batches themselves.
class FileWatcherFactory {
public:
    // Receives one batch of changed paths, absolute and under the watched
    // root, on the main thread. A creation, a removal, a rename and a change
    // of contents or metadata all arrive alike, and one path may come more
    // than once in a batch.
    using Handler = std::function<void(const std::vector<std::string>& paths)>;

    virtual ~FileWatcherFactory() = default;

    // Watches `root` (a path with its links resolved) and everything beneath
    // it. Never fails: a watch that cannot be set up reports nothing, and the
    // model goes on without seeing outside changes.
    virtual std::unique_ptr<FileWatcher> watch(const std::string& root, Handler handler) = 0;
};

}  // namespace kelto::app
