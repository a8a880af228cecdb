/*
 * Turns inotify events for a folder tree into batches of changed paths for a handler. A walk puts
 * a watch on each folder that qualifies; the socket notifier then drains the descriptor, each
 * event's watch number is mapped back to a folder path, and the paths collect in a pending list.
 * That list goes out at once or by a single-shot timer, depending on the time since the last
 * delivery. Stopping drops whatever is still pending, and the open descriptor is the sign that the
 * watcher runs.
 */
#include "KeltoApp/UIKit/InotifyWatcher.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kelto::app {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                        IN_MOVE_SELF;

std::string lastPathPiece(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

InotifyWatcher::InotifyWatcher(std::string root, FileWatcherFactory::Handler handler)
    : root_(std::move(root)), handler_(std::move(handler)) {
    batch_.setSingleShot(true);
    connect(&batch_, &QTimer::timeout, this, &InotifyWatcher::deliver);
    inotify_ = FileDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_.isOpen()) {
        return;
    }
    // What is there at the start is no change, so nothing is reported.
    watchTree(root_, false);
    if (folders_.empty()) {
        inotify_.reset();  // the root itself cannot be watched
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(inotify_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &InotifyWatcher::readEvents);
}

InotifyWatcher::~InotifyWatcher() {
    stop();
}

// The notifier may be the one whose signal is running (the handler stopped
// the watcher): it is disabled now and deleted once that signal returned.
void InotifyWatcher::stop() {
    if (notifier_) {
        notifier_->setEnabled(false);
        // After this the pointer is null, so the destructor can stop a second time.
        notifier_.release()->deleteLater();
    }
    batch_.stop();
    pending_.clear();
    folders_.clear();
    inotify_.reset();
}

bool InotifyWatcher::isDescended(const std::string& folder) const {
    const std::string name = lastPathPiece(folder);
    if (name.starts_with('.')) {
        return false;
    }
    // Tells a direct child of the root by length: for root "/p", "/p/renders" has 2 + 1 + 7 = 10
    // characters and is skipped, "/p/a/renders" has 12 and is watched. The count relies on a root
    // without a trailing slash.
    const bool atRoot = folder.size() == root_.size() + 1 + name.size();
    return !(atRoot && (name == "renders" || name == "exports"));
}

bool InotifyWatcher::addWatch(const std::string& folder) {
    // Not through links: a link to a folder above would loop, and one to a
    // folder elsewhere is not the package's.
    const int watch = inotify_add_watch(inotify_.get(), folder.c_str(),
                                        watchedEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (watch < 0) {
        if (errno == ENOSPC && !toldLimit_) {
            toldLimit_ = true;
            std::fprintf(stderr,
                         "kelto-editor: changes in some folders of %s are not seen, because the "
                         "system's limit of inotify watches (fs.inotify.max_user_watches) is "
                         "reached.\n",
                         root_.c_str());
        }
        return false;
    }
    // A folder renamed within the package keeps its watch under its new path.
    folders_[watch] = folder;
    return true;
}

void InotifyWatcher::watchTree(const std::string& folder, bool report) {
    // The watch comes before the listing: a file made in between is then seen at least once,
    // perhaps twice, while the other order could miss it.
    if (!addWatch(folder)) {
        return;
    }
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string path = entry->path().string();
        if (report) {
            queue(path);
        }
        // An error of its own keeps an entry that has just vanished from ending the loop; its type
        // is then no directory.
        std::error_code typeError;
        if (entry->symlink_status(typeError).type() == fs::file_type::directory &&
            isDescended(path)) {
            watchTree(path, report);
        }
    }
}

void InotifyWatcher::queue(std::string path) {
    pending_.push_back(std::move(path));
}

void InotifyWatcher::readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (inotify_.isOpen()) {
        const ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Records vary in length: the fixed header plus `len` bytes of padded name, so a
            // 16-byte header with 16 bytes of name puts the next record 32 bytes on.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Tested before the lookup, since an overflow event carries no valid watch number.
            if (event->mask & IN_Q_OVERFLOW) {
                // What was lost is unknown: everything is read again.
                queue(root_ + "/project.json");
                queue(root_ + "/.activity.jsonl");
                queue(root_ + "/fonts/");
                watchTree(root_, false);
                continue;
            }
            const auto folder = folders_.find(event->wd);
            if (folder == folders_.end()) {
                continue;
            }
            // The kernel has dropped this watch, for instance because its folder was deleted.
            if (event->mask & IN_IGNORED) {
                folders_.erase(folder);
                continue;
            }
            if (event->len == 0) {
                continue;  // the folder itself; its parent reports it
            }
            std::string path = folder->second + "/" + event->name;
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
                isDescended(path)) {
                watchTree(path, true);
            }
            queue(std::move(path));
        }
    }
    if (pending_.empty() || batch_.isActive()) {
        return;
    }
    // Without an earlier delivery the wait counts as over. With one 12 ms ago, the timer runs for
    // the remaining 18 ms.
    const qint64 quiet =
        sinceDelivery_.isValid() ? sinceDelivery_.elapsed() : qint64{latencyMilliseconds};
    if (quiet >= latencyMilliseconds) {
        deliver();
    } else {
        batch_.start(static_cast<int>(latencyMilliseconds - quiet));
    }
}

void InotifyWatcher::deliver() {
    batch_.stop();
    if (pending_.empty() || !inotify_.isOpen()) {
        return;
    }
    // Moved out first, so that paths queued or cleared while the handler runs cannot touch the
    // list it reads.
    const std::vector<std::string> paths = std::move(pending_);
    pending_.clear();
    sinceDelivery_.start();
    // Last: the handler may stop the watcher.
    handler_(paths);
}

std::unique_ptr<FileWatcher> InotifyWatcherFactory::watch(const std::string& root,
                                                          Handler handler) {
    return std::make_unique<InotifyWatcher>(root, std::move(handler));
}

InotifyWatcherFactory& InotifyWatcherFactory::application() {
    static InotifyWatcherFactory factory;
    return factory;
}

}  // namespace kelto::app
