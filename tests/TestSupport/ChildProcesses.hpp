#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace kelto::testing {

// Runs `body(index)` in `count` forked processes at once and waits for them
// all; returns how many ended normally with status 0. A child that throws
// exits 1. Children only call the engine: no test macros run in them.
inline int runInChildren(int count, const std::function<void(int index)>& body) {
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        const pid_t child = fork();
        if (child == 0) {
            try {
                body(index);
                _exit(0);
            } catch (...) {
                _exit(1);
            }
        }
        if (child > 0) {
            children.push_back(child);
        }
    }
    int succeeded = 0;
    for (pid_t child : children) {
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++succeeded;
        }
    }
    return succeeded;
}

}  // namespace kelto::testing
