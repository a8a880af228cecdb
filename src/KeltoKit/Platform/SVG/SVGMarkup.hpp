#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one reading of SVG text that every rule about a document shares: start
// tags and their attributes, the document type and its entities, references
// to characters and entities, the declarations of style attributes and style
// sheets, and an element's properties as librsvg resolves them. A property
// read here for one rule (the count, the partial drawing, the folding of
// opacity) is read the same way for all of them, whether it is written as an
// attribute or in `style`, and a name is matched as librsvg matches it: after
// references and escapes are replaced, in the case it is written in. Plain
// C++ with no dependency, so that the worker program compiles it too.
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

// The most bytes libxml2 reads in one start tag, and in one attribute's
// value once its references are replaced; past either it refuses the whole
// document.
inline constexpr std::size_t longestTag = 10000000;

// Entities within entities nest no deeper than libxml2 reads them, which
// refuses a deeper chain, or a loop, as no XML; past it, and past the bytes
// their expansions may add up to, nothing more is expanded.
inline constexpr int deepestEntity = 17;

// The entities a document declares, and text with its references to them
// and to characters replaced as libxml2 replaces them.
class Entities {
public:
    // Expansions add up to at most `bound` bytes and nest no deeper than
    // `deepest`; past either, nothing more is expanded and `exhausted`, and
    // past the depth also `tooDeep`.
    explicit Entities(std::uint64_t bound = 0, int deepest = 0)
        : bound_(bound), deepest_(deepest) {}

    // The first declaration of a name wins, as in XML. References to
    // characters in the value are replaced as it is declared, so that
    // `&#60;rect/&#62;` stands for an element wherever the entity is used.
    void declare(std::string_view name, std::string_view value);
    // The replacement text of a declared entity, counted against the bound;
    // null for a name nobody declared, and once the bounds are passed.
    const std::string* expansion(std::string_view name, int depth);
    // Counts `size` more bytes against the bound; false once it is passed.
    bool counted(std::size_t size);
    bool exhausted() const { return exhausted_; }
    bool tooDeep() const { return tooDeep_; }

    // An attribute's value as libxml2 gives it: each reference replaced,
    // each white-space character written as such a space. `whole` is false
    // when a reference is malformed or names an entity nobody declared,
    // which is left out.
    struct Value {
        std::string text;
        bool whole = true;
    };
    Value attributeValue(std::string_view raw, int depth = 0);

private:
    void append(std::string_view raw, int depth, Value& into);

    std::map<std::string, std::string, std::less<>> declared_;
    std::uint64_t bound_;
    int deepest_;
    std::uint64_t expanded_ = 0;
    bool exhausted_ = false;
    bool tooDeep_ = false;
};

// CSS text with its escapes replaced, as CSS reads a name or a string:
// `\62` and `\000062 ` are "b", `\;` is ";", an escaped line break is
// nothing.
std::string cssUnescaped(std::string_view text);
// Where the CSS escape whose backslash is at `at` ends: past the character
// it escapes, or past up to six hex digits and the one white-space
// character after them, which belongs to the escape.
std::size_t pastEscape(std::string_view text, std::size_t at);

// One declaration of CSS text: its property's name with escapes replaced
// and trimmed, in the case it is written in (librsvg knows a property only
// by its name in lower case), and its value as written, trimmed.
struct Declaration {
    std::string name;
    std::string_view value;
};

// The declarations of a style attribute, in order. A declaration ends at a
// semicolon outside quotes, comments and brackets.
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

// The properties through which librsvg draws an element in a layer of its
// own.
inline constexpr std::string_view layerProperties[] = {
    "opacity", "filter", "mask", "clip-path", "mix-blend-mode", "isolation"};

// What a property does to what is drawn, for the rules that must know
// whether a drawing looks the same when only a part of it is drawn.
enum class Role {
    // Paints, text and the like: it changes what is drawn where it is drawn.
    inert,
    // It moves what is drawn (`transform`).
    moves,
    // librsvg draws the element through a layer of its own for it: one of
    // `layerProperties`.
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
    std::size_t at = 0;  // its '<'
    std::string_view name;
    std::vector<Attribute> attributes;
    bool closed = false;    // ends in "/>"
    std::size_t after = 0;  // just past its '>', or the text's end
    // Whether it reads as XML writes a start tag. When it does not (a stray
    // character, a value without quotes or an attribute without one, no
    // '>'), what it holds is read as far as it goes.
    bool strict = true;

