#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one reading of SVG text that every rule about a document shares: start
// tags and their attributes, the declarations of style attributes and style
// sheets, and an element's properties as librsvg resolves them. A property
// read here for one rule (the count, the partial drawing, the folding of
// opacity) is read the same way for all of them, whether it is written as an
// attribute or in `style`. Plain C++ with no dependency, so that the worker
// program compiles it too.
namespace kelto::SVGMarkup {

inline constexpr std::string_view space = " \t\r\n";

inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

std::string_view trimmed(std::string_view text);
std::string lowered(std::string_view text);

// The numbers of a list as SVG reads them (separated by white space, a
// comma or neither where a sign or point starts the next), in order;
// absent when the list is malformed or holds more than `most`.
std::optional<std::vector<double>> numberList(std::string_view text, std::size_t most);

// The value of the attribute named `name` among a start tag's attributes
// read as name and value; null when absent.
const std::string* attribute(const std::vector<std::pair<std::string, std::string>>& attributes,
                             std::string_view name);

// One declaration of CSS text: its property's name folded to lower case and
// trimmed, and its value as written, trimmed.
struct Declaration {
    std::string name;
    std::string_view value;
};

// The declarations of a style attribute, in order.
std::vector<Declaration> styleDeclarations(std::string_view style);
// The declarations inside the rules of a style sheet, in order, with
// comments, selectors and at-rules' preludes left out.
std::vector<Declaration> sheetDeclarations(std::string_view sheet);

// An element's properties as librsvg resolves them on the element itself:
// a declaration in its style attribute wins over the presentation attribute
// of the same name, and a later declaration over an earlier one. Holds views
// into the attributes it is given.
class Properties {
public:
    Properties() = default;
    explicit Properties(const std::vector<std::pair<std::string_view, std::string_view>>& attributes);

    // The value the element sets for `property`, trimmed; absent when it
    // sets none.
    std::optional<std::string_view> operator[](std::string_view property) const;
    // Whether its style attribute sets the property.
    bool styled(std::string_view property) const;
    const std::vector<Declaration>& declarations() const { return declarations_; }

private:
    std::vector<Declaration> declarations_;
    std::vector<std::pair<std::string_view, std::string_view>> attributes_;
};

// What a property does to what is drawn, for the rules that must know
// whether a drawing looks the same when only a part of it is drawn.
enum class Role {
    // Paints, text and the like: it changes what is drawn where it is drawn.
    inert,
    // It moves what is drawn (`transform`).
    moves,
    // librsvg draws the element through a layer of its own for it (opacity,
    // filter, mask, clip, blending, isolation).
    layers,
    // A property this reading does not know.
    unknown,
};
Role roleOf(std::string_view property);

// A start tag's attribute: its name, its value between the quotes, and
// where the whole attribute lies in the text.
struct Attribute {
    std::string_view name;
    std::string_view value;
    std::size_t start = 0;
    std::size_t end = 0;
};

struct StartTag {
    std::string_view name;
    std::vector<Attribute> attributes;
    bool closed = false;    // ends in "/>"
    std::size_t after = 0;  // just past its '>'

    const Attribute* attribute(std::string_view name) const;
    Properties properties() const;
};

// The start tag at `at` (its '<') read strictly, as for an edit that keeps
// every other byte; absent when it does not read as one.
std::optional<StartTag> startTag(std::string_view text, std::size_t at);

}  // namespace kelto::SVGMarkup
