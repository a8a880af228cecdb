#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "KeltoMCP/Rpc/MessageIdReader.hpp"
#include "KeltoMCP/Rpc/RpcError.hpp"
#include "KeltoMCP/Rpc/RpcServer.hpp"
#include "KeltoMCP/RpcPipe.hpp"

namespace kelto {
namespace {

using nlohmann::json;
using rpc::Execution;
using rpc::RpcError;
using rpc::RpcServer;
using rpc::RpcServerOptions;
using testing::RpcPipe;

// A server with quick methods on the reader: "echo" answers its params,
// "refuse" an error of its own, "crash" an unexpected exception.
std::unique_ptr<RpcServer> quickServerWith(RpcServerOptions options, int input, int output) {
    auto server = std::make_unique<RpcServer>(input, output, options);
    server->onRequest("echo", [](const json& params) { return params; });
    server->onRequest("refuse", [](const json&) -> json {
        throw RpcError(RpcError::invalidParams, "Invalid params: nothing to refuse.");
    });
    server->onRequest("crash", [](const json&) -> json { throw std::runtime_error("boom"); });
    return server;
}

std::unique_ptr<RpcServer> quickServer(int input, int output) {
    return quickServerWith({}, input, output);
}

json error(const json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json result(const json& id, const json& value) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", value}};
}

TEST(RpcServer, AnswersEachKindOfMessageWithItsCode) {
    struct Case {
        std::string line;
        json reply;  // null: no reply at all
    };
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::vector<Case> cases = {
        {R"({"jsonrpc":"2.0","id":"abc","method":"echo","params":{"x":1}})",
         result("abc", {{"x", 1}})},
        {R"({"jsonrpc":"2.0","id":0,"method":"echo","params":[1]})", result(0, {1})},
        {R"({"jsonrpc":"2.0","id":-7,"method":"echo"})", result(-7, nullptr)},
        // Notifications, known or not, well-formed or not, are never answered.
        {R"({"jsonrpc":"2.0","method":"no/such"})", nullptr},
        {R"({"jsonrpc":"1.0","method":7})", nullptr},
        // Replies to requests this server never sent.
        {R"({"jsonrpc":"2.0","id":3,"result":{}})", nullptr},
        {R"({"jsonrpc":"2.0","id":4,"error":{"code":1,"message":"x"}})", nullptr},
        {R"([{"jsonrpc":"2.0","id":1,"method":"echo"}])",
         error(nullptr, RpcError::invalidRequest, "Invalid Request")},
        {R"("text")", error(nullptr, RpcError::invalidRequest, "Invalid Request")},
        {R"({"jsonrpc":"1.0","id":7,"method":"echo"})",
         error(7, RpcError::invalidRequest, "Invalid Request")},
        {R"({"id":8,"method":"echo"})", error(8, RpcError::invalidRequest, "Invalid Request")},
        {R"({"jsonrpc":"2.0","id":"m","method":5})",
         error("m", RpcError::invalidRequest, "Invalid Request")},
        {R"({"jsonrpc":"2.0","id":null,"method":"echo"})",
         error(nullptr, RpcError::invalidRequest, "Invalid Request")},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"echo"})",
         error(nullptr, RpcError::invalidRequest, "Invalid Request")},
        {R"({"jsonrpc":"2.0","id":{"a":1},"method":"echo"})",
         error(nullptr, RpcError::invalidRequest, "Invalid Request")},
        {R"({"jsonrpc":"2.0","id":10})", error(10, RpcError::invalidRequest, "Invalid Request")},
        {R"({"jsonrpc":"2.0","id":11,"method":"prompts/list"})",
         error(11, RpcError::methodNotFound, "Method not found: prompts/list")},
        // A method name sent in malice comes back short and inert.
        {R"({"jsonrpc":"2.0","id":16,"method":")" + std::string(100000, 'm') + "\\u202E\"}",
         error(16, RpcError::methodNotFound,
               "Method not found: " + std::string(256, 'm') + "\u2026")},
        {R"({"jsonrpc":"2.0","id":17,"method":"a\u001Bb\u202Ec"})",
         error(17, RpcError::methodNotFound, "Method not found: a\\u{1B}b\\u{202E}c")},
        {R"({"jsonrpc":"2.0","id":12,"method":"refuse"})",
         error(12, RpcError::invalidParams, "Invalid params: nothing to refuse.")},
        {R"({"jsonrpc":"2.0","id":13,"method":"crash"})",
         error(13, RpcError::internalError, "boom")},
        {"garbage", error(nullptr, RpcError::parseError, "Parse error")},
        {"{\"jsonrpc\":\"2.0\",\"id\":14,\"method\":\"echo\",\"params\":\"\xff\"}",
         error(14, RpcError::parseError, "Parse error")},
        {deep, error(nullptr, RpcError::parseError, "Parse error")},
        // A whole message, then a NUL byte: the line is read to its end.
        {std::string(R"({"jsonrpc":"2.0","id":18,"method":"echo"})") + '\0' + "garbage",
         error(18, RpcError::parseError, "Parse error")},
        // A line ending in CR LF is one message.
        {"{\"jsonrpc\":\"2.0\",\"id\":15,\"method\":\"echo\"}\r", result(15, nullptr)},
    };
    RpcPipe pipe(quickServer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 80));
        pipe.sendLine(c.line);
        // A request after every line: when nothing else comes first, the line
        // had no reply.
        pipe.sendLine(R"({"jsonrpc":"2.0","id":"after","method":"echo"})");
        if (!c.reply.is_null()) {
            EXPECT_EQ(pipe.readMessage(), c.reply);
        }
        EXPECT_EQ(pipe.readMessage(), result("after", nullptr));
    }
}

