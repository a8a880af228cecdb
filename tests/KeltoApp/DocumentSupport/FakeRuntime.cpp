#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"

#include <algorithm>
#include <chrono>

namespace kelto::testing {

namespace {

ActivityTime::duration seconds(double value) {
    return std::chrono::duration_cast<ActivityTime::duration>(std::chrono::duration<double>(value));
}

}  // namespace

class FakeRuntime::Handle : public app::PendingCall {
public:
    explicit Handle(std::weak_ptr<Timer> timer) : timer_(std::move(timer)) {}
    ~Handle() override {
        if (const std::shared_ptr<Timer> timer = timer_.lock()) {
            timer->cancelled = true;
        }
    }

private:
    std::weak_ptr<Timer> timer_;
};

// A fixed, ordinary moment, so that times in failures read alike every run.
FakeRuntime::FakeRuntime() : now_(seconds(1'800'000'000.0)) {}

app::PendingCallHandle FakeRuntime::after(double delay, Job call) {
    auto timer = std::make_shared<Timer>(
        Timer{.due = now_ + seconds(std::max(delay, 0.0)), .order = nextOrder_++,
              .call = std::move(call)});
    timers_.push_back(timer);
    return std::make_unique<Handle>(timer);
}

void FakeRuntime::post(Job call) { posted_.push_back(std::move(call)); }

void FakeRuntime::background(Job job, Job done) {
    if (holdJobs_) {
        heldJobs_.emplace_back(std::move(job), std::move(done));
        return;
    }
    job();
    post(std::move(done));
}

void FakeRuntime::runHeldJobs() {
    while (!heldJobs_.empty()) {
        auto [job, done] = std::move(heldJobs_.front());
        heldJobs_.pop_front();
        job();
        post(std::move(done));
    }
}

void FakeRuntime::settle() {
    while (!posted_.empty()) {
        Job call = std::move(posted_.front());
        posted_.pop_front();
        call();
    }
}

void FakeRuntime::advance(double delay) {
    const ActivityTime end = now_ + seconds(std::max(delay, 0.0));
    settle();
    while (true) {
        std::erase_if(timers_, [](const std::shared_ptr<Timer>& timer) { return timer->cancelled; });
        const auto next = std::ranges::min_element(
            timers_, [](const std::shared_ptr<Timer>& a, const std::shared_ptr<Timer>& b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
        if (next == timers_.end() || (*next)->due > end) {
            break;
        }
        const std::shared_ptr<Timer> timer = *next;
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

}  // namespace kelto::testing
