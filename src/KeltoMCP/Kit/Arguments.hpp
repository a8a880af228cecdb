#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto::mcp {

// The arguments of one tool call and the tool's name, which opens every
// argument error. An optional argument is absent when missing or null; a
// value of another kind is refused, KeltoError::invalid "<tool>: <key> is
// invalid: the number 7, not a string.", since a value passed over would
// answer as if it had been applied.
struct Arguments {
    nlohmann::json::object_t values;
    std::string tool;

    // A string, the empty one included.
    std::optional<std::string> string(const std::string& key) const;
    // A list of strings, absent when missing or null: the one reading of
    // every list-of-strings argument. Anything but an array is
    // KeltoError::invalid "<tool>: <key> is invalid: a list of strings is
    // needed."; an item that is no string is refused naming it, such as
    // "<tool>: locales is invalid: locales[1] is the number 5, not a
    // string.", since an item passed over would answer as if it had been
    // applied.
    std::optional<std::vector<std::string>> checkedStrings(const std::string& key) const;
    // A string of at least one character; otherwise KeltoError::invalid
    // "<tool>: <key> is required.".
    std::string requireString(const std::string& key) const;
    // An integer as it is; a floating-point number cut toward zero. A number
    // past the 64-bit range, an unsigned one past the signed range included,
    // is the nearest end of it, which every tool's own range then takes in:
    // read as absent, "index": 1e19 would be the default, not "last". NaN is
    // refused.
    std::optional<std::int64_t> integer(const std::string& key) const;
    // A floating-point number, or an integer converted.
    std::optional<double> number(const std::string& key) const;
    // Only true and false.
    std::optional<bool> boolean(const std::string& key) const;
    // Holds the arguments to `inputSchema` (a tool's Schema::object) before a
    // call starts, so that a refused call has read and written nothing,
    // whichever of its steps reads the argument. An argument the schema does
    // not declare is refused, named with the closest declared one: "all_variant
    // is not an argument of export; did you mean all_variants?", or with the
    // list of them when none is close; so is a member of a declared object
    // whose schema takes no others. Then every object given and every
    // optional string, number, integer and boolean is read, refusing the
    // first of the wrong kind: "<tool>: patch is invalid: the number 7, not
    // an object.". A missing required one is left to the call, which names
    // it as required.
    void check(const nlohmann::json& inputSchema) const;

    // What a call is about, for its activity, which never fails: a string,
    // absent for any other kind.
    std::optional<std::string> stringIfAny(const std::string& key) const;
    // Whether the value is true, for the same.
    bool isTrue(const std::string& key) const;
    std::optional<nlohmann::json::object_t> object(const std::string& key) const;
    // The argument as sent, for the schema check.
    std::optional<nlohmann::json> rawJSON(const std::string& key) const;

    // The argument read as a record, with coding paths that start at the
    // argument; absent when missing or null. A value that does not decode is
    // KeltoError::invalid "<tool>: <key> is invalid: " and the summary.
    template <typename T>
    std::optional<T> decode(const std::string& key) const {
        const nlohmann::json* value = find(key);
        if (value == nullptr || value->is_null()) {
            return std::nullopt;
        }
        try {
            return Decoder(*value).decode<T>();
        } catch (const DecodingError& error) {
            throw invalid(key, error.summary());
        }
    }

    // KeltoError::invalid "<tool>: <key> is required.".
    KeltoError required(const std::string& key) const;
    // KeltoError::invalid "<tool>: <key> is invalid: <detail>".
    KeltoError invalid(const std::string& key, const std::string& detail) const;

    bool operator==(const Arguments&) const = default;

private:
    const nlohmann::json* find(const std::string& key) const;
    // The value, or nothing when missing or null.
    const nlohmann::json* given(const std::string& key) const;
};

}  // namespace kelto::mcp