// JSON allows an escaped surrogate without its other half, and clients send
// one; the call is answered under its own id with U+FFFD in its place.
TEST(RpcServer, ALoneSurrogateIsReadAsAReplacementCharacter) {
    struct Case {
        std::string params;  // JSON text
        std::string read;    // UTF-8
    };
    const std::string replacement = "\uFFFD";
    const std::vector<Case> cases = {
        {R"(["\ud800bad.png"])", replacement + "bad.png"},
        {R"(["a\uDFFF"])", "a" + replacement},
        {R"(["\udc00\ud800"])", replacement + replacement},
        {R"(["\ud800\ud83d\ude00"])", replacement + "\U0001F600"},
        {R"(["\ud800\u0041"])", replacement + "A"},
        {R"(["\ud83d\ude00"])", "\U0001F600"},
        // An escaped backslash and then the letters: no escape at all.
        {R"(["\\ud800"])", "\\ud800"},
        {R"(["\\\ud800"])", "\\" + replacement},
    };
    RpcPipe pipe(quickServer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        pipe.sendLine(R"({"jsonrpc":"2.0","id":"lone","method":"echo","params":)" + c.params + "}");
        EXPECT_EQ(pipe.readMessage(), result("lone", {c.read}));
    }
    pipe.sendLine(R"({"jsonrpc":"2.0","id":"key","method":"echo","params":{"\udbff":1}})");
    EXPECT_EQ(pipe.readMessage(), result("key", {{replacement, 1}}));
}

// Messages the parser cannot read, each with the id it is answered under:
// the id of its top-level object where one can be read, so that its client
// is not left waiting until its own timeout; null otherwise.
struct UnreadableCase {
    std::string line;
    json id;
};

std::vector<UnreadableCase> unreadableMessages() {
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    return {
        {R"({"jsonrpc":"2.0","id":5,"method":"echo","params":)" + deep + "}", 5},
        // As the SDK writes a request: its id last.
        {R"({"method":"echo","params":)" + deep + R"(,"jsonrpc":"2.0","id":"late"})", "late"},
        {R"({"id":"a\"b,}c","params":)" + deep + "}", "a\"b,}c"},
        {"{\"id\" : -9 ,\"params\":" + deep + "}", -9},
        {R"({"\u0069d":7,"params":)" + deep + "}", 7},
        // The last of two ids, as the parser keeps it.
        {R"({"id":1,"id":2,"params":)" + deep + "}", 2},
        {R"({"id":1,"id":null,"params":)" + deep + "}", nullptr},
        // Members of nested objects, and text that looks like a member.
        {R"({"params":{"id":1},"id":-2,"x":)" + deep + "}", -2},
        {R"({"params":{"id":1},"x":)" + deep + "}", nullptr},
        {R"({"key":"\"id\":4,{","x":)" + deep + R"(,"id":8})", 8},
        // Ids no client can match.
        {R"({"id":1.5,"params":)" + deep + "}", nullptr},
        {R"({"id":{"a":1},"params":)" + deep + "}", nullptr},
        {R"({"id":[3],"params":)" + deep + "}", nullptr},
        {R"({"id":")" + std::string(5000, 'i') + R"(","params":)" + deep + "}", nullptr},
        // No object, or an id cut off.
        {R"([{"id":3},)" + deep + "]", nullptr},
        {"\"id\":3", nullptr},
        {R"({"id":12)", nullptr},
        {R"({"id":"open)", nullptr},
        // Not UTF-8 after the id, and not JSON after it.
        {"{\"id\":\"u\",\"params\":\"\xff\xfe\"}", "u"},
        {R"({"id":31,"method":"echo",oops})", 31},
    };
}

