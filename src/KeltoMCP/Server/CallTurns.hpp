#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace kelto::mcp {

// The turns that heavy calls take in one server. An export renders on every
// core and holds an export's worth of pictures and pixel buffers while it
// runs: two at once peak at twice one and end hardly sooner, so the server
// runs one at a time, in the order they came, while lighter calls go on
// beside it. A call waiting for its turn tells its server so, which lets
// another call have its worker meanwhile: however many heavy calls wait, a
// light one is answered. Safe from any thread.
class CallTurns {
public:
    // How often a call that waits hears that it still does.
    static constexpr std::chrono::seconds reportInterval{2};

    // Told on the call's own thread, with no lock held, that the call starts
    // to wait for its turn (true) and that its wait is over (false), however
    // it ends. Must not throw when told false.
    using WaitMarker = std::function<void(bool waiting)>;

    explicit CallTurns(WaitMarker marker = {}) : marker_(std::move(marker)) {}

    // Told what the call waits for: the work of the call holding the turn,
    // or of the one next in line, such as "export". Called without any lock
    // held, as soon as the call must wait and again every `reportInterval`
    // while it waits.
    using Waiting = std::function<void(const std::string& work)>;

    // A turn, held from its making until its end.
    class Turn {
    public:
        // Waits for the turn of `work` (what calls waiting for it are told).
        // Throws, having given up its place in line, once `stop` is asked
        // before the turn comes: StopRequest::stopped() when the process is
        // asked to quit, else that the call was cancelled.
        Turn(CallTurns& turns, std::string work, std::stop_token stop, const Waiting& waiting);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        // The work of the last call it waited for; none when the turn came
        // at once.
        const std::optional<std::string>& waitedFor() const { return waitedFor_; }

    private:
        CallTurns& turns_;
        std::optional<std::string> waitedFor_;
    };

private:
    struct Waiter {
        std::uint64_t ticket = 0;
        std::string work;
    };

    const WaitMarker marker_;
    std::mutex lock_;
    std::condition_variable_any changed_;
    // All guarded by lock_.
    std::optional<std::string> holder_;
    std::list<Waiter> line_;
    std::uint64_t nextTicket_ = 0;
};

}  // namespace kelto::mcp
