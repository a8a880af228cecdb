#include "KeltoApp/Shell/QuitSignals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <system_error>

namespace kelto::app {
namespace {

// Read by the handler, which can reach nothing else.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void writeSignalByte(int) {
    const int savedErrno = errno;
    const int descriptor = signalPipe.load(std::memory_order_relaxed);
    if (descriptor >= 0) {
        const char byte = 1;
        // A full pipe already holds a quit that has not been read.
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    }
    errno = savedErrno;
}

// A signal ignored from the start stays ignored, as in a program a script
// started in the background, which Ctrl+C is not meant to reach.
void install(int number, struct sigaction& previous) {
    if (::sigaction(number, nullptr, &previous) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigaction");
    }
    if (previous.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    // The GUI thread's own reads and waits go on where the signal met them.
    action.sa_flags = SA_RESTART;
    if (::sigaction(number, &action, &previous) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigaction");
    }
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    readEnd_ = FileDescriptor(ends[0]);
    writeEnd_ = FileDescriptor(ends[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readPipe(); });
    signalPipe.store(writeEnd_.get());
    install(SIGTERM, previousTerm_);
    try {
        install(SIGINT, previousInt_);
    } catch (const std::system_error&) {
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
        signalPipe.store(-1);
        throw;
    }
}

QuitSignals::~QuitSignals() {
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    signalPipe.store(-1);
}

void QuitSignals::readPipe() {
    char bytes[64];
    bool signalled = false;
    while (::read(readEnd_.get(), bytes, sizeof bytes) > 0) {
        signalled = true;
    }
    // Signals that came together quit once.
    if (signalled) {
        quit_();
    }
}

}  // namespace kelto::app
