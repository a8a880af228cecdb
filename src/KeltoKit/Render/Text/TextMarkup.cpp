/*
 * Strips the headline markup and locates it within a line, leaving the parsing of scale prefixes
 * to TextLayout so that both answers agree on which prefixes are valid.
 */
#include "KeltoKit/Render/Text/TextMarkup.hpp"

#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {

std::string TextMarkup::plain(std::string_view text) {
    return TextLayout::plain(text);
}

std::vector<TextMarkup::Span> TextMarkup::spans(std::string_view line) {
    std::vector<Span> found;
    std::size_t rest = 0;
    if (const auto scaled = TextLayout::lineScale(line)) {
        // The prefix length is what `rest` lacks of the line: "{0.7}Hi" has 7 bytes, `rest` has 2,
        // so the prefix spans 0–5.
        rest = line.size() - scaled->rest.size();
        found.push_back({0, rest, false});
    }
    for (std::size_t at = line.find("**", rest); at != std::string_view::npos;
         at = line.find("**", at + 2)) {
        found.push_back({at, at + 2, true});
    }
    return found;
}

}  // namespace kelto
