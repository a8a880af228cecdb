#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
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
    // How often a call waiting for its turn (RpcServer::takeTurns) is
    // reported again.
    std::chrono::milliseconds turnReportInterval = std::chrono::seconds(2);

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

    // Given the "params" of a request for a worker: the work it does when it
    // must run alone among the calls that take turns (an export, say), or
    // none when it runs beside any other.
    using TurnOf = std::function<std::optional<std::string>(const nlohmann::json& params)>;
    // Told, for a call waiting for its turn, the work of the call holding
    // the turn and how many reports of this wait went out before, at once
    // and then every `turnReportInterval` while it waits. Called on one
    // thread of the server, which reports every waiting call, with no lock
    // held; `notify` sends for that call until the client cancels it.
    using TurnWaitReport = std::function<void(
        const nlohmann::json& params, const std::string& ahead, std::size_t reportsBefore,
        const std::function<void(const std::string&, const nlohmann::json&)>& notify)>;
    // Registration is done before `run`. Calls that take turns run one at a
    // time in the order they came. One that must wait for its turn waits in
    // a line of the server's, holding neither a thread nor a worker's place,
    // so that however many wait, the threads stay within the workers and
    // one more, and other calls go on. Cancelled while it waits, it never
    // runs and is not answered; calls still waiting as the server stops
    // never start.
    void takeTurns(TurnOf turnOf, TurnWaitReport report);

    // The work of the call holding the turn when the request being answered
    // on this thread last heard of its wait; none when it took its turn at
    // once, or outside a request on a worker.
    std::optional<std::string> waitedForOfThisCall();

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
    // calls to end (true), or as working again (false). While it waits it keeps its thread but not its
    // place among the `workers`: the calls queued behind it start on another
    // thread, so that however many calls wait, a quick one is answered. Once
    // working again it counts at once, so the calls working may then be one
    // more than `workers` for each call that stopped waiting while the
    // others still work. Outside a request on a worker it does nothing. A
    // wait known before the call starts is better left to `takeTurns`,
    // where it holds no thread.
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
        // Its place in arrival order.
        std::uint64_t arrival = 0;
        // The work it does when it takes turns (takeTurns).
        std::optional<std::string> turnWork;
        // From its place in the turn line until its end.
        bool holdsTurn = false;
        std::optional<std::string> waitedFor;
        std::size_t turnReports = 0;
        std::chrono::steady_clock::time_point nextTurnReport;
        // Set while its wait is reported with no lock held: it stays listed
        // until the report is over, and is then dropped if it was `retired`
        // meanwhile.
        bool reporting = false;
        bool retired = false;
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
    // With callMutex_ held: a call that ends without running leaves the
    // list, unless its wait is being reported, which then drops it.
    void dropUnstarted(std::list<Call>::iterator call);
    // With callMutex_ held: the calls that wait for a worker or their turn
    // never start.
    void dropQueued();
    // With callMutex_ held: the call's turn, if it holds it, goes to the
    // next in line, which is queued for a worker by its arrival.
    void endTurnOf(Call& call);
    void startTurnReporterIfNeeded();
    void reportTurnWaits();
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
    std::uint64_t arrivals_ = 0;
    // Calls waiting for their turn, in arrival order, and the work of the
    // call that holds it: set whenever the line is not empty.
    std::deque<std::list<Call>::iterator> turnLine_;
    std::optional<std::string> turnHolder_;
    // Wakes the reporter of waits, and a worker whose call's wait is being
    // reported as its turn comes.
    std::condition_variable turnsChanged_;
    bool stopping_ = false;
    // Workers start only while the server is not stopping; only the
    // destructor joins them.
    std::vector<std::thread> workers_;
    std::thread turnReporter_;

    // Set before `run`.
    TurnOf turnOf_;
    TurnWaitReport turnWaitReport_;
};

// A JSON-RPC error reply to the request with this id (null when the id could
// not be read).
nlohmann::json errorReply(const nlohmann::json& id, int code, const std::string& message);

}  // namespace kelto::rpc
