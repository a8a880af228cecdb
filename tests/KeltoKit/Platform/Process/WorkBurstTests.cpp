#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/Process/WorkBurst.hpp"

#include "TestSupport/RecordingHeap.hpp"

namespace kelto {
namespace {

using ::testing::ElementsAre;
using Calls = std::vector<std::string>;

// How many times the release steps ran, and whether a burst was open when
// they did: a step stays for the life of the process, so it counts into
// process-wide atomics.
std::atomic<int> releases{0};
std::atomic<bool> openDuringARelease{false};

void countReleases() {
    static const bool added = [] {
        WorkBurst::atEnd([] {
            ++releases;
            if (WorkBurst::active()) {
                openDuringARelease = true;
            }
        });
        return true;
    }();
    (void)added;
}

// Bursts nested on one thread and overlapping on two: the heap is set for
// work once, when the first begins, and the release (the caches' steps,
// then the heap's settings and its trim) runs once, when the last ends.
TEST(WorkBurst, OnlyTheEndOfTheLastOpenBurstReleases) {
    countReleases();
    {
        const testing::RecordingHeap heap;
        const int before = releases;
        {
            const WorkBurst outer;
            { const WorkBurst inner; }
            EXPECT_TRUE(WorkBurst::active());
            EXPECT_THAT(heap.calls(), ElementsAre("keep"));
            EXPECT_EQ(releases, before);
        }
        EXPECT_FALSE(WorkBurst::active());
        EXPECT_EQ(releases, before + 1);
        EXPECT_THAT(heap.calls(), ElementsAre("keep", "restore", "trim"));
        // The next burst sets the heap for work again.
        { const WorkBurst next; }
        EXPECT_EQ(releases, before + 2);
        EXPECT_THAT(heap.calls(),
                    ElementsAre("keep", "restore", "trim", "keep", "restore", "trim"));
    }
    {
        const testing::RecordingHeap heap;
        const int before = releases;
        std::optional<WorkBurst> first(std::in_place);
        std::promise<void> secondBegun;
        std::promise<void> firstEnded;
        std::thread other([&] {
            const WorkBurst second;
            secondBegun.set_value();
            firstEnded.get_future().wait();
        });
        secondBegun.get_future().wait();
        first.reset();
        EXPECT_TRUE(WorkBurst::active());
        EXPECT_THAT(heap.calls(), ElementsAre("keep"));
        EXPECT_EQ(releases, before);
        firstEnded.set_value();
        other.join();
        EXPECT_FALSE(WorkBurst::active());
        EXPECT_EQ(releases, before + 1);
        EXPECT_THAT(heap.calls(), ElementsAre("keep", "restore", "trim"));
    }
    EXPECT_FALSE(openDuringARelease);
}

// A command that does one piece of work and ends keeps what its exports took
// to the end, and the server that the same program can become rests between
// its calls from the moment it turns to stay up.
TEST(WorkBurst, AProgramsOwnBurstLastsUntilItTurnsToStayUp) {
    countReleases();
    const testing::RecordingHeap heap;
    const int before = releases;
    WorkBurst::beginForProgram();
    WorkBurst::beginForProgram();
    { const WorkBurst anExport; }
    { const WorkBurst aLook; }
    EXPECT_TRUE(WorkBurst::active());
    EXPECT_EQ(releases, before);
    EXPECT_THAT(heap.calls(), ElementsAre("keep"));

    WorkBurst::endForProgram();
    EXPECT_FALSE(WorkBurst::active());
    EXPECT_EQ(releases, before + 1);
    EXPECT_THAT(heap.calls(), ElementsAre("keep", "restore", "trim"));
    WorkBurst::endForProgram();
    { const WorkBurst aCall; }
    EXPECT_EQ(releases, before + 2);
    EXPECT_THAT(heap.calls(), ElementsAre("keep", "restore", "trim", "keep", "restore", "trim"));
}

}  // namespace
}  // namespace kelto
