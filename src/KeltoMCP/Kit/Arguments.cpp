/*
 * Reads the arguments of one tool call by key and turns a bad one into an error that names the
 * tool and the argument. The check runs first: it walks the values against the schema for
 * undeclared names, then walks the schema and calls the same typed readers the tool uses later, so
 * both refuse with the same words. Those readers throw on a wrong kind, while the lenient ones
 * return nothing or false instead. Both sorts look values up through one pointer into the stored
 * map, and nothing here changes that map.
 */
#include "KeltoMCP/Kit/Arguments.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto::mcp {

using nlohmann::json;

namespace {

// A value that is not what the argument needs, as a refusal names it: a
// scalar is shown (cut short), a container only by its kind.
std::string kindOf(const json& value) {
    // Parsed JSON has only the three number kinds left for the default branch: signed, unsigned
    // and floating-point.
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

// The names an object schema declares, in byte order.
std::vector<std::string> declaredNames(const json& schema) {
    std::vector<std::string> names;
    if (const auto properties = schema.find("properties"); properties != schema.end()) {
        for (const auto& [name, property] : properties->items()) {
            names.push_back(name);
        }
    }
    return names;
}

// Joins names as prose: "a", "a and b", "a, b and c".
std::string listedNames(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "none";
    }
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index) {
        text += index == 0 ? "" : index + 1 == names.size() ? " and " : ", ";
        text += names[index];
    }
    return text;
}

// The declared name closest to `name`, as a misspelling goes, or the list of
// them all, so that the refusal is mended in one try either way.
std::string mending(const std::string& name, const std::vector<std::string>& declared,
                    const std::string& listIntro) {
    // The views borrow the strings in `declared`, which must outlive them; the caller's list lasts
    // for the whole call.
    const std::vector<std::string_view> candidates(declared.begin(), declared.end());
    if (const std::optional<std::string> nearest = SchemaCheck::nearest(name, candidates)) {
        return "; did you mean " + *nearest + "?";
    }
    return ", " + listIntro + " " + listedNames(declared) + ".";
}

// Only a literal false closes a schema. A missing entry, true or a nested schema leaves it open to
// undeclared names.
bool refusesOthers(const json& schema) {
    const auto others = schema.find("additionalProperties");
    return others != schema.end() && *others == false;
}

// Each member of `value` that the object schema `schema` (one that takes no
// other members) does not declare is refused, at any depth the schema
// declares: a misspelt member would otherwise be read as absent, and the
// call would answer as if it had done what was asked.
void refuseUndeclaredMembers(const Arguments& arguments, const std::string& key, const json& value,
                             const json& schema) {
    // A list passes its item schema to each element and extends the path, so the third element of
    // slides is reported as slides[2].
    if (value.is_array()) {
        if (const auto items = schema.find("items"); items != schema.end()) {
            for (std::size_t index = 0; index < value.size(); ++index) {
                refuseUndeclaredMembers(arguments, key + "[" + std::to_string(index) + "]",
                                        value[index], *items);
            }
        }
        return;
    }
    // A value of the wrong kind is passed over here, since this walk judges names only. A schema
    // without "properties" leaves its members unjudged too.
    if (!value.is_object() || !schema.contains("properties")) {
        return;
    }
    const json& properties = schema["properties"];
    for (const auto& [name, member] : value.items()) {
        const auto declared = properties.find(name);
        if (declared != properties.end()) {
            // Declared members are entered even where the schema is open, because a closed one may
            // lie deeper. With patch {"title": {"colr": 1}} and a closed title schema that lacks
            // colr, the error gives patch.title as the place and colr as the member.
            refuseUndeclaredMembers(arguments, key + "." + name, member, *declared);
        } else if (refusesOthers(schema)) {
            throw arguments.invalid(key, echoed(name) + " is not one of its members" +
                                             mending(name, declaredNames(schema), "which are"));
        }
    }
}

}  // namespace

// The pointer leads into `values` and holds only while that entry is there; null means the key is
// missing, not that its value is JSON null.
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
    // Null counts as missing, but an empty list is a value and comes back as an empty vector.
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
    // The lenient reader is used so that a missing, null, empty or non-string value all end in the
    // same "is required" error.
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
    // This test must come before the next one, which holds for unsigned values too. The minimum is
    // taken while still unsigned, so 2^63 becomes INT64_MAX instead of wrapping to a negative
    // number.
    if (value->is_number_unsigned()) {
        return static_cast<std::int64_t>(
            std::min(value->get<std::uint64_t>(), static_cast<std::uint64_t>(INT64_MAX)));
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (std::isnan(number)) {
            throw invalid(key, "NaN, not a number.");
        }
        // 2^63 is exact as a double and is the first value past the range.
        if (number >= 0x1p63) {
            return INT64_MAX;
        }
        // The comparison is strict because -2^63 itself fits the range.
        if (number < -0x1p63) {
            return INT64_MIN;
        }
        // Both ends are dealt with above, so the cast is in range: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(std::trunc(number));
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

void Arguments::check(const json& inputSchema) const {
    // The schema must have "properties", even if empty: at() throws without it.
    const json& properties = inputSchema.at("properties");
    for (const auto& [key, value] : values) {
        const auto declared = properties.find(key);
        if (declared == properties.end()) {
            if (refusesOthers(inputSchema)) {
                throw KeltoError::invalid(echoed(key) + " is not an argument of " + tool +
                                          mending(key, declaredNames(inputSchema), "which takes"));
            }
            // An open schema lets the undeclared argument through, and with no schema of its own
            // there is nothing to hold its members to.
            continue;
        }
        refuseUndeclaredMembers(*this, key, value, *declared);
    }
    // A schema without "required" makes every declared argument optional.
    const json required = inputSchema.value("required", json::array());
    for (const auto& [key, schema] : properties.items()) {
        const auto found = schema.find("type");
        // A "type" that is missing or is not a single string becomes the empty string, which
        // matches none of the kinds below, so the argument's kind goes unchecked.
        const std::string type =
            found != schema.end() && found->is_string() ? found->get<std::string>() : "";
        // A record is read by its decoder, which would call another kind
        // "expected Object" without naming the argument.
        if (const json* value = given(key);
            type == "object" && value != nullptr && !value->is_object()) {
            throw invalid(key, kindOf(*value) + ", not an object.");
        }
        // Required arguments skip the reads below, but the object test above has already covered
        // them.
        if (std::find(required.begin(), required.end(), key) != required.end()) {
            continue;
        }
        // The readers are called only for their errors and the results are dropped. Missing and
        // null values pass, and so does a type not named here, such as "array".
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

// Anything but a boolean true gives false, including the text "true" and the number 1.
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

// Unlike the typed readers, this tells null from missing: a null that was sent comes back as JSON
// null.
std::optional<json> Arguments::rawJSON(const std::string& key) const {
    const json* value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return *value;
}

}  // namespace kelto::mcp
