#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Model/Project.hpp"

// Pieces of the sentences the project-changing tools answer with.
namespace kelto::mcp::ToolTexts {

// The texts joined with ", ", as the answers list ids.
std::string listed(const std::vector<std::string>& texts);

// The ids of the project's slides, in order.
std::vector<std::string> slideIDs(const Project& project);
// The ids of the project's looks, in order.
std::vector<std::string> variantIDs(const Project& project);

}  // namespace kelto::mcp::ToolTexts
