#include "KeltoMCP/Rpc/RpcServer.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

#include "KeltoMCP/Rpc/MessageIdReader.hpp"
#include "KeltoMCP/Rpc/RpcError.hpp"

namespace kelto::rpc {
namespace {

using nlohmann::json;

// Ids are strings or integers; anything else cannot be matched by a client.
bool isUsableId(const json& id) {
    return id.is_string() || id.is_number_integer();
}

// One text per id, so that a cancellation finds its request: an id read as
// an unsigned and the same id read as a signed integer print alike.
std::string idKey(const json& id) {
    return id.dump(-1, ' ', false, json::error_handler_t::replace);
}

json successReply(const json& id, json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

std::string byteCount(std::size_t bytes) {
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    if (bytes % mebibyte == 0) {
        return std::to_string(bytes / mebibyte) + " MiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The value of the four hex digits of a "\\u" escape at `at`, or none.
std::optional<unsigned> escapedUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t index = at + 2; index < at + 6; ++index) {
        const char digit = text[index];
        value <<= 4;
        if (digit >= '0' && digit <= '9') {
            value |= static_cast<unsigned>(digit - '0');
        } else if (digit >= 'a' && digit <= 'f') {
            value |= static_cast<unsigned>(digit - 'a' + 10);
        } else if (digit >= 'A' && digit <= 'F') {
            value |= static_cast<unsigned>(digit - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

bool isHighSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The message with each escaped UTF-16 surrogate that is not half of a pair
// written as U+FFFD. JSON allows such an escape and clients send one (a file
// name cut in the middle of a pair, say), but the parser refuses it: mended,
// the message is answered as sent rather than refused. Escapes are read pairwise from
// each backslash, so the "\\u" of an escaped backslash is left as text.
// Nothing when the message holds no lone surrogate.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text) {
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = text.find('\\'); at != std::string_view::npos;) {
        const std::optional<unsigned> unit = escapedUnit(text, at);
        if (!unit || !(isHighSurrogate(*unit) || isLowSurrogate(*unit))) {
            at = text.find('\\', at + 2);
            continue;
        }
        if (isHighSurrogate(*unit)) {
            const std::optional<unsigned> next = escapedUnit(text, at + 6);
            if (next && isLowSurrogate(*next)) {
                at = text.find('\\', at + 12);
                continue;
            }
        }
        result.append(text.substr(copied, at - copied));
        result.append("\\uFFFD");
        copied = at + 6;
        at = text.find('\\', copied);
    }
    if (copied == 0) {
        return std::nullopt;
    }
    result.append(text.substr(copied));
    return result;
}

}  // namespace

json errorReply(const json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

std::size_t RpcServerOptions::defaultWorkers() {
    return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

RpcServer::RpcServer(int input, int output, RpcServerOptions options)
    : input_(input), output_(output), options_(options) {
    options_.workers = std::max<std::size_t>(1, options_.workers);
}

RpcServer::~RpcServer() {
    stopWorkers();
}

void RpcServer::onRequest(const std::string& method, RequestHandler handler, Execution execution) {
    requests_[method] = Route{std::move(handler), execution};
}

void RpcServer::onNotification(const std::string& method, NotificationHandler handler) {
    notifications_[method] = std::move(handler);
}

void RpcServer::takeTurns(TurnOf turnOf, TurnWaitReport report) {
    turnOf_ = std::move(turnOf);
    turnWaitReport_ = std::move(report);
}

std::optional<std::string> RpcServer::waitedForOfThisCall() {
    const Call* call = answering_;
    if (call == nullptr) {
        return std::nullopt;
    }
    const std::lock_guard lock(callMutex_);
    return call->waitedFor;
}

void RpcServer::send(const json& message) {
    // Text that is not UTF-8 (a tool's message quoting a file name, say) is
    // written with replacement characters rather than failing the reply.
    std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace);
    line += '\n';
    const std::lock_guard lock(writeMutex_);
    if (closed_) {
        return;
    }
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(output_, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // the client is gone (EPIPE) or the output failed: nobody to tell
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

void RpcServer::notify(const std::string& method, const json& params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

thread_local RpcServer::Call* RpcServer::answering_ = nullptr;

RpcServer::CallNotifier RpcServer::notifierOfThisCall() {
    const Call* call = answering_;
    return [this, call](const std::string& method, const json& params) {
        if (call != nullptr) {
            // The call stays listed until its handler has returned. A report
            // that passes this check as the cancellation is read crosses it
            // on the way, as one sent just before would.
            const std::lock_guard lock(callMutex_);
            if (call->cancelled) {
                return;
            }
        }
        notify(method, params);
    };
}

std::stop_token RpcServer::stopTokenOfThisCall() const {
    const Call* call = answering_;
    return call != nullptr ? call->stop.get_token() : std::stop_token();
}

void RpcServer::setWaitingOfThisCall(bool waiting) {
    Call* call = answering_;
    if (call == nullptr) {
        return;
    }
    const std::lock_guard lock(callMutex_);
    if (call->waiting == waiting) {
        return;
    }
    call->waiting = waiting;
    if (!waiting) {
        --waitingCalls_;
        return;
    }
    ++waitingCalls_;
    try {
        startWorkerIfRoom();
    } catch (const std::system_error&) {
        // Out of threads: the queued calls wait for a worker that exists, as
        // they would have had this call not waited.
    }
    callQueued_.notify_one();
}

void RpcServer::run() {
    finishCalls(readLines());
}

bool RpcServer::readLines() {
    // Only the line read so far is kept, and each byte is searched for the
    // line feed once, so a long line costs time and memory in proportion to
    // its length, up to the limit.
    std::string line;
    bool skipping = false;  // the rest of a line over the limit, up to its line feed
    // The id of the line being skipped, read as it goes by: its refusal goes
    // out under it once the line has ended.
    MessageIdReader skipped;
    const auto refuseSkipped = [&] {
        send(errorReply(skipped.id(), RpcError::invalidRequest,
                        "Invalid Request: a message longer than " + byteCount(options_.lineLimit) +
                            " was skipped."));
    };
    std::array<char, 65536> chunk{};
    while (true) {
        if (options_.stopDescriptor >= 0) {
            std::array<pollfd, 2> waited{pollfd{options_.stopDescriptor, POLLIN, 0},
                                         pollfd{input_, POLLIN, 0}};
            if (::poll(waited.data(), waited.size(), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            if (waited[0].revents != 0) {
                return true;
            }
        }
        const ssize_t count = ::read(input_, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        std::string_view bytes(chunk.data(), static_cast<std::size_t>(count));
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            if (!skipping && line.size() + piece.size() > options_.lineLimit) {
                skipping = true;
                skipped = MessageIdReader();
                skipped.feed(line);
                skipped.feed(piece);
                std::string().swap(line);
            } else if (skipping) {
                skipped.feed(piece);
            } else if (!skipping && end != std::string_view::npos && line.empty()) {
                handleLine(piece);  // a whole line within the chunk needs no copy
            } else if (!skipping) {
                line.append(piece);
                if (end != std::string_view::npos) {
                    handleLine(line);
                    line.clear();
                }
            }
            if (end == std::string_view::npos) {
                break;
            }
            if (line.capacity() > chunk.size()) {
                std::string().swap(line);  // a long line's memory goes back once it is handled
            }
            if (skipping) {
                refuseSkipped();
            }
            skipping = false;
            bytes.remove_prefix(end + 1);
        }
    }
    // A last message without its line feed still counts.
    if (skipping) {
        refuseSkipped();
    } else {
        handleLine(line);
    }
    return false;
}

void RpcServer::handleLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        return;
    }
    json message;
    try {
        const std::optional<std::string> mended = withLoneSurrogatesReplaced(line);
        message = parseJSON(mended ? *mended : line);
    } catch (const std::exception&) {
        // Whatever stopped the parser (nesting past its depth, bytes that are
        // not UTF-8, text that is no JSON), the call is answered under its id
        // where one can be read, or its client waits for an answer for ever.
        MessageIdReader reader;
        reader.feed(line);
        send(errorReply(reader.id(), RpcError::parseError, "Parse error"));
        return;
    }
    handleMessage(message);
}

void RpcServer::handleMessage(const json& message) {
    if (!message.is_object()) {
        // A batch included: this server answers one message at a time.
        send(errorReply(nullptr, RpcError::invalidRequest, "Invalid Request"));
        return;
    }
    const auto id = message.find("id");
    const auto method = message.find("method");
    if (method == message.end()) {
        if (id != message.end() && (message.contains("result") || message.contains("error"))) {
            return;  // a reply; this server sends no requests, so nothing waits for it
        }
        const json replyId = id != message.end() && isUsableId(*id) ? *id : json(nullptr);
        send(errorReply(replyId, RpcError::invalidRequest, "Invalid Request"));
        return;
    }
    const auto version = message.find("jsonrpc");
    const bool wellFormed = version != message.end() && *version == "2.0" && method->is_string();
    const auto params = message.find("params");
    const json noParams;
    const json& parameters = params != message.end() ? *params : noParams;

    if (id == message.end()) {
        // A notification is never answered, not even when it is malformed.
        if (wellFormed) {
            handleNotification(method->get<std::string>(), parameters);
        }
        return;
    }
    if (!isUsableId(*id)) {
        send(errorReply(nullptr, RpcError::invalidRequest, "Invalid Request"));
        return;
    }
    if (!wellFormed) {
        send(errorReply(*id, RpcError::invalidRequest, "Invalid Request"));
        return;
    }
    handleRequest(*id, method->get<std::string>(), parameters);
}

void RpcServer::handleRequest(const json& id, const std::string& method, const json& params) {
    const auto route = requests_.find(method);
    if (route == requests_.end()) {
        send(errorReply(id, RpcError::methodNotFound, "Method not found: " + echoed(method)));
        return;
    }
    if (route->second.execution == Execution::onWorker) {
        enqueue(id, route->second, params);
        return;
    }
    send(answer(id, route->second.handler, params));
}

json RpcServer::answer(const json& id, const RequestHandler& handler, const json& params) const {
    try {
        return successReply(id, handler(params));
    } catch (const RpcError& error) {
        return errorReply(id, error.code(), error.what());
    } catch (const std::exception& error) {
        return errorReply(id, RpcError::internalError, error.what());
    }
}

void RpcServer::enqueue(const json& id, const Route& route, const json& params) {
    std::optional<std::string> turnWork;
    if (turnOf_) {
        try {
            turnWork = turnOf_(params);
        } catch (const std::exception&) {
            // Params it cannot read: the handler refuses them, beside any call.
        }
    }
    std::unique_lock lock(callMutex_);
    const auto call = calls_.insert(calls_.end(), Call{id, idKey(id), &route.handler, params});
    call->arrival = arrivals_++;
    call->turnWork = std::move(turnWork);
    if (call->turnWork && turnHolder_) {
        call->waitedFor = turnHolder_;
        call->nextTurnReport = std::chrono::steady_clock::now();
        turnLine_.push_back(call);
        try {
            startTurnReporterIfNeeded();
        } catch (const std::system_error&) {
            // Out of threads: the call waits unheard.
        }
        turnsChanged_.notify_all();
        return;
    }
    if (call->turnWork) {
        call->holdsTurn = true;
        turnHolder_ = call->turnWork;
    }
    queue_.push_back(call);
    try {
        startWorkerIfRoom();
    } catch (const std::system_error& error) {
        if (workers_.empty()) {
            // Out of threads with none to wait for: this call fails, the
            // server goes on.
            queue_.pop_back();
            endTurnOf(*call);
            calls_.erase(call);
            lock.unlock();
            send(errorReply(id, RpcError::internalError, error.what()));
            return;
        }
        // Otherwise the call waits for a worker that exists.
    }
    callQueued_.notify_one();
}

// With callMutex_ held. A thread that waits for other calls is not one of
// the `workers`, so that a queued call is not held up by calls that do not
// work; the threads that work still never outnumber `workers`.
void RpcServer::startWorkerIfRoom() {
    const std::size_t notWaiting = workers_.size() - waitingCalls_;
    if (!stopping_ && queue_.size() > idleWorkers_ && notWaiting < options_.workers) {
        workers_.emplace_back([this] { work(); });
    }
}

void RpcServer::work() {
    std::unique_lock lock(callMutex_);
    while (true) {
        ++idleWorkers_;
        // Threads beyond `workers` are left by calls that waited: they take
        // a call only once there is room for it among the calls that work.
        callQueued_.wait(lock, [this] {
            return stopping_ ||
                   (!queue_.empty() && runningCalls_ - waitingCalls_ < options_.workers);
        });
        --idleWorkers_;
        if (stopping_) {
            return;
        }
        const auto call = queue_.front();
        queue_.pop_front();
        // A report of its wait that is still going out goes before the
        // call's own messages.
        turnsChanged_.wait(lock, [&] { return !call->reporting; });
        if (call->cancelled) {
            endTurnOf(*call);
            calls_.erase(call);
            ++endedCalls_;
            callEnded_.notify_all();
            continue;
        }
        ++runningCalls_;
        lock.unlock();
        answering_ = &*call;
        const json reply = answer(call->id, *call->handler, call->params);
        answering_ = nullptr;
        lock.lock();
        const bool cancelled = call->cancelled;
        lock.unlock();
        // The call stays listed until its reply is out, so that `run` waits
        // for the reply of a call that ended within the grace period.
        if (!cancelled) {
            send(reply);
        }
        lock.lock();
        --runningCalls_;
        if (call->waiting) {
            --waitingCalls_;
        }
        endTurnOf(*call);
        calls_.erase(call);
        ++endedCalls_;
        callEnded_.notify_all();
    }
}

void RpcServer::handleNotification(const std::string& method, const json& params) {
    if (method == "notifications/cancelled") {
        cancel(params);
        return;
    }
    const auto handler = notifications_.find(method);
    if (handler == notifications_.end()) {
        return;
    }
    try {
        handler->second(params);
    } catch (const std::exception&) {
        // Nobody to answer: a notification has no reply, not even an error.
    }
}

void RpcServer::cancel(const json& params) {
    if (!params.is_object()) {
        return;
    }
    const auto requestId = params.find("requestId");
    if (requestId == params.end() || !isUsableId(*requestId)) {
        return;
    }
    const std::string key = idKey(*requestId);
    const std::lock_guard lock(callMutex_);
    for (Call& call : calls_) {
        if (call.key == key) {
            call.cancelled = true;
            call.stop.request_stop();
        }
    }
    // One waiting for its turn leaves the line at once, so that it is no
    // longer reported and the calls behind it do not wait for it.
    for (auto waiting = turnLine_.begin(); waiting != turnLine_.end();) {
        if ((*waiting)->cancelled) {
            const auto call = *waiting;
            waiting = turnLine_.erase(waiting);
            dropUnstarted(call);
        } else {
            ++waiting;
        }
    }
}

void RpcServer::dropUnstarted(std::list<Call>::iterator call) {
    endTurnOf(*call);
    if (call->reporting) {
        call->retired = true;
        return;
    }
    calls_.erase(call);
    ++endedCalls_;
    callEnded_.notify_all();
}

void RpcServer::dropQueued() {
    // The line first: a queued call that holds the turn would pass it on.
    for (const auto call : std::exchange(turnLine_, {})) {
        dropUnstarted(call);
    }
    for (const auto call : std::exchange(queue_, {})) {
        dropUnstarted(call);
    }
}

void RpcServer::endTurnOf(Call& call) {
    if (!call.holdsTurn) {
        return;
    }
    call.holdsTurn = false;
    turnHolder_.reset();
    if (stopping_ || turnLine_.empty()) {
        return;
    }
    const auto next = turnLine_.front();
    turnLine_.pop_front();
    next->holdsTurn = true;
    turnHolder_ = next->turnWork;
    // Ahead of the calls that came after it, which it has waited longer for.
    const auto place = std::find_if(queue_.begin(), queue_.end(), [&](const auto& queued) {
        return queued->arrival > next->arrival;
    });
    queue_.insert(place, next);
    try {
        startWorkerIfRoom();
    } catch (const std::system_error&) {
        // Out of threads: it waits for a worker that exists.
    }
    callQueued_.notify_one();
}

void RpcServer::startTurnReporterIfNeeded() {
    if (!turnReporter_.joinable() && turnWaitReport_ && !stopping_) {
        turnReporter_ = std::thread([this] { reportTurnWaits(); });
    }
}

void RpcServer::reportTurnWaits() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(callMutex_);
    while (!stopping_) {
        if (turnLine_.empty()) {
            turnsChanged_.wait(lock);
            continue;
        }
        const auto due = *std::min_element(turnLine_.begin(), turnLine_.end(),
                                           [](const auto& one, const auto& other) {
                                               return one->nextTurnReport < other->nextTurnReport;
                                           });
        // A copy: the wait reads its deadline again after the lock is
        // retaken, by when a worker may have ended the call and freed it.
        const Clock::time_point deadline = due->nextTurnReport;
        if (deadline > Clock::now()) {
            turnsChanged_.wait_until(lock, deadline);
            continue;
        }
        Call& call = *due;
        call.reporting = true;
        call.waitedFor = turnHolder_;
        const std::string ahead = turnHolder_.value_or("");
        const std::size_t reportsBefore = call.turnReports++;
        lock.unlock();
        const auto notify = [this, &call](const std::string& method, const json& params) {
            {
                const std::lock_guard guard(callMutex_);
                if (call.cancelled) {
                    return;
                }
            }
            this->notify(method, params);
        };
        try {
            turnWaitReport_(call.params, ahead, reportsBefore, notify);
        } catch (const std::exception&) {
            // A report that fails leaves the call waiting as before.
        }
        lock.lock();
        call.reporting = false;
        call.nextTurnReport = Clock::now() + options_.turnReportInterval;
        if (call.retired) {
            calls_.erase(due);
            ++endedCalls_;
            callEnded_.notify_all();
        }
        turnsChanged_.notify_all();
    }
}

void RpcServer::finishCalls(bool stopped) {
    {
        std::unique_lock lock(callMutex_);
        if (stopped) {
            dropQueued();
            // What is left runs: work that can give up early does.
            for (Call& call : calls_) {
                call.stop.request_stop();
            }
        }
        // Waiting calls start as running ones end, so a batch piped in
        // before the input ended is still answered; only a stretch of the
        // grace period with no call ending gives up on the rest.
        while (!calls_.empty()) {
            const std::size_t ended = endedCalls_;
            if (!callEnded_.wait_for(lock, options_.grace,
                                     [&] { return calls_.empty() || endedCalls_ != ended; })) {
                break;
            }
        }
        stopping_ = true;
        dropQueued();
    }
    callQueued_.notify_all();
    turnsChanged_.notify_all();
    const std::lock_guard lock(writeMutex_);
    closed_ = true;
}

bool RpcServer::callsRunning() {
    const std::lock_guard lock(callMutex_);
    return runningCalls_ > 0;
}

bool RpcServer::awaitCalls(std::chrono::milliseconds wait) {
    std::unique_lock lock(callMutex_);
    return callEnded_.wait_for(lock, wait, [this] { return runningCalls_ == 0; });
}

void RpcServer::stopWorkers() {
    {
        const std::lock_guard lock(callMutex_);
        stopping_ = true;
    }
    callQueued_.notify_all();
    turnsChanged_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    workers_.clear();
    if (turnReporter_.joinable()) {
        turnReporter_.join();
    }
}

}  // namespace kelto::rpc
