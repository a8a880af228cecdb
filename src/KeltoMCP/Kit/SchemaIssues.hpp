#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Model/Issue.hpp"

namespace kelto::mcp {

// The fields the schema check did not know, as "schema.unknown" warnings
// tied to `slide` when given, in the findings' order.
std::vector<Issue> schemaIssues(const std::vector<SchemaCheck::Finding>& findings,
                                const std::optional<std::string>& slide = std::nullopt);

}  // namespace kelto::mcp
