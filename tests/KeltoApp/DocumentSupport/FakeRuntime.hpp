#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "KeltoApp/Document/Runtime.hpp"

namespace kelto::testing {

// The document model's clock, timers and threads on virtual time. Nothing
// happens until the test says so: `advance` moves the clock and fires the
// timers that come due, in order; posted calls and the ends of background
// jobs run whenever the fake settles (within `advance`, or `settle`).
// Background jobs run on the calling thread when they are started, unless
// the test holds them to look at the model while a job is on its way.
class FakeRuntime : public app::Runtime {
public:
    FakeRuntime();

    ActivityTime now() const override;
    [[nodiscard]] app::PendingCallHandle after(double seconds, Job call) override;
    void post(Job call) override;
    void background(Job job, Job done) override;

    // Moves the clock `seconds` forward, firing every timer due by then in
    // the order of its due time (then of arming), settling before and after
    // each one.
    void advance(double seconds);
    // Runs posted calls, and the ends of jobs that ran, until none is left.
    void settle();
    // Settles until `done` holds, waiting for calls that other threads post
    // (the rendering service's results). A result that never comes is left
    // to the test's time limit.
    void settleUntil(const std::function<bool()>& done);

    // While held, started jobs wait until `runHeldJobs`.
    void holdJobs(bool hold) { holdJobs_ = hold; }
    // Runs the jobs that wait (their ends run at the next settle).
    void runHeldJobs();
    std::size_t heldJobs() const { return heldJobs_.size(); }
    // Every job started so far, held or run.
    std::size_t jobsStarted() const { return jobsStarted_; }

    // Timers armed and not yet fired or cancelled.
    std::size_t pendingTimers() const;
    // Seconds until the earliest of them is due; none when none is armed.
    std::optional<double> nextTimerIn() const;

private:
    // Whole microseconds, so that delays add up exactly: 0.05 s and 0.13 s
    // later is exactly 0.18 s later.
    using Ticks = std::int64_t;
    static Ticks ticks(double seconds);

    struct Timer {
        Ticks due = 0;
        std::uint64_t order = 0;
        Job call;
        bool cancelled = false;
    };
    class Handle;

    Ticks now_ = 0;
    std::uint64_t nextOrder_ = 0;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::mutex postedMutex_;  // posts come from any thread
    std::condition_variable postArrived_;
    std::deque<Job> posted_;
    bool holdJobs_ = false;
    std::size_t jobsStarted_ = 0;
    std::deque<std::pair<Job, Job>> heldJobs_;
};

}  // namespace kelto::testing