    const Attribute* attribute(std::string_view name) const;
    Properties properties() const;
};

// The start tag at `at` (its '<'), read as far as it goes.
StartTag tagAt(std::string_view text, std::size_t at);
// The start tag at `at` read strictly, as for an edit that keeps every
// other byte; absent when it does not read as one.
std::optional<StartTag> startTag(std::string_view text, std::size_t at);

// A document type declaration: where it ends, its internal subset and the
// general entities the subset declares with a value of their own.
struct DocumentType {
    std::size_t after = std::string_view::npos;  // past its '>'; npos when it does not close
    bool hasSubset = false;
    std::string_view subset;
    std::vector<std::pair<std::string_view, std::string_view>> entities;
    // It declares nothing but entities whose text holds no markup, which
    // can then neither add elements nor give attributes to any.
    bool plainEntities = true;
};
// The document type declaration at `at` (its "<!").
DocumentType documentType(std::string_view text, std::size_t at);

// An element's name past any namespace prefix ("include" of "xi:include").
std::string_view localName(std::string_view name);

// What a reading of a document's text meets, in document order, as libxml2
// hands it to librsvg. The one walk of SVG text that every rule shares, so
// that a style sheet, a text, a CDATA section or a reference is read the
// same way for the count, the partial drawing and the folding of opacity.
class Walker {
public:
    // A start tag as `tagAt` reads it, its attributes' values as written;
    // `depth` is how many entities deep it stands.
    virtual void start(const StartTag& tag, int depth) = 0;
    // The end of the element opened last, named `name`.
    virtual void end(std::string_view name) = 0;
    // Characters inside an element, of its text or of a CDATA section,
    // their references replaced. One element's text may come in pieces,
    // cut where a reference, a section or a comment stands.
    virtual void characters(std::string_view text) = 0;
    // A processing instruction: its target and the text after it.
    virtual void instruction(std::string_view, std::string_view, int) {}
    // A document type declaration, whose entities are declared already.
    virtual void documentType(const DocumentType&) {}
    // Whether to read no further.
    virtual bool stopped() const { return false; }

protected:
    ~Walker() = default;
};

// Reads `text` through `walker`: comments are stepped over, a reference to
// an entity declared in `entities` is read as the markup it stands for, one
// to a character as that character. It reads as far as the text goes, past
// what XML refuses, so that a rule that must see all that librsvg could draw
// sees at least that. Gives whether the text reads as XML writes a document:
// every tag strict, every reference in text known, every comment, section and
// declaration closed, and every element closed in order under one root with
// nothing but white space around it.
bool walk(std::string_view text, Walker& walker, Entities& entities, int depth = 0);

// One tag of a document, in document order: a start tag as `startTag` reads
// it, or an end tag, of which only the name is read.
struct Tag {
    StartTag start;
    bool end = false;
};

// A whole document read once through `walk`, tag by tag, for the rules that
// edit its text or nest it in markup of their own. Text, comments, CDATA
// sections and processing instructions are never read as markup, so a word
// in a title, a comment or an id means nothing here.
struct Document {
    // Whether the text reads as XML writes a document (see `walk`), with
    // no element from an entity's text and no markup inside a style
    // element. Nothing else here is to be trusted when it is false.
    bool whole = false;
    std::vector<Tag> tags;
    std::size_t rootAt = 0;  // where the root's start tag begins
    // The text of each style element as librsvg reads it: its text and
    // CDATA sections joined, references replaced.
    std::vector<std::string> sheets;
    // An xml-stylesheet instruction: a style sheet this reading never sees.
    bool sheetInstruction = false;
    // The document type has an internal subset; `plainEntities` when it
    // declares nothing but entities whose text holds no markup, which can
    // then neither add elements nor give attributes to any.
    bool declarations = false;
    bool plainEntities = true;
    // A marker element, or a marker property set on any element, in a style
    // attribute or in a style sheet.
    bool markers = false;
    // An element that draws another file in its place (xi:include).
    bool includes = false;

    const StartTag& root() const { return tags.front().start; }
    bool hasSheets() const { return sheetInstruction || !sheets.empty(); }
};

Document document(std::string_view text);

// The selector of each rule of a style sheet, trimmed, in order; absent
// when the sheet holds an at-rule, a comment inside a selector or a rule
// whose braces do not close, which this reading does not follow.
std::optional<std::vector<std::string_view>> sheetSelectors(std::string_view sheet);

}  // namespace kelto::SVGMarkup
