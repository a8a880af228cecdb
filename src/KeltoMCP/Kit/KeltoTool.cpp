/*
 * Runs a tool behind its schema check and builds the record that describes it to the agent.
 */
#include "KeltoMCP/Kit/KeltoTool.hpp"

namespace kelto::mcp {

std::vector<ContentItem> KeltoTool::run(const Arguments& arguments,
                                        const ToolContext& context) const {
    // The check throws on a bad argument, so `call` does not start in that case.
    arguments.check(inputSchema);
    return call(arguments, context);
}

nlohmann::json KeltoTool::definition() const {
    nlohmann::json record = {
        {"name", name}, {"description", description}, {"inputSchema", inputSchema}};
    nlohmann::json hints = nlohmann::json::object();
    if (annotations.title) {
        hints["title"] = *annotations.title;
    }
    // Only an unset hint is left out; one set to false is still sent.
    const auto hint = [&hints](const char* key, const std::optional<bool>& value) {
        if (value) {
            hints[key] = *value;
        }
    };
    hint("destructiveHint", annotations.destructiveHint);
    hint("idempotentHint", annotations.idempotentHint);
    hint("openWorldHint", annotations.openWorldHint);
    hint("readOnlyHint", annotations.readOnlyHint);
    if (!hints.empty()) {
        record["annotations"] = std::move(hints);
    }
    return record;
}

}  // namespace kelto::mcp
