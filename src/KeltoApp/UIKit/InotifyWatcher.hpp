#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"

#include "KeltoApp/Document/FileWatcher.hpp"

class QSocketNotifier;

namespace kelto::app {

// Watches a package folder through inotify, read on Qt's event loop.
//
// Every folder under the root has a watch of its own, so that a file that is
// replaced by a rename (project.json, saved atomically) stays seen. A folder
// made later gets its watch at once, and the files already in it are
// reported, since it may have filled before the watch existed. renders/,
// exports/ and hidden folders are not descended into: nothing in them
// changes what a window shows, and an export writes thousands of files.
//
// Deliveries follow the pace of a file-system event stream with a latency
// of 30 ms that does not defer: the first report after a quiet spell goes
// out at once, later ones within 30 ms of a delivery wait and go out
// together. When the kernel's queue overflowed, the project, the activity
// log and the fonts folder are reported, which makes the model read all of
// them again, and the tree is walked again for watches it may lack. When the
// system's limit of watches is reached, the watches made so far are kept and
// standard error says so once.
//
// Made, used and destroyed on the GUI thread.
class InotifyWatcher final : public QObject, public FileWatcher {
    Q_OBJECT

public:
    static constexpr int latencyMilliseconds = 30;

    InotifyWatcher(std::string root, FileWatcherFactory::Handler handler);
    ~InotifyWatcher() override;

    void stop() override;

    // Whether the watcher could be started; a watcher that could not reports
    // nothing.
    bool isWatching() const { return inotify_.isOpen(); }

private:
    void readEvents();
    // Watches `folder` and the folders below it that are worth watching;
    // with `report`, every entry found is reported as changed.
    void watchTree(const std::string& folder, bool report);
    bool addWatch(const std::string& folder);
    bool isDescended(const std::string& folder) const;
    void queue(std::string path);
    void deliver();

    std::string root_;
    FileWatcherFactory::Handler handler_;
    FileDescriptor inotify_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, std::string> folders_;  // watch descriptor → absolute path
    std::vector<std::string> pending_;
    QTimer batch_;
    QElapsedTimer sinceDelivery_;
    bool toldLimit_ = false;
};

// Makes the editor's watchers.
class InotifyWatcherFactory final : public FileWatcherFactory {
public:
    std::unique_ptr<FileWatcher> watch(const std::string& root, Handler handler) override;

    // The one the editor's windows share; it holds no state.
    static InotifyWatcherFactory& application();
};

}  // namespace kelto::app
