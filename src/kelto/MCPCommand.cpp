#include "kelto/MCPCommand.hpp"

#include "KeltoMCP/Server/KeltoServer.hpp"
#include "kelto/CommandLine.hpp"

namespace kelto::cli {

void addMCPCommand(CLI::App& root) {
    CLI::App& command = addCommand(root, "mcp", "Run the MCP server on stdio.");
    command.callback([] { mcp::KeltoServer::runStdio(); });
}

}  // namespace kelto::cli
