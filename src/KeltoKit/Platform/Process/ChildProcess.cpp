#include "KeltoKit/Platform/Process/ChildProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

extern char** environ;

namespace kelto {
namespace {

class SpawnActions {
public:
    SpawnActions() {
        if (const int error = posix_spawn_file_actions_init(&actions_)) {
            throw std::system_error(error, std::generic_category(),
                                    "posix_spawn_file_actions_init");
        }
    }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

    void check(int error) const {
        if (error != 0) {
            throw std::system_error(error, std::generic_category(), "posix_spawn_file_actions");
        }
    }

private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        if (const int error = posix_spawnattr_init(&attributes_)) {
            throw std::system_error(error, std::generic_category(), "posix_spawnattr_init");
        }
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

Pipe makePipe() {
    std::array<int, 2> ends{-1, -1};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

int statusValue(int status) {
    return WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
}

// The children whose groups end with the process, 0 for a free place. Plain
// atomics, so that a signal handler may read them. A child is struck off
// before it is reaped, so no id here was given out again.
constexpr std::size_t trackedPlaces = 512;
std::array<std::atomic<pid_t>, trackedPlaces> tracked{};

static_assert(std::atomic<pid_t>::is_always_lock_free);

// A child past the last free place is started all the same, only not ended
// with the process.
void track(pid_t pid) {
    for (std::atomic<pid_t>& place : tracked) {
        pid_t free = 0;
        if (place.compare_exchange_strong(free, pid)) {
            return;
        }
    }
}

void untrack(pid_t pid) {
    for (std::atomic<pid_t>& place : tracked) {
        pid_t expected = pid;
        if (place.compare_exchange_strong(expected, 0)) {
            return;
        }
    }
}

// Whether the child has ended, leaving it to be reaped. A child someone else
// reaped has ended too.
bool hasEnded(pid_t pid, bool block) {
    siginfo_t info{};
    int result = 0;
    do {
        result =
            waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (result < 0 && errno == EINTR);
    return result < 0 || info.si_pid == pid;
}

// Strikes the child off and reaps it, once it has ended; its status, or -1
// when someone else reaped it.
int reap(pid_t pid) {
    untrack(pid);
    int status = 0;
    pid_t result = 0;
    do {
        result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    return result == pid ? statusValue(status) : -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                           Options options) {
    SpawnActions actions;
    if (options.connection >= 0) {
        actions.check(
            posix_spawn_file_actions_adddup2(actions.get(), options.connection, STDIN_FILENO));
        actions.check(
            posix_spawn_file_actions_adddup2(actions.get(), options.connection, STDOUT_FILENO));
    } else {
        actions.check(posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null",
                                                       O_RDONLY, 0));
    }
    // The write ends live only until the child has them; the parent keeps the
    // read ends.
    std::optional<Pipe> outputPipe;
    std::optional<Pipe> errorPipe;
    const auto connect = [&](Output output, int target, std::optional<Pipe>& pipe) {
        if (output == Output::pipe) {
            pipe = makePipe();
            actions.check(
                posix_spawn_file_actions_adddup2(actions.get(), pipe->writeEnd.get(), target));
        } else {
            actions.check(
                posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", O_WRONLY, 0));
        }
    };
    if (options.connection < 0) {
        connect(options.standardOutput, STDOUT_FILENO, outputPipe);
    }
    connect(options.standardError, STDERR_FILENO, errorPipe);
    // Close-on-exec is our own rule; a library may not keep it, and a child
    // that inherits the package lock or a pipe's write end holds it for life.
    actions.check(posix_spawn_file_actions_addclosefrom_np(actions.get(), 3));

    SpawnAttributes attributes;
    // An ignored signal stays ignored across exec, and the MCP server ignores
    // SIGPIPE for itself; a child gets the default back, as a shell gives it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    // Nor does a child inherit the blocked signals of whichever thread
    // started it: a recorder that cannot receive its interrupt never stops.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    posix_spawnattr_setsigmask(attributes.get(), &unblocked);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.newSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        posix_spawnattr_setpgroup(attributes.get(), 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(attributes.get(), flags);

    std::vector<std::string> argumentList{path};
    argumentList.insert(argumentList.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argumentList.size() + 1);
    for (std::string& argument : argumentList) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // glibc's posix_spawn reports a failed exec as its result, so a missing
    // program fails here, before anything waits on it.
    if (const int error = posix_spawn(&pid_, path.c_str(), actions.get(), attributes.get(),
                                      argv.data(), environ)) {
        throw std::system_error(error, std::generic_category(), "Couldn't run " + path);
    }
    if (!options.newSession) {
        track(pid_);
    }
    if (outputPipe) {
        standardOutput_ = std::move(outputPipe->readEnd);
    }
    if (errorPipe) {
        standardError_ = std::move(errorPipe->readEnd);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0 || status_) {
        return;
    }
    standardOutput_.reset();
    standardError_.reset();
    if (poll()) {
        return;
    }
    const pid_t pid = pid_;
    try {
        std::thread([pid] {
            hasEnded(pid, true);
            reap(pid);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the child stays a zombie until the program
        // ends, which is better than blocking here on a child that may never
        // stop.
    }
}

std::optional<int> ChildProcess::poll() {
    if (status_ || pid_ <= 0) {
        return status_;
    }
    // Someone else may have reaped it (SIGCHLD ignored): it has ended, its
    // status unknown (-1).
    if (hasEnded(pid_, false)) {
        status_ = reap(pid_);
    }
    return status_;
}

void ChildProcess::signalGroup(int signal) {
    if (pid_ > 0 && !status_) {
        kill(-pid_, signal);
    }
}

void ChildProcess::signalRunningGroups(int signal) noexcept {
    for (const std::atomic<pid_t>& place : tracked) {
        if (const pid_t pid = place.load(); pid > 0) {
            kill(-pid, signal);
        }
    }
}

void ChildProcess::endRunningGroups(std::chrono::milliseconds wait) {
    signalRunningGroups(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const auto allEnded = [] {
        for (const std::atomic<pid_t>& place : tracked) {
            if (const pid_t pid = place.load(); pid > 0 && !hasEnded(pid, false)) {
                return false;
            }
        }
        return true;
    };
    while (!allEnded() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // What a child started may outlive it, and a program may ignore SIGTERM.
    signalRunningGroups(SIGKILL);
}

}  // namespace kelto
