#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kelto::SVGMarkup {
namespace {

// The declarations of one block of CSS text, appended in order.
void declarationsOf(std::string_view block, std::vector<Declaration>& into) {
    while (!block.empty()) {
        const std::size_t end = std::min(block.find(';'), block.size());
        const std::string_view declaration = block.substr(0, end);
        const std::size_t colon = declaration.find(':');
        if (colon != std::string_view::npos) {
            std::string name = lowered(trimmed(declaration.substr(0, colon)));
            if (!name.empty()) {
                into.push_back({std::move(name), trimmed(declaration.substr(colon + 1))});
            }
        }
        block.remove_prefix(std::min(end + 1, block.size()));
    }
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) + 1 - first);
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
}

const std::string* attribute(const std::vector<std::pair<std::string, std::string>>& attributes,
                             std::string_view name) {
    for (const auto& [key, value] : attributes) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<std::vector<double>> numberList(std::string_view text, std::size_t most) {
    std::vector<double> numbers;
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        return at > start;
    };
    const auto skipSeparator = [&] {
        while (at < text.size() && space.find(text[at]) != std::string_view::npos) {
            ++at;
        }
        if (at < text.size() && text[at] == ',') {
            ++at;
            while (at < text.size() && space.find(text[at]) != std::string_view::npos) {
                ++at;
            }
            return true;
        }
        return false;
    };
    skipSeparator();
    while (at < text.size()) {
        const std::size_t start = at;
        if (text[at] == '+' || text[at] == '-') {
            ++at;
        }
        bool whole = digits();
        if (at < text.size() && text[at] == '.') {
            ++at;
            whole = digits() || whole;
        }
        if (!whole) {
            return std::nullopt;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
                ++at;
            }
            if (!digits()) {
                return std::nullopt;
            }
        }
        if (numbers.size() == most) {
            return std::nullopt;
        }
        numbers.push_back(
            std::strtod(std::string(text.substr(start, at - start)).c_str(), nullptr));
        if (skipSeparator() && at == text.size()) {
            return std::nullopt;  // a trailing comma
        }
    }
    return numbers;
}

std::vector<Declaration> styleDeclarations(std::string_view style) {
    std::vector<Declaration> declarations;
    declarationsOf(style, declarations);
    return declarations;
}

std::vector<Declaration> sheetDeclarations(std::string_view sheet) {
    std::vector<Declaration> declarations;
    std::size_t at = 0;
    // Text after a '{' holds declarations when a '}' ends it; when another
    // '{' does, it was the selector of a rule nested in an at-rule.
    bool inBlock = false;
    std::size_t blockStart = 0;
    while (at < sheet.size()) {
        if (sheet.substr(at, 2) == "/*") {
            const std::size_t end = sheet.find("*/", at + 2);
            if (inBlock) {
                declarationsOf(sheet.substr(blockStart, at - blockStart), declarations);
                blockStart = end == std::string_view::npos ? sheet.size() : end + 2;
            }
            at = end == std::string_view::npos ? sheet.size() : end + 2;
            continue;
        }
        const char c = sheet[at];
        if (c == '{') {
            inBlock = true;
            blockStart = at + 1;
        } else if (c == '}') {
            if (inBlock) {
                declarationsOf(sheet.substr(blockStart, at - blockStart), declarations);
            }
            inBlock = false;
        }
        ++at;
    }
    return declarations;
}

Properties::Properties(const std::vector<std::pair<std::string_view, std::string_view>>& attributes)
    : attributes_(attributes) {
    for (const auto& [name, value] : attributes) {
        if (name == "style") {
            declarationsOf(value, declarations_);
        }
    }
}

std::optional<std::string_view> Properties::operator[](std::string_view property) const {
    for (auto declaration = declarations_.rbegin(); declaration != declarations_.rend();
         ++declaration) {
        if (declaration->name == property) {
            return declaration->value;
        }
    }
    for (const auto& [name, value] : attributes_) {
        if (name == property) {
            return trimmed(value);
        }
    }
    return std::nullopt;
}

bool Properties::styled(std::string_view property) const {
    return std::any_of(declarations_.begin(), declarations_.end(),
                       [&](const Declaration& declaration) { return declaration.name == property; });
}

Role roleOf(std::string_view property) {
    if (property == "transform" || property == "transform-origin" || property == "transform-box") {
        return Role::moves;
    }
    if (property == "opacity" || property == "filter" || property == "mask" ||
        property == "clip-path" || property == "mix-blend-mode" || property == "isolation") {
        return Role::layers;
    }
    // A vendor's own property, which librsvg ignores.
    if (property.starts_with("-")) {
        return Role::inert;
    }
    static constexpr std::array<std::string_view, 12> families{
        "fill", "stroke", "font", "text-", "stop-", "flood-", "color", "marker", "shape-",
        "baseline-", "solid-", "paint-"};
    for (const std::string_view family : families) {
        if (property.starts_with(family)) {
            return Role::inert;
        }
    }
    static constexpr std::array<std::string_view, 24> names{
        "display",          "visibility",        "overflow",        "clip-rule",
        "enable-background", "lighting-color",   "letter-spacing",  "word-spacing",
        "line-height",      "direction",         "writing-mode",    "unicode-bidi",
        "dominant-baseline", "alignment-baseline", "vector-effect", "image-rendering",
        "mask-type",        "white-space",       "inline-size",     "cursor",
        "pointer-events",   "block-progression", "glyph-orientation-vertical", "kerning"};
    return std::find(names.begin(), names.end(), property) != names.end() ? Role::inert
                                                                          : Role::unknown;
}

const Attribute* StartTag::attribute(std::string_view name) const {
    for (const Attribute& attribute : attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

Properties StartTag::properties() const {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    pairs.reserve(attributes.size());
    for (const Attribute& attribute : attributes) {
        pairs.emplace_back(attribute.name, attribute.value);
    }
    return Properties(pairs);
}

std::optional<StartTag> startTag(std::string_view text, std::size_t at) {
    StartTag tag;
    std::size_t i = at + 1;
    const std::size_t nameEnd = text.find_first_of(" \t\r\n/>", i);
    if (nameEnd == std::string_view::npos || nameEnd == i) {
        return std::nullopt;
    }
    tag.name = text.substr(i, nameEnd - i);
    i = nameEnd;
    for (;;) {
        i = text.find_first_not_of(space, i);
        if (i == std::string_view::npos) {
            return std::nullopt;
        }
        if (text[i] == '>') {
            tag.after = i + 1;
            return tag;
        }
        if (text.substr(i, 2) == "/>") {
            tag.closed = true;
            tag.after = i + 2;
            return tag;
        }
        const std::size_t equals = text.find('=', i);
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view name = text.substr(i, equals - i);
        name = name.substr(0, name.find_last_not_of(space) + 1);
        const std::size_t open = text.find_first_not_of(space, equals + 1);
        if (open == std::string_view::npos || (text[open] != '"' && text[open] != '\'')) {
            return std::nullopt;
        }
        const std::size_t close = text.find(text[open], open + 1);
        if (close == std::string_view::npos || name.empty() ||
            name.find_first_of(" \t\r\n<>") != std::string_view::npos) {
            return std::nullopt;
        }
        tag.attributes.push_back(
            Attribute{name, text.substr(open + 1, close - open - 1), i, close + 1});
        i = close + 1;
    }
}

}  // namespace kelto::SVGMarkup
