#pragma once

#include <cstdint>
#include <deque>
#include <memory>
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

    ActivityTime now() const override { return now_; }
    [[nodiscard]] app::PendingCallHandle after(double seconds, Job call) override;
    void post(Job call) override;
    void background(Job job, Job done) override;

    // Moves the clock `seconds` forward, firing every timer due by then in
    // the order of its due time (then of arming), settling before and after
    // each one.
    void advance(double seconds);
    // Runs posted calls, and the ends of jobs that ran, until none is left.
    void settle();

    // While held, started jobs wait until `runHeldJobs`.
    void holdJobs(bool hold) { holdJobs_ = hold; }
    // Runs the jobs that wait (their ends run at the next settle).
    void runHeldJobs();
    std::size_t heldJobs() const { return heldJobs_.size(); }

    // Timers armed and not yet fired or cancelled.
    std::size_t pendingTimers() const;

private:
    struct Timer {
        ActivityTime due;
        std::uint64_t order = 0;
        Job call;
        bool cancelled = false;
    };
    class Handle;

    ActivityTime now_;
    std::uint64_t nextOrder_ = 0;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::deque<Job> posted_;
    bool holdJobs_ = false;
    std::deque<std::pair<Job, Job>> heldJobs_;
};

}  // namespace kelto::testing