TEST(RpcServer, AMessageThatCannotBeReadIsAnsweredUnderItsId) {
    RpcPipe pipe(quickServer);
    for (const UnreadableCase& c : unreadableMessages()) {
        SCOPED_TRACE(c.line.substr(0, 80));
        pipe.sendLine(c.line);
        EXPECT_EQ(pipe.readMessage(), error(c.id, RpcError::parseError, "Parse error"));
    }
}

// A line over the limit is read for its id as it goes by, a piece at a time:
// the id is the same wherever the pieces are cut.
TEST(MessageIdReader, ReadsTheSameIdWhereverTheTextIsCut) {
    for (const UnreadableCase& c : unreadableMessages()) {
        SCOPED_TRACE(c.line.substr(0, 80));
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
            rpc::MessageIdReader reader;
            for (std::size_t at = 0; at < c.line.size(); at += piece) {
                reader.feed(std::string_view(c.line).substr(at, piece));
            }
            EXPECT_EQ(reader.id(), c.id) << piece;
        }
    }
}

TEST(RpcServer, EmptyLinesAndALastLineWithoutLineFeedAreHandled) {
    RpcPipe pipe(quickServer);
    pipe.writeAll("\n\r\n\n");
    pipe.writeAll(R"({"jsonrpc":"2.0","id":1,"method":"echo"})");
    EXPECT_EQ(pipe.remainingLines(), std::vector<std::string>{result(1, nullptr).dump()});
}

TEST(RpcServer, ALongLineIsOneMessage) {
    RpcPipe pipe(quickServer);
    const std::string text(3'000'000, 'x');
    EXPECT_EQ(pipe.call({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "echo"}, {"params", {text}}}),
              result(1, {text}));
}

