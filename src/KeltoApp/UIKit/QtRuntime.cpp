#include "KeltoApp/UIKit/QtRuntime.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <climits>
#include <cmath>

namespace kelto::app {
namespace {

// A call waiting on a QTimer. The timer belongs to the runtime's context, so
// it dies with the runtime; the handle only stops it, and never deletes it
// at once, because the handle may be dropped by the very call it started.
class TimerCall final : public PendingCall {
public:
    TimerCall(QObject* context, int milliseconds, Runtime::Job call) : timer_(new QTimer(context)) {
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, timer_,
                         [timer = timer_.data(), call = std::move(call)] {
                             timer->deleteLater();
                             call();
                         });
        timer_->start(milliseconds);
    }

    ~TimerCall() override {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
        }
    }

private:
    QPointer<QTimer> timer_;
};

// What `after` gives once the runtime stopped: a call that never comes.
class DroppedCall final : public PendingCall {};

}  // namespace

QtRuntime::QtRuntime() : context_(std::make_unique<QObject>()) {}

QtRuntime& QtRuntime::application() {
    static QtRuntime* const runtime = std::make_unique<QtRuntime>().release();
    return *runtime;
}

QtRuntime::~QtRuntime() {
    pool_.waitForDone();
    stop();
}

void QtRuntime::stop() {
    const std::lock_guard lock(contextMutex_);
    context_.reset();
}

ActivityTime QtRuntime::now() const {
    return std::chrono::time_point_cast<ActivityTime::duration>(std::chrono::system_clock::now());
}

int QtRuntime::milliseconds(double seconds) {
    // The micro-millisecond of slack keeps 0.18 s, which is not exact in
    // binary, at 180 ms instead of 181.
    const double milliseconds = std::ceil(seconds * 1000 - 1e-6);
    if (!(milliseconds > 0)) {
        return 0;
    }
    if (milliseconds >= double(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(milliseconds);
}

PendingCallHandle QtRuntime::after(double seconds, Job call) {
    // Timers are made and stopped on the GUI thread alone: no lock.
    if (!context_) {
        return std::make_unique<DroppedCall>();
    }
    return std::make_unique<TimerCall>(context_.get(), milliseconds(seconds), std::move(call));
}

void QtRuntime::post(Job call) {
    const std::lock_guard lock(contextMutex_);
    if (context_) {
        QMetaObject::invokeMethod(context_.get(), std::move(call), Qt::QueuedConnection);
    }
}

void QtRuntime::background(Job job, Job done) {
    pool_.start([this, job = std::move(job), done = std::move(done)]() mutable {
        // The job catches what it means to report; anything else escaping it
        // is a fault of the job, and must neither end the program on a worker
        // thread nor leave the model waiting for `done` for ever.
        try {
            job();
        } catch (...) {
        }
        post(std::move(done));
    });
}

}  // namespace kelto::app
