#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "KeltoKit/Model/JSONValue.hpp"

namespace kelto {

// One look of the design, kept for store A/B tests: the patch that turns the
// base design into this look.
struct Variant {
    std::string id;
    std::optional<std::string> name;
    JSONValue patch;

    // Whether `id` may name a new look: ASCII letters, digits, "-" and "_",
    // at least one. Looks name export folders, so this is narrower than the
    // file-name rule of slides.
    static bool isValidID(std::string_view id);

    bool operator==(const Variant&) const = default;
};

template <>
struct JSONCoding<Variant> {
    static Variant decode(const Decoder& decoder);
    static nlohmann::json encode(const Variant& variant);
};

}  // namespace kelto
