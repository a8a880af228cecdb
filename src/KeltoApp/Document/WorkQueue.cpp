#include "KeltoApp/Document/WorkQueue.hpp"

#include <algorithm>

namespace kelto::app {

WorkQueue::WorkQueue(unsigned threads) {
    for (unsigned index = 0; index < std::max(threads, 1U); ++index) {
        threads_.emplace_back([this] { work(); });
    }
}

WorkQueue::~WorkQueue() {
    shutDown();
}

void WorkQueue::shutDown() {
    // Waiting jobs are destroyed outside the lock: what they hold may submit
    // again, or be the last owner of something that does.
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    dropped.clear();
    threads_.clear();  // joins
}

void WorkQueue::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkQueue::work() {
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace kelto::app
