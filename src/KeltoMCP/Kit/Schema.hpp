#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// Builders of the JSON schemas that describe the tools' arguments.
namespace kelto::mcp::Schema {

// The "project" argument every tool that works on a package takes.
const nlohmann::json& project();
// The "variant" argument of the rendering and export tools.
const nlohmann::json& variant();
// The "target" and "locale" arguments of the rendering tools, which fall
// back to the project's first.
const nlohmann::json& target();
const nlohmann::json& locale();

// A string; with `values`, one of them (an empty list gives an empty "enum").
nlohmann::json string(const std::string& description,
                      const std::optional<std::vector<std::string>>& values = std::nullopt);
// An array of strings.
nlohmann::json strings(const std::string& description);
// An object with these properties and no others; "required" only when some
// are, in the given order.
nlohmann::json object(const nlohmann::json::object_t& properties,
                      const std::vector<std::string>& required = {});

}  // namespace kelto::mcp::Schema
