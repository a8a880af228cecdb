#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeltoKit/Coding/CodingPath.hpp"
#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto {

// How a type is read from and written to JSON. A record specialises it with
//   static T decode(const Decoder&);
//   static nlohmann::json encode(const T&);
template <typename T>
struct JSONCoding;

// The JSON names of an enumeration. A specialisation gives
//   static constexpr std::string_view typeName;  // for error messages
//   static constexpr std::array<std::pair<E, std::string_view>, N> values;
// and the enumeration is then read and written as those exact strings.
template <typename E>
struct EnumNames;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumNames<E>::typeName;
    EnumNames<E>::values;
};

// The refusal of `name` for the enumeration `typeName`, naming the values it
// takes, so that a hand-written file is mended in one try.
std::string invalidEnumName(std::string_view typeName, const std::string& name,
                            const std::vector<std::string_view>& allowed);

// The JSON name of an enumeration value.
template <NamedEnum E>
constexpr std::string_view enumName(E value) {
    for (const auto& [candidate, name] : EnumNames<E>::values) {
        if (candidate == value) {
            return name;
        }
    }
    return {};
}

// The enumeration value with exactly this JSON name, if any.
template <NamedEnum E>
constexpr std::optional<E> enumValue(std::string_view name) {
    for (const auto& [candidate, candidateName] : EnumNames<E>::values) {
        if (candidateName == name) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Reads one value of a parsed JSON tree into records, keeping the coding path
// so that the first problem is reported where it is. Every read is strict: a
// bool is only true or false, a number is never a string, an integer never
// has a fraction. A Decoder refers to the tree; it must not outlive it.
class Decoder {
public:
    explicit Decoder(const nlohmann::json& value, CodingPath path = {});

    const nlohmann::json& json() const noexcept { return *value_; }
    const CodingPath& path() const noexcept { return path_; }
    bool isNull() const noexcept { return value_->is_null(); }

    // This value as one of JSON's own kinds.
    std::string string() const;
    bool boolean() const;
    double number() const;
    std::int64_t integer() const;
    int integer32() const;

    // This value as any type that has a JSONCoding.
    template <typename T>
    T decode() const {
        return JSONCoding<T>::decode(*this);
    }

    // Members of this value, which must be an object. A missing key and a
    // null both count as absent for an optional member.
    bool contains(const std::string& key) const;
    Decoder member(const std::string& key) const;
    std::optional<Decoder> optionalMember(const std::string& key) const;

    template <typename T>
    T required(const std::string& key) const {
        return member(key).decode<T>();
    }

    template <typename T>
    std::optional<T> optional(const std::string& key) const {
        if (auto value = optionalMember(key)) {
            return value->decode<T>();
        }
        return std::nullopt;
    }

    template <typename T>
    T optional(const std::string& key, T fallback) const {
        if (auto value = optionalMember(key)) {
            return value->decode<T>();
        }
        return fallback;
    }

    // The elements of this value, which must be an array.
    std::vector<Decoder> elements() const;
    // The members of this value, which must be an object, in key order.
    std::vector<std::pair<std::string, Decoder>> members() const;

    // A record's own refusal of this value, reported at its path.
    [[noreturn]] void fail(std::string description) const;

    // Throws unless this value is an object (a record) or an array.
    void expectObject() const;
    void expectArray() const;

private:
    [[noreturn]] void failType(const std::string& expectedType) const;
    // This number as a 64-bit integer, when it is one exactly.
    std::optional<std::int64_t> exactInteger() const;

    const nlohmann::json* value_;
    CodingPath path_;
};

// Parses JSON text. Not JSON (a NUL byte anywhere included), or nesting
// deeper than 512 levels, fails with a data-corrupted DecodingError at the
// empty path.
nlohmann::json parseJSON(std::string_view text);

inline constexpr int maximumJSONDepth = 512;

// Parses and decodes a whole document as T.
template <typename T>
T decodeJSON(std::string_view text) {
    const nlohmann::json tree = parseJSON(text);
    return Decoder(tree).decode<T>();
}

// ---- Codings of the standard types ----

template <>
struct JSONCoding<std::string> {
    static std::string decode(const Decoder& decoder) { return decoder.string(); }
    static nlohmann::json encode(const std::string& value) { return value; }
};

template <>
struct JSONCoding<bool> {
    static bool decode(const Decoder& decoder) { return decoder.boolean(); }
    static nlohmann::json encode(bool value) { return value; }
};

template <>
struct JSONCoding<double> {
    static double decode(const Decoder& decoder) { return decoder.number(); }
    static nlohmann::json encode(double value) { return value; }
};

template <>
struct JSONCoding<std::int64_t> {
    static std::int64_t decode(const Decoder& decoder) { return decoder.integer(); }
    static nlohmann::json encode(std::int64_t value) { return value; }
};

template <>
struct JSONCoding<int> {
    static int decode(const Decoder& decoder) { return decoder.integer32(); }
    static nlohmann::json encode(int value) { return value; }
};

template <typename T>
struct JSONCoding<std::vector<T>> {
    static std::vector<T> decode(const Decoder& decoder) {
        std::vector<T> result;
        for (const Decoder& element : decoder.elements()) {
            result.push_back(element.decode<T>());
        }
        return result;
    }
    static nlohmann::json encode(const std::vector<T>& values) {
        nlohmann::json array = nlohmann::json::array();
        for (const T& value : values) {
            array.push_back(JSONCoding<T>::encode(value));
        }
        return array;
    }
};

template <typename T>
struct JSONCoding<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Decoder& decoder) {
        std::map<std::string, T> result;
        for (const auto& [key, value] : decoder.members()) {
            result.emplace(key, value.template decode<T>());
        }
        return result;
    }
    static nlohmann::json encode(const std::map<std::string, T>& values) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, value] : values) {
            object[key] = JSONCoding<T>::encode(value);
        }
        return object;
    }
};

template <NamedEnum E>
struct JSONCoding<E> {
    static E decode(const Decoder& decoder) {
        const std::string name = decoder.string();
        if (auto value = enumValue<E>(name)) {
            return *value;
        }
        std::vector<std::string_view> allowed;
        for (const auto& [value, valueName] : EnumNames<E>::values) {
            allowed.push_back(valueName);
        }
        decoder.fail(invalidEnumName(EnumNames<E>::typeName, name, allowed));
    }
    static nlohmann::json encode(E value) { return std::string(enumName(value)); }
};

}  // namespace kelto
