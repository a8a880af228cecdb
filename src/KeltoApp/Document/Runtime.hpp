#pragma once

#include <functional>
#include <memory>

#include "KeltoKit/Store/ActivityEvent.hpp"

namespace kelto::app {

// A call waiting in Runtime::after. Destroying the handle cancels the call, so
// whoever owns the handle decides how long the call may still happen.
class PendingCall {
public:
    virtual ~PendingCall() = default;
};
using PendingCallHandle = std::unique_ptr<PendingCall>;

// The clock, the timers and the threads of the document model. The editor
// runs them on Qt's event loop; tests run them on virtual time, so that a
// debounce of 0.18 s is tested without waiting for it.
class Runtime {
public:
    using Job = std::function<void()>;

    virtual ~Runtime() = default;

    // The wall clock: coalescing of undo steps and agent marks compare these.
    virtual ActivityTime now() const = 0;

    // Runs `call` on the main thread `seconds` from now unless the returned
    // handle is reset or destroyed first. The handle may be destroyed from
    // within its own call (a debounced task clears its handle as it runs).
    [[nodiscard]] virtual PendingCallHandle after(double seconds, Job call) = 0;

    // Runs `call` on the main thread once the current work returns to the
    // loop. May be called from any thread: it is how work done elsewhere
    // (renders) comes back.
    virtual void post(Job call) = 0;

    // Runs `job` on a worker thread, then `done` on the main thread. `done`
    // always runs, also when `job` threw (it catches what it needs itself).
    virtual void background(Job job, Job done) = 0;
};

}  // namespace kelto::app
