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
// argument error. Optional accessors never fail: a value of the wrong kind
// reads as absent and the tool applies its default.
struct Arguments {
    nlohmann::json::object_t values;
    std::string tool;

    // A string, the empty one included.
    std::optional<std::string> string(const std::string& key) const;
    // A string, the empty one included; absent when missing or null. Any
    // other kind of value is KeltoError::invalid "<tool>: <key> is invalid:
    // a string is needed.": for a setting that a call changes, where a value
    // passed over would answer as if it had been applied.
    std::optional<std::string> checkedString(const std::string& key) const;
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
    // An integer as it is; a finite floating-point number within the 64-bit
    // range cut toward zero. Anything else, an unsigned number past the signed
    // range included, is absent.
    std::optional<std::int64_t> integer(const std::string& key) const;
    // A floating-point number, or an integer converted.
    std::optional<double> number(const std::string& key) const;
    // Only true and false.
    std::optional<bool> boolean(const std::string& key) const;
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
};

}  // namespace kelto::mcp
