#include "KeltoKit/Platform/Process/ParallelLoop.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>

namespace kelto {
namespace {

// The first error of a loop's bodies, kept until the loop is over.
class FirstError {
public:
    template <typename Body>
    void run(const Body& body) {
        try {
            body();
        } catch (...) {
            const std::lock_guard guard(lock_);
            if (!error_) {
                error_ = std::current_exception();
            }
        }
    }

    void rethrow() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    std::mutex lock_;
    std::exception_ptr error_;  // guarded by lock_
};

// Hands out the indices of forEachInGroups, one at a time, to the threads
// that ask.
class GroupDealer {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    explicit GroupDealer(const std::vector<std::size_t>& sizes) {
        groups_.reserve(sizes.size());
        std::size_t first = 0;
        for (const std::size_t size : sizes) {
            groups_.push_back({first, first + size});
            first += size;
        }
    }

    // The next index for a thread that last worked in group `group` (none
    // before its first), which it updates; absent when every index is taken.
    std::optional<std::size_t> next(std::size_t& group) {
        const std::lock_guard guard(lock_);
        if (group == none || groups_[group].next == groups_[group].end) {
            group = unbegun_ < groups_.size() ? unbegun_++ : busiest();
            // An empty group has nothing to hand out.
            while (group != none && groups_[group].next == groups_[group].end) {
                group = unbegun_ < groups_.size() ? unbegun_++ : busiest();
            }
            if (group == none) {
                return std::nullopt;
            }
        }
        return groups_[group].next++;
    }

private:
    struct Group {
        std::size_t next;  // the first index not yet handed out
        std::size_t end;
    };

    // The begun group with the most indices left, or none.
    std::size_t busiest() const {
        std::size_t found = none;
        std::size_t most = 0;
        for (std::size_t index = 0; index < unbegun_; ++index) {
            const std::size_t left = groups_[index].end - groups_[index].next;
            if (left > most) {
                most = left;
                found = index;
            }
        }
        return found;
    }

    std::mutex lock_;
    // Both guarded by lock_.
    std::vector<Group> groups_;
    std::size_t unbegun_ = 0;  // groups before it have been begun
};

}  // namespace

void forEachInParallel(std::size_t count, const std::function<void(std::size_t index)>& body) {
    FirstError firstError;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t index = range.begin(); index != range.end(); ++index) {
                firstError.run([&] { body(index); });
            }
        },
        tbb::simple_partitioner());
    firstError.rethrow();
}

void forEachInGroups(const std::vector<std::size_t>& groupSizes,
                     const std::function<void(std::size_t index)>& body) {
    GroupDealer dealer(groupSizes);
    FirstError firstError;
    // One dealing loop for each thread that can run at once; a thread that
    // is busy elsewhere when its loop would start finds nothing left.
    const auto threads =
        static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, threads, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t loop = range.begin(); loop != range.end(); ++loop) {
                std::size_t group = GroupDealer::none;
                while (const std::optional<std::size_t> index = dealer.next(group)) {
                    firstError.run([&] { body(*index); });
                }
            }
        },
        tbb::simple_partitioner());
    firstError.rethrow();
}

}  // namespace kelto