// Lines around the limit, each followed by a request that must still be
// answered: a line over the limit is refused once, however long, and never
// parsed.
TEST(RpcServer, ALineOverTheLimitIsRefusedAndReadingGoesOn) {
    constexpr std::size_t limit = 1000;
    const auto echoLine = [](int id, std::size_t length) {
        std::string line =
            json({{"jsonrpc", "2.0"}, {"id", id}, {"method", "echo"}, {"params", ""}}).dump();
        line.insert(line.size() - 2, length - line.size(), 'x');
        return line;
    };
    const auto refused = [](const json& id) {
        return error(id, RpcError::invalidRequest,
                     "Invalid Request: a message longer than 1000 bytes was skipped.");
    };
    // As the SDK writes a request: its id last, past the limit.
    const auto idLast = [](int id, std::size_t length) {
        const std::string head = R"({"method":"echo","params":")";
        const std::string tail = R"(","jsonrpc":"2.0","id":)" + std::to_string(id) + "}";
        return head + std::string(length - head.size() - tail.size(), 'x') + tail;
    };
    struct Case {
        std::string line;
        json reply;
    };
    const std::vector<Case> cases = {
        {echoLine(1, limit), result(1, json::parse(echoLine(1, limit))["params"])},
        {echoLine(2, limit + 1), refused(2)},
        // Many reads long, and with the JSON's end past the limit.
        {echoLine(3, 300'000), refused(3)},
        {idLast(5, 300'000), refused(5)},
        {idLast(6, limit + 1), refused(6)},
        {std::string(300'000, '['), refused(nullptr)},
        {std::string(limit - 1, ' ') + "\r", error(nullptr, RpcError::parseError, "Parse error")},
    };
    RpcPipe pipe(
        [](int input, int output) { return quickServerWith({.lineLimit = limit}, input, output); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.size());
        pipe.sendLine(c.line);
        pipe.sendLine(R"({"jsonrpc":"2.0","id":"after","method":"echo"})");
        EXPECT_EQ(pipe.readMessage(), c.reply);
        EXPECT_EQ(pipe.readMessage(), result("after", nullptr));
    }
    // At the end of the input too, without a line feed.
    pipe.writeAll(echoLine(4, limit + 1));
    EXPECT_EQ(pipe.remainingLines(), std::vector<std::string>{refused(4).dump()});
}

// "hold" keeps its worker until the test lets every call go, and records how
// many calls run at once and which ever started.
struct Crowd {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    std::set<int> started;
    int stopped = 0;  // held calls the server has told to stop
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::once_flag released;

    std::unique_ptr<RpcServer> make(int input, int output, RpcServerOptions options) {
        auto server = quickServerWith(options, input, output);
        RpcServer* const held = server.get();
        server->onRequest(
            "hold",
            [this, held](const json& params) -> json {
                {
                    const std::lock_guard lock(mutex);
                    most = std::max(most, ++running);
                    started.insert(params.get<int>());
                }
                changed.notify_all();
                const std::stop_callback told(held->stopTokenOfThisCall(), [this] {
                    {
                        const std::lock_guard lock(mutex);
                        ++stopped;
                    }
                    changed.notify_all();
                });
                opened.wait();
                const std::lock_guard lock(mutex);
                --running;
                return params;
            },
            Execution::onWorker);
        return server;
    }

    // A guard against a hang: false when that many calls are not running at
    // once within a minute.
    bool waitUntilRunning(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(10), [&] { return running >= count; });
    }

    // A guard against a hang: false when that many held calls are not told
    // to stop within a minute.
    bool waitUntilStopped(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(10), [&] { return stopped >= count; });
    }

    void release() {
        std::call_once(released, [this] { open.set_value(); });
    }
};

// Lets the held calls go however the test ends, before the pipe joins them.
struct Release {
    Crowd& crowd;
    ~Release() { crowd.release(); }
};

json hold(int id) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "hold"}, {"params", id}};
}

json cancelled(int id) {
    return {
        {"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", id}}}};
}

TEST(RpcServer, AFloodOfCallsWaitsForTheWorkersWhileTheReaderAnswers) {
    Crowd crowd;
    RpcPipe pipe([&crowd](int input, int output) {
        return crowd.make(input, output, RpcServerOptions{.workers = 3});
    });
    const Release release{crowd};
    constexpr int calls = 60;
    for (int id = 0; id < calls; ++id) {
        pipe.send(hold(id));
    }
    ASSERT_TRUE(crowd.waitUntilRunning(3));
    // One running and one waiting call cancelled: neither is answered, and
    // the waiting one never starts.
    pipe.send(cancelled(0));
    pipe.send(cancelled(calls - 1));
    // Every worker is busy, yet the reader answers.
    EXPECT_EQ(pipe.call({{"jsonrpc", "2.0"}, {"id", "ping"}, {"method", "echo"}}),
              result("ping", nullptr));
    crowd.release();
    std::set<int> answered;
    for (int count = 0; count < calls - 2; ++count) {
        const json reply = pipe.readMessage();
        EXPECT_EQ(reply["result"], reply["id"]);
        answered.insert(reply["id"].get<int>());
    }
    EXPECT_TRUE(pipe.remainingLines().empty());
    EXPECT_EQ(answered.size(), static_cast<std::size_t>(calls - 2));
    EXPECT_FALSE(answered.contains(0));
    EXPECT_FALSE(crowd.started.contains(calls - 1));
    EXPECT_EQ(crowd.most, 3);
}

