/*
 * Reads SVG markup and the CSS inside it, and tells whether the text is written as XML demands.
 * `walk` goes through the text once, hands tags, characters, instructions and the document type to
 * a `Walker`, and reads an entity's replacement in place, one level deeper. Text that breaks the
 * rules is still read to its end where possible, with a `strict` flag cleared on the way, so
 * callers get both the content and the verdict. `document` runs that walk to gather what editing
 * needs. The CSS helpers split declarations for style attributes and sheets alike, and `roleOf`
 * sorts property names by their effect.
 */
#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

#include "KeltoKit/Platform/SVG/SVGDocumentText.hpp"

namespace kelto::SVGMarkup {
namespace {

// A code point in UTF-8; U+FFFD for one that is not a character.
void appendCodePoint(std::uint32_t code, std::string& into) {
    // `characterReference` has turned such values away before, so what is replaced here comes from
    // CSS escapes such as `\0` or `\D800`.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        into += static_cast<char>(code);
    } else if (code < 0x800) {
        into += static_cast<char>(0xC0 | (code >> 6));
        into += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC gives 0xE2, 0x82, 0xAC.
        into += static_cast<char>(0xE0 | (code >> 12));
        into += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        into += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        into += static_cast<char>(0xF0 | (code >> 18));
        into += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        into += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        into += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The digit's value, or -1 for another character, which callers also use to test whether an escape
// or a number goes on.
int hexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// The code point a character reference's name (after its '&') gives;
// absent when it is not one XML reads.
std::optional<std::uint32_t> characterReference(std::string_view name) {
    // The name still begins with `#`. XML takes a lower-case `x` alone, so `#X41` is read as
    // decimal and fails at the `X`.
    const bool hex = name.size() > 1 && name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t code = 0;
    for (const char c : digits) {
        const int digit = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) {
            return std::nullopt;
        }
        code = code * (hex ? 16 : 10) + std::uint32_t(digit);
        // Tested after each digit, so the next multiplication starts from at most 0x10FFFF and
        // fits in 32 bits however many digits follow.
        if (code > 0x10FFFF) {
            return std::nullopt;
        }
    }
    // The characters XML 1.0 allows: tab, line feed, carriage return, and those from 0x20 up
    // without the surrogates, U+FFFE and U+FFFF. `&#0;` is therefore absent.
    const bool character = code == 0x9 || code == 0xA || code == 0xD ||
                           (code >= 0x20 && code <= 0x10FFFF &&
                            !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE &&
                            code != 0xFFFF);
    return character ? std::optional(code) : std::nullopt;
}

// The declarations of one block of CSS text, appended in order. A
// semicolon ends one only outside quotes, comments and brackets, as CSS
// reads `url('#a;b')` and `url(#a;b)` whole.
void declarationsOf(std::string_view block, std::vector<Declaration>& into) {
    std::size_t start = 0;
    std::size_t colon = std::string_view::npos;
    // Adds the declaration from `start` to `end`, split at its first top-level colon; a piece
    // without a colon or with an empty name is dropped. The name has its escapes resolved, so
    // `f\69ll` counts as `fill`, while the value stays a view of the text as written.
    const auto add = [&](std::size_t end) {
        if (colon != std::string_view::npos) {
            std::string name = cssUnescaped(trimmed(block.substr(start, colon - start)));
            if (!name.empty()) {
                into.push_back({std::move(name), trimmed(block.substr(colon + 1, end - colon - 1))});
            }
        }
    };
    int depth = 0;
    char quote = 0;
    for (std::size_t at = 0; at < block.size(); ++at) {
        const char c = block[at];
        // Tested before quotes and brackets, so that an escaped quote, bracket or semicolon has no
        // effect inside or outside a string.
        if (c == '\\') {
            ++at;
        } else if (quote != 0) {
            // Inside a string just the same kind of quote ends it: the semicolon in `'a";b'`
            // splits nothing.
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (startsWith(block, at, "/*")) {
            const std::size_t end = block.find("*/", at + 2);
            // Stops on the closing slash, which the loop's increment then passes. A comment that
            // does not close takes the rest of the block with it.
            at = end == std::string_view::npos ? block.size() : end + 1;
        } else if (c == '(' || c == '[' || c == '{') {
            // The three kinds of bracket share one count. A stray closing one at depth zero is
            // passed over, as a negative depth would keep later semicolons from ending a
            // declaration.
            ++depth;
        } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ':' && depth == 0 && colon == std::string_view::npos) {
            colon = at;
        } else if (c == ';' && depth == 0) {
            add(at);
            start = at + 1;
            colon = std::string_view::npos;
        }
    }
    // The last declaration needs no semicolon after it.
    add(block.size());
}

bool isMarkerProperty(std::string_view name) {
    return name == "marker" || name.starts_with("marker-");
}

// Whether an internal subset declares nothing but entities of plain text:
// no parameter or external entity, no markup or reference in a value (a
// character reference there becomes markup when the entity is used), and
// no other declaration, which could give elements attributes of its own.
bool declaresOnlyPlainEntities(std::string_view subset) {
    // Each round reads one whole declaration or comment and leaves `at` past it. Whatever does not
    // fit that pattern gives false, so text that is not understood is not taken for plain.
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
        // Past the 8 characters of `<!ENTITY`. A `%` here declares a parameter entity.
        std::size_t i = subset.find_first_not_of(space, at + 8);
        if (i == std::string_view::npos || subset[i] == '%') {
            return false;
        }
        i = subset.find_first_of(space, i);
        i = i == std::string_view::npos ? i : subset.find_first_not_of(space, i);
        // An external entity has `SYSTEM` or `PUBLIC` where a plain one has its quoted value, and
        // is turned away here.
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

// The end of an entity declaration whose name starts at `at`, past its
// value, with the entity when it has a value of its own; `at` for one that
// has none (a parameter or external entity), npos when its value does not
// close.
std::size_t entityDeclaration(std::string_view text, std::size_t at, DocumentType& into) {
    // A search that finds nothing becomes the text's end, so that the index tests below stay in
    // range.
    at = std::min(text.find_first_not_of(space, at), text.size());
    if (at < text.size() && text[at] == '%') {
        return at;
    }
    const std::size_t nameEnd = std::min(text.find_first_of(" \t\r\n>", at), text.size());
    const std::string_view name = text.substr(at, nameEnd - at);
    at = std::min(text.find_first_not_of(space, nameEnd), text.size());
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const std::size_t end = text.find(text[at], at + 1);
        if (end == std::string_view::npos) {
            return end;
        }
        into.entities.emplace_back(name, text.substr(at + 1, end - at - 1));
        return end + 1;
    }
    // An external entity: `documentType` goes on from its keyword and steps over the quoted names
    // after it like other quoted text.
    return at;
}

}  // namespace

// Reads from `<!` at `at` to the `>` that stands outside brackets, noting the internal subset and
// the entities on the way. Where a quote, comment or value does not close it returns early, with
// `after` and `plainEntities` as they were initialised; `markup` tests `after` for npos to notice
// this.
DocumentType documentType(std::string_view text, std::size_t at) {
    DocumentType read;
    int depth = 0;
    std::size_t subsetStart = 0;
    for (std::size_t i = at + 2; i < text.size(); ++i) {
        const char c = text[i];
        // Quoted text is stepped over whole, as a `>` or `]` in a system identifier or a default
        // value ends nothing.
        if (c == '"' || c == '\'') {
            i = text.find(c, i + 1);
            if (i == std::string_view::npos) {
                return read;
            }
        } else if (depth > 0 && startsWith(text, i, "<!--")) {
            i = text.find("-->", i + 4);
            if (i == std::string_view::npos) {
                return read;
            }
            i += 2;
        } else if (depth > 0 && startsWith(text, i, "<!ENTITY")) {
            const std::size_t end = entityDeclaration(text, i + 8, read);
            if (end == std::string_view::npos) {
                return read;
            }
            // One less, as the loop adds one. After a value, reading goes on right behind its
            // closing quote.
            i = end - 1;
        } else if (c == '[') {
            // Brackets may nest, as in conditional sections; the subset starts behind the
            // outermost one.
            subsetStart = depth++ == 0 ? i + 1 : subsetStart;
        } else if (c == ']' && depth > 0) {
            if (--depth == 0) {
                read.hasSubset = true;
                read.subset = text.substr(subsetStart, i - subsetStart);
            }
        } else if (c == '>' && depth == 0) {
            read.after = i + 1;
            break;
        }
    }
    read.plainEntities = !read.hasSubset || declaresOnlyPlainEntities(read.subset);
    return read;
}

// Resolves character references when the entity is declared, as XML does, and leaves references to
// other entities for the time of use. So `a&#38;b` is kept as `a&b`, and its `&` is read as the
// start of a reference once the entity is used.
void Entities::declare(std::string_view name, std::string_view value) {
    std::string replaced;
    replaced.reserve(value.size());
    std::size_t at = 0;
    for (std::size_t found; (found = value.find("&#", at)) != std::string_view::npos;) {
        const std::size_t semicolon = value.find(';', found);
        const auto code = semicolon == std::string_view::npos
                              ? std::nullopt
                              : characterReference(value.substr(found + 1, semicolon - found - 1));
        replaced.append(value.substr(at, found - at));
        if (code) {
            appendCodePoint(*code, replaced);
            at = semicolon + 1;
        } else {
            // A reference that does not read keeps its `&`, and the search goes on right behind
            // it, so the fault shows when the value is used.
            replaced += '&';
            at = found + 1;
        }
    }
    replaced.append(value.substr(at));
    // The first declaration of a name stands and later ones are ignored, as XML rules.
    declared_.try_emplace(std::string(name), std::move(replaced));
}

// The replacement text of an entity, charged to the shared bound each time it is used; null for an
// undeclared name. Passing either limit exhausts the object for good, so one long or
// self-containing entity ends expansion everywhere. Later calls return before `tooDeep_` is set
// again, so it keeps telling whether depth was the limit that this call ran into.
const std::string* Entities::expansion(std::string_view name, int depth) {
    const auto found = declared_.find(name);
    if (found == declared_.end() || exhausted_) {
        return nullptr;
    }
    tooDeep_ = depth >= deepest_;
    if (tooDeep_ || !counted(found->second.size())) {
        exhausted_ = true;
        return nullptr;
    }
    return &found->second;
}

bool Entities::counted(std::size_t size) {
    // A running total that is not set back between values: an entity of 10 characters used three
    // times costs 30. This bounds entities that multiply through each other, which depth alone
    // would not.
    expanded_ += size;
    exhausted_ = exhausted_ || expanded_ > bound_;
    return !exhausted_;
}

Entities::Value Entities::attributeValue(std::string_view raw, int depth) {
    Value value;
    append(raw, depth, value);
    return value;
}

// Appends `raw` as XML reads an attribute's value, with references resolved and line breaks and
// tabs made spaces. What does not read clears `whole`, while the text gathered so far is kept.
// Nested entities write into the same `into`, so a failure at a deeper level shows in the one
// result.
void Entities::append(std::string_view raw, int depth, Value& into) {
    std::size_t at = 0;
    while (at < raw.size() && !exhausted_) {
        const std::size_t special = std::min(raw.find_first_of("&\t\n\r", at), raw.size());
        into.text.append(raw.substr(at, special - at));
        at = special;
        if (at == raw.size()) {
            break;
        }
        if (raw[at] != '&') {
            // A line break written as CR LF is one character.
            at += raw[at] == '\r' && startsWith(raw, at, "\r\n") ? 2 : 1;
            into.text += ' ';
            continue;
        }
        const std::size_t semicolon = raw.find(';', at);
        if (semicolon == std::string_view::npos) {
            // No semicolon follows anywhere, so the rest holds no reference that could be read and
            // is kept as written.
            into.whole = false;
            into.text.append(raw.substr(at));
            return;
        }
        const std::string_view name = raw.substr(at + 1, semicolon - at - 1);
        at = semicolon + 1;
        static constexpr std::pair<std::string_view, char> predefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        const auto known = std::find_if(std::begin(predefined), std::end(predefined),
                                        [&](const auto& entry) { return entry.first == name; });
        // The five names XML defines come before declared ones, so a document that declares `lt`
        // again changes nothing here.
        if (known != std::end(predefined)) {
            into.text += known->second;
        } else if (name.starts_with('#')) {
            const auto code = characterReference(name);
            into.whole = into.whole && code.has_value();
            if (code) {
                // Appended directly, past the step that makes line breaks spaces: `&#10;` stays a
                // line feed, while one typed into the value becomes a space.
                appendCodePoint(*code, into.text);
            }
        } else if (const std::string* replacement = expansion(name, depth)) {
            append(*replacement, depth + 1, into);
        } else {
            into.whole = false;
        }
    }
}

// Resolves CSS escapes: a backslash before up to six hex digits gives that code point, before a
// line break it vanishes with the break, and before other characters it leaves them as they are.
// For example `\66 ill` gives `fill`, the space being part of the escape.
std::string cssUnescaped(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            result += text[at];
            continue;
        }
        // A backslash that ends the text is dropped.
        if (++at == text.size()) {
            break;
        }
        if (hexDigit(text[at]) < 0) {
            if (text[at] == '\n' || text[at] == '\f') {
                continue;
            }
            if (startsWith(text, at, "\r\n")) {
                ++at;
                continue;
            }
            result += text[at];
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t first = at;
        // Six digits give at most 0xFFFFFF, so `code` cannot overflow; values past Unicode's end
        // are replaced in `appendCodePoint`.
        for (; at < text.size() && at < first + 6 && hexDigit(text[at]) >= 0; ++at) {
            code = code * 16 + std::uint32_t(hexDigit(text[at]));
        }
        // One white-space character after the digits belongs to the escape.
        if (startsWith(text, at, "\r\n")) {
            ++at;
        } else if (at == text.size() || (!isSpace(text[at]) && text[at] != '\f')) {
            // No white space to take in: one step back, so that the loop's increment lands on the
            // character behind the digits.
            --at;
        }
        appendCodePoint(code, result);
    }
    return result;
}

