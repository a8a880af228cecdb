/*
 * Gives a test file watches that it fires by hand. Making a watch stores a shared record of root,
 * handler and running flag; delivering runs the newest record's handler before returning.
 */
#include "KeltoApp/DocumentSupport/FakeFileWatchers.hpp"

namespace kelto::testing {

class FakeFileWatchers::Watcher : public app::FileWatcher {
public:
    explicit Watcher(std::shared_ptr<Watch> watch) : watch_(std::move(watch)) {}
    ~Watcher() override { stop(); }
    // Clears the flag of its own record only, so stopping an older watcher leaves a newer watch
    // running.
    void stop() override { watch_->running = false; }

private:
    std::shared_ptr<Watch> watch_;
};

std::unique_ptr<app::FileWatcher> FakeFileWatchers::watch(const std::string& root,
                                                          Handler handler) {
    current_ = std::make_shared<Watch>(Watch{.root = root, .handler = std::move(handler)});
    return std::make_unique<Watcher>(current_);
}

bool FakeFileWatchers::deliver(const std::vector<std::string>& paths) const {
    if (!isWatching()) {
        return false;
    }
    current_->handler(paths);
    return true;
}

bool FakeFileWatchers::deliverRelative(const std::vector<std::string>& relativePaths) const {
    std::vector<std::string> paths;
    for (const std::string& relative : relativePaths) {
        // With root "/p", ".activity.jsonl" becomes "/p/.activity.jsonl".
        paths.push_back(root() + "/" + relative);
    }
    return deliver(paths);
}

}  // namespace kelto::testing
