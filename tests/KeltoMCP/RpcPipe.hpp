#pragma once

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KeltoMCP/Rpc/RpcServer.hpp"

namespace kelto::testing {

// A server's loop running on a thread of its own, talked to over a pipe pair
// as a client would: lines in, lines out.
class RpcPipe {
public:
    // Builds the server on the pipes' ends (the caller registers its methods)
    // and starts its loop.
    template <typename Make>
    explicit RpcPipe(Make&& make) {
        makePipe(toServer_);
        makePipe(fromServer_);
        server_ = make(toServer_[0], fromServer_[1]);
        loop_ = std::thread([this] {
            server_->run();
            loopEnded_.set_value();
        });
    }

    ~RpcPipe() {
        finish();
        for (int end : {toServer_[0], fromServer_[0], fromServer_[1]}) {
            if (end >= 0) {
                close(end);
            }
        }
    }

    RpcPipe(const RpcPipe&) = delete;
    RpcPipe& operator=(const RpcPipe&) = delete;

    rpc::RpcServer& server() { return *server_; }

    // Writes the text and a line feed.
    void sendLine(const std::string& line) { writeAll(line + "\n"); }
    void send(const nlohmann::json& message) { sendLine(message.dump()); }
    void writeAll(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = write(toServer_[1], bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0) {
                throw std::runtime_error("The server's input cannot be written.");
            }
            done += static_cast<std::size_t>(written);
        }
    }

    // The next line the server wrote, without its line feed. Gives up after a
    // minute so that a missing reply fails the test instead of hanging it.
    std::string readLine() {
        while (true) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            pollfd entry{fromServer_[0], POLLIN, 0};
            const int ready = poll(&entry, 1, 60'000);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                throw std::runtime_error("No line from the server.");
            }
            std::array<char, 65536> chunk{};
            const ssize_t count = read(fromServer_[0], chunk.data(), chunk.size());
            if (count <= 0) {
                throw std::runtime_error("The server's output ended.");
            }
            pending_.append(chunk.data(), static_cast<std::size_t>(count));
        }
    }

    nlohmann::json readMessage() { return nlohmann::json::parse(readLine()); }

    // A request and its reply, for requests answered on the reading thread.
    nlohmann::json call(const nlohmann::json& request) {
        send(request);
        return readMessage();
    }

    // Ends the input; the loop may go on.
    void endInput() {
        if (toServer_[1] >= 0) {
            close(toServer_[1]);
            toServer_[1] = -1;
        }
    }

    // Whether the loop returns within that time: a guard against a hang, not
    // a measure.
    bool loopEndsWithin(std::chrono::seconds patience) {
        return ended_.wait_for(patience) == std::future_status::ready;
    }

    // Ends the input and waits until the loop has returned.
    void finish() {
        endInput();
        if (loop_.joinable()) {
            loop_.join();
        }
    }

    // After finish(): every line the server wrote that was not read yet. The
    // server is destroyed first, so calls that outlived its loop are over too.
    std::vector<std::string> remainingLines() {
        finish();
        server_.reset();
        if (fromServer_[1] >= 0) {
            close(fromServer_[1]);
            fromServer_[1] = -1;
        }
        std::array<char, 65536> chunk{};
        ssize_t count = 0;
        while ((count = read(fromServer_[0], chunk.data(), chunk.size())) > 0) {
            pending_.append(chunk.data(), static_cast<std::size_t>(count));
        }
        std::vector<std::string> lines;
        for (std::size_t end = pending_.find('\n'); end != std::string::npos;
             end = pending_.find('\n')) {
            lines.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        return lines;
    }

private:
    static void makePipe(std::array<int, 2>& ends) {
        if (pipe2(ends.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
    }

    std::array<int, 2> toServer_{-1, -1};
    std::array<int, 2> fromServer_{-1, -1};
    std::unique_ptr<rpc::RpcServer> server_;
    std::promise<void> loopEnded_;
    std::future<void> ended_ = loopEnded_.get_future();
    std::thread loop_;
    std::string pending_;
};

}  // namespace kelto::testing
