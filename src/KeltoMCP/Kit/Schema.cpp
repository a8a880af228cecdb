/*
 * Builds JSON Schema fragments as plain values. `string`, `strings` and `object` make a new one on
 * each call, while the shared arguments are made through `string` once and then handed out by
 * reference. Fragments nest by being passed as the properties of `object`.
 */
#include "KeltoMCP/Kit/Schema.hpp"

namespace kelto::mcp::Schema {

using nlohmann::json;

const json& project() {
    // Built on the first call, even when threads race to it; the reference stays valid until the
    // program exits.
    static const json schema = string(
        "Absolute path to the .kelto package, e.g. /path/to/repo/store/MyApp.kelto. Relative "
        "paths resolve against the server's working directory.");
    return schema;
}

const json& variant() {
    static const json schema =
        string("Optional variant id: render or export that look instead of the base.");
    return schema;
}

const json& target() {
    static const json schema = string("Target id. Default: the project's first target.");
    return schema;
}

const json& locale() {
    static const json schema = string("Locale. Default: the project's first locale.");
    return schema;
}

json string(const std::string& description, const std::optional<std::vector<std::string>>& values) {
    json schema = {{"type", "string"}, {"description", description}};
    if (values) {
        schema["enum"] = *values;
    }
    return schema;
}

json strings(const std::string& description) {
    // The doubled braces around "items" matter: with a single pair it would become the array
    // ["type", "string"], not an object.
    return {{"type", "array"}, {"items", {{"type", "string"}}}, {"description", description}};
}

json object(const json::object_t& properties, const std::vector<std::string>& required) {
    json schema = {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
    if (!required.empty()) {
        schema["required"] = required;
    }
    return schema;
}

}  // namespace kelto::mcp::Schema
