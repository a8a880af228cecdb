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

bool isMarkerProperty(std::string_view name) {
    return name == "marker" || name.starts_with("marker-");
}

// Whether an internal subset declares nothing but entities of plain text:
// no parameter or external entity, no markup or reference in a value (a
// character reference there becomes markup when the entity is used), and
// no other declaration, which could give elements attributes of its own.
bool declaresOnlyPlainEntities(std::string_view subset) {
    std::size_t at = 0;
    for (;;) {
        at = subset.find_first_not_of(space, at);
        if (at == std::string_view::npos) {
            return true;
        }
        if (startsWith(subset, at, "<!--")) {
            const std::size_t end = subset.find("-->", at + 4);
            if (end == std::string_view::npos) {
                return false;
            }
            at = end + 3;
            continue;
        }
        if (!startsWith(subset, at, "<!ENTITY")) {
            return false;
        }
        std::size_t i = subset.find_first_not_of(space, at + 8);
        if (i == std::string_view::npos || subset[i] == '%') {
            return false;
        }
        i = subset.find_first_of(space, i);
        i = i == std::string_view::npos ? i : subset.find_first_not_of(space, i);
        if (i == std::string_view::npos || (subset[i] != '"' && subset[i] != '\'')) {
            return false;
        }
        const std::size_t close = subset.find(subset[i], i + 1);
        if (close == std::string_view::npos ||
            subset.substr(i + 1, close - i - 1).find_first_of("<&") != std::string_view::npos) {
            return false;
        }
        i = subset.find_first_not_of(space, close + 1);
        if (i == std::string_view::npos || subset[i] != '>') {
            return false;
        }
        at = i + 1;
    }
}

// The end of a document type declaration starting at `at`, past its '>',
// and its internal subset; npos when it does not close.
std::size_t documentTypeEnd(std::string_view text, std::size_t at, std::string_view& subset) {
    char quote = 0;
    int depth = 0;
    std::size_t subsetStart = 0;
    for (std::size_t i = at + 2; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            subsetStart = depth++ == 0 ? i + 1 : subsetStart;
        } else if (c == ']') {
            if (--depth == 0) {
                subset = text.substr(subsetStart, i - subsetStart);
            }
        } else if (c == '>' && depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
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

std::string_view localName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

Document document(std::string_view text) {
    Document read;
    std::vector<std::string_view> open;
    bool rooted = false;
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // Outside the root only white space may stand between markup.
    const auto onlySpaceTo = [&](std::size_t from, std::size_t to) {
        return !open.empty() || trimmed(text.substr(from, to - from)).empty();
    };
    for (std::size_t last = at; (at = text.find('<', at)) != std::string_view::npos; last = at) {
        if (!onlySpaceTo(last, at)) {
            return read;
        }
        std::size_t end = std::string_view::npos;
        if (startsWith(text, at, "<!--")) {
            end = text.find("-->", at + 4);
            end = end == std::string_view::npos ? end : end + 3;
        } else if (startsWith(text, at, "<![CDATA[")) {
            end = open.empty() ? end : text.find("]]>", at + 9);
            end = end == std::string_view::npos ? end : end + 3;
            read.cdata = true;
        } else if (startsWith(text, at, "<?")) {
            end = text.find("?>", at + 2);
            end = end == std::string_view::npos ? end : end + 2;
            const std::size_t target = text.find_first_of(" \t\r\n?", at + 2);
            read.sheetInstruction = read.sheetInstruction ||
                                    text.substr(at + 2, target - at - 2) == "xml-stylesheet";
        } else if (startsWith(text, at, "<!")) {
            std::string_view subset;
            end = rooted ? end : documentTypeEnd(text, at, subset);
            if (subset.data() != nullptr) {
                read.declarations = true;
                read.plainEntities = declaresOnlyPlainEntities(subset);
            }
        } else if (startsWith(text, at, "</")) {
            const std::size_t nameEnd = text.find_first_of(" \t\r\n>", at + 2);
            const std::size_t close = nameEnd == std::string_view::npos
                                          ? nameEnd
                                          : text.find_first_not_of(space, nameEnd);
            if (close == std::string_view::npos || text[close] != '>' || open.empty() ||
                open.back() != text.substr(at + 2, nameEnd - at - 2)) {
                return read;
            }
            Tag tag;
            tag.start.name = open.back();
            tag.start.after = close + 1;
            tag.end = true;
            read.tags.push_back(std::move(tag));
            open.pop_back();
            end = close + 1;
        } else {
            std::optional<StartTag> tag =
                rooted && open.empty() ? std::nullopt : startTag(text, at);
            if (!tag) {
                return read;
            }
            if (!rooted) {
                rooted = true;
                read.rootAt = at;
            }
            const std::string_view local = localName(tag->name);
            read.markers = read.markers || local == "marker";
            read.includes = read.includes || local == "include";
            for (const Attribute& attribute : tag->attributes) {
                read.markers = read.markers || isMarkerProperty(attribute.name);
            }
            const Properties properties = tag->properties();
            for (const Declaration& declaration : properties.declarations()) {
                read.markers = read.markers || isMarkerProperty(declaration.name);
            }
            end = tag->after;
            if (!tag->closed) {
                open.push_back(tag->name);
                if (local == "style") {
                    // A sheet is text up to its end tag, held whole in a
                    // CDATA section or holding no markup at all.
                    end = text.find("</", tag->after);
                    if (end == std::string_view::npos) {
                        return read;
                    }
                    std::string_view sheet = trimmed(text.substr(tag->after, end - tag->after));
                    if (sheet.starts_with("<![CDATA[") && sheet.ends_with("]]>") &&
                        sheet.find("]]>") == sheet.size() - 3) {
                        sheet = sheet.substr(9, sheet.size() - 12);
                        read.cdata = true;
                    } else if (sheet.find('<') != std::string_view::npos) {
                        return read;
                    }
                    read.sheets.push_back(sheet);
                    for (const Declaration& declaration : sheetDeclarations(sheet)) {
                        read.markers = read.markers || isMarkerProperty(declaration.name);
                    }
                }
            }
            read.tags.push_back(Tag{std::move(*tag), false});
        }
        if (end == std::string_view::npos) {
            return read;
        }
        at = end;
    }
    read.whole = rooted && open.empty() && trimmed(text.substr(std::min(at, text.size()))).empty();
    return read;
}

std::optional<std::vector<std::string_view>> sheetSelectors(std::string_view sheet) {
    std::vector<std::string_view> selectors;
    std::size_t at = 0;
    for (;;) {
        at = sheet.find_first_not_of(space, at);
        if (at == std::string_view::npos) {
            return selectors;
        }
        if (startsWith(sheet, at, "/*")) {
            const std::size_t end = sheet.find("*/", at + 2);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            at = end + 2;
            continue;
        }
        const std::size_t open = sheet.find('{', at);
        const std::size_t close = sheet.find('}', at);
        if (sheet[at] == '@' || open == std::string_view::npos ||
            close == std::string_view::npos || close < open ||
            sheet.substr(open + 1, close - open - 1).find('{') != std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view selector = trimmed(sheet.substr(at, open - at));
        if (selector.empty() || selector.find("/*") != std::string_view::npos) {
            return std::nullopt;
        }
        selectors.push_back(selector);
        at = close + 1;
    }
}

}  // namespace kelto::SVGMarkup
