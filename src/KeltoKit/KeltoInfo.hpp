#pragma once

#include <string_view>

namespace kelto::KeltoInfo {

// The engine's version: what `kelto --version` prints and what the MCP server
// reports as its own.
inline constexpr std::string_view version = "1.5.0";

}  // namespace kelto::KeltoInfo
