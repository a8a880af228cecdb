#include "KeltoMCP/Server/CallTurns.hpp"

#include <algorithm>
#include <utility>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/StopRequest.hpp"

namespace kelto::mcp {

CallTurns::Turn::Turn(CallTurns& turns, std::string work, std::stop_token stop,
                      const Waiting& waiting)
    : turns_(turns) {
    // Made before the lock, so that it is let go of after it: the call is
    // marked working again with no lock held, however its wait ends.
    struct Marked {
        const WaitMarker& marker;
        bool waiting = false;
        void start() {
            if (!waiting && marker) {
                waiting = true;
                marker(true);
            }
        }
        ~Marked() {
            if (waiting) {
                marker(false);
            }
        }
    } marked{turns.marker_};
    std::unique_lock guard(turns.lock_);
    const std::uint64_t ticket = turns.nextTicket_++;
    turns.line_.push_back({ticket, std::move(work)});
    const auto ours = [&] { return !turns.holder_ && turns.line_.front().ticket == ticket; };
    // Leaves the line, the lock held, so that the next in line may go.
    const auto leave = [&] {
        std::erase_if(turns.line_, [&](const Waiter& waiter) { return waiter.ticket == ticket; });
        turns.changed_.notify_all();
    };
    while (!ours()) {
        const std::string ahead = turns.holder_.value_or(turns.line_.front().work);
        waitedFor_ = ahead;
        // Told with no lock held: what hears it may take locks that a
        // cancellation holds as it wakes this wait.
        guard.unlock();
        try {
            marked.start();
            waiting(ahead);
        } catch (...) {
            guard.lock();
            leave();
            throw;
        }
        guard.lock();
        if (turns.changed_.wait_for(guard, stop, reportInterval, ours)) {
            break;
        }
        if (stop.stop_requested()) {
            leave();
            if (StopRequest::requested()) {
                throw StopRequest::stopped();
            }
            throw KeltoError::io("The call was cancelled while it waited for another " + ahead +
                                 " to finish.");
        }
    }
    turns.holder_ = std::move(turns.line_.front().work);
    turns.line_.pop_front();
}

CallTurns::Turn::~Turn() {
    const std::lock_guard guard(turns_.lock_);
    turns_.holder_.reset();
    turns_.changed_.notify_all();
}

}  // namespace kelto::mcp
