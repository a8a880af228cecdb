#include "KeltoKit/Platform/SVG/SVGReferences.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"

namespace kelto::SVGReferences {
namespace {

using SVGMarkup::isSpace;
using SVGMarkup::lowered;
using SVGMarkup::startsWith;
using SVGMarkup::trimmed;

// An address's path with its escapes (`%20`) replaced, as librsvg reads it.
std::string unescaped(std::string_view text) {
    std::string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto hex = [&](std::size_t where) {
            const char c = where < text.size() ? text[where] : 'x';
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (text[at] == '%' && hex(at + 1) >= 0 && hex(at + 2) >= 0) {
            result += static_cast<char>(hex(at + 1) * 16 + hex(at + 2));
            at += 2;
        } else {
            result += text[at];
        }
    }
    return result;
}

// Base64 as a `data:` address holds it, white space and all; absent when
// it does not decode.
std::optional<std::string> base64Decoded(std::string_view text) {
    std::string result;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+' || c == '-') {
            value = 62;
        } else if (c == '/' || c == '_') {
            value = 63;
        } else if (c == '=' || isSpace(c)) {
            continue;
        } else {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            result += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return result;
}

// The address of a `url(` whose text starts at `at`, its escapes replaced,
// and where it ends: quoted, at its closing quote; else at a bracket or a
// space. An escape ends neither, with the space a hex escape takes, and the
// value's end closes both.
std::pair<std::string, std::size_t> urlAt(std::string_view value, std::size_t at) {
    at = std::min(value.find_first_not_of(SVGMarkup::space, at), value.size());
    const char quote = at < value.size() && (value[at] == '"' || value[at] == '\'') ? value[at] : 0;
    if (quote != 0) {
        ++at;
    }
    std::size_t end = at;
    while (end < value.size()) {
        const char c = value[end];
        if (c == '\\') {
            end = SVGMarkup::pastEscape(value, end);
        } else if (quote != 0 ? c == quote : (c == ')' || isSpace(c))) {
            break;
        } else {
            ++end;
        }
    }
    end = std::min(end, value.size());
    return {SVGMarkup::cssUnescaped(value.substr(at, end - at)), end};
}

// Where the CSS name starting at `at` ends, escapes and all.
std::size_t pastName(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '\\') {
            at = SVGMarkup::pastEscape(text, at);
        } else if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) {
            ++at;
        } else {
            break;
        }
    }
    return at;
}

}  // namespace

// A reference as `href`, `url(…)` or `@import` gives it, read as the URL
// parser librsvg uses reads it against a file's address: tabs and line
// breaks vanish, a backslash is a slash, `file:` with or without slashes
// names a file, `data:` holds a document. Absent for other schemes, other
// hosts and empty values, which draw no element of ours.
std::optional<Reference> referenceTo(std::string_view given, std::uint64_t weight) {
    given = trimmed(given);
    if (given.size() >= 2 && (given.front() == '"' || given.front() == '\'') &&
        given.back() == given.front()) {
        given = trimmed(given.substr(1, given.size() - 2));
    }
    std::string value;
    for (const char c : given) {
        if (c != '\t' && c != '\n' && c != '\r') {
            value += c;
        }
    }
    while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ') {
        value.erase(0, 1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    std::size_t schemeEnd = 0;
    while (schemeEnd < value.size() &&
           (std::isalnum(static_cast<unsigned char>(value[schemeEnd])) || value[schemeEnd] == '+' ||
            value[schemeEnd] == '-' || value[schemeEnd] == '.')) {
        ++schemeEnd;
    }
    const bool hasScheme = schemeEnd > 0 && schemeEnd < value.size() && value[schemeEnd] == ':' &&
                           std::isalpha(static_cast<unsigned char>(value.front()));
    const std::string scheme = hasScheme ? lowered(value.substr(0, schemeEnd)) : std::string();
    if (scheme == "data") {
        const std::size_t comma = value.find(',');
        if (comma == std::string::npos) {
            return std::nullopt;
        }
        const std::string header = lowered(value.substr(5, comma - 5));
        const std::string_view payload = std::string_view(value).substr(comma + 1);
        Reference reference{.weight = weight, .isData = true};
        if (header.ends_with(";base64")) {
            auto decoded = base64Decoded(unescaped(payload));
            if (!decoded) {
                return std::nullopt;
            }
            reference.data = *std::move(decoded);
        } else {
            reference.data = unescaped(payload);
        }
        return reference;
    }
    for (char& c : value) {
        c = c == '\\' ? '/' : c;
    }
    const std::size_t hash = value.find('#');
    std::string_view file = std::string_view(value).substr(0, hash);
    const std::string_view id =
        hash == std::string::npos ? std::string_view() : std::string_view(value).substr(hash + 1);
    if (scheme == "file") {
        file.remove_prefix(5);
        if (file.starts_with("//")) {
            file.remove_prefix(2);
            const std::size_t slash = std::min(file.find('/'), file.size());
            const std::string host = lowered(file.substr(0, slash));
            if (!host.empty() && host != "localhost") {
                return std::nullopt;
            }
            file.remove_prefix(slash);
        }
    } else if (hasScheme) {
        return std::nullopt;
    }
    file = file.substr(0, file.find('?'));
    return Reference{unescaped(file), std::string(id), weight};
}

// Where each `@import` of a style sheet points, in order. The rule's name,
// and the `url` of its address, are CSS names: `@imp\6frt` is one.
std::vector<Reference> imports(std::string_view sheet) {
    std::vector<Reference> found;
    for (std::size_t at = sheet.find('@'); at != std::string_view::npos;
         at = sheet.find('@', at + 1)) {
        std::size_t end = pastName(sheet, at + 1);
        if (lowered(SVGMarkup::cssUnescaped(sheet.substr(at + 1, end - at - 1))) != "import") {
            continue;
        }
        end = std::min(sheet.find_first_not_of(SVGMarkup::space, end), sheet.size());
        std::string address;
        if (end < sheet.size() && (sheet[end] == '"' || sheet[end] == '\'')) {
            address = urlAt(sheet, end).first;
        } else {
            const std::size_t nameEnd = pastName(sheet, end);
            if (nameEnd < sheet.size() && sheet[nameEnd] == '(' &&
                lowered(SVGMarkup::cssUnescaped(sheet.substr(end, nameEnd - end))) == "url") {
                address = urlAt(sheet, nameEnd + 1).first;
            }
        }
        if (auto reference = referenceTo(address, 1)) {
            found.push_back(*std::move(reference));
        }
    }
    return found;
}

// Every `url(…)` in a value.
std::size_t urlReferences(std::string_view value, std::uint64_t weight,
                          std::vector<Reference>& into, bool filters) {
    const std::string folded = lowered(value);
    std::size_t found = 0;
    std::size_t at = 0;
    while ((at = folded.find("url(", at)) != std::string::npos) {
        ++found;
        auto [address, end] = urlAt(value, at + 4);
        if (auto reference = referenceTo(address, weight)) {
            reference->isFilter = filters;
            into.push_back(*std::move(reference));
        }
        at = std::min(end + 1, value.size());
    }
    return found;
}

}  // namespace kelto::SVGReferences
