#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "KeltoKit/Lint/SchemaCheck.hpp"

namespace kelto::mcp {

// What a tool appends directly after its own sentence ("Saved.") when the
// schema check ignored fields it was sent: empty for none, else a sentence
// that begins with a space.
std::string ignoredNote(std::size_t ignoredFields);
std::string ignoredNote(const std::vector<SchemaCheck::Finding>& findings);

}  // namespace kelto::mcp
