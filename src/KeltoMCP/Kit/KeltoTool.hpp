#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeltoMCP/Kit/Arguments.hpp"
#include "KeltoMCP/Kit/Content.hpp"
#include "KeltoMCP/Kit/ToolActivity.hpp"
#include "KeltoMCP/Kit/ToolContext.hpp"

namespace kelto::mcp {

// Hints that tell the agent what a tool does; unset ones are not sent.
struct ToolAnnotations {
    std::optional<std::string> title;
    std::optional<bool> destructiveHint;
    std::optional<bool> idempotentHint;
    std::optional<bool> openWorldHint;
    std::optional<bool> readOnlyHint;

    static ToolAnnotations readOnly() { return {.readOnlyHint = true}; }
    static ToolAnnotations destructive() { return {.destructiveHint = true}; }

    bool operator==(const ToolAnnotations&) const = default;
};

// One tool the agent can call: a value with its behaviour as function members,
// so that the registry is a plain list of records.
struct KeltoTool {
    std::string name;  // snake case, unique in the registry
    std::string description;
    nlohmann::json inputSchema;  // a Schema::object
    ToolAnnotations annotations;
    // Runs the call; what it throws becomes the failed result's text.
    std::function<std::vector<ContentItem>(const Arguments&, const ToolContext&)> call;
    // What the call is about, from the arguments alone; never fails.
    std::function<ToolActivity(const Arguments&)> activity;
    // Set for a call that renders a whole set on every core, such as an
    // export: such calls take turns in the server while lighter ones go on
    // beside them (RpcServer::takeTurns). What the call is, as a call that
    // waits for it hears it: "export" for "Waiting for another export to
    // finish".
    std::optional<std::string> heavyWork;

    // The call, once its arguments have been held to its schema
    // (Arguments::check): how a tool is run, by the server and alike
    // by anything that runs one as the server would.
    std::vector<ContentItem> run(const Arguments& arguments, const ToolContext& context) const;

    // The record of the tools/list reply: name, description, input schema and
    // the annotations that are set ("annotations" only when one is).
    nlohmann::json definition() const;
};

}  // namespace kelto::mcp
