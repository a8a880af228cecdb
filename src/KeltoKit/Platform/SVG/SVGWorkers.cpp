#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/Process/ChildProcess.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkerProtocol.hpp"

namespace kelto {

// Where the build wrote the worker program, and the build's own folder (a
// source the build generates).
std::filesystem::path builtSVGWorker();
std::filesystem::path builtSVGWorkerTree();

namespace {

using SVGWorkerProtocol::Reply;
using SVGWorkerProtocol::Request;
using SVGWorkerProtocol::Status;
using SVGWorkerProtocol::Task;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* programName = "kelto-svg-worker";

enum class Transfer { done, closed, late };

bool isExecutable(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// Whether `path` lies inside `folder`, both resolved.
bool liesIn(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path inner = std::filesystem::weakly_canonical(path, error);
    const std::filesystem::path outer =
        error ? std::filesystem::path() : std::filesystem::weakly_canonical(folder, error);
    if (error || !outer.is_absolute()) {
        return false;
    }
    auto at = inner.begin();
    for (const auto& part : outer) {
        if (part.empty()) {
            continue;  // the trailing separator of a folder
        }
        if (at == inner.end() || *at != part) {
            return false;
        }
        ++at;
    }
    return at != inner.end();
}

// The processor time a worker has spent in its own code, all its threads
// together. Time in the system (clearing the pages of large layers, mostly)
// is left out: it grows with what else the machine is doing, and the same
// drawing must be drawn on a busy machine as on a quiet one.
class WorkerUserTime {
public:
    explicit WorkerUserTime(pid_t worker)
        : stat_(open(("/proc/" + std::to_string(worker) + "/stat").c_str(),
                     O_RDONLY | O_CLOEXEC)) {
        ticksPerSecond_ = sysconf(_SC_CLK_TCK);
    }

    // Absent when the system does not tell (no /proc, a worker gone).
    std::optional<milliseconds> read() const {
        if (!stat_.isOpen() || ticksPerSecond_ <= 0) {
            return std::nullopt;
        }
        char text[1024];
        const ssize_t size = pread(stat_.get(), text, sizeof text - 1, 0);
        if (size <= 0) {
            return std::nullopt;
        }
        const std::string_view line(text, static_cast<std::size_t>(size));
        // The program's name, in parentheses, may hold spaces and parentheses
        // of its own: the fields are counted from the last one.
        const std::size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string_view::npos) {
            return std::nullopt;
        }
        // After the name: the state, then ten fields before the user time.
        std::size_t at = nameEnd + 1;
        for (int field = 0; field < 11; ++field) {
            at = line.find_first_not_of(' ', at);
            at = at == std::string_view::npos ? at : line.find(' ', at);
            if (at == std::string_view::npos) {
                return std::nullopt;
            }
        }
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        unsigned long long ticks = 0;
        const char* end = line.data() + line.size();
        if (std::from_chars(line.data() + at, end, ticks).ec != std::errc()) {
            return std::nullopt;
        }
        return milliseconds(static_cast<long long>(ticks * 1000 /
                                                   static_cast<unsigned long long>(
                                                       ticksPerSecond_)));
    }

private:
    FileDescriptor stat_;
    long ticksPerSecond_ = 0;
};

// How long each thread of a worker has waited to run, in nanoseconds, by
// thread: the system's account of the time a runnable thread spent queued
// for a processor while others ran. Absent when the system does not tell.
std::optional<std::map<std::string, std::uint64_t>> runDelays(pid_t worker) {
    std::error_code error;
    std::filesystem::directory_iterator thread(
        "/proc/" + std::to_string(worker) + "/task", error);
    if (error) {
        return std::nullopt;
    }
    std::map<std::string, std::uint64_t> delays;
    for (; thread != std::filesystem::directory_iterator(); thread.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        // Three numbers: the time on a processor, the time waiting for one,
        // and the number of turns.
        const FileDescriptor file(
            open((thread->path() / "schedstat").c_str(), O_RDONLY | O_CLOEXEC));
        char text[128];
        const ssize_t size = file.isOpen() ? read(file.get(), text, sizeof text) : -1;
        if (size <= 0) {
            continue;  // a thread that ended meanwhile
        }
        const char* begin = text;
        const char* end = begin + size;
        const char* at = std::find(begin, end, ' ');
        std::uint64_t delay = 0;
        if (at == end || std::from_chars(at + 1, end, delay).ec != std::errc()) {
            return std::nullopt;
        }
        delays[thread->path().filename().string()] = delay;
    }
    return delays;
}

// Whether a thread of the worker is running or waiting to run now, or is in
// the system's uninterruptible wait, where a machine short of memory holds
// the threads whose pages it has to read back in. A thread asleep on a file
// that does not answer, or stopped, is neither.
bool isHeldByMachine(pid_t worker) {
    std::error_code error;
    std::filesystem::directory_iterator thread(
        "/proc/" + std::to_string(worker) + "/task", error);
    for (; !error && thread != std::filesystem::directory_iterator(); thread.increment(error)) {
        const FileDescriptor file(open((thread->path() / "stat").c_str(), O_RDONLY | O_CLOEXEC));
        char text[512];
        const ssize_t size = file.isOpen() ? read(file.get(), text, sizeof text) : -1;
        const std::string_view line(text, size > 0 ? static_cast<std::size_t>(size) : 0);
        // The state follows the program's name, which may hold parentheses.
        const std::size_t nameEnd = line.rfind(')');
        if (nameEnd != std::string_view::npos && nameEnd + 2 < line.size() &&
            (line[nameEnd + 2] == 'R' || line[nameEnd + 2] == 'D')) {
            return true;
        }
    }
    return false;
}

// The limits of one request of a picture: the processor time the worker may
// still use in its own code, and the time on the clock it may still take.
class Deadline {
public:
    Deadline(pid_t worker, milliseconds processorLeft, milliseconds elapsedLeft)
        : worker_(worker),
          userTime_(worker),
          delaysBefore_(runDelays(worker)),
          processorLeft_(processorLeft),
          elapsedLeft_(elapsedLeft) {
        hasUserTime_ = userTime_.read().has_value();
        processorStart_ = processorTime();
    }

