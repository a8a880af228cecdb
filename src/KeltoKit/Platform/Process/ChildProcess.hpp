#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"

namespace kelto {

// One child program, started by full path with exactly the caller's
// arguments (no PATH search, no shell), inheriting the environment and the
// working folder. Standard input is the null device, or a socket that is
// both its standard input and output; standard output and error go to a pipe
// each or to the null device. No other descriptor reaches the child,
// whatever a library opened without close-on-exec.
//
// Each child leads a process group of its own (or a whole session), so that
// a signal reaches the programs it starts as well. A child that is dropped
// before it has been reaped is reaped by a detached waiter on its pid: the
// process never keeps zombies, and never waits on any pid but its own
// children's. The groups of the children still running are known to the
// process until they are reaped, so that it can end them before it exits.
//
// A ChildProcess belongs to one thread at a time; many may run at once.
class ChildProcess {
public:
    enum class Output { pipe, nullDevice };

    struct Options {
        Output standardOutput = Output::pipe;
        Output standardError = Output::pipe;
        // A session of its own instead of a process group: no controlling
        // terminal, and it outlives the group of the program that started it.
        bool newSession = false;
        // A socket of the caller's that becomes the child's standard input
        // and output (`standardOutput` is then not used); -1 for none. The
        // caller keeps its own descriptor.
        int connection = -1;
    };

    // Starts the child and returns once it runs. A failed start (no such
    // file, not executable, out of processes) throws std::system_error with
    // the text "Couldn't run <path>".
    ChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                 Options options);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // The read ends of the pipes; -1 for a stream on the null device or once
    // closed.
    int standardOutput() const { return standardOutput_.get(); }
    int standardError() const { return standardError_.get(); }
    void closeStandardOutput() { standardOutput_.reset(); }
    void closeStandardError() { standardError_.reset(); }

    // Reaps the child without blocking once it has ended, and from then on
    // gives its status: the exit code of a normal exit, the signal's number
    // when a signal ended it. Absent while the child runs.
    std::optional<int> poll();
    bool isRunning() { return !poll(); }

    // Sends the signal to the child's whole process group while the child is
    // not yet reaped (so never to a group whose id was given out again).
    void signalGroup(int signal);

    // Sends the signal to the process group of every child not yet reaped,
    // those in sessions of their own excepted: they are meant to outlive the
    // process. Safe in a signal handler.
    static void signalRunningGroups(int signal) noexcept;

    // Ends the children of `signalRunningGroups` with everything they
    // started, for a process about to exit: SIGTERM to each group, up to
    // `wait` for the children to end, then SIGKILL to the groups.
    static void endRunningGroups(std::chrono::milliseconds wait);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    FileDescriptor standardOutput_;
    FileDescriptor standardError_;
};

}  // namespace kelto
