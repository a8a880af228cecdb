#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "KeltoApp/Document/WorkQueue.hpp"

namespace kelto::testing {

// A serial executor that runs each job at once, on the thread that submits
// it: the rendering service's decisions then happen inside the call that
// asks, in a test's own order.
class InlineExecutor : public app::JobQueue {
public:
    void submit(Job job) override {
        if (!stopped_) {
            job();
        }
    }
    void shutDown() override { stopped_ = true; }

private:
    bool stopped_ = false;
};

// A pool whose jobs wait until the test runs them, one by one in any order,
// on the test's thread: a render is held at this latch until released.
class ManualPool : public app::JobQueue {
public:
    void submit(Job job) override;
    void shutDown() override;

    std::size_t pending() const;
    // Runs the job at `index` of those waiting (0: the oldest).
    void run(std::size_t index = 0);
    // Runs jobs until none waits, also those submitted meanwhile.
    void runAll();

private:
    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
    bool stopped_ = false;
};

}  // namespace kelto::testing
