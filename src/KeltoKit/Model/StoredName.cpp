#include "KeltoKit/Model/StoredName.hpp"

#include <cstdio>

#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto::StoredName {
namespace {

std::optional<char32_t> firstUnusable(std::string_view text) {
    if (!Unicode::isValidUTF8(text)) {
        return std::nullopt;  // the parser lets no such text through
    }
    for (const char32_t codePoint : Unicode::codePoints(text)) {
        if (codePoint == U'\0' || Unicode::isControl(codePoint)) {
            return codePoint;
        }
    }
    return std::nullopt;
}

std::string codePointName(char32_t codePoint) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

}  // namespace

std::string decode(const Decoder& decoder, Kind kind) {
    std::string text = decoder.string();
    if (const std::optional<char32_t> unusable = firstUnusable(text)) {
        const std::string character = "the control character " + codePointName(*unusable);
        if (kind == Kind::path) {
            decoder.fail("The path \"" + echoed(text) + "\" holds " + character +
                         ", which a file name must not hold: write the path without it.");
        }
        decoder.fail("The element id \"" + echoed(text) + "\" holds " + character +
                     ", which an id must not hold: use letters, digits, - and _.");
    }
    return text;
}

std::optional<std::string> optional(const Decoder& object, const std::string& key, Kind kind) {
    if (const std::optional<Decoder> member = object.optionalMember(key)) {
        return decode(*member, kind);
    }
    return std::nullopt;
}

bool holdsControl(std::string_view text) {
    return firstUnusable(text).has_value();
}

std::string withoutControls(std::string_view text) {
    if (!holdsControl(text)) {
        return std::string(text);
    }
    std::string result;
    for (const char32_t codePoint : Unicode::codePoints(text)) {
        if (codePoint == U'\0' || Unicode::isControl(codePoint)) {
            result += '-';
        } else {
            Unicode::appendUTF8(result, codePoint);
        }
    }
    return result;
}

}  // namespace kelto::StoredName