    using Failure = SVGWorkers::Failure;
    using Spent = SVGWorkers::Spent;

    Spent used() const {
        return {std::max(milliseconds(0), processorTime() - processorStart_),
                std::chrono::duration_cast<milliseconds>(Clock::now() - start_)};
    }

    // Looks at the limits, each time the worker has been quiet for a while,
    // and at whether the machine is what holds it.
    bool passed() const {
        ++looks_;
        heldLooks_ += isHeldByMachine(worker_) ? 1 : 0;
        const Spent now = used();
        return now.processor >= processorLeft_ || now.elapsed >= elapsedLeft_;
    }

    // Which limit passed, for a worker still there: the processor's before
    // the clock's. A worker that reached the clock's limit is starved when
    // its threads spent at least half of that time waiting to run, or when
    // at most of the looks it was running, waiting to run or waiting for the
    // system's memory: the system adds a wait to a thread's run delay only
    // once the thread runs, and a machine short of memory holds a worker
    // without a run delay. It is blocked when neither: asleep on something
    // that does not answer, or stopped, it was not the load that held it.
    // Starved too when the system does not tell.
    Failure verdict() const {
        const Spent now = used();
        if (now.processor >= processorLeft_) {
            return Failure::timedOut;
        }
        if (2 * heldLooks_ > looks_) {
            return Failure::starved;
        }
        const auto delays = runDelays(worker_);
        if (!delaysBefore_ || !delays) {
            return Failure::starved;
        }
        std::uint64_t waited = 0;
        for (const auto& [thread, delay] : *delays) {
            const auto before = delaysBefore_->find(thread);
            const std::uint64_t start = before == delaysBefore_->end() ? 0 : before->second;
            waited += delay > start ? delay - start : 0;
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
        return 2 * static_cast<double>(waited) >= static_cast<double>(elapsed) ? Failure::starved
                                                                               : Failure::blocked;
    }

    // How long to wait on the socket before looking at the limits again: no
    // longer than either has left, and short enough that a worker drawing on
    // several threads overruns the processor's by little.
    int wait() const {
        const Spent now = used();
        const milliseconds left = std::min(
            {processorLeft_ - now.processor, elapsedLeft_ - now.elapsed, milliseconds(100)});
        return static_cast<int>(std::max<long long>(1, left.count()));
    }

private:
    // The worker's user time so far (the last reading once it has ended);
    // where the system does not tell it, the clock's, which a worker on one
    // thread cannot outrun.
    milliseconds processorTime() const {
        if (!hasUserTime_) {
            return std::chrono::duration_cast<milliseconds>(Clock::now().time_since_epoch());
        }
        if (const auto user = userTime_.read()) {
            lastUserTime_ = *user;
        }
        return lastUserTime_;
    }

    pid_t worker_;
    WorkerUserTime userTime_;
    std::optional<std::map<std::string, std::uint64_t>> delaysBefore_;
    bool hasUserTime_ = false;
    mutable int looks_ = 0;
    mutable int heldLooks_ = 0;
    mutable milliseconds lastUserTime_{0};
    milliseconds processorStart_{0};
    Clock::time_point start_ = Clock::now();
    milliseconds processorLeft_;
    milliseconds elapsedLeft_;
};

// The box of pixels that the part of the viewport a drawing's layers
// covered maps onto.
Rect drawnBox(const Request& request, const Reply& reply) {
    const double* m = request.matrix;
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const double x : {reply.partX, reply.partX + reply.partWidth}) {
        for (const double y : {reply.partY, reply.partY + reply.partHeight}) {
            const double px = m[0] * x + m[2] * y + m[4];
            const double py = m[1] * x + m[3] * y + m[5];
            left = std::min(left, px);
            right = std::max(right, px);
            top = std::min(top, py);
            bottom = std::max(bottom, py);
        }
    }
    return Rect(left, top, right - left, bottom - top);
}

// Waits for the socket to be ready for `events` until a limit passes.
Transfer ready(int socket, short events, const Deadline& deadline) {
    for (;;) {
        pollfd entry{socket, events, 0};
        const int count = poll(&entry, 1, deadline.wait());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return Transfer::closed;
        }
        if (count > 0) {
            return Transfer::done;
        }
        if (deadline.passed()) {
            return Transfer::late;
        }
    }
}

Transfer sendAll(int socket, const void* data, std::size_t size, const Deadline& deadline) {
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

Transfer receiveAll(int socket, void* data, std::size_t size, const Deadline& deadline) {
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
    std::shared_ptr<std::uint8_t[]> pixels;
};

SVGWorkers& SVGWorkers::shared() {
    static SVGWorkers instance(program(), timeLimit);
    return instance;
}

std::filesystem::path SVGWorkers::program() {
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
    return program(error ? std::filesystem::path() : running, builtSVGWorker(),
                   builtSVGWorkerTree());
}

std::filesystem::path SVGWorkers::program(const std::filesystem::path& running,
                                          const std::filesystem::path& built,
                                          const std::filesystem::path& buildFolder) {
    const std::filesystem::path beside =
        running.empty() ? std::filesystem::path() : running.parent_path() / programName;
    if (!beside.empty() && isExecutable(beside)) {
        return beside;
    }
    // An installed program whose worker is missing must not run whatever a
    // build folder of the same path holds on this machine: it names its own
    // missing worker instead (none when it cannot tell where it runs from).
    if (!running.empty() && liesIn(running, buildFolder)) {
        return built;
    }
    return beside;
}

SVGWorkers::SVGWorkers(std::filesystem::path program, std::chrono::milliseconds limit)
    : program_(std::move(program)),
      limit_(limit),
      stallLimit_(limit * stallFactor),
      capacity_(static_cast<int>(std::max(2U, std::thread::hardware_concurrency()))) {}

SVGWorkers::~SVGWorkers() = default;

std::chrono::milliseconds SVGWorkers::limit() const {
    const std::lock_guard guard(lock_);
    return limit_;
}

std::chrono::milliseconds SVGWorkers::stallLimit() const {
    const std::lock_guard guard(lock_);
    return stallLimit_;
}

void SVGWorkers::setLimit(std::chrono::milliseconds limit) {
    const std::lock_guard guard(lock_);
    limit_ = limit;
    stallLimit_ = limit * stallFactor;
}

void SVGWorkers::setStallLimit(std::chrono::milliseconds limit) {
    const std::lock_guard guard(lock_);
    stallLimit_ = limit;
}

void SVGWorkers::watchAttempts(std::function<void(const Attempt&)> watcher) {
    const std::lock_guard guard(lock_);
    attemptWatcher_ = std::move(watcher);
}

std::vector<pid_t> SVGWorkers::idleWorkers() const {
    const std::lock_guard guard(lock_);
    std::vector<pid_t> pids;
    for (const auto& worker : idle_) {
        pids.push_back(worker->process->pid());
    }
    return pids;
}

std::unique_ptr<SVGWorkers::Worker> SVGWorkers::acquire(bool fresh) {
    // Dropped outside the lock: ending a worker waits on the system.
    std::unique_ptr<Worker> unwanted;
    {
        std::unique_lock guard(lock_);
        for (;;) {
            freed_.wait(guard, [&] { return !idle_.empty() || running_ < capacity_; });
            if (idle_.empty() || (fresh && running_ < capacity_)) {
                break;
            }
            std::unique_ptr<Worker> worker = std::move(idle_.back());
            idle_.pop_back();
            // One that ended while it waited (the program ends its children
            // as it stops) is replaced; so is the idle one a new worker
            // needs the place of.
            if (!fresh && worker->process->isRunning()) {
                worker->reused = true;
                return worker;
            }
            --running_;
            if (fresh) {
                unwanted = std::move(worker);
                break;
            }
        }
        ++running_;
    }
    unwanted.reset();
    auto worker = std::make_unique<Worker>();
    try {
        int ends[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::system_error(errno, std::generic_category(), "socketpair");
        }
        worker->socket = FileDescriptor(ends[0]);
        const FileDescriptor theirs(ends[1]);
        // The worker's own alarm, for an engine that is gone, rings only
        // after the clock's limit.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(stallLimit()).count();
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
                                                        Spent& spent) {
    std::unique_ptr<Worker> worker = acquire(false);
    if (!worker) {
        return Failure::unavailable;
    }
    const bool reused = worker->reused;
    auto outcome = askWorker(std::move(worker), header, document, path, spent);
    // A worker may end between requests (a signal to the program's
    // children): the picture is tried once more, on a new worker and within
    // what is left of its limits, before it is refused. Never on another
    // idle one: a picture that ends its worker would end every one in turn.
    const Failure* failure = std::get_if<Failure>(&outcome);
    if (!reused || failure == nullptr || *failure != Failure::stopped) {
        return outcome;
    }
    worker = acquire(true);
    if (!worker) {
        return Failure::unavailable;
    }
    return askWorker(std::move(worker), header, document, path, spent);
}

SVGWorkers::Outcome<SVGWorkers::Answer> SVGWorkers::askWorker(
    std::unique_ptr<Worker> worker, const Request& header, std::span<const std::uint8_t> document,
    const std::filesystem::path& path, Spent& spent) {
    const std::string& where = path.native();
    const Deadline deadline(worker->process->pid(), limit() - spent.processor,
                            stallLimit() - spent.elapsed);
    const Spent before = spent;
    const auto account = [&](const Reply* reply) {
        const Spent used = deadline.used();
        spent.processor += used.processor;
        spent.elapsed += used.elapsed;
        std::function<void(const Attempt&)> watcher;
        {
            const std::lock_guard guard(lock_);
            watcher = attemptWatcher_;
        }
        if (watcher) {
            Attempt attempt{before, spent};
            if (reply != nullptr && header.task == Task::draw) {
                attempt.asked = Size{double(header.pixelWidth), double(header.pixelHeight)};
                attempt.drawn = drawnBox(header, *reply);
            }
            watcher(attempt);
        }
    };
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
        const std::optional<Failure> late =
            state == Transfer::late ? std::optional(deadline.verdict()) : std::nullopt;
        account(nullptr);
        worker.reset();
        release(nullptr);
        return late.value_or(Failure::stopped);
    }
    account(answer.reply.status == Status::done ? &answer.reply : nullptr);
    release(std::move(worker));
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
    std::span<const std::uint8_t> document, const std::filesystem::path& path, Extent extent,
    Spent spent) {
    if (path.native().size() > SVGWorkerProtocol::maximumPathBytes) {
        return Failure::unreadable;
    }
    Request request;
    request.task = extent == Extent::ink ? Task::ink : Task::measure;
    request.pathBytes = path.native().size();
    request.documentBytes = document.size();
    if (spent.processor >= limit()) {
        return Failure::timedOut;
    }
    if (spent.elapsed >= stallLimit()) {
        return Failure::starved;
    }
    auto outcome = ask(request, document, path, spent);
    if (const Failure* failure = std::get_if<Failure>(&outcome)) {
        return *failure;
    }
    const Reply& reply = std::get<Answer>(outcome).reply;
    Measured measured{Size{reply.width, reply.height}, std::nullopt, spent};
    if (reply.hasInk != 0) {
        measured.ink = Rect(reply.inkX, reply.inkY, reply.inkWidth, reply.inkHeight);
    }
    return measured;
}

SVGWorkers::Outcome<SVGWorkers::Pixels> SVGWorkers::draw(
    std::span<const std::uint8_t> document, const std::filesystem::path& path, Size viewport,
    const std::array<double, 6>& matrix, int width, int height, Spent spent,
    std::optional<double> reach, bool filtered) {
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
    request.reach = reach && *reach >= 0 && std::isfinite(*reach) ? *reach : -1;
    request.filtered = filtered ? 1 : 0;
    if (spent.processor >= limit()) {
        return Failure::timedOut;
    }
    if (spent.elapsed >= stallLimit()) {
        return Failure::starved;
    }
    auto outcome = ask(request, document, path, spent);
    if (const Failure* failure = std::get_if<Failure>(&outcome)) {
        return *failure;
    }
    return Pixels{std::move(std::get<Answer>(outcome).pixels), width, height};
}

}  // namespace kelto
