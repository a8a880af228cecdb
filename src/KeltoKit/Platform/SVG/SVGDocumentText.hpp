#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Which bytes librsvg reads as an SVG document, and as what text: inflated
// when compressed, in an encoding whose markup reads as ASCII, starting as
// XML does. The count reads only what passes here, so these are the doors
// into every rule after them, kept apart from what the rules decide.
namespace kelto::SVGDocumentText {

// The most bytes a document may be inflated or expanded to by its entities,
// and the most a file it draws may hold.
inline constexpr std::uint64_t largestText = std::uint64_t{64} << 20;

// Whether the document is in an encoding whose markup reads as ASCII:
// libxml2 also reads UTF-16 and, through iconv, encodings such as UTF-7
// in which the markup this reading looks for is spelled otherwise, so
// that a document in them would be drawn uncounted.
bool isReadableEncoding(std::string_view text);

// The bytes of a gzip-compressed SVG inflated, as librsvg reads them;
// absent when they do not inflate or inflate past `largestText`.
std::optional<std::string> inflated(std::span<const std::uint8_t> bytes);

// Whether bytes start as an XML document does, in any encoding an XML
// parser recognises from its first bytes: only such a file is read as a
// document; anything else goes to the image loaders or draws nothing.
bool startsAsXML(std::string_view text);

}  // namespace kelto::SVGDocumentText