// Calls that wait for others, as heavy calls wait for their turn, keep their
// threads but not their places among the workers: calls queued behind more
// of them than there are workers still run, and those that work still never
// outnumber the workers.
TEST(RpcServer, CallsWaitingForOthersLeaveTheirWorkersToTheCallsBehind) {
    Crowd crowd;
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    RpcPipe pipe([&](int input, int output) {
        auto server = crowd.make(input, output, RpcServerOptions{.workers = 2});
        server->onRequest(
            "wait",
            [opened, server = server.get()](const json& params) -> json {
                server->setWaitingOfThisCall(true);
                opened.wait();
                server->setWaitingOfThisCall(false);
                return params;
            },
            Execution::onWorker);
        return server;
    });
    // Lets every call go however the test ends, before the pipe joins them.
    struct Open {
        Crowd& crowd;
        std::promise<void>& open;
        bool opened = false;
        ~Open() {
            crowd.release();
            if (!opened) {
                open.set_value();
            }
        }
    } openAtEnd{crowd, open};
    for (int id = 0; id < 5; ++id) {
        pipe.send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "wait"}, {"params", id}});
    }
    for (int id = 10; id < 13; ++id) {
        pipe.send(hold(id));
    }
    ASSERT_TRUE(crowd.waitUntilRunning(2));
    crowd.release();
    std::set<int> answered;
    for (int count = 0; count < 3; ++count) {
        answered.insert(pipe.readMessage()["id"].get<int>());
    }
    EXPECT_EQ(answered, (std::set<int>{10, 11, 12}));
    EXPECT_EQ(crowd.most, 2);

    openAtEnd.opened = true;
    open.set_value();
    for (int count = 0; count < 5; ++count) {
        answered.insert(pipe.readMessage()["id"].get<int>());
    }
    EXPECT_EQ(answered.size(), 8u);
    EXPECT_TRUE(pipe.remainingLines().empty());
}

TEST(RpcServer, EndOfInputGivesCallsAGracePeriodThenWritesNothing) {
    Crowd crowd;
    RpcPipe pipe([&crowd](int input, int output) {
        return crowd.make(input, output,
                          RpcServerOptions{.workers = 1, .grace = std::chrono::milliseconds(20)});
    });
    const Release release{crowd};
    pipe.send(hold(1));
    pipe.send(hold(2));
    ASSERT_TRUE(crowd.waitUntilRunning(1));
    pipe.endInput();
    // The held call never ends by itself: the loop returns without it.
    EXPECT_TRUE(pipe.loopEndsWithin(std::chrono::minutes(10)));
    crowd.release();
    // Once let go, the call that was running ends unanswered, and the one
    // that was waiting never starts.
    EXPECT_TRUE(pipe.remainingLines().empty());
    EXPECT_EQ(crowd.started, std::set<int>{1});
}

// The process is asked to quit while its client still writes: the reading
// ends as at the end of input, the running call ends and is answered, and a
// call sent after the stop is never read.
TEST(RpcServer, AStopEndsTheReadingWhileTheInputIsOpen) {
    std::array<int, 2> stop{-1, -1};
    ASSERT_EQ(pipe2(stop.data(), O_CLOEXEC), 0);
    Crowd crowd;
    // "pause" holds the reader itself until the test lets it go.
    std::promise<void> paused;
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    RpcPipe pipe([&](int input, int output) {
        auto server =
            crowd.make(input, output, RpcServerOptions{.workers = 1, .stopDescriptor = stop[0]});
        server->onRequest("pause", [&paused, resumed](const json&) -> json {
            paused.set_value();
            resumed.wait();
            return "resumed";
        });
        return server;
    });
    const Release release{crowd};
    pipe.send(hold(1));
    ASSERT_TRUE(crowd.waitUntilRunning(1));
    pipe.sendLine(R"({"jsonrpc":"2.0","id":"p","method":"pause"})");
    paused.get_future().wait();
    pipe.send(hold(2));
    ASSERT_EQ(write(stop[1], "!", 1), 1);
    resume.set_value();

    crowd.release();
    EXPECT_TRUE(pipe.loopEndsWithin(std::chrono::minutes(10)));
    // The two replies come from two threads, in either order.
    std::vector<std::string> lines = pipe.remainingLines();
    std::ranges::sort(lines);
    std::vector<std::string> replies{result("p", "resumed").dump(), result(1, 1).dump()};
    std::ranges::sort(replies);
    EXPECT_EQ(lines, replies);
    EXPECT_EQ(crowd.started, std::set<int>{1});
    close(stop[0]);
    close(stop[1]);
}

