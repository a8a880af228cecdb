#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelto::rpc {

// How a request is run: on the reading thread, in arrival order, for quick
// answers; or on a worker of the server's pool, so that a call that blocks
// for minutes holds up neither the reader nor calls on other workers.
enum class Execution { onReader, onWorker };

struct RpcServerOptions {
    // Calls working at once; the rest wait their turn in arrival order. Each
    // call may render whole slides, so memory grows with this, not with the
    // number of calls a client sends. A call that waits for another to end
    // (RpcServer::setWaitingOfThisCall) does not count while it waits.
    std::size_t workers = defaultWorkers();
    // Once the input has ended, how long `run` waits for a call to end
    // before it returns without the calls still running or waiting: a client
    // that has gone cannot read their replies, and a runaway call must not
    // keep the process alive.
    std::chrono::milliseconds grace = std::chrono::seconds(10);
    // The longest line read as a message, in bytes before its line feed; a
    // longer one is answered with an error and skipped without being held.
    std::size_t lineLimit = std::size_t{64} << 20;
    // A descriptor that, once readable, ends the reading as the end of input
    // does, except that calls still waiting never start: the process is
    // asked to quit. None when negative.
    int stopDescriptor = -1;

    // The processors, but never fewer than four: a call waiting minutes on a
    // device holds its worker without using a processor.
    static std::size_t defaultWorkers();
};

// The answering side of a JSON-RPC 2.0 connection over two file descriptors,
// one message per line. It knows nothing of what the methods do: handlers are
// registered by name, and the loop frames, dispatches, matches replies to ids,
// answers protocol errors and honours cancellation.
class RpcServer {
public:
    // Given the request's "params" (null when it has none); returns the
    // "result". An RpcError thrown becomes that error reply; any other
    // exception an internal error with its text.
    using RequestHandler = std::function<nlohmann::json(const nlohmann::json& params)>;
    // Given the notification's "params". Never answered; what it throws is
    // dropped.
    using NotificationHandler = std::function<void(const nlohmann::json& params)>;

    // Reads messages from `input` and writes replies to `output`; neither is
    // closed by the server.
    RpcServer(int input, int output, RpcServerOptions options = {});
    // Waits for calls still running, even those `run` gave up on.
    ~RpcServer();

    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // Registration is done before `run`.
    void onRequest(const std::string& method, RequestHandler handler,
                   Execution execution = Execution::onReader);
    void onNotification(const std::string& method, NotificationHandler handler);

    // Reads and answers until the input ends or fails (or the stop
    // descriptor turns readable), then lets the calls still running or
    // waiting go on until they have all ended or none has ended for the
    // grace period, and returns. From then on nothing more is written: a
    // call still running runs on unanswered, and calls still waiting never
    // start. A request that the client cancelled (notifications/cancelled)
    // runs to its end but is not answered; one cancelled while it waits
    // never runs. A call's stop token (stopTokenOfThisCall) stops as the
    // client cancels it, and, for every call running, as the stop
    // descriptor ends the reading.
    void run();

    // After `run`: whether a call it gave up on is still running.
    bool callsRunning();

    // After `run`: waits up to `wait` for the calls it gave up on to end;
    // true once none is running.
    bool awaitCalls(std::chrono::milliseconds wait);

    // Writes one message as one line; safe from any thread. A reader that has
    // gone away (EPIPE) or any other write failure drops the message, and so
    // does a server whose `run` has returned.
    void send(const nlohmann::json& message);

    // Sends a notification (a message with no id, never answered) the same
    // way. A handler that notifies before it returns is sure that its
    // notifications reach the client before its reply.
    void notify(const std::string& method, const nlohmann::json& params);

    // Sends notifications (method, params) for the request being answered on
    // this thread, the way `notify` does, until the client cancels that
    // request: once the cancellation is read, nothing more goes out for it.
    // The function may be called from any thread while the request's handler
    // runs. Outside a request on a worker it is `notify` itself.
    using CallNotifier = std::function<void(const std::string&, const nlohmann::json&)>;
    CallNotifier notifierOfThisCall();

    // The stop token of the request being answered on this thread, for work
    // that can give up early, such as a wait for its turn: nobody is left
    // to hear its reply. Outside a request on a worker, a token that never
    // stops.
    std::stop_token stopTokenOfThisCall() const;

    // Marks the request being answered on this thread as waiting for other
    // calls to end (true), such as a heavy call waiting for its turn, or as
    // working again (false). While it waits it keeps its thread but not its
    // place among the `workers`: the calls queued behind it start on another
    // thread, so that however many calls wait, a quick one is answered. Once
    // working again it counts at once, so the calls working may then be one
    // more than `workers` for each call that stopped waiting while the
    // others still work. Outside a request on a worker it does nothing.
    void setWaitingOfThisCall(bool waiting);

private:
    struct Route {
        RequestHandler handler;
        Execution execution = Execution::onReader;
    };
    // A request for a worker, from its arrival to its end.
    struct Call {
        nlohmann::json id;
        std::string key;
        const RequestHandler* handler = nullptr;
        nlohmann::json params;
        bool cancelled = false;
        // Set while it waits for other calls (setWaitingOfThisCall).
        bool waiting = false;
        // Stopped with `cancelled`, or as the server stops while it runs.
        std::stop_source stop;
    };

    // Whether the stop descriptor ended the reading.
    bool readLines();
    void handleLine(std::string_view line);
    void handleMessage(const nlohmann::json& message);
    void handleRequest(const nlohmann::json& id, const std::string& method,
                       const nlohmann::json& params);
    void handleNotification(const std::string& method, const nlohmann::json& params);
    void enqueue(const nlohmann::json& id, const Route& route, const nlohmann::json& params);
    // Starts a worker when a queued call has room to run and no idle worker
    // to take it; throws std::system_error when no thread can be started.
    void startWorkerIfRoom();
    void work();
    nlohmann::json answer(const nlohmann::json& id, const RequestHandler& handler,
                          const nlohmann::json& params) const;
    void cancel(const nlohmann::json& params);
    void finishCalls(bool stopped);
    void stopWorkers();

    // The call the worker on this thread is answering; null elsewhere.
    static thread_local Call* answering_;

    int input_;
    int output_;
    RpcServerOptions options_;
    std::map<std::string, Route, std::less<>> requests_;
    std::map<std::string, NotificationHandler, std::less<>> notifications_;

    std::mutex writeMutex_;
    bool closed_ = false;

    // Guards everything below. Calls are held in a list so that a queued or
    // running call keeps its place while others come and go.
    std::mutex callMutex_;
    std::condition_variable callQueued_;
    std::condition_variable callEnded_;
    std::list<Call> calls_;
    std::deque<std::list<Call>::iterator> queue_;
    std::size_t idleWorkers_ = 0;
    std::size_t runningCalls_ = 0;
    // Of the running calls, those that wait for others: each holds a thread
    // of its own beyond the `workers` that work.
    std::size_t waitingCalls_ = 0;
    std::size_t endedCalls_ = 0;
    bool stopping_ = false;
    // Workers start only while the server is not stopping; only the
    // destructor joins them.
    std::vector<std::thread> workers_;
};

// A JSON-RPC error reply to the request with this id (null when the id could
// not be read).
nlohmann::json errorReply(const nlohmann::json& id, int code, const std::string& message);

}  // namespace kelto::rpc
