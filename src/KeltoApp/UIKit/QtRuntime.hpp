#pragma once

#include <QThreadPool>
#include <memory>
#include <mutex>

#include "KeltoApp/Document/Runtime.hpp"

class QObject;

namespace kelto::app {

// The document model's clock, timers and threads on Qt's event loop: timers
// are single-shot QTimers, posted calls are queued to the GUI thread, and
// background jobs run on a pool of their own. Made and destroyed on the GUI
// thread; `post` and `background` may be called from any thread.
//
// Destroying the runtime waits for the background jobs that are running and
// drops every call that has not run yet (timers, posts, the `done` of jobs).
class QtRuntime final : public Runtime {
public:
    QtRuntime();
    ~QtRuntime() override;

    // The runtime of the whole editor, made on first use on the GUI thread
    // and never destroyed, like the rendering service that posts its results
    // through it: a picture or a save that ends after its window closed, or
    // while the application ends, still finds the runtime it reports to.
    static QtRuntime& application();
    QtRuntime(const QtRuntime&) = delete;
    QtRuntime& operator=(const QtRuntime&) = delete;

    // From now on drops every call that has not run and every later one:
    // timers, posts and the `done` of background jobs. The jobs running go
    // on unwaited. For the end of the program, once no one is left to be
    // told: no call can then reach an application that is gone.
    void stop();

    ActivityTime now() const override;
    [[nodiscard]] PendingCallHandle after(double seconds, Job call) override;
    void post(Job call) override;
    void background(Job job, Job done) override;

    // The delay of `after` in the whole milliseconds a QTimer takes: rounded
    // up, so a call never runs before its time; negative and not-a-number
    // delays as 0, delays beyond QTimer's range at its longest.
    static int milliseconds(double seconds);

private:
    // Receives the posted calls and parents the timers: destroying it drops
    // both. Guarded by the mutex, because other threads post to it.
    std::unique_ptr<QObject> context_;
    std::mutex contextMutex_;
    QThreadPool pool_;
};

}  // namespace kelto::app
