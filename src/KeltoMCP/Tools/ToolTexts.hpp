#pragma once

#include <functional>
#include <string>
#include <vector>

#include "KeltoMCP/Kit/Arguments.hpp"
#include "KeltoMCP/Kit/ToolActivity.hpp"

// Pieces of the sentences the project-changing tools answer with.
namespace kelto::mcp::ToolTexts {

// The texts joined with ", ", as the answers list ids.
std::string listed(const std::vector<std::string>& texts);

// The ids of records that carry one (slides, looks, creatives), in their
// order.
template <typename Records>
std::vector<std::string> ids(const Records& records) {
    std::vector<std::string> found;
    found.reserve(records.size());
    for (const auto& record : records) {
        if constexpr (requires { record.id(); }) {
            found.push_back(record.id());  // a creative's is its slide's
        } else {
            found.push_back(record.id);
        }
    }
    return found;
}

// The activity of a tool whose summary names the call's "id" between two
// texts ("Made " and " the base"), with nothing between them when the "id"
// is not a string.
std::function<ToolActivity(const Arguments&)> summaryNamingID(std::string before,
                                                              std::string after = "");

}  // namespace kelto::mcp::ToolTexts
