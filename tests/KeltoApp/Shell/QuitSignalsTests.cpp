#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <csignal>

#include "KeltoApp/Shell/QuitSignals.hpp"

namespace kelto::app {
namespace {

// Generous, a wait no load of the machine reaches: only a broken route ever
// waits this long.
constexpr int patience = 120000;

std::atomic<int> ownHandlerCalls{0};

extern "C" void countSignal(int) {
    ownHandlerCalls.fetch_add(1);
}

// Stands in for whatever handled the signals before, and puts the test
// program's own handlers back however the test ends.
class OwnHandlers {
public:
    OwnHandlers() {
        struct sigaction own {};
        own.sa_handler = countSignal;
        sigemptyset(&own.sa_mask);
        ::sigaction(SIGTERM, &own, &term_);
        ::sigaction(SIGINT, &own, &int_);
    }
    ~OwnHandlers() {
        ::sigaction(SIGTERM, &term_, nullptr);
        ::sigaction(SIGINT, &int_, nullptr);
    }
    OwnHandlers(const OwnHandlers&) = delete;
    OwnHandlers& operator=(const OwnHandlers&) = delete;

private:
    struct sigaction term_ {};
    struct sigaction int_ {};
};

TEST(QuitSignals, TermAndIntQuitLaterOnTheMainThreadThenTheOldHandlersComeBack) {
    const OwnHandlers own;
    ownHandlerCalls = 0;
    {
        int quits = 0;
        QThread* quitOn = nullptr;
        const QuitSignals route([&] {
            ++quits;
            quitOn = QThread::currentThread();
        });
        int expected = 0;
        for (const int number : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(number);
            ASSERT_EQ(::raise(number), 0);
            // Never inside the handler: only the event loop quits.
            EXPECT_EQ(quits, expected);
            ++expected;
            ASSERT_TRUE(QTest::qWaitFor([&] { return quits == expected; }, patience));
            EXPECT_EQ(quitOn, QCoreApplication::instance()->thread());
        }
        // Signals that arrive before the loop reads them quit once.
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGINT), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return quits == expected + 1; }, patience));
        QCoreApplication::processEvents();
        EXPECT_EQ(quits, expected + 1);
        EXPECT_EQ(ownHandlerCalls.load(), 0);
    }
    for (const int number : {SIGTERM, SIGINT}) {
        ASSERT_EQ(::raise(number), 0);
    }
    EXPECT_EQ(ownHandlerCalls.load(), 2);
}

TEST(QuitSignals, ASignalIgnoredBeforeStaysIgnored) {
    const OwnHandlers own;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGINT, &ignore, nullptr), 0);
    int quits = 0;
    {
        const QuitSignals route([&] { ++quits; });
        ASSERT_EQ(::raise(SIGINT), 0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(quits, 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, patience));
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace kelto::app
