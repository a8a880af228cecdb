/*
 * Runs a program as a child process and hands back its output texts and exit code as one value
 * that tests can compare. runProgram describes the child's standard streams and folder as spawn
 * actions, builds its argument and environment arrays, and spawns it. The parent then gives up its
 * own write ends, reads the pipes to their end and only then collects the exit status. That order
 * matters, because a write end left open in the parent would keep the reading from ever finishing.
 * Failures of pipe2, posix_spawn, poll and waitpid are thrown as std::system_error.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace kelto::testing {

// What a program run as a child process printed and how it ended.
struct ProgramRun {
    int exitCode = 0;  // 128 + the signal's number when a signal ended it
    std::string standardOutput;
    std::string standardError;

    friend bool operator==(const ProgramRun&, const ProgramRun&) = default;
};

struct ProgramRunOptions {
    // The child's working folder; the test's own when empty.
    std::filesystem::path workingFolder;
    // A file that takes the child's standard output instead of a pipe.
    std::optional<std::filesystem::path> standardOutputFile;
    // Variables set (or replaced) for the child only, beside the inherited
    // environment.
    std::map<std::string, std::string> environment;
};

namespace detail {

// Takes the error number as an argument instead of reading errno, because posix_spawn returns its
// error.
[[noreturn]] inline void throwSystemError(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Owns both ends of a pipe. They are close-on-exec, so the child keeps only the copies that dup2
// makes as its standard streams, and those copies do not carry the flag.
class Pipe {
public:
    Pipe() {
        if (pipe2(ends_.data(), O_CLOEXEC) != 0) {
            throwSystemError(errno, "pipe2");
        }
    }
    ~Pipe() {
        closeReadEnd();
        closeWriteEnd();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    void closeReadEnd() { closeEnd(ends_[0]); }
    void closeWriteEnd() { closeEnd(ends_[1]); }

private:
    // Setting the end to -1 makes a second close do nothing. Without it the destructor could close
    // a descriptor that has since been given the same number.
    static void closeEnd(int& end) {
        if (end >= 0) {
            close(end);
            end = -1;
        }
    }
    std::array<int, 2> ends_{-1, -1};
};

// Ties the setup and destruction of the action list to a scope, so it is released on a throw as
// well. Not copyable, since two owners would destroy the same list.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// Reads both pipes until the child closes them, so that neither fills up
// while the child waits for the other to drain.
inline void drain(Pipe* output, std::string& outputText, Pipe& error, std::string& errorText) {
    // Holds the pipes that have not ended yet; the loop is over when it is empty. Without an
    // output pipe just the error pipe is listed, and outputText stays as it was.
    std::vector<pollfd> open;
    if (output != nullptr) {
        open.push_back({output->readEnd(), POLLIN, 0});
    }
    open.push_back({error.readEnd(), POLLIN, 0});
    std::array<char, 4096> buffer{};
    while (!open.empty()) {
        // There is no timeout: the call waits as long as some process, the child or one it
        // started, still holds a write end.
        if (poll(open.data(), open.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError(errno, "poll");
        }
        for (auto entry = open.begin(); entry != open.end();) {
            // Any event leads to a read, not just POLLIN: a hang-up without data is reported as
            // POLLHUP, and the read then returns 0.
            if (entry->revents == 0) {
                ++entry;
                continue;
            }
            const ssize_t count = read(entry->fd, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            // Zero is the end of the pipe, and a read error other than an interruption ends it
            // too. erase returns the following entry, so the iterator must not be advanced as
            // well.
            if (count <= 0) {
                entry = open.erase(entry);
                continue;
            }
            std::string& text = entry->fd == error.readEnd() ? errorText : outputText;
            text.append(buffer.data(), static_cast<std::size_t>(count));
            entry->revents = 0;
            ++entry;
        }
    }
}

// The process's environment with `overrides` set in it, as "NAME=value".
inline std::vector<std::string> environmentWith(
    const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const std::string name =
            equals == nullptr ? *entry
                              : std::string(*entry, static_cast<std::size_t>(equals - *entry));
        // An overridden name is left out here and added below, so the child does not see two
        // values for it. With LANG set to C, an inherited "LANG=de" is skipped and "LANG=C"
        // appended.
        if (overrides.count(name) == 0) {
            entries.emplace_back(*entry);
        }
    }
    for (const auto& [name, value] : overrides) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

}  // namespace detail

// Runs the program with the arguments, each passed as it is (no shell), its
// standard input the null device, and waits for it to end.
inline ProgramRun runProgram(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments,
                             const ProgramRunOptions& options = {}) {
    detail::Pipe output;
    detail::Pipe error;
    detail::SpawnActions actions;
    // The child carries out these actions in the order in which they are added.
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.standardOutputFile) {
        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO,
                                         options.standardOutputFile->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        posix_spawn_file_actions_adddup2(actions.get(), output.writeEnd(), STDOUT_FILENO);
    }
    posix_spawn_file_actions_adddup2(actions.get(), error.writeEnd(), STDERR_FILENO);
    // Comes after the opening of the output file, so a relative path for that file is resolved in
    // the parent's folder. The program is executed after the change, so a relative program path is
    // resolved in the new folder.
    if (!options.workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(actions.get(), options.workingFolder.c_str());
    }

    std::vector<std::string> argumentList{program.string()};
    argumentList.insert(argumentList.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of argumentList, which must not change or go away before
    // the spawn. The same holds for envp and environment.
    for (std::string& argument : argumentList) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = detail::environmentWith(options.environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    pid_t child = 0;
    if (const int failed = posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(),
                                       envp.data())) {
        detail::throwSystemError(failed, "posix_spawn");
    }
    // The child has its own copies by now. The read ends report their end only once the parent's
    // write ends are closed too.
    output.closeWriteEnd();
    error.closeWriteEnd();

    ProgramRun run;
    detail::drain(options.standardOutputFile ? nullptr : &output, run.standardOutput, error,
                  run.standardError);
    // Waiting comes after draining: a child that still has output to write to a full pipe would
    // never end.
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            detail::throwSystemError(errno, "waitpid");
        }
    }
    // A child killed by signal 9 gives 137, the number a shell would report.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace kelto::testing
