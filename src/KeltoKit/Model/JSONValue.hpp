#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"

namespace kelto {

// Any JSON value, as the patch of a look carries it. Numbers are doubles, so 3
// and 3.0 are one value; an object's keys have no order, so two objects with
// the same members are equal however they were read.
struct JSONValue {
    using Null = std::monostate;
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue>;
    using Storage = std::variant<Null, bool, double, std::string, Array, Object>;

    Storage value;

    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool boolean) : value(boolean) {}
    JSONValue(double number) : value(number) {}
    JSONValue(int number) : value(static_cast<double>(number)) {}
    JSONValue(std::string text) : value(std::move(text)) {}
    JSONValue(const char* text) : value(std::string(text)) {}
    JSONValue(Array elements) : value(std::move(elements)) {}
    JSONValue(Object members) : value(std::move(members)) {}

    bool isNull() const { return std::holds_alternative<Null>(value); }

    bool operator==(const JSONValue&) const = default;
};

template <>
struct JSONCoding<JSONValue> {
    static JSONValue decode(const Decoder& decoder);
    static nlohmann::json encode(const JSONValue& value);
};

}  // namespace kelto
