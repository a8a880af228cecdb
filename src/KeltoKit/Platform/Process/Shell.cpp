#include "KeltoKit/Platform/Process/Shell.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#include "KeltoKit/Platform/Process/ChildProcess.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/StopRequest.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto::Shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto pollStep = std::chrono::milliseconds(20);
// How long a program the child left behind may hold its output open once the
// child itself has ended (a daemon, a server started on first use).
constexpr auto drainGrace = std::chrono::seconds(1);
// A time-out longer than any caller's, so the deadline's arithmetic never
// overflows.
constexpr double longestTimeout = 365.0 * 24 * 3600;

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) {
            text += ' ';
        }
        text += parts[index];
    }
    return text;
}

std::string decodedUTF8(const std::vector<std::uint8_t>& bytes) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string text;
    text.reserve(bytes.size());
    for (const char32_t codePoint : Unicode::codePoints(view)) {
        Unicode::appendUTF8(text, codePoint);
    }
    return text;
}

// Waits up to `wait` for either open pipe to have something, and reads once
// from each that does; a pipe at its end (or failing) is closed.
void pump(ChildProcess& child, std::vector<std::uint8_t>& output, std::vector<std::uint8_t>& error,
          Clock::duration wait) {
    std::array<pollfd, 2> pipes{};
    std::array<std::vector<std::uint8_t>*, 2> buffers{};
    nfds_t count = 0;
    if (child.standardOutput() >= 0) {
        pipes[count] = {child.standardOutput(), POLLIN, 0};
        buffers[count++] = &output;
    }
    if (child.standardError() >= 0) {
        pipes[count] = {child.standardError(), POLLIN, 0};
        buffers[count++] = &error;
    }
    const auto milliseconds =
        std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    if (count == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    if (::poll(pipes.data(), count, static_cast<int>(milliseconds)) <= 0) {
        return;
    }
    std::array<std::uint8_t, 65536> chunk{};
    for (nfds_t index = 0; index < count; ++index) {
        if (pipes[index].revents == 0) {
            continue;
        }
        const ssize_t got = ::read(pipes[index].fd, chunk.data(), chunk.size());
        if (got > 0) {
            buffers[index]->insert(buffers[index]->end(), chunk.data(), chunk.data() + got);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            if (pipes[index].fd == child.standardOutput()) {
                child.closeStandardOutput();
            } else {
                child.closeStandardError();
            }
        }
    }
}

}  // namespace

std::vector<std::uint8_t> runData(const std::string& path,
                                  const std::vector<std::string>& arguments, double timeout) {
    if (!std::isfinite(timeout) || timeout <= 0) {
        throw KeltoError::invalid("A time-out must be a number of seconds above 0.");
    }
    StopRequest::check();
    ChildProcess child(path, arguments, {});
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::min(timeout, longestTimeout)));
    std::vector<std::uint8_t> output;
    std::vector<std::uint8_t> error;
    while (child.isRunning()) {
        if (StopRequest::requested()) {
            child.signalGroup(SIGTERM);
            throw StopRequest::stopped();
        }
        const auto now = Clock::now();
        if (now > deadline) {
            // The group, so that what the child started stops with it; the
            // child is reaped later, when it has gone.
            child.signalGroup(SIGTERM);
            std::vector<std::string> command{path};
            command.insert(command.end(), arguments.begin(), arguments.end());
            throw KeltoError::io(joined(command) + " timed out after " + wholeNumber(timeout) +
                                 "s.");
        }
        pump(child, output, error, std::min<Clock::duration>(pollStep, deadline - now));
    }
    const auto graceEnd = Clock::now() + drainGrace;
    while (child.standardOutput() >= 0 || child.standardError() >= 0) {
        const auto now = Clock::now();
        if (now >= graceEnd) {
            break;
        }
        pump(child, output, error, graceEnd - now);
    }
    child.closeStandardOutput();
    child.closeStandardError();

    const int status = child.poll().value_or(-1);
    if (status == 0) {
        return output;
    }
    const std::vector<std::string> first(
        arguments.begin(), arguments.begin() + std::min<std::size_t>(3, arguments.size()));
    std::string detail = Unicode::trimmed(decodedUTF8(error));
    if (detail.empty()) {
        detail = "exit " + std::to_string(status);
    }
    throw KeltoError::io(joined(first) + " failed: " + detail);
}

std::string run(const std::string& path, const std::vector<std::string>& arguments,
                double timeout) {
    return decodedUTF8(runData(path, arguments, timeout));
}

void spawn(const std::string& path, const std::vector<std::string>& arguments) {
    // Dropping the handle leaves the child running and hands it to a waiter
    // that reaps it when it ends.
    const ChildProcess child(path, arguments,
                             {.standardOutput = ChildProcess::Output::nullDevice,
                              .standardError = ChildProcess::Output::nullDevice,
                              .newSession = true});
}

}  // namespace kelto::Shell
