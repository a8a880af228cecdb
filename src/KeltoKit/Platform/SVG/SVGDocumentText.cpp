#include "KeltoKit/Platform/SVG/SVGDocumentText.hpp"

#include <zlib.h>

#include <algorithm>

#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"

namespace kelto::SVGDocumentText {
using SVGMarkup::isSpace;
using SVGMarkup::lowered;
using SVGMarkup::trimmed;

// Whether the document is in an encoding whose markup reads as ASCII:
// libxml2 also reads UTF-16 and, through iconv, encodings such as UTF-7
// in which the markup this reading looks for is spelled otherwise, so
// that a document in them would be drawn uncounted.
bool isReadableEncoding(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    if (text.empty()) {
        return true;
    }
    if (text.starts_with("\x4C\x6F\xA7\x94")) {
        return false;  // "<?xm" in EBCDIC
    }
    const auto first = static_cast<unsigned char>(text.front());
    if (first != '<' && !isSpace(text.front())) {
        return first >= 0x20 && first < 0x80;
    }
    if (!text.starts_with("<?xml")) {
        return text.size() < 2 || text[1] != '\0';
    }
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t name = declaration.find("encoding");
    if (name == std::string_view::npos) {
        return true;
    }
    std::size_t at = declaration.find_first_of("\"'", name);
    if (at == std::string_view::npos) {
        return true;
    }
    const std::size_t end = declaration.find(declaration[at], at + 1);
    const std::string encoding = lowered(declaration.substr(at + 1, end - at - 1));
    return encoding == "utf-8" || encoding == "utf8" || encoding == "us-ascii" ||
           encoding == "ascii" || encoding == "latin1" || encoding.starts_with("iso-8859-") ||
           encoding.starts_with("iso_8859-") || encoding.starts_with("windows-125");
}

// The bytes of a gzip-compressed SVG inflated, as librsvg reads them;
// absent when they do not inflate or inflate past `largestText`.
std::optional<std::string> inflated(std::span<const std::uint8_t> bytes) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    std::string text;
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        text.append(chunk, sizeof chunk - stream.avail_out);
        if (text.size() > largestText) {
            status = Z_MEM_ERROR;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return std::nullopt;
    }
    return text;
}

// Whether bytes start as an XML document does, in any encoding an XML
// parser recognises from its first bytes: only such a file is read as a
// document; anything else goes to the image loaders or draws nothing.
bool startsAsXML(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    if (text.starts_with("\xFE\xFF") || text.starts_with("\xFF\xFE") ||
        text.starts_with(std::string_view("\0<", 2)) ||
        text.starts_with(std::string_view("<\0", 2)) || text.starts_with("\x4C\x6F\xA7\x94")) {
        return true;
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<';
}

}  // namespace kelto::SVGDocumentText
