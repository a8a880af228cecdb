/*
 * Runs timers, posted calls and background jobs on a clock that moves only in `advance`. Timers
 * sit in a list shared weakly with their handles, while posted calls and the ends of jobs go
 * through one locked queue that `settle` empties in order. Only that queue is locked, so
 * everything but `post` belongs to the test's thread.
 */
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kelto::testing {

namespace {

constexpr double ticksPerSecond = 1e6;
// A fixed, ordinary moment, so that times in failures read alike every run.
constexpr double epochSeconds = 1'800'000'000.0;

}  // namespace

FakeRuntime::Ticks FakeRuntime::ticks(double seconds) {
    // Negative delays become 0, due at once but still fired only by `advance`. Rounding makes 0.05
    // s exactly 50000 ticks.
    return static_cast<Ticks>(std::llround(std::max(seconds, 0.0) * ticksPerSecond));
}

ActivityTime FakeRuntime::now() const {
    return ActivityTime(
        std::chrono::duration<double>(epochSeconds + static_cast<double>(now_) / ticksPerSecond));
}

class FakeRuntime::Handle : public app::PendingCall {
public:
    explicit Handle(std::weak_ptr<Timer> timer) : timer_(std::move(timer)) {}
    ~Handle() override {
        // Dropping the handle only marks the timer; `advance` removes it later. The weak pointer
        // makes this harmless once the timer has fired and gone.
        if (const std::shared_ptr<Timer> timer = timer_.lock()) {
            timer->cancelled = true;
        }
    }

private:
    std::weak_ptr<Timer> timer_;
};

FakeRuntime::FakeRuntime() = default;

app::PendingCallHandle FakeRuntime::after(double delay, Job call) {
    auto timer = std::make_shared<Timer>(
        Timer{.due = now_ + ticks(delay), .order = nextOrder_++, .call = std::move(call)});
    timers_.push_back(timer);
    return std::make_unique<Handle>(timer);
}

void FakeRuntime::post(Job call) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(call));
    }
    postArrived_.notify_all();
}

void FakeRuntime::background(Job job, Job done) {
    ++jobsStarted_;
    if (holdJobs_) {
        heldJobs_.emplace_back(std::move(job), std::move(done));
        return;
    }
    // The job runs before this returns, but its end is only posted, so the caller never sees
    // `done` run inside its own call.
    job();
    post(std::move(done));
}

void FakeRuntime::runHeldJobs() {
    while (!heldJobs_.empty()) {
        auto [job, done] = std::move(heldJobs_.front());
        // Taken off the queue before it runs, so a job may start others; those still held join the
        // back and run in this same loop.
        heldJobs_.pop_front();
        job();
        post(std::move(done));
    }
}

void FakeRuntime::settle() {
    while (true) {
        Job call;
        {
            std::lock_guard lock(postedMutex_);
            if (posted_.empty()) {
                return;
            }
            call = std::move(posted_.front());
            posted_.pop_front();
        }
        // Called with the lock released, so the call can post again; what it posts runs in this
        // same loop.
        call();
    }
}

void FakeRuntime::settleUntil(const std::function<bool()>& done) {
    settle();
    while (!done()) {
        {
            std::unique_lock lock(postedMutex_);
            postArrived_.wait(lock, [this] { return !posted_.empty(); });
        }
        settle();
    }
}

void FakeRuntime::advance(double delay) {
    const Ticks end = now_ + ticks(delay);
    settle();
    while (true) {
        // Repeated each round, since the call that just ran may have cancelled or armed timers.
        // One that re-arms itself every 0.3 s fires three times in an advance of 1 s.
        std::erase_if(timers_,
                      [](const std::shared_ptr<Timer>& timer) { return timer->cancelled; });
        const auto next = std::ranges::min_element(
            timers_, [](const std::shared_ptr<Timer>& a, const std::shared_ptr<Timer>& b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
        if (next == timers_.end() || (*next)->due > end) {
            break;
        }
        const std::shared_ptr<Timer> timer = *next;
        // Erased before the call runs, as a timer armed by the call may grow the vector and
        // invalidate `next`.
        timers_.erase(next);
        now_ = std::max(now_, timer->due);
        // Fired, the timer is no longer cancellable: its handle may go while it runs.
        timer->cancelled = true;
        Job call = std::move(timer->call);
        call();
        settle();
    }
    now_ = end;
    settle();
}

std::size_t FakeRuntime::pendingTimers() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        timers_, [](const std::shared_ptr<Timer>& timer) { return !timer->cancelled; }));
}

std::optional<double> FakeRuntime::nextTimerIn() const {
    std::optional<Ticks> earliest;
    for (const std::shared_ptr<Timer>& timer : timers_) {
        if (!timer->cancelled && (!earliest || timer->due < *earliest)) {
            earliest = timer->due;
        }
    }
    if (!earliest) {
        return std::nullopt;
    }
    return static_cast<double>(*earliest - now_) / ticksPerSecond;
}

}  // namespace kelto::testing
