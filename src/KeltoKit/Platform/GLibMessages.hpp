#pragma once

namespace kelto {

// librsvg and poppler report through GLib's log, which prints on stderr; the
// engine prints nothing of its own accord (the MCP server's stdout and the
// CLI's output stay clean). Routes GLib messages of every domain to nothing.
// Call before using a GLib-based library; cheap after the first call.
void silenceGLibMessages();

}  // namespace kelto
