#pragma once

#include <CLI/CLI.hpp>

namespace kelto::cli {

// `kelto mcp`: the MCP server on standard input and output, until the client
// closes standard input.
void addMCPCommand(CLI::App& root);

}  // namespace kelto::cli
