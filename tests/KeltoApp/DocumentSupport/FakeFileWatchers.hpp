#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KeltoApp/Document/FileWatcher.hpp"

namespace kelto::testing {

// Watches that report only what the test hands them, at once, as the
// editor's watcher would deliver one batch on the main thread.
class FakeFileWatchers : public app::FileWatcherFactory {
public:
    std::unique_ptr<app::FileWatcher> watch(const std::string& root, Handler handler) override;

    // Hands the batch to the newest watch; false when it was stopped or none
    // was made.
    bool deliver(const std::vector<std::string>& paths) const;
    // The same for paths relative to the watched root.
    bool deliverRelative(const std::vector<std::string>& relativePaths) const;

    bool isWatching() const { return current_ && current_->running; }
    // The root of the newest watch; empty when none was made.
    std::string root() const { return current_ ? current_->root : std::string(); }

private:
    struct Watch {
        std::string root;
        Handler handler;
        bool running = true;
    };
    class Watcher;

    std::shared_ptr<Watch> current_;
};

}  // namespace kelto::testing
