#include "KeltoMCP/Kit/Arguments.hpp"

#include <algorithm>
#include <cmath>

#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto::mcp {

using nlohmann::json;

namespace {

// A value that is not what the argument needs, as a refusal names it: a
// scalar is shown (cut short), a container only by its kind.
std::string kindOf(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "a list";
        case json::value_t::string:
            return "the text " + echoed(value.get<std::string>());
        default:
            return "the number " + echoed(value.dump());
    }
}

}  // namespace

const json* Arguments::find(const std::string& key) const {
    const auto value = values.find(key);
    return value == values.end() ? nullptr : &value->second;
}

KeltoError Arguments::required(const std::string& key) const {
    return KeltoError::invalid(tool + ": " + key + " is required.");
}

KeltoError Arguments::invalid(const std::string& key, const std::string& detail) const {
    return KeltoError::invalid(tool + ": " + key + " is invalid: " + detail);
}

const json* Arguments::given(const std::string& key) const {
    const json* value = find(key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

std::optional<std::string> Arguments::string(const std::string& key) const {
    const json* value = given(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw invalid(key, kindOf(*value) + ", not a string.");
    }
    return value->get<std::string>();
}

std::optional<std::vector<std::string>> Arguments::checkedStrings(const std::string& key) const {
    const json* value = find(key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_array()) {
        throw invalid(key, "a list of strings is needed.");
    }
    std::vector<std::string> result;
    for (std::size_t index = 0; index < value->size(); ++index) {
        const json& item = (*value)[index];
        if (!item.is_string()) {
            throw invalid(key, key + "[" + std::to_string(index) + "] is " + kindOf(item) +
                                   ", not a string.");
        }
        result.push_back(item.get<std::string>());
    }
    return result;
}

std::string Arguments::requireString(const std::string& key) const {
    std::optional<std::string> value = stringIfAny(key);
    if (!value || value->empty()) {
        throw required(key);
    }
    return *value;
}

std::optional<std::int64_t> Arguments::integer(const std::string& key) const {
    const json* value = given(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double truncated = std::trunc(value->get<double>());
        // 2^63 is exact as a double and is the first value past the range; a
        // NaN fails both comparisons.
        if (!(truncated >= -0x1p63 && truncated < 0x1p63)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(truncated);
    }
    throw invalid(key, kindOf(*value) + ", not a number.");
}

std::optional<double> Arguments::number(const std::string& key) const {
    const json* value = given(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        throw invalid(key, kindOf(*value) + ", not a number.");
    }
    return value->get<double>();
}

std::optional<bool> Arguments::boolean(const std::string& key) const {
    const json* value = given(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        throw invalid(key, kindOf(*value) + ", not a boolean (true or false).");
    }
    return value->get<bool>();
}

void Arguments::checkScalars(const json& inputSchema) const {
    const json required = inputSchema.value("required", json::array());
    for (const auto& [key, schema] : inputSchema.at("properties").items()) {
        if (std::find(required.begin(), required.end(), key) != required.end()) {
            continue;
        }
        const auto found = schema.find("type");
        const std::string type =
            found != schema.end() && found->is_string() ? found->get<std::string>() : "";
        if (type == "string") {
            string(key);
        } else if (type == "integer") {
            integer(key);
        } else if (type == "number") {
            number(key);
        } else if (type == "boolean") {
            boolean(key);
        }
    }
}

std::optional<std::string> Arguments::stringIfAny(const std::string& key) const {
    const json* value = find(key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

bool Arguments::isTrue(const std::string& key) const {
    const json* value = find(key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<json::object_t> Arguments::object(const std::string& key) const {
    const json* value = find(key);
    if (value == nullptr || !value->is_object()) {
        return std::nullopt;
    }
    return value->get<json::object_t>();
}

std::optional<json> Arguments::rawJSON(const std::string& key) const {
    const json* value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return *value;
}

}  // namespace kelto::mcp