// Calls that take turns wait for theirs in the server's line, each told at
// once what it waits for; asked to quit, the server lets the one running end
// and answers it, and those still in line never start.
TEST(RpcServer, CallsWaitingForTheirTurnNeverStartOnceTheServerIsAskedToQuit) {
    std::array<int, 2> stop{-1, -1};
    ASSERT_EQ(pipe2(stop.data(), O_CLOEXEC), 0);
    Crowd crowd;
    std::mutex mutex;
    std::condition_variable told;
    std::map<int, std::string> waits;  // guarded by mutex
    RpcPipe pipe([&](int input, int output) {
        auto server =
            crowd.make(input, output, RpcServerOptions{.workers = 2, .stopDescriptor = stop[0]});
        server->takeTurns(
            [](const json& params) -> std::optional<std::string> {
                return params.is_number_integer() ? std::optional<std::string>("hold")
                                                  : std::nullopt;
            },
            [&](const json& params, const std::string& ahead, std::size_t reportsBefore,
                const auto&) {
                const std::lock_guard lock(mutex);
                if (reportsBefore == 0) {
                    waits[params.get<int>()] = ahead;
                }
                told.notify_all();
            });
        return server;
    });
    const Release release{crowd};
    pipe.send(hold(1));
    ASSERT_TRUE(crowd.waitUntilRunning(1));
    pipe.send(hold(2));
    pipe.send(hold(3));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            told.wait_for(lock, std::chrono::minutes(10), [&] { return waits.size() == 2; }));
        EXPECT_EQ(waits, (std::map<int, std::string>{{2, "hold"}, {3, "hold"}}));
    }
    ASSERT_EQ(write(stop[1], "!", 1), 1);
    // The server drops the line and tells the running call to stop at once;
    // a call let go before it read the stop could pass its turn on.
    ASSERT_TRUE(crowd.waitUntilStopped(1));
    crowd.release();
    EXPECT_TRUE(pipe.loopEndsWithin(std::chrono::minutes(10)));
    EXPECT_EQ(pipe.remainingLines(), std::vector<std::string>{result(1, 1).dump()});
    EXPECT_EQ(crowd.started, std::set<int>{1});
    EXPECT_EQ(crowd.most, 1);
    close(stop[0]);
    close(stop[1]);
}

TEST(RpcServer, AfterEndOfInputCallsGoOnWhileTheyKeepEnding) {
    // Together the calls take longer than the grace period, but one ends
    // well within it of the one before, with room for a busy machine.
    RpcPipe pipe([](int input, int output) {
        auto server = std::make_unique<RpcServer>(
            input, output, RpcServerOptions{.workers = 1, .grace = std::chrono::milliseconds(1500)});
        server->onRequest(
            "nap",
            [](const json& params) -> json {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return params;
            },
            Execution::onWorker);
        return server;
    });
    std::vector<std::string> replies;
    for (int id = 0; id < 18; ++id) {
        pipe.send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "nap"}, {"params", id}});
        replies.push_back(result(id, id).dump());
    }
    EXPECT_EQ(pipe.remainingLines(), replies);
}

// "slow" waits until the test lets it go and then records that it ended;
// "fast" answers at once; both on workers.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::promise<void> slowStarted;
    std::atomic<bool> slowEnded{false};

    std::unique_ptr<RpcServer> make(int input, int output) {
        auto server = quickServer(input, output);
        server->onRequest(
            "slow",
            [this](const json&) -> json {
                slowStarted.set_value();
                opened.wait();
                slowEnded = true;
                return "slow";
            },
            Execution::onWorker);
        server->onRequest(
            "fast", [](const json&) -> json { return "fast"; }, Execution::onWorker);
        return server;
    }
};

TEST(RpcServer, ACallOnAWorkerDoesNotHoldUpTheNext) {
    Gate gate;
    RpcPipe pipe([&gate](int input, int output) { return gate.make(input, output); });
    pipe.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"slow"})");
    pipe.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"fast"})");
    EXPECT_EQ(pipe.readMessage(), result(2, "fast"));
    EXPECT_EQ(pipe.call({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "echo"}}), result(3, nullptr));
    gate.open.set_value();
    EXPECT_EQ(pipe.readMessage(), result(1, "slow"));
}

TEST(RpcServer, ACancelledCallRunsToItsEndWithoutReply) {
    Gate gate;
    RpcPipe pipe([&gate](int input, int output) { return gate.make(input, output); });
    pipe.sendLine(R"({"jsonrpc":"2.0","id":"s","method":"slow"})");
    // Cancelled once running: a call cancelled while it waits for a worker
    // never starts.
    gate.slowStarted.get_future().wait();
    pipe.sendLine(
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"s"}})");
    // Lines are handled in order: once this is answered, the cancel was seen.
    EXPECT_EQ(pipe.call({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "echo"}}), result(1, nullptr));
    gate.open.set_value();
    EXPECT_TRUE(pipe.remainingLines().empty());
    EXPECT_TRUE(gate.slowEnded);
}

