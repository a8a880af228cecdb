#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelto::app {

// Somewhere to run jobs. The rendering service takes two, a serial executor
// and a pool, so that tests can run its jobs inline or one by one.
class JobQueue {
public:
    using Job = std::function<void()>;

    virtual ~JobQueue() = default;
    // Jobs must not throw. A queue that is shut down drops what it is given.
    virtual void submit(Job job) = 0;
    // Takes no more jobs, drops those still waiting, lets the running ones
    // end and joins its threads. Idempotent; never called from one of its
    // own jobs.
    virtual void shutDown() = 0;
};

// Threads that run submitted jobs in the order they came. With one thread it
// is a serial executor: its jobs never overlap, so state touched only by its
// jobs needs no lock. Destroying the queue shuts it down.
class WorkQueue : public JobQueue {
public:
    explicit WorkQueue(unsigned threads);
    ~WorkQueue() override;
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void submit(Job job) override;
    void shutDown() override;

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace kelto::app
