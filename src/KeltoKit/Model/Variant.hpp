#pragma once

#include <optional>
#include <string>

#include "KeltoKit/Model/JSONValue.hpp"

namespace kelto {

// One look of the design, kept for store A/B tests: the patch that turns the
// base design into this look.
struct Variant {
    std::string id;
    std::optional<std::string> name;
    JSONValue patch;

    bool operator==(const Variant&) const = default;
};

template <>
struct JSONCoding<Variant> {
    static Variant decode(const Decoder& decoder);
    static nlohmann::json encode(const Variant& variant);
};

}  // namespace kelto
