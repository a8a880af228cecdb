#pragma once

#include <optional>
#include <string>

namespace kelto::mcp {

// What one tool call is about, as the activity log records it for the editor.
struct ToolActivity {
    std::string summary;
    std::optional<std::string> slide;
    std::optional<std::string> target;
    std::optional<std::string> locale;

    bool operator==(const ToolActivity&) const = default;
};

}  // namespace kelto::mcp
