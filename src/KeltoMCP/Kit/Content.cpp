/*
 * Builds text and image items for a tool's result and turns either kind into its protocol record.
 */
#include "KeltoMCP/Kit/Content.hpp"

#include "KeltoKit/Platform/Base64.hpp"

namespace kelto::mcp {

TextContent Content::text(std::string text) {
    return TextContent{std::move(text)};
}

ImageContent Content::image(std::string_view bytes, std::string mimeType) {
    return ImageContent{Base64::encode(bytes), std::move(mimeType)};
}

TextContent Content::json(const nlohmann::json& tree) {
    std::string text = canonicalJSON(tree);
    // Removes one final line break at most; the check for empty text must come first, as back()
    // needs a character.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return TextContent{std::move(text)};
}

nlohmann::json protocolJSON(const ContentItem& item) {
    if (const auto* text = std::get_if<TextContent>(&item)) {
        return {{"type", "text"}, {"text", text->text}};
    }
    // ContentItem has just two alternatives, so what is not text must be an image.
    const auto& image = std::get<ImageContent>(item);
    return {{"type", "image"}, {"data", image.data}, {"mimeType", image.mimeType}};
}

}  // namespace kelto::mcp
