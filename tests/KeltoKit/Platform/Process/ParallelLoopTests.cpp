#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/Process/ParallelLoop.hpp"

namespace kelto {
namespace {

TEST(ParallelLoop, EveryBodyRunsToItsEndAndOneOfTheErrorsIsThrownAfterwards) {
    constexpr std::size_t count = 64;
    std::vector<std::atomic<int>> runs(count);
    try {
        forEachInParallel(count, [&](std::size_t index) {
            runs[index] += 1;
            if (index % 8 == 3) {
                throw std::runtime_error("body " + std::to_string(index));
            }
        });
        ADD_FAILURE() << "no error was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).substr(0, 5), "body ");
    }
    for (std::size_t index = 0; index < count; ++index) {
        EXPECT_EQ(runs[index].load(), 1) << index;
    }
}

TEST(ParallelLoop, NothingToDoReturnsAtOnce) {
    bool ran = false;
    forEachInParallel(0, [&](std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
}

// Holds each thread's first body until `threads` threads have come, so that
// the bodies of a loop overlap on a machine whose other threads would
// otherwise finish the loop before a second one woke. A loop given fewer
// threads goes on after a while, and proves less.
class Rendezvous {
public:
    explicit Rendezvous(std::size_t threads) : threads_(threads) {}

    void arrive() {
        std::unique_lock guard(lock_);
        if (!arrived_.insert(std::this_thread::get_id()).second) {
            return;
        }
        all_.notify_all();
        all_.wait_for(guard, std::chrono::seconds(10), [&] { return arrived_.size() >= threads_; });
    }

private:
    const std::size_t threads_;
    std::mutex lock_;
    std::condition_variable all_;
    std::set<std::thread::id> arrived_;  // guarded by lock_
};

// Which group each index of `sizes` belongs to.
std::vector<std::size_t> groupOf(const std::vector<std::size_t>& sizes) {
    std::vector<std::size_t> groups;
    for (std::size_t group = 0; group < sizes.size(); ++group) {
        groups.insert(groups.end(), sizes[group], group);
    }
    return groups;
}

// Each thread runs the indices of a group it works in in increasing order.
TEST(ParallelLoop, GroupsRunEveryIndexOnceInOrderWithinEachGroup) {
    const std::vector<std::vector<std::size_t>> cases = {{},
                                                         {0, 0},
                                                         {1},
                                                         {5},
                                                         {0, 3, 0, 1},
                                                         {4, 1, 7, 2, 2, 9, 3, 1, 1, 6, 5},
                                                         std::vector<std::size_t>(40, 3)};
    for (const std::vector<std::size_t>& sizes : cases) {
        const std::size_t count = std::accumulate(sizes.begin(), sizes.end(), std::size_t{0});
        const std::vector<std::size_t> groups = groupOf(sizes);
        std::mutex lock;
        std::map<std::thread::id, std::vector<std::size_t>> byThread;  // guarded by lock
        std::vector<std::atomic<int>> runs(count);
        const auto begun = static_cast<std::size_t>(
            std::ranges::count_if(sizes, [](std::size_t size) { return size > 0; }));
        Rendezvous rendezvous(std::min<std::size_t>(begun, 4));
        tbb::task_arena(4).execute([&] {
            forEachInGroups(sizes, [&](std::size_t index) {
                ASSERT_LT(index, count);
                rendezvous.arrive();
                runs[index] += 1;
                const std::lock_guard guard(lock);
                byThread[std::this_thread::get_id()].push_back(index);
            });
        });
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_EQ(runs[index].load(), 1) << index;
        }
        for (const auto& [thread, indices] : byThread) {
            std::map<std::size_t, std::size_t> lastOfGroup;
            for (const std::size_t index : indices) {
                const auto [last, isFirst] = lastOfGroup.emplace(groups[index], index);
                if (!isFirst) {
                    EXPECT_GT(index, last->second) << "group " << groups[index];
                    last->second = index;
                }
            }
        }
    }
}

// A thread joins a group that another thread began only once every group
// has been begun, whatever the timing: until then the threads work apart. So
// a thread that has helped never begins a group afterwards.
TEST(ParallelLoop, AThreadHelpsAnotherGroupOnlyOnceEveryGroupIsBegun) {
    const std::vector<std::size_t> sizes = {6, 1, 1, 8, 2, 5, 1, 3, 4, 2};
    const std::vector<std::size_t> groups = groupOf(sizes);
    std::vector<std::size_t> firstOfGroup;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        if (index == 0 || groups[index] != groups[index - 1]) {
            firstOfGroup.push_back(index);
        }
    }
    for (int round = 0; round < 20; ++round) {
        std::mutex lock;
        std::map<std::thread::id, std::vector<std::size_t>> byThread;  // guarded by lock
        Rendezvous rendezvous(4);
        tbb::task_arena(4).execute([&] {
            forEachInGroups(sizes, [&](std::size_t index) {
                rendezvous.arrive();
                {
                    const std::lock_guard guard(lock);
                    byThread[std::this_thread::get_id()].push_back(index);
                }
                // Some work, so that the threads overlap.
                volatile std::size_t sum = 0;
                for (std::size_t step = 0; step < 20000; ++step) {
                    sum = sum + step;
                }
            });
        });
        // Who began each group: the thread that ran its first index.
        std::map<std::size_t, std::thread::id> beganBy;
        for (const auto& [thread, indices] : byThread) {
            for (const std::size_t index : indices) {
                if (index == firstOfGroup[groups[index]]) {
                    beganBy[groups[index]] = thread;
                }
            }
        }
        ASSERT_EQ(beganBy.size(), sizes.size());
        for (const auto& [thread, indices] : byThread) {
            bool helped = false;
            for (const std::size_t index : indices) {
                const bool begins = index == firstOfGroup[groups[index]];
                EXPECT_FALSE(helped && begins)
                    << "group " << groups[index] << " was begun by a thread that had helped";
                helped = helped || beganBy[groups[index]] != thread;
            }
        }
    }
}

TEST(ParallelLoop, GroupsRunEveryBodyToItsEndAndThrowOneErrorAfterwards) {
    const std::vector<std::size_t> sizes = {3, 5, 2, 6};
    std::vector<std::atomic<int>> runs(16);
    try {
        forEachInGroups(sizes, [&](std::size_t index) {
            runs[index] += 1;
            if (index % 4 == 1) {
                throw std::runtime_error("body " + std::to_string(index));
            }
        });
        ADD_FAILURE() << "no error was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).substr(0, 5), "body ");
    }
    for (std::size_t index = 0; index < runs.size(); ++index) {
        EXPECT_EQ(runs[index].load(), 1) << index;
    }
}

}  // namespace
}  // namespace kelto
