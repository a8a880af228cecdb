/*
 * Checks the ids of new looks and converts a look to and from JSON. The two are separate: decode
 * takes an id as it stands, without the check.
 */
#include "KeltoKit/Model/Variant.hpp"

#include <algorithm>

#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {

bool Variant::isValidID(std::string_view id) {
    // Plain ranges don't depend on the locale, as isalnum would, and they turn down each byte of a
    // non-ASCII letter.
    const auto allowed = [](char character) {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
               (character >= '0' && character <= '9') || character == '-' || character == '_';
    };
    // all_of is true for an empty range, so emptiness needs its own test.
    return !id.empty() && std::ranges::all_of(id, allowed);
}

Variant JSONCoding<Variant>::decode(const Decoder& decoder) {
    Variant variant;
    variant.id = decoder.required<std::string>("id");
    variant.name = decoder.optional<std::string>("name");
    // The key must be there, but null is a patch like any other.
    variant.patch = decoder.required<JSONValue>("patch");
    return variant;
}

nlohmann::json JSONCoding<Variant>::encode(const Variant& variant) {
    ObjectEncoder encoder;
    encoder.field("id", variant.id);
    encoder.optional("name", variant.name);
    encoder.field("patch", variant.patch);
    return std::move(encoder).json();
}

}  // namespace kelto
