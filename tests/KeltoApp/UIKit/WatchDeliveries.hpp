#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KeltoApp/Document/FileWatcher.hpp"

namespace kelto::testing {

// Keeps what a watcher delivers and signals every batch, so that a test waits
// on a QSignalSpy instead of polling.
class WatchDeliveries final : public QObject {
    Q_OBJECT

public:
    app::FileWatcherFactory::Handler handler() {
        return [this](const std::vector<std::string>& batch) {
            paths.insert(paths.end(), batch.begin(), batch.end());
            ++batches;
            emit delivered();
        };
    }

    bool has(const std::string& path) const {
        return std::ranges::find(paths, path) != paths.end();
    }

    // Waits for batches until `done` holds; the bound only guards a broken
    // watcher.
    bool waitUntil(const std::function<bool()>& done) {
        QSignalSpy spy(this, &WatchDeliveries::delivered);
        const QDeadlineTimer guard(20000);
        while (!done()) {
            if (guard.hasExpired() || !spy.wait(static_cast<int>(guard.remainingTime()))) {
                return done();
            }
        }
        return true;
    }

    std::vector<std::string> paths;
    int batches = 0;

signals:
    void delivered();
};

}  // namespace kelto::testing
