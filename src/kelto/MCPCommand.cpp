#include "kelto/MCPCommand.hpp"

#include "KeltoKit/Platform/Process/FreedMemory.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

#include "KeltoMCP/Server/KeltoServer.hpp"
#include "kelto/CommandLine.hpp"

namespace kelto::cli {

void addMCPCommand(CLI::App& root) {
    CLI::App& command = addCommand(root, "mcp", "Run the MCP server on stdio.");
    command.callback([] {
        // The server stays up: each call is a burst of its own, and what the
        // calls' threads free goes back to few heaps. No thread runs yet.
        WorkBurst::endForProgram();
        limitThreadHeaps();
        mcp::KeltoServer::runStdio();
    });
}

}  // namespace kelto::cli