// Where the escape whose backslash stands at `at` ends, for callers that skip it without decoding.
// For `\66 i` with `at` 0 the digits end at 3 and the space belongs to the escape, giving 4. A
// backslash at the very end gives the text's size.
std::size_t pastEscape(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && end < at + 7 && hexDigit(text[end]) >= 0) {
        ++end;
    }
    if (end == at + 1) {
        return std::min(end + 1, text.size());
    }
    if (startsWith(text, end, "\r\n")) {
        return end + 2;
    }
    return end < text.size() && (isSpace(text[end]) || text[end] == '\f') ? end + 1 : end;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(space);
    // Blank text needs its own answer, as `substr` throws when it is told to start at npos.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) + 1 - first);
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 characters stay
        // intact.
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
}

// The first of several attributes with the same name is given. The pointer leads into the caller's
// list and holds as long as that entry does.
const std::string* attribute(const std::vector<std::pair<std::string, std::string>>& attributes,
                             std::string_view name) {
    for (const auto& [key, value] : attributes) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// Reads numbers as SVG writes them, which may touch where a sign or a second point starts the
// next: `1-2.5.5` gives 1, -2.5 and 0.5. Blank text gives an empty list; a syntax error or more
// than `most` numbers gives none at all, so callers must tell the two apart. The syntax is checked
// by hand because strtod alone would also take `inf` and hexadecimal.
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
    // Passes white space with at most one comma in it, and tells whether there was one. In `1,,2`
    // the second comma is left standing where a number must start, and the list is refused.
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
            // Digits on one side of the point are enough: `5.` and `.5` read, a lone `.` does not.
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
            // An `e` must lead an exponent, so a length such as `2em` is refused rather than read
            // as 2.
            if (!digits()) {
                return std::nullopt;
            }
        }
        // Tested before adding, so exactly `most` numbers pass and one more refuses the list.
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
    // Gathers the declarations of all the rules in the sheet, whichever elements they select. In
    // `@media print{a{fill:red}}` the second `{` moves the block's start to `fill`, the first `}`
    // reads `fill:red`, and the last finds no block open and adds nothing.
    std::vector<Declaration> declarations;
    std::size_t at = 0;
    // Text after a '{' holds declarations when a '}' ends it; when another
    // '{' does, it was the selector of a rule nested in an at-rule.
    bool inBlock = false;
    std::size_t blockStart = 0;
    while (at < sheet.size()) {
        // Passed over here so that a brace in a comment counts for nothing. One inside a block is
        // still part of what `declarationsOf` gets, which skips it again.
        if (sheet.substr(at, 2) == "/*") {
            const std::size_t end = sheet.find("*/", at + 2);
            at = end == std::string_view::npos ? sheet.size() : end + 2;
            continue;
        }
        const char c = sheet[at];
        if (c == '\\') {
            ++at;
        } else if (c == '"' || c == '\'') {
            // A quoted brace neither opens nor closes a block.
            for (++at; at < sheet.size() && sheet[at] != c; ++at) {
                at += sheet[at] == '\\' ? 1 : 0;
            }
        } else if (c == '{') {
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
    // A sheet's end closes what it leaves open.
    if (inBlock) {
        declarationsOf(sheet.substr(std::min(blockStart, sheet.size())), declarations);
    }
    return declarations;
}

Properties::Properties(const std::vector<std::pair<std::string_view, std::string_view>>& attributes)
    : attributes_(attributes) {
    // Style attributes are split once here, so that lookups need not read the CSS again.
    for (const auto& [name, value] : attributes) {
        if (name == "style") {
            declarationsOf(value, declarations_);
        }
    }
}

std::optional<std::string_view> Properties::operator[](std::string_view property) const {
    // Searched from the back, since a later declaration overrides an earlier one, and before the
    // attributes, since a style overrides them: `fill="green"` with the style `fill:red;fill:blue`
    // gives `blue`.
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

// Tells a property set in a style from one set as an attribute, which the lookup above does not
// distinguish.
bool Properties::styled(std::string_view property) const {
    return std::any_of(declarations_.begin(), declarations_.end(),
                       [&](const Declaration& declaration) { return declaration.name == property; });
}

// The tests run from the strictest to the most general, and what none of them knows is `unknown`
// rather than `inert`. Names are compared as written, so a caller with other letter case must
// lower it first.
Role roleOf(std::string_view property) {
    if (property == "transform" || property == "transform-origin" || property == "transform-box") {
        return Role::moves;
    }
    // Only a name of lower-case letters, digits and hyphens is one librsvg
    // may know.
    if (property.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") !=
        std::string_view::npos) {
        return Role::unknown;
    }
    // Comes before the prefixes below, so that a layer property that also begins like one of those
    // families is not called inert.
    if (std::find(std::begin(layerProperties), std::end(layerProperties), property) !=
        std::end(layerProperties)) {
        return Role::layers;
    }
    // A vendor's own property, which librsvg ignores.
    if (property.starts_with("-")) {
        return Role::inert;
    }
    // Prefixes: those without a hyphen also cover the bare property, so `fill` takes in `fill` and
    // `fill-opacity`, while `text-` needs something after it.
    static constexpr std::array<std::string_view, 12> families{
        "fill", "stroke", "font", "text-", "stop-", "flood-", "color", "marker", "shape-",
        "baseline-", "solid-", "paint-"};
    for (const std::string_view family : families) {
        if (property.starts_with(family)) {
            return Role::inert;
        }
    }
    // Compared whole. Adding a name here states that the property neither moves what is drawn nor
    // puts it in a layer.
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

// Compares the name with its prefix, so `href` does not find `xlink:href`. The first of several
// equal names is given.
const Attribute* StartTag::attribute(std::string_view name) const {
    for (const Attribute& attribute : attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

// Splits the style anew at each call; keep the result when asking for several properties.
Properties StartTag::properties() const {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    pairs.reserve(attributes.size());
    for (const Attribute& attribute : attributes) {
        pairs.emplace_back(attribute.name, attribute.value);
    }
    return Properties(pairs);
}

// Reads the tag whose `<` stands at `at` and gives a result even for broken markup, with `strict`
// cleared. Each round of the loop either returns or moves `i` forward, so it ends at the text's
// end at the latest.
StartTag tagAt(std::string_view text, std::size_t at) {
    StartTag tag;
    tag.at = at;
    const auto nameEnd = [&](std::size_t from) {
        return std::min(text.find_first_of(" \t\r\n/>=", from), text.size());
    };
    std::size_t i = nameEnd(at + 1);
    tag.name = text.substr(at + 1, i - at - 1);
    // A `<` in a name means the tag before it was not closed, as in `<a<b>`.
    tag.strict = !tag.name.empty() && tag.name.find('<') == std::string_view::npos;
    for (;;) {
        i = std::min(text.find_first_not_of(space, i), text.size());
        // The text ended before the tag's `>`.
        if (i == text.size()) {
            tag.strict = false;
            tag.after = i;
            return tag;
        }
        if (text[i] == '>') {
            tag.after = i + 1;
            return tag;
        }
        if (text[i] == '/') {
            tag.closed = true;
            if (startsWith(text, i, "/>")) {
                tag.after = i + 2;
                return tag;
            }
            tag.strict = false;
            ++i;
            continue;
        }
        const std::size_t start = i;
        i = nameEnd(i);
        // White space, `>` and `/` are dealt with above, so this is an `=` without a name.
        // Stepping over it keeps the loop from standing still.
        if (i == start) {
            tag.strict = false;  // a stray character
            ++i;
            continue;
        }
        const std::string_view name = text.substr(start, i - start);
        tag.strict = tag.strict && name.find('<') == std::string_view::npos;
        i = std::min(text.find_first_not_of(space, i), text.size());
        // An attribute without a value is left out of the list, and reading goes on with what
        // follows it.
        if (i == text.size() || text[i] != '=') {
            tag.strict = false;
            continue;
        }
        i = std::min(text.find_first_not_of(space, i + 1), text.size());
        std::string_view value;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            // A quote that does not close takes the rest of the text as its value; the next round
            // then ends the tag there.
            const std::size_t close = std::min(text.find(text[i], i + 1), text.size());
            value = text.substr(i + 1, close - i - 1);
            tag.strict = tag.strict && close < text.size();
            i = std::min(close + 1, text.size());
        } else {
            // A value without quotes, which XML forbids but which is still kept for callers that
            // accept a tag that is not strict.
            const std::size_t end = std::min(text.find_first_of(" \t\r\n>", i), text.size());
            value = text.substr(i, end - i);
            tag.strict = false;
            i = end;
        }
        // The two offsets enclose the attribute as written, from its name to behind its closing
        // quote.
        tag.attributes.push_back(Attribute{name, value, start, i});
    }
}

// For callers that must not work with a tag pieced together from broken markup.
std::optional<StartTag> startTag(std::string_view text, std::size_t at) {
    StartTag tag = tagAt(text, at);
    return tag.strict ? std::optional(std::move(tag)) : std::nullopt;
}

std::string_view localName(std::string_view name) {
    // Takes off the prefix without looking up its namespace: `svg:style` and `style` both give
    // `style`.
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

namespace {

// One reading of a text through a walker, with what it must remember to
// tell whether the text reads as XML writes a document.
class Walk {
public:
    Walk(Walker& walker, Entities& entities) : walker_(walker), entities_(entities) {}

    // Once cleared it stays so; reading goes on all the same, to give the walker the rest.
    bool strict = true;
    // Set at the first start tag and kept, which makes a second root or a late document type
    // noticeable.
    bool rooted = false;
    // The names of the elements now open, innermost last. Entity texts share it with the document,
    // so their elements nest in the one around the reference.
    std::vector<std::string_view> open;

    // Reads one text from `at`; `depth` is 0 for the document and one more for each entity within
    // another. The helpers return an offset past the one given, so each round makes progress.
    void read(std::string_view text, int depth, std::size_t at = 0) {
        while (at < text.size() && !walker_.stopped()) {
            if (text[at] == '<') {
                at = markup(text, at, depth);
            } else if (text[at] == '&') {
                at = reference(text, at, depth);
            } else {
                // Text reaches the walker in pieces, split at markup and references, so a walker
                // that needs it whole must join them, as `DocumentReading` does for sheets.
                const std::size_t end = std::min(text.find_first_of("<&", at), text.size());
                characters(text.substr(at, end - at));
                at = end;
            }
        }
    }

private:
    Walker& walker_;
    Entities& entities_;
    // Holds the character a reference gives while the walker looks at it. The next reference
    // overwrites it, so a walker that keeps the text must copy it.
    std::string character_;

    // Outside the root only white space may stand.
    void characters(std::string_view text) {
        if (!open.empty()) {
            walker_.characters(text);
        } else if (!trimmed(text).empty()) {
            strict = false;
        }
    }

    std::size_t reference(std::string_view text, std::size_t at, int depth) {
        // White space and markup end the search too, so that in `a & b; c` the `&` is not joined
        // with the later semicolon.
        const std::size_t semicolon = text.find_first_of("; \t\r\n<&", at + 1);
        if (semicolon == std::string_view::npos || text[semicolon] != ';') {
            // Not XML, which librsvg does not draw: what follows up to the
            // next markup is read as it is written, in one piece.
            strict = false;
            const std::size_t next = std::min(text.find('<', at + 1), text.size());
            characters(text.substr(at, next - at));
            return next;
        }
        const std::string_view name = text.substr(at + 1, semicolon - at - 1);
        static constexpr std::pair<std::string_view, char> predefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        const auto known = std::find_if(std::begin(predefined), std::end(predefined),
                                        [&](const auto& entry) { return entry.first == name; });
        character_.clear();
        if (known != std::end(predefined)) {
            // Handed on as text: `&lt;` does not start a tag, whereas the replacement of a
            // declared entity is read again as markup.
            character_ += known->second;
        } else if (name.starts_with('#')) {
            if (const auto code = characterReference(name)) {
                appendCodePoint(*code, character_);
            }
        } else if (const std::string* replacement = entities_.expansion(name, depth)) {
            // Tags in the replacement open and close like the document's own. An entity that
            // contains itself comes to an end when `expansion` refuses the depth.
            read(*replacement, depth + 1);
            return semicolon + 1;
        }
        if (character_.empty()) {
            strict = false;  // not a character, or an entity nobody declared
        } else {
            characters(character_);
        }
        return semicolon + 1;
    }

    // Reads the markup that starts at `at`; gives where reading goes on.
    std::size_t markup(std::string_view text, std::size_t at, int depth) {
        // Past the first `end` from `from`, or at the text's end when it
        // does not close.
        const auto past = [&](std::string_view end, std::size_t from) {
            // In text that does not close, the end of the text is given, which ends the reading
            // there.
            const std::size_t found = text.find(end, from);
            strict = strict && found != std::string_view::npos;
            return found == std::string_view::npos ? text.size() : found + end.size();
        };
        if (startsWith(text, at, "<!--")) {
            return past("-->", at + 4);
        }
        if (startsWith(text, at, "<![CDATA[")) {
            const std::size_t end = past("]]>", at + 9);
            // Outside the root a CDATA section is not allowed even when it is blank, which
            // `characters` alone would let pass.
            strict = strict && !open.empty();
            // 12 is the 9 characters of `<![CDATA[` and the 3 of `]]>`: `<![CDATA[ab]]>` has 14,
            // leaving 2. The maximum keeps the unsigned difference from wrapping when a short
            // section is cut off by the text's end.
            characters(text.substr(at + 9, std::max<std::size_t>(end - at, 12) - 12));
            return end;
        }
        if (startsWith(text, at, "<?")) {
            const std::size_t end = past("?>", at + 2);
            const std::size_t target =
                std::min({text.find_first_of(" \t\r\n?", at + 2), end, text.size()});
            // The second part still holds the closing `?>`: `<?a b?>` gives `a` and ` b?>`.
            walker_.instruction(text.substr(at + 2, target - at - 2),
                                text.substr(target, end - target), depth);
            return end;
        }
        if (startsWith(text, at, "<!")) {
            // A document type must come before the root element.
            strict = strict && !rooted;
            const DocumentType type = documentType(text, at);
            for (const auto& [name, value] : type.entities) {
                // Declared at once, so that references in the text that follows find them.
                entities_.declare(name, value);
            }
            walker_.documentType(type);
            strict = strict && type.after != std::string_view::npos;
            return std::min(type.after, text.size());
        }
        if (startsWith(text, at, "</")) {
            const std::size_t end = past(">", at + 2);
            // While `strict` holds, `past` has found the `>`, so taking off the 3 characters of
            // `</` and `>` cannot go below zero. White space may follow the name, as in `</g >`.
            if (strict) {
                const std::string_view inside = text.substr(at + 2, end - at - 3);
                const std::string_view name = inside.substr(0, inside.find_first_of(space));
                strict = !open.empty() && open.back() == name &&
                         trimmed(inside.substr(name.size())).empty();
            }
            // A wrong name still closes the innermost element, and an end tag with nothing open is
            // dropped, so the walker's starts and ends stay in balance. It is told the name of the
            // element that was open.
            if (!open.empty()) {
                const std::string_view closed = open.back();
                open.pop_back();
                walker_.end(closed);
            }
            return end;
        }
        const StartTag tag = tagAt(text, at);
        // A tag that starts when the root has already closed is a second root.
        strict = strict && tag.strict && !(rooted && open.empty());
        rooted = true;
        walker_.start(tag, depth);
        // A tag that closes itself brings no call of `end`, so walkers that keep a stack must test
        // `closed` as well.
        if (!tag.closed) {
            open.push_back(tag.name);
        }
        return tag.after;
    }
};

// What the rules that edit a document's text keep of the walk.
class DocumentReading final : public Walker {
public:
    Document read;
    // Whether the tags found can be edited in place, apart from whether the text is proper XML;
    // `document` requires both.
    bool whole = true;

    void start(const StartTag& tag, int depth) override {
        // An element from an entity's text has no place in the text to
        // edit, and markup in a style sheet is no part of it.
        whole = whole && depth == 0 && !(!styles_.empty() && styles_.back());
        if (read.tags.empty()) {
            read.rootAt = tag.at;
        }
        const std::string_view local = localName(tag.name);
        // Set by whichever shows first: a marker element, a marker property as an attribute or in
        // a style, or one in a style sheet.
        read.markers = read.markers || local == "marker";
        read.includes = read.includes || local == "include";
        for (const Attribute& attribute : tag.attributes) {
            read.markers = read.markers || isMarkerProperty(attribute.name);
        }
        const Properties properties = tag.properties();
        for (const Declaration& declaration : properties.declarations()) {
            read.markers = read.markers || isMarkerProperty(declaration.name);
        }
        // Grows just where `end` will be called, which keeps it level with the elements the walk
        // holds open.
        if (!tag.closed) {
            styles_.push_back(local == "style");
        }
        read.tags.push_back(Tag{tag, false});
    }

    void end(std::string_view name) override {
        Tag tag;
        // The entry for an end tag carries its name alone, without offsets or attributes.
        tag.start.name = name;
        tag.end = true;
        read.tags.push_back(std::move(tag));
        if (!styles_.empty() && styles_.back()) {
            for (const Declaration& declaration : sheetDeclarations(sheet_)) {
                read.markers = read.markers || isMarkerProperty(declaration.name);
            }
            read.sheets.push_back(std::move(sheet_));
            // A string moved from has no guaranteed content, and the next style element must start
            // from an empty one.
            sheet_.clear();
        }
        if (!styles_.empty()) {
            styles_.pop_back();
        }
    }

    void characters(std::string_view text) override {
        // Takes the text directly inside a style element; text in an element nested there finds
        // false on top and is left out.
        if (!styles_.empty() && styles_.back()) {
            sheet_.append(text);
        }
    }

    void instruction(std::string_view target, std::string_view, int) override {
        read.sheetInstruction = read.sheetInstruction || target == "xml-stylesheet";
    }

    void documentType(const DocumentType& type) override {
        if (type.hasSubset) {
            read.declarations = true;
            read.plainEntities = type.plainEntities;
        }
    }

private:
    std::vector<bool> styles_;  // whether each open element is a style element
    std::string sheet_;         // the text of the open style element so far
};

}  // namespace

bool walk(std::string_view text, Walker& walker, Entities& entities, int depth) {
    Walk walk(walker, entities);
    // A UTF-8 byte order mark is skipped, as it would count as text outside the root and clear
    // `strict`.
    walk.read(text, depth, text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    // A walker that stops inside the root leaves elements open, so the result is then false.
    return walk.strict && walk.rooted && walk.open.empty();
}

Document document(std::string_view text) {
    DocumentReading reading;
    // Entities may add up to as much text as a whole document may have.
    Entities entities(SVGDocumentText::largestText, deepestEntity);
    const bool strict = walk(text, reading, entities);
    reading.read.whole = strict && reading.whole;
    // Moved by hand, as a member of a local object would otherwise be copied.
    return std::move(reading.read);
}

// Lists the selectors of a sheet of plain rules, one entry per rule, so `a, b{}` gives the single
// entry `a, b`. A blank sheet gives an empty list. What cannot be split this simply, such as an
// at-rule, a nested block or a comment within a selector, makes the whole answer absent instead of
// partly right.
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
        // In `a{b{}}` the text between the first `{` and the first `}` is `b{`, and the brace in
        // it shows the nesting.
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
