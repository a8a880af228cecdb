#pragma once

#include <memory>
#include <string_view>

#include "KeltoMCP/Kit/ToolContext.hpp"
#include "KeltoMCP/Rpc/RpcServer.hpp"
#include "KeltoMCP/Server/AgentIdentity.hpp"
#include "KeltoMCP/Server/ToolRegistry.hpp"

// The MCP server of `kelto mcp`: its identity and instructions, and the
// methods it answers on top of the JSON-RPC layer.
namespace kelto::mcp::KeltoServer {

// The protocol revisions the server speaks, newest first; a client asking for
// another gets the newest.
inline constexpr std::string_view protocolRevisions[] = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                         "2024-11-05"};

// What the agent is told when it connects.
std::string_view instructions();

// A server that reads `input` and writes `output`, serving these tools with
// the context, and recording the client's name in `identity`. Nothing is
// read until its `run`. Its heavy calls take turns (RpcServer::takeTurns).
std::unique_ptr<rpc::RpcServer> make(ToolContext context, int input, int output,
                                     const ToolTable& tools, AgentIdentity& identity,
                                     rpc::RpcServerOptions options = {});

// Serves the registry's tools on standard input and output until the input
// ends and the running calls have finished or had their grace period, or
// until SIGINT or SIGTERM, which stop the running calls (StopRequest.hpp)
// and start no waiting one. Calls still running after the grace period are
// asked to stop as well, and a call that outlives that ends with the
// process. The programs the calls started are ended before it returns.
// Standard output carries nothing but protocol messages meanwhile.
void runStdio();

}  // namespace kelto::mcp::KeltoServer
