#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/Process/ChildProcess.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkerProtocol.hpp"

namespace kelto {

// Where the build wrote the worker program (a source the build generates).
std::filesystem::path builtSVGWorker();

namespace {

using SVGWorkerProtocol::Reply;
using SVGWorkerProtocol::Request;
using SVGWorkerProtocol::Status;
using SVGWorkerProtocol::Task;
using Clock = std::chrono::steady_clock;

constexpr const char* programName = "kelto-svg-worker";

int remainingMilliseconds(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

enum class Transfer { done, closed, late };

// Waits for the socket to be ready for `events` until the deadline.
Transfer ready(int socket, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{socket, events, 0};
        const int count = poll(&entry, 1, remainingMilliseconds(deadline));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return Transfer::closed;
        }
        if (count == 0) {
            return Clock::now() >= deadline ? Transfer::late : Transfer::done;
        }
        return Transfer::done;
    }
}

Transfer sendAll(int socket, const void* data, std::size_t size, Clock::time_point deadline) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        if (const Transfer state = ready(socket, POLLOUT, deadline); state != Transfer::done) {
            return state;
        }
        // A worker that has ended must not end this process with SIGPIPE.
        const ssize_t sent = send(socket, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (sent <= 0) {
            return Transfer::closed;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return Transfer::done;
}

Transfer receiveAll(int socket, void* data, std::size_t size, Clock::time_point deadline) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        if (const Transfer state = ready(socket, POLLIN, deadline); state != Transfer::done) {
            return state;
        }
        const ssize_t got = recv(socket, bytes, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return Transfer::closed;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return Transfer::done;
}

SVGWorkers::Failure failureOf(Transfer transfer) {
    return transfer == Transfer::late ? SVGWorkers::Failure::timedOut
                                      : SVGWorkers::Failure::stopped;
}

bool isExecutable(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

struct SVGWorkers::Worker {
    FileDescriptor socket;
    std::unique_ptr<ChildProcess> process;
    // Whether it answered a request before this one.
    bool reused = false;

    ~Worker() {
        // Ended at once: a worker is dropped when it failed or is not
        // needed, and what it was doing is of no use any more.
        if (process) {
            process->signalGroup(SIGKILL);
        }
    }
};

struct SVGWorkers::Answer {
    Reply reply;
    std::chrono::milliseconds took{0};
    std::shared_ptr<std::uint8_t[]> pixels;
};

SVGWorkers& SVGWorkers::shared() {
    static SVGWorkers instance(program(), timeLimit);
    return instance;
}

std::filesystem::path SVGWorkers::program() {
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = running.parent_path() / programName;
        if (isExecutable(beside)) {
            return beside;
        }
    }
    return builtSVGWorker();
}

SVGWorkers::SVGWorkers(std::filesystem::path program, std::chrono::milliseconds limit)
    : program_(std::move(program)),
      limit_(limit),
      capacity_(static_cast<int>(std::max(2U, std::thread::hardware_concurrency()))) {}

SVGWorkers::~SVGWorkers() = default;

std::chrono::milliseconds SVGWorkers::limit() const {
    const std::lock_guard guard(lock_);
    return limit_;
}

void SVGWorkers::setLimit(std::chrono::milliseconds limit) {
    const std::lock_guard guard(lock_);
    limit_ = limit;
}

std::vector<pid_t> SVGWorkers::idleWorkers() const {
    const std::lock_guard guard(lock_);
    std::vector<pid_t> pids;
    for (const auto& worker : idle_) {
        pids.push_back(worker->process->pid());
    }
    return pids;
}

std::unique_ptr<SVGWorkers::Worker> SVGWorkers::acquire() {
    {
        std::unique_lock guard(lock_);
        for (;;) {
            freed_.wait(guard, [&] { return !idle_.empty() || running_ < capacity_; });
            if (idle_.empty()) {
                break;
            }
            std::unique_ptr<Worker> worker = std::move(idle_.back());
            idle_.pop_back();
            // One that ended while it waited (the program ends its children
            // as it stops) is replaced.
            if (worker->process->isRunning()) {
                worker->reused = true;
                return worker;
            }
            --running_;
        }
        ++running_;
    }
    auto worker = std::make_unique<Worker>();
    try {
        int ends[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::system_error(errno, std::generic_category(), "socketpair");
        }
        worker->socket = FileDescriptor(ends[0]);
        const FileDescriptor theirs(ends[1]);
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit()).count();
        worker->process = std::make_unique<ChildProcess>(
            program_.string(),
            std::vector<std::string>{"--serve", std::to_string(addressSpaceLimit),
                                     std::to_string(std::max<long long>(1, seconds))},
            ChildProcess::Options{.standardError = ChildProcess::Output::nullDevice,
                                  .connection = theirs.get()});
    } catch (const std::system_error&) {
        release(nullptr);
        return nullptr;
    }
    return worker;
}

void SVGWorkers::release(std::unique_ptr<Worker> worker) {
    {
        const std::lock_guard guard(lock_);
        if (worker) {
            idle_.push_back(std::move(worker));
        } else {
            --running_;
        }
    }
    freed_.notify_one();
}

SVGWorkers::Outcome<SVGWorkers::Answer> SVGWorkers::ask(const Request& header,
                                                        std::span<const std::uint8_t> document,
                                                        const std::filesystem::path& path,
                                                        std::chrono::milliseconds spent) {
    for (;;) {
        std::unique_ptr<Worker> worker = acquire();
        if (!worker) {
            return Failure::unavailable;
        }
        const bool reused = worker->reused;
        auto outcome = askWorker(std::move(worker), header, document, path, spent);
        // A worker may end between requests (a signal to the program's
        // children): the picture is tried once more on a worker of its own
        // before it is refused.
        const Failure* failure = std::get_if<Failure>(&outcome);
        if (!reused || failure == nullptr || *failure != Failure::stopped) {
            return outcome;
        }
    }
}

SVGWorkers::Outcome<SVGWorkers::Answer> SVGWorkers::askWorker(
    std::unique_ptr<Worker> worker, const Request& header, std::span<const std::uint8_t> document,
    const std::filesystem::path& path, std::chrono::milliseconds spent) {
    const std::string& where = path.native();
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + limit() - spent;
    const int socket = worker->socket.get();
    Answer answer;
    Transfer state = sendAll(socket, &header, sizeof header, deadline);
    if (state == Transfer::done) {
        state = sendAll(socket, where.data(), where.size(), deadline);
    }
    if (state == Transfer::done) {
        state = sendAll(socket, document.data(), document.size(), deadline);
    }
    if (state == Transfer::done) {
        state = receiveAll(socket, &answer.reply, sizeof answer.reply, deadline);
    }
    const std::uint64_t expected =
        header.task == Task::draw && answer.reply.status == Status::done
            ? std::uint64_t(header.pixelWidth) * 4 * std::uint64_t(header.pixelHeight)
            : 0;
    if (state == Transfer::done &&
        (answer.reply.magic != SVGWorkerProtocol::magic || answer.reply.pixelBytes != expected)) {
        state = Transfer::closed;
    }
    if (state == Transfer::done && expected > 0) {
        answer.pixels = std::make_shared_for_overwrite<std::uint8_t[]>(expected);
        state = receiveAll(socket, answer.pixels.get(), expected, deadline);
    }
    if (state != Transfer::done) {
        worker.reset();
        release(nullptr);
        return failureOf(state);
    }
    release(std::move(worker));
    answer.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    switch (answer.reply.status) {
        case Status::done:
            return answer;
        case Status::unreadable:
            return Failure::unreadable;
        case Status::outOfMemory:
            return Failure::stopped;
    }
    return Failure::stopped;
}

SVGWorkers::Outcome<SVGWorkers::Measured> SVGWorkers::measure(
    std::span<const std::uint8_t> document, const std::filesystem::path& path) {
    if (path.native().size() > SVGWorkerProtocol::maximumPathBytes) {
        return Failure::unreadable;
    }
    Request request;
    request.task = Task::measure;
    request.pathBytes = path.native().size();
    request.documentBytes = document.size();
    auto outcome = ask(request, document, path, std::chrono::milliseconds(0));
    if (const Failure* failure = std::get_if<Failure>(&outcome)) {
        return *failure;
    }
    const Reply& reply = std::get<Answer>(outcome).reply;
    Measured measured{Size{reply.width, reply.height}, std::nullopt,
                      std::get<Answer>(outcome).took};
    if (reply.hasInk != 0) {
        measured.ink = Rect(reply.inkX, reply.inkY, reply.inkWidth, reply.inkHeight);
    }
    return measured;
}

SVGWorkers::Outcome<SVGWorkers::Pixels> SVGWorkers::draw(
    std::span<const std::uint8_t> document, const std::filesystem::path& path, Size viewport,
    const std::array<double, 6>& matrix, int width, int height, std::chrono::milliseconds spent) {
    if (path.native().size() > SVGWorkerProtocol::maximumPathBytes || width <= 0 || height <= 0) {
        return Failure::unreadable;
    }
    Request request;
    request.task = Task::draw;
    request.pathBytes = path.native().size();
    request.documentBytes = document.size();
    request.viewportWidth = viewport.width;
    request.viewportHeight = viewport.height;
    std::copy(matrix.begin(), matrix.end(), request.matrix);
    request.pixelWidth = width;
    request.pixelHeight = height;
    if (spent >= limit()) {
        return Failure::timedOut;
    }
    auto outcome = ask(request, document, path, spent);
    if (const Failure* failure = std::get_if<Failure>(&outcome)) {
        return *failure;
    }
    return Pixels{std::move(std::get<Answer>(outcome).pixels), width, height};
}

}  // namespace kelto
