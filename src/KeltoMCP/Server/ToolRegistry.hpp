#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoMCP/Kit/KeltoTool.hpp"

namespace kelto::mcp {

// An ordered list of tools and their lookup by name; names are unique.
class ToolTable {
public:
    explicit ToolTable(std::vector<KeltoTool> tools);

    // In the order of the tools/list reply.
    const std::vector<KeltoTool>& tools() const { return tools_; }
    // The tool of that exact name, or null.
    const KeltoTool* byName(std::string_view name) const;

private:
    std::vector<KeltoTool> tools_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

// The tools that `kelto mcp` serves, built once on first use.
namespace ToolRegistry {

const ToolTable& shared();

inline const std::vector<KeltoTool>& tools() {
    return shared().tools();
}

inline const KeltoTool* byName(std::string_view name) {
    return shared().byName(name);
}

}  // namespace ToolRegistry

}  // namespace kelto::mcp
