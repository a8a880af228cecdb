#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kelto::rpc {

// How a request is run: on the reading thread, in arrival order, for quick
// answers; or on a thread of its own, so that a call that blocks for minutes
// holds up neither the reader nor other calls.
enum class Execution { onReader, onOwnThread };

struct RpcServerOptions {
    // The longest line read as a message, in bytes before its line feed; a
    // longer one is answered with an error and skipped without being held.
    std::size_t lineLimit = std::size_t{64} << 20;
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
    ~RpcServer();

    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // Registration is done before `run`.
    void onRequest(const std::string& method, RequestHandler handler,
                   Execution execution = Execution::onReader);
    void onNotification(const std::string& method, NotificationHandler handler);

    // Reads and answers until the input ends or fails, then waits for every
    // request still running to finish and returns. A request that the client
    // cancelled (notifications/cancelled) runs to its end but is not
    // answered.
    void run();

    // Writes one message as one line; safe from any thread. A reader that has
    // gone away (EPIPE) or any other write failure drops the message.
    void send(const nlohmann::json& message);

private:
    struct Route {
        RequestHandler handler;
        Execution execution = Execution::onReader;
    };
    struct InFlight {
        std::string key;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void readLines();
    void handleLine(std::string_view line);
    void handleMessage(const nlohmann::json& message);
    void handleRequest(const nlohmann::json& id, const std::string& method,
                       const nlohmann::json& params);
    void handleNotification(const std::string& method, const nlohmann::json& params);
    void startOnOwnThread(const nlohmann::json& id, const Route& route,
                          const nlohmann::json& params);
    nlohmann::json answer(const nlohmann::json& id, const RequestHandler& handler,
                          const nlohmann::json& params) const;
    void cancel(const nlohmann::json& params);
    void joinFinishedWorkers();
    void joinAllWorkers();

    int input_;
    int output_;
    RpcServerOptions options_;
    std::map<std::string, Route, std::less<>> requests_;
    std::map<std::string, NotificationHandler, std::less<>> notifications_;

    std::mutex writeMutex_;

    std::mutex flightMutex_;
    std::list<InFlight> inFlight_;

    // Only the reading thread starts and joins workers.
    std::list<Worker> workers_;
};

// A JSON-RPC error reply to the request with this id (null when the id could
// not be read).
nlohmann::json errorReply(const nlohmann::json& id, int code, const std::string& message);

}  // namespace kelto::rpc
