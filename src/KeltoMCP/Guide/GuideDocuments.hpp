#pragma once

#include <string_view>

namespace kelto::mcp {

// resources/guide/guide.md and recipes.md, embedded at build time so that
// nothing is read at run time.
std::string_view embeddedGuideDocument();
std::string_view embeddedRecipesDocument();

}  // namespace kelto::mcp