// Work that can give up early, such as a wait for its turn, learns through
// its call's stop token that nobody is left to hear its reply: the client
// cancelled the call, or the process is asked to quit.
TEST(RpcServer, ACallsStopTokenStopsAsItIsCancelledOrTheServerIsAskedToQuit) {
    struct Case {
        std::string name;
        bool cancel = false;  // else the stop descriptor turns readable
        std::vector<std::string> replies;
    };
    const std::vector<Case> cases = {
        {"cancelled", true, {}},
        {"asked to quit", false, {result("w", "stopped").dump()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<int, 2> stop{-1, -1};
        ASSERT_EQ(pipe2(stop.data(), O_CLOEXEC), 0);
        std::promise<void> watching;
        std::promise<bool> ended;
        RpcPipe pipe([&](int input, int output) {
            auto server = std::make_unique<RpcServer>(input, output,
                                                      RpcServerOptions{.stopDescriptor = stop[0]});
            server->onRequest(
                "watch",
                [&, server = server.get()](const json&) -> json {
                    const std::stop_token token = server->stopTokenOfThisCall();
                    std::mutex mutex;
                    std::condition_variable_any changed;
                    std::unique_lock lock(mutex);
                    watching.set_value();
                    // A guard against a hang, not a measure.
                    static_cast<void>(changed.wait_for(lock, token, std::chrono::minutes(10),
                                                       [] { return false; }));
                    ended.set_value(token.stop_requested());
                    return "stopped";
                },
                Execution::onWorker);
            return server;
        });
        pipe.sendLine(R"({"jsonrpc":"2.0","id":"w","method":"watch"})");
        watching.get_future().wait();
        if (c.cancel) {
            pipe.sendLine(
                R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"w"}})");
        } else {
            ASSERT_EQ(write(stop[1], "!", 1), 1);
        }
        EXPECT_TRUE(ended.get_future().get());
        EXPECT_EQ(pipe.remainingLines(), c.replies);
        close(stop[0]);
        close(stop[1]);
    }
    // Outside a call, the token never stops.
    RpcServer idle(-1, -1);
    EXPECT_FALSE(idle.stopTokenOfThisCall().stop_possible());
}

TEST(RpcServer, EndOfInputWaitsForRunningCallsAndTheirReplies) {
    Gate gate;
    RpcPipe pipe([&gate](int input, int output) { return gate.make(input, output); });
    pipe.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"slow"})");
    pipe.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"fast"})");
    EXPECT_EQ(pipe.readMessage(), result(2, "fast"));
    std::thread release([&gate] { gate.open.set_value(); });
    // remainingLines() returns only after the loop has: the slow call's reply
    // is written by then.
    EXPECT_EQ(pipe.remainingLines(), std::vector<std::string>{result(1, "slow").dump()});
    EXPECT_TRUE(gate.slowEnded);
    release.join();
}

TEST(RpcServer, ConcurrentRepliesNeverInterleave) {
    const std::string payload(20'000, 'p');
    RpcPipe pipe([&payload](int input, int output) {
        auto server = std::make_unique<RpcServer>(input, output);
        server->onRequest(
            "work",
            [&payload](const json& params) -> json {
                return {params, payload};
            },
            Execution::onWorker);
        return server;
    });
    constexpr int calls = 100;
    for (int id = 0; id < calls; ++id) {
        pipe.send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "work"}, {"params", id}});
    }
    std::set<int> answered;
    for (int count = 0; count < calls; ++count) {
        const json reply = json::parse(pipe.readLine());
        EXPECT_EQ(reply["result"], json({reply["id"], payload}));
        answered.insert(reply["id"].get<int>());
    }
    EXPECT_EQ(answered.size(), static_cast<std::size_t>(calls));
}

TEST(RpcServer, TextThatIsNotUTF8IsWrittenWithReplacements) {
    RpcPipe pipe([](int input, int output) {
        auto server = std::make_unique<RpcServer>(input, output);
        server->onRequest("bad", [](const json&) -> json {
            return std::string(
                "a\xff"
                "b");
        });
        return server;
    });
    EXPECT_EQ(pipe.call({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "bad"}}), result(1,
                                                                                    "a\xef\xbf\xbd"
                                                                                    "b"));
}

}  // namespace
}  // namespace kelto
