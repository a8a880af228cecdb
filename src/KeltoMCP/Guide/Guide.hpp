#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Model/StoreTarget.hpp"

namespace kelto::mcp {

// One read-only document the server offers the agent.
struct GuideResource {
    std::string uri;
    std::string name;
    std::string description;
    std::string mimeType;

    bool operator==(const GuideResource&) const = default;
};

// The resources of the MCP server: the design guide, the table of store
// targets and canvases, and the recipes.
namespace Guide {

// In the order the resources/list reply gives them.
const std::vector<GuideResource>& resources();

// The text of the resource with exactly this URI (case counts), or absent.
std::optional<std::string> text(std::string_view uri);

// The design guide and the recipes, as built into the program.
std::string_view designGuide();
std::string_view recipes();

// The markdown table of every store target and creative canvas, made from
// the engine's own tables.
std::string targets();
std::string targets(const std::vector<StoreTarget>& storeTargets,
                    const std::vector<StoreTarget>& canvases);

}  // namespace Guide

}  // namespace kelto::mcp
