#pragma once

#include <csignal>
#include <functional>
#include <memory>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"

class QSocketNotifier;

namespace kelto::app {

// Turns SIGTERM and SIGINT into a call of `quit` on the GUI thread, so that
// a logout, a `kill` or Ctrl+C in the terminal quits as the Quit command
// does and writes the edits still waiting for their save. The handler only
// writes a byte into a pipe, the one thing a signal handler may safely do;
// the event loop reads it.
//
// A signal that was ignored when it was made stays ignored. One at a time
// in a process; destroying it puts back the handlers it replaced.
class QuitSignals final {
public:
    explicit QuitSignals(std::function<void()> quit);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void readPipe();

    std::function<void()> quit_;
    FileDescriptor readEnd_;
    FileDescriptor writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
};

}  // namespace kelto::app
