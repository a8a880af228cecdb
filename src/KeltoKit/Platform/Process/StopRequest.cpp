/*
 * Records a request to stop in two forms: an atomic flag to test between steps, and a byte in a
 * pipe whose read end a poll loop can wait on. Signal handler and ordinary callers both go through
 * request() and share these atomics. The pipe is made once, by descriptor() or catchSignals(), and
 * only clear() here drains it, so the descriptor stays readable until then.
 */
#include "KeltoKit/Platform/Process/StopRequest.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>

#include "KeltoKit/Platform/Process/ChildProcess.hpp"

namespace kelto::StopRequest {
namespace {

// Plain atomics only: a signal handler reads and writes them.
std::atomic<bool> asked{false};
std::atomic<int> firstSignal{0};
std::atomic<int> readEnd{-1};
std::atomic<int> writeEnd{-1};
std::once_flag pipeMade;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void makePipe() {
    std::call_once(pipeMade, [] {
        std::array<int, 2> ends{-1, -1};
        // Non-blocking, so that a write from the signal handler cannot hang and the drain loop in
        // clear() ends once the pipe is empty.
        if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe2");
        }
        readEnd = ends[0];
        writeEnd = ends[1];
        // Read after writeEnd is set, while request() sets asked before reading writeEnd:
        // whichever runs first, at least one of them writes the byte.
        if (asked) {
            // Asked before anyone could wait: the descriptor says so too.
            [[maybe_unused]] const ssize_t written = ::write(ends[1], "!", 1);
        }
    });
}

extern "C" void onStopSignal(int number) {
    const int savedError = errno;
    // Tests the signal, not asked: after a plain request(0), the first signal still only asks.
    if (firstSignal.load() != 0) {
        // A second signal: the user no longer waits for the work to wind
        // down, and what it started must not outlive it.
        ChildProcess::signalRunningGroups(SIGTERM);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        sigemptyset(&defaults.sa_mask);
        sigaction(number, &defaults, nullptr);
        // Held until this handler returns, then ends the process.
        raise(number);
    } else {
        request(number);
    }
    errno = savedError;
}

}  // namespace

void request(int signal) noexcept {
    if (signal != 0) {
        int none = 0;
        // Only 0 is replaced: SIGINT followed by request(SIGTERM) keeps SIGINT.
        firstSignal.compare_exchange_strong(none, signal);
    }
    if (!asked.exchange(true)) {
        if (const int end = writeEnd.load(); end >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(end, "!", 1);
        }
    }
}

bool requested() noexcept {
    return asked.load();
}

int signal() noexcept {
    return firstSignal.load();
}

int descriptor() {
    makePipe();
    return readEnd.load();
}

void check() {
    if (requested()) {
        throw stopped();
    }
}

KeltoError stopped() {
    return KeltoError::io("Stopped: Kelto was asked to quit before the work was done.");
}

void catchSignals() {
    // Before the handlers are installed, because request() writes only to a pipe that exists.
    makePipe();
    for (const int number : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction handler {};
        handler.sa_handler = onStopSignal;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        sigaction(number, &handler, nullptr);
    }
}

void clear() noexcept {
    asked = false;
    firstSignal = 0;
    if (const int end = readEnd.load(); end >= 0) {
        std::array<char, 16> bytes{};
        while (::read(end, bytes.data(), bytes.size()) > 0) {
        }
    }
}

}  // namespace kelto::StopRequest
