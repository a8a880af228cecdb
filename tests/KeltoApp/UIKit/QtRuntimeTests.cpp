/*
 * Checks the runtime that supplies timers, posted calls and background jobs on top of Qt's event
 * loop. Timed and posted calls run only when the main thread handles events, so each test starts
 * something, turns the loop until it shows, and then checks order and thread. A timed call lives
 * as long as its handle, and dropping the handle cancels it. Stopping the runtime drops calls made
 * before and after, but a job still runs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KeltoApp/UIKit/QtRuntime.hpp"

namespace kelto::app {
namespace {

// Generous, a wait no load of the machine reaches: only a broken runtime
// ever waits this long.
constexpr int patience = 120000;

TEST(QtRuntime, TurnsSecondsIntoTheMillisecondsOfATimer) {
    struct Case {
        double seconds;
        int milliseconds;
    };
    // A tenth of a millisecond goes up to 1, so a short delay doesn't turn into none. Negative and
    // NaN delays give 0, and what an int can't hold, such as 1e12 seconds, is held to INT_MAX.
    const Case cases[] = {
        {0.18, 180},
        {0.0001, 1},
        {0, 0},
        {-3, 0},
        {std::nan(""), 0},
        {1e12, INT_MAX},
        {std::numeric_limits<double>::infinity(), INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(QtRuntime::milliseconds(c.seconds), c.milliseconds);
    }
}

TEST(QtRuntime, RunsTimersInTheirOrderAndNotOnceCancelled) {
    QtRuntime runtime;
    std::vector<std::string> ran;
    // The handles are kept in variables because a dropped one would cancel its call.
    auto late = runtime.after(0.03, [&] { ran.push_back("late"); });
    auto early = runtime.after(0.01, [&] { ran.push_back("early"); });
    auto cancelled = runtime.after(0.02, [&] { ran.push_back("cancelled"); });
    // This call was due at 20 ms, between the other two, so it would show up in the list before
    // "late".
    cancelled.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, patience));
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "late"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 2u);
}

TEST(QtRuntime, ACallMayDropItsOwnHandle) {
    QtRuntime runtime;
    int runs = 0;
    PendingCallHandle handle;
    // The call can't run before the loop turns, so `handle` is set by then. It then destroys its
    // own handle while still running, which the runtime must survive.
    handle = runtime.after(0, [&] {
        ++runs;
        handle.reset();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, patience));
    EXPECT_EQ(handle, nullptr);
}

TEST(QtRuntime, AHandleOutlivingItsRuntimeIsHarmless) {
    PendingCallHandle handle;
    bool ran = false;
    {
        QtRuntime runtime;
        handle = runtime.after(0, [&] { ran = true; });
    }
    // The timer was due at once, so this turn of the loop would run it had it outlived the
    // runtime.
    QCoreApplication::processEvents();
    handle.reset();
    EXPECT_FALSE(ran);
}

TEST(QtRuntime, PostsFromAnyThreadRunOnTheMainThreadLater) {
    QtRuntime runtime;
    QThread* ranOn = nullptr;
    std::thread poster([&] { runtime.post([&] { ranOn = QThread::currentThread(); }); });
    poster.join();
    // The posting thread has ended, yet the call has not run: a post only queues it for the main
    // thread's loop.
    EXPECT_EQ(ranOn, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn != nullptr; }, patience));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(QtRuntime, RunsJobsOffTheMainThreadAndTheirEndOnIt) {
    QtRuntime runtime;
    // Atomic because the job writes it on another thread while this one exists; `doneThread` is
    // written on the main thread and needs no such care.
    std::atomic<QThread*> jobThread = nullptr;
    QThread* doneThread = nullptr;
    runtime.background([&] { jobThread = QThread::currentThread(); },
                       [&] { doneThread = QThread::currentThread(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return doneThread != nullptr; }, patience));
    EXPECT_NE(jobThread.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(doneThread, QCoreApplication::instance()->thread());
}

TEST(QtRuntime, AJobThatThrowsStillEnds) {
    QtRuntime runtime;
    bool done = false;
    // An exception that left the job's thread would end the whole program, so it must be caught
    // there and the end still be reported.
    runtime.background([] { throw std::runtime_error("broken job"); }, [&] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, patience));
}

TEST(QtRuntime, OnceStoppedDropsEveryCallButLetsItsJobsRun) {
    QtRuntime runtime;
    std::vector<std::string> ran;
    auto waiting = runtime.after(0, [&] { ran.push_back("timer made before"); });
    runtime.post([&] { ran.push_back("post made before"); });
    runtime.stop();
    auto later = runtime.after(0, [&] { ran.push_back("timer made after"); });
    runtime.post([&] { ran.push_back("post made after"); });
    std::atomic<bool> jobRan = false;
    runtime.background(
        [&] {
            runtime.post([&] { ran.push_back("post from a job"); });
            jobRan = true;
        },
        [&] { ran.push_back("done"); });
    // The wait is on the job itself, because its "done" call is among those dropped and would
    // never come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobRan.load(); }, patience));
    // A timer made last fires after every earlier one that still could.
    bool passed = false;
    // Qt's own timer is used here, since the stopped runtime would drop this call too.
    QTimer::singleShot(0, [&] { passed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return passed; }, patience));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<std::string>());
}

}  // namespace
}  // namespace kelto::app
