#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace kelto::testing {

// How far a piece of work raised the resident memory of a process at its
// peak, and the number the work reported.
struct PeakGrowth {
    std::int64_t growth = 0;  // bytes
    std::int64_t reported = 0;
};

namespace detail {

// A field of /proc/self/status in bytes ("VmHWM:   1234 kB"); -1 when absent.
inline std::int64_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoll(line.substr(field.size() + 1)) * 1024;
        }
    }
    return -1;
}

}  // namespace detail

// Runs `work` in a forked child and measures how far it raised the child's
// peak resident memory above where it stood just before: the heap's free
// pages are handed back first, so that memory the parent freed cannot be
// reused unseen, then the kernel's high-water mark is reset. Absent when
// the child fails, throws, or the system cannot reset the mark. The child
// only calls the engine: no test macros run in it.
inline std::optional<PeakGrowth> peakGrowthInChild(const std::function<std::int64_t()>& work) {
    int channel[2];
    if (pipe(channel) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        PeakGrowth result;
        try {
            malloc_trim(0);
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5" << std::flush;
            if (!reset) {
                _exit(2);
            }
            const std::int64_t before = detail::statusBytes("VmRSS");
            result.reported = work();
            result.growth = detail::statusBytes("VmHWM") - before;
            if (before < 0) {
                _exit(2);
            }
        } catch (...) {
            _exit(1);
        }
        const bool written = write(channel[1], &result, sizeof result) == sizeof result;
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    PeakGrowth result;
    const bool read = child > 0 && ::read(channel[0], &result, sizeof result) == sizeof result;
    close(channel[0]);
    int status = 0;
    const bool ended = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                       WEXITSTATUS(status) == 0;
    if (!read || !ended) {
        return std::nullopt;
    }
    return result;
}

}  // namespace kelto::testing
