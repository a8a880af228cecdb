#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "KeltoKit/Coding/Decoder.hpp"

namespace kelto {

// Encodes any value that has a JSONCoding.
template <typename T>
nlohmann::json encodeJSON(const T& value) {
    return JSONCoding<T>::encode(value);
}

// Builds the JSON object of a record. The order of calls does not matter:
// the canonical writer sorts keys.
class ObjectEncoder {
public:
    // Written always.
    template <typename T>
    void field(const std::string& key, const T& value) {
        object_[key] = encodeJSON(value);
    }

    // Written only when present.
    template <typename T>
    void optional(const std::string& key, const std::optional<T>& value) {
        if (value) {
            object_[key] = encodeJSON(*value);
        }
    }

    // Written only when the list or map is not empty.
    template <typename Container>
    void nonEmpty(const std::string& key, const Container& values) {
        if (!values.empty()) {
            object_[key] = encodeJSON(values);
        }
    }

    // Written only when it differs from the default.
    template <typename T>
    void unlessDefault(const std::string& key, const T& value, const T& defaultValue) {
        if (!(value == defaultValue)) {
            object_[key] = encodeJSON(value);
        }
    }

    nlohmann::json json() && { return std::move(object_); }

private:
    nlohmann::json object_ = nlohmann::json::object();
};

}  // namespace kelto
