#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "TestSupport/FileContents.hpp"
#include "TestSupport/ProgramRun.hpp"

// A program run as a child process that the test talks to while it runs:
// writes to its standard input, waits for what it does, signals it, and then
// sees how it ended. Its standard output and error go to files, which never
// fill up as a pipe would.
namespace kelto::testing {

// How a program ended: by its own exit, with a code, or by a signal.
struct ProgramEnd {
    bool exited = false;
    int code = 0;  // the exit code, or the signal's number

    friend bool operator==(const ProgramEnd&, const ProgramEnd&) = default;
};

inline ProgramEnd exitedWith(int code) {
    return {true, code};
}

inline ProgramEnd killedBy(int signal) {
    return {false, signal};
}

inline std::ostream& operator<<(std::ostream& stream, const ProgramEnd& end) {
    return stream << (end.exited ? "exited with " : "killed by signal ") << end.code;
}

// Calls `done` until it answers true. A state that never comes fails the
// test by the guard of `limit`, never by a sleep that was too short: each
// look is 10 ms after the one before.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& folder,
                   const std::map<std::string, std::string>& environment = {})
        : outputFile_(folder / ".program-output"), errorFile_(folder / ".program-error") {
        std::array<int, 2> input{-1, -1};
        if (pipe2(input.data(), O_CLOEXEC) != 0) {
            detail::throwSystemError(errno, "pipe2");
        }
        input_ = input[1];
        detail::SpawnActions actions;
        posix_spawn_file_actions_adddup2(actions.get(), input[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, outputFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, errorFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str());

        std::vector<std::string> argumentList{program.string()};
        argumentList.insert(argumentList.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : argumentList) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> variables = detail::environmentWith(environment);
        std::vector<char*> envp;
        for (std::string& entry : variables) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        const int failed =
            posix_spawn(&pid_, program.c_str(), actions.get(), nullptr, argv.data(), envp.data());
        close(input[0]);
        if (failed != 0) {
            close(input_);
            detail::throwSystemError(failed, "posix_spawn");
        }
    }

    // A program the test left running is killed, so that it never outlives
    // a failed test.
    ~RunningProgram() {
        closeInput();
        if (!end_) {
            kill(pid_, SIGKILL);
            wait();
        }
    }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void write(std::string_view text) {
        while (!text.empty()) {
            const ssize_t written = ::write(input_, text.data(), text.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                detail::throwSystemError(errno, "write");
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void closeInput() {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
    }

    void signal(int number) const { kill(pid_, number); }

    // What it has written so far.
    std::string output() const { return contents(outputFile_); }
    std::string error() const { return contents(errorFile_); }

    ProgramEnd wait() {
        if (!end_) {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0) {
                if (errno != EINTR) {
                    detail::throwSystemError(errno, "waitpid");
                }
            }
            end_ = WIFEXITED(status) ? exitedWith(WEXITSTATUS(status)) : killedBy(WTERMSIG(status));
        }
        return *end_;
    }

private:
    std::filesystem::path outputFile_;
    std::filesystem::path errorFile_;
    pid_t pid_ = -1;
    int input_ = -1;
    std::optional<ProgramEnd> end_;
};

}  // namespace kelto::testing
