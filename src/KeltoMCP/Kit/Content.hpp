#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"

namespace kelto::mcp {

// One item of a tool's result.
struct TextContent {
    std::string text;

    bool operator==(const TextContent&) const = default;
};

// An image as base64 text (standard alphabet, padded, no line breaks).
struct ImageContent {
    std::string data;
    std::string mimeType;

    bool operator==(const ImageContent&) const = default;
};

using ContentItem = std::variant<TextContent, ImageContent>;

// Builders of result items.
namespace Content {

TextContent text(std::string text);
// The bytes of an encoded image, base64-encoded.
ImageContent image(std::string_view bytes, std::string mimeType);

// A JSON report: keys sorted, two-space indent, "/" unescaped, without a final
// line break. Text that is not UTF-8 fails with KeltoError::invalid, which
// fails the call.
TextContent json(const nlohmann::json& tree);

template <typename T>
requires(!std::is_convertible_v<const T&, const nlohmann::json&>) TextContent json(const T& value) {
    return json(encodeJSON(value));
}

}  // namespace Content

// The item as the protocol carries it.
nlohmann::json protocolJSON(const ContentItem& item);

}  // namespace kelto::mcp
