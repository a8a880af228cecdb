#pragma once

#include "KeltoKit/Platform/KeltoError.hpp"

// A request that the work running in the process stop early and cleanly: the
// user's SIGINT or SIGTERM, or a server whose client has gone. Long work (an
// export, a video, a program waited on) looks at it between steps, puts away
// what it holds (temporary files removed, a manifest of the files written)
// and throws `stopped()`. A signal is meant for the whole process, so one
// request serves all of it. Safe from any thread.
namespace kelto::StopRequest {

// Asks for the stop. The first signal given is kept (0: asked without one).
// Safe in a signal handler.
void request(int signal = 0) noexcept;

bool requested() noexcept;

// The signal that asked first; 0 when none did.
int signal() noexcept;

// A descriptor that turns readable once a stop is requested and stays so,
// for a loop that polls its input to wait on as well.
int descriptor();

// Throws `stopped()` once a stop is requested.
void check();

// The error of work that stopped on request.
KeltoError stopped();

// From now on SIGINT and SIGTERM request a stop. A second one ends the
// process at once by that signal, after sending SIGTERM to the process groups
// of the child programs still running. A signal that was ignored when this is
// called (a background job of a script) stays ignored.
void catchSignals();

// Forgets the request. For tests, which stop work within one process.
void clear() noexcept;

}  // namespace kelto::StopRequest
