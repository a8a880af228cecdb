#include "KeltoKit/Platform/Text/EchoedText.hpp"

#include <cstdint>
#include <vector>

#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace {

// Room for `echoedCharacters` characters of several code points each; the
// rest of a long text is never looked at.
constexpr std::size_t headBytes = 8 * echoedCharacters;

void appendEscaped(std::string& text, char32_t codePoint) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (auto rest = static_cast<std::uint32_t>(codePoint); rest != 0 || hex.empty(); rest >>= 4) {
        hex.insert(hex.begin(), digits[rest & 0xF]);
    }
    text += "\\u{" + hex + "}";
}

void appendShown(std::string& text, char32_t codePoint) {
    if (Unicode::isControl(codePoint) || Unicode::isBidiControl(codePoint)) {
        appendEscaped(text, codePoint);
    } else {
        Unicode::appendUTF8(text, codePoint);
    }
}

// The first bytes of a long text, ending before a character of UTF-8 rather
// than inside one.
std::string_view head(std::string_view text) {
    if (text.size() <= headBytes) {
        return text;
    }
    std::size_t end = headBytes;
    for (int step = 0; step < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++step) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace

std::string echoed(std::string_view text) {
    const std::string_view start = head(text);
    bool cut = start.size() < text.size();
    // Ill-formed bytes become U+FFFD before the characters are counted.
    std::string wellFormed;
    for (const char32_t codePoint : Unicode::codePoints(start)) {
        Unicode::appendUTF8(wellFormed, codePoint);
    }
    std::vector<std::string_view> characters = Unicode::graphemes(wellFormed);
    if (cut && !characters.empty()) {
        characters.pop_back();  // the text goes on: its last character may too
    }
    if (characters.size() > echoedCharacters) {
        characters.resize(echoedCharacters);
        cut = true;
    }
    std::u32string kept;
    if (!characters.empty()) {
        const std::size_t end =
            static_cast<std::size_t>(characters.back().data() - wellFormed.data()) +
            characters.back().size();
        kept = Unicode::codePoints(std::string_view(wellFormed).substr(0, end));
    } else if (cut) {
        // One character longer than the whole head, such as a letter under
        // thousands of combining marks: cut between its code points.
        kept = Unicode::codePoints(wellFormed).substr(0, echoedCharacters);
    }

    std::string shown;
    shown.reserve(kept.size() + 3);
    for (const char32_t codePoint : kept) {
        appendShown(shown, codePoint);
    }
    if (cut) {
        shown += "\u2026";
    }
    return shown;
}

std::string inertText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char32_t codePoint : Unicode::codePoints(text)) {
        appendShown(shown, codePoint);
    }
    return shown;
}

}  // namespace kelto
