/*
 * Holds submitted jobs under a mutex until the test picks one to run, and drops them at shutdown.
 */
#include "KeltoApp/DocumentSupport/ManualPool.hpp"

#include <stdexcept>

namespace kelto::testing {

void ManualPool::submit(Job job) {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
        jobs_.push_back(std::move(job));
    }
}

void ManualPool::shutDown() {
    // Declared before the lock, so the dropped jobs are destroyed after the mutex is released.
    std::deque<Job> dropped;
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(jobs_);
}

std::size_t ManualPool::pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void ManualPool::run(std::size_t index) {
    Job job;
    {
        std::lock_guard lock(mutex_);
        if (index >= jobs_.size()) {
            throw std::out_of_range("ManualPool has no job at that index.");
        }
        job = std::move(jobs_[index]);
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // Runs with the mutex free, since a job may submit another and the mutex is not recursive.
    job();
}

void ManualPool::runAll() {
    while (pending() > 0) {
        run();
    }
}

}  // namespace kelto::testing
