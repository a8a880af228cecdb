#include "KeltoKit/Platform/SVG/SVGComplexity.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "KeltoKit/Platform/Files/RegularFile.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/SVGDocumentText.hpp"
#include "KeltoKit/Platform/SVG/SVGFilterReach.hpp"
#include "KeltoKit/Platform/SVG/SVGGeometry.hpp"
#include "KeltoKit/Platform/SVG/SVGHazards.hpp"
#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"
#include "KeltoKit/Platform/SVG/SVGPath.hpp"
#include "KeltoKit/Platform/SVG/SVGReferences.hpp"

namespace kelto::SVGComplexity {
namespace {

using Count = std::uint64_t;

// SVG files that draw other SVG files nest no deeper than this; deeper
// still counts as too complex.
constexpr int deepestFile = 4;
// Files included in one another (xi:include) and style sheets imported by
// one another nest no deeper than this.
constexpr std::size_t deepestInclude = 16;

// What parts cost, in elements: measured as what takes librsvg about as
// long to draw over a filter region of a million pixels.
constexpr Count filterEffectCost = 500;
constexpr Count blurCost = 2000;
// Each noise octave; past about 24 an octave cannot change an 8-bit pixel,
// and 24 of them cost most of the budget, so no drawing needs more.
constexpr Count octaveCost = 3500;
// Each unit of a morphology radius, across and down.
constexpr Count radiusCost = 4000;
// Each number of a convolution kernel.
constexpr Count kernelCost = 100;
// A curve costs, beyond its numbers, the square root of its size over this:
// cairo cuts a curve into lines at a fixed tolerance, so a circle of radius
// a billion becomes a hundred thousand lines.
constexpr double curveSizeDivisor = 100;
// A filter applied to a sliver of the drawing costs at least this share of
// its work over the whole.
constexpr double leastFilterShare = 0.001;
// A text costs its characters plus their square over this: what its layout
// adds.
constexpr Count textSquareDivisor = 200;
// Path data costs an element for this many of its numbers and commands:
// librsvg draws 800,000 of them in the time of 40,000 elements. Their
// square over the divisor stands for what crossings can add; it is set so
// that the longest paths of real drawings (60,000 steps, in card decks that
// draw in a second) cost little. A path whose segments cross one another
// everywhere is not told apart from one that crosses nothing: the worker's
// time limit stops that one.
constexpr Count pathStepsPerElement = 16;
constexpr Count pathSquareDivisor = 1000000;
// The size of text that sets none.
constexpr double defaultFontSize = 16;
// Uses inside uses followed when text is scaled through them; real drawings
// nest two or three.
constexpr int mostUseLevels = 16;

// The elements that set glyphs.
bool setsText(std::string_view name) {
    return name == "text" || name == "tspan" || name == "textPath" || name == "tref";
}

Count sum(Count a, Count b, Count cap) {
    return a >= cap || b >= cap - a ? cap : a + b;
}

Count product(Count a, Count b, Count cap) {
    if (a == 0 || b == 0) {
        return 0;
    }
    return a >= cap || b >= cap || a > cap / b ? cap : std::min(a * b, cap);
}

using SVGDocumentText::inflated;
using SVGDocumentText::isReadableEncoding;
using SVGDocumentText::largestText;
using SVGDocumentText::startsAsXML;
using SVGGeometry::Affine;
using SVGGeometry::Box;
using SVGGeometry::lengthOf;
using SVGGeometry::transformOf;
using SVGHazards::drawableKernel;
using SVGHazards::largestFontSize;
using SVGMarkup::isSpace;
using SVGMarkup::localName;
using SVGMarkup::lowered;
using SVGMarkup::numberList;
using SVGMarkup::trimmed;
using SVGReferences::imports;
using SVGReferences::Reference;
using SVGReferences::referenceTo;
using SVGReferences::urlReferences;

// The text with the characters that end an attribute value or start markup
// written as references.
std::string escaped(std::string_view text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '"':
                result += "&quot;";
                break;
            default:
                result += c;
        }
    }
    return result;
}

// Elements that draw nothing where they stand, only when something refers
// to them.
bool drawsOnlyWhenReferenced(std::string_view name) {
    static const std::set<std::string_view> names{
        "defs",  "symbol",         "marker",         "pattern", "clipPath", "mask", "filter",
        "style", "linearGradient", "radialGradient", "script",  "title",    "desc", "metadata"};
    return names.contains(name);
}

// How many numbers path data or a point list holds: at least as many as
// the vertices that markers are drawn on.
Count numbersIn(std::string_view data) {
    Count numbers = 0;
    bool inNumber = false;
    for (const char c : data) {
        const bool digit = c >= '0' && c <= '9';
        if (digit && !inNumber) {
            ++numbers;
        }
        inNumber = digit || (inNumber && (c == '.' || c == 'e' || c == 'E'));
    }
    return numbers;
}

// How many numbers and commands path data holds: each is at least one
// step of work for the path's outline.
Count pathSteps(std::string_view data) {
    Count letters = 0;
    for (const char c : data) {
        if ((c >= 'A' && c <= 'Z' && c != 'E') || (c >= 'a' && c <= 'z' && c != 'e')) {
            ++letters;
        }
    }
    return numbersIn(data) + letters;
}

// `count` over `share` plus the square of `count` over `divisor`.
Count withSquare(Count count, Count share, Count divisor, Count cap) {
    const Count square = count > UINT32_MAX ? cap : count * count / divisor;
    return sum(count / share, std::min(square, cap), cap);
}

// A number attribute's value as a count of at least zero, or `fallback`
// when it does not read as one number.
Count countValue(std::string_view text, Count fallback) {
    const auto numbers = numberList(text, 1);
    if (!numbers || numbers->size() != 1 || !(numbers->front() >= 0)) {
        return numbers && numbers->size() == 1 ? 0 : fallback;
    }
    return numbers->front() >= 1e15 ? Count{1} << 50 : static_cast<Count>(numbers->front());
}

// The largest size a `font-size` or `font` value can give text, in pixels
// at 72 per inch, as absolute pixels and as a factor of the inherited
// size: every number in the value counts, so that a weight or line height
// in a `font` shorthand is taken for a size too, which only overstates.
struct FontSizes {
    double absolute = 0;
    double factor = 0;
};

FontSizes fontSizesIn(std::string_view value) {
    static const std::unordered_map<std::string_view, double> perUnit{
        {"", 1},    {"px", 1},     {"pt", 1},     {"pc", 12},
        {"in", 72}, {"cm", 28.35}, {"mm", 2.835}, {"q", 0.709}};
    static const std::unordered_map<std::string_view, double> relative{
        {"em", 1}, {"ex", 0.5}, {"ch", 1}, {"rem", 1}, {"%", 0.01}};
    FontSizes sizes;
    const std::string folded = lowered(value);
    if (folded.find("large") != std::string::npos) {
        sizes.absolute = 48;  // the largest keyword
        sizes.factor = 1.2;   // "larger"
    }
    std::size_t at = 0;
    while (at < folded.size()) {
        const std::size_t start = folded.find_first_of("+-.0123456789", at);
        if (start == std::string::npos) {
            break;
        }
        char* end = nullptr;
        const double number = std::fabs(std::strtod(folded.c_str() + start, &end));
        std::size_t unitEnd = static_cast<std::size_t>(end - folded.c_str());
        if (unitEnd == start) {
            at = start + 1;
            continue;
        }
        const std::size_t unitStart = unitEnd;
        while (unitEnd < folded.size() &&
               ((folded[unitEnd] >= 'a' && folded[unitEnd] <= 'z') || folded[unitEnd] == '%')) {
            ++unitEnd;
        }
        const std::string_view unit(folded.data() + unitStart, unitEnd - unitStart);
        if (!std::isfinite(number)) {
            at = unitEnd;
            continue;
        }
        if (const auto found = perUnit.find(unit); found != perUnit.end()) {
            sizes.absolute = std::max(sizes.absolute, number * found->second);
        } else if (const auto factor = relative.find(unit); factor != relative.end()) {
            sizes.factor = std::max(sizes.factor, number * factor->second);
        }
        at = std::max(unitEnd, start + 1);
    }
    return sizes;
}

// The value of every declaration among `declarations` of a property whose
// name starts with `property`.
template <typename Use>
void eachDeclaration(const std::vector<SVGMarkup::Declaration>& declarations,
                     std::string_view property, Use use) {
    for (const SVGMarkup::Declaration& declaration : declarations) {
        if (declaration.name.starts_with(property)) {
            use(declaration.value);
        }
    }
}

// The finite numbers in a value, by their size, added up and at most.
struct Magnitudes {
    double total = 0;
    double largest = 0;
};

Magnitudes magnitudesIn(std::string_view value) {
    const std::string text(value);
    Magnitudes magnitudes;
    std::size_t at = 0;
    while ((at = text.find_first_of(".0123456789", at)) != std::string::npos) {
        char* end = nullptr;
        const double number = std::fabs(std::strtod(text.c_str() + at, &end));
        at = std::max(static_cast<std::size_t>(end - text.c_str()), at + 1);
        if (std::isfinite(number)) {
            magnitudes.total += number;
            magnitudes.largest = std::max(magnitudes.largest, number);
        }
    }
    return magnitudes;
}

// How long one repeat of a dash pattern is; absent for none, which draws
// a solid line.
std::optional<double> dashPeriod(std::string_view value) {
    const double period = magnitudesIn(value).total;
    return period > 0 && std::isfinite(period) ? std::optional(period) : std::nullopt;
}

using SVGMarkup::attribute;

// The value of a pseudo-attribute of a processing instruction such as
// `<?xml-stylesheet href="a.css"?>`.
std::optional<std::string_view> pseudoAttribute(std::string_view instruction,
                                                std::string_view name) {
    for (std::size_t at = instruction.find(name); at != std::string_view::npos;
         at = instruction.find(name, at + 1)) {
        std::size_t cursor = at + name.size();
        while (cursor < instruction.size() && isSpace(instruction[cursor])) {
            ++cursor;
        }
        if (cursor >= instruction.size() || instruction[cursor] != '=') {
            continue;
        }
        ++cursor;
        while (cursor < instruction.size() && isSpace(instruction[cursor])) {
            ++cursor;
        }
        if (cursor < instruction.size() &&
            (instruction[cursor] == '"' || instruction[cursor] == '\'')) {
            const std::size_t end = instruction.find(instruction[cursor], cursor + 1);
            if (end != std::string_view::npos) {
                return instruction.substr(cursor + 1, end - cursor - 1);
            }
        }
    }
    return std::nullopt;
}

// Every file and document a reader must fetch as it reads: style sheets
// and included files, which become part of the document read.
class Sources {
public:
    // The bytes at the reference as the parser sees them, inflated when
    // compressed, with a key naming the file (empty for data); absent when
    // there are none to read. A name is looked for beside `base`, the file
    // it is read in, as librsvg looks for it; beside the drawing when empty.
    struct Fetched {
        std::string text;
        std::string key;
    };
    virtual std::optional<Fetched> fetch(const Reference& reference, const std::string& base) = 0;
    // Why the document cannot be drawn, found while fetching.
    virtual void refuse(std::string reason) = 0;

protected:
    ~Sources() = default;
};

// Whether a filter property holds a filter function (`blur(4px)`), whose
// reach is not read here, beside its references.
bool holdsFilterFunction(std::string_view value) {
    std::string rest = lowered(value);
    for (std::size_t at = 0; (at = rest.find("url(", at)) != std::string::npos;) {
        const std::size_t end = rest.find(')', at + 4);
        rest.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    return rest.find('(') != std::string::npos;
}

struct Element {
    std::string name;
    std::vector<std::size_t> children;
    std::vector<Reference> references;
    Count cost = 1;        // of drawing the element itself, its text aside
    Count characters = 0;  // of a text, with those of its spans
    Box own;               // what its own geometry covers, in its user space
    Affine transform;
    double outerScale = 1;  // its user space's scale in the document's
    double outerStretch = 1;  // the most its user space stretches a length in the document's
    double ownStretch = 1;    // the most its own transform and viewBox stretch its children
    double fontSize = 0;      // the largest its text can be, in its user space, set or inherited
    // A `use`'s place, and a filter's region in user space when it gives one;
    // a marker's or a pattern's size.
    double x = 0, y = 0;
    std::optional<double> width, height;
    bool userSpaceRegion = false;
    // The viewBox of an element that sets a viewport (svg, symbol, marker,
    // pattern): its width and height, and whether it is fitted whole into
    // the viewport (preserveAspectRatio's meet) rather than stretched.
    std::optional<std::pair<double, double>> viewBox;
    bool meets = true;
    double viewportStretch = 1;  // how much its viewBox is stretched where it stands
    // A marker's size in stroke widths; a pattern's tile, or its content,
    // in fractions of the box of what it fills.
    bool relativeSize = false;
    bool relativeContent = false;
    double patternStretch = 1;  // of a pattern's patternTransform
    // A filter's effects' reach added up, in its primitive units (the user
    // space of what it filters); absent when it cannot be told.
    std::optional<double> filterReach = 0;
    // Whether its filter property holds what this reading does not follow:
    // a filter function, or an address that names no filter it reads.
    bool filterUnread = false;
    // The innermost filter element it is inside, and how many levels deep.
    std::optional<std::size_t> inFilter;
    std::size_t filterDepth = 0;
};

// How much a viewport of `width` × `height` stretches what the viewBox of
// `element` holds, at most; a side not known counts as not stretched.
double fitted(const Element& element, std::optional<double> width, std::optional<double> height) {
    if (!element.viewBox) {
        return 1;
    }
    const auto [boxWidth, boxHeight] = *element.viewBox;
    const std::optional<double> across =
        width ? std::optional(std::fabs(*width / boxWidth)) : std::nullopt;
    const std::optional<double> down =
        height ? std::optional(std::fabs(*height / boxHeight)) : std::nullopt;
    if (across && down) {
        return element.meets ? std::min(*across, *down) : std::max(*across, *down);
    }
    return across ? *across : down.value_or(1);
}

// Reads a document's elements, their ids and their references, expanding
// the entities its internal subset declares as the XML parser does.
class Reader final : public SVGMarkup::Walker {
public:
    // More elements than `cap` count as too large, however they are drawn.
    // `key` names the file read, for includes that come back to it; empty
    // for data. `base` is the file whose folder the names in its sheets and
    // includes are looked in (see Sources); those of the files it includes
    // too, as librsvg reads an included file as part of the document.
    Reader(Count cap, Sources& sources, std::string key, std::string base)
        : cap_(cap), sources_(sources), including_{std::move(key)}, base_(std::move(base)) {}

    std::vector<Element> elements;
    std::vector<std::size_t> roots;
    std::unordered_map<std::string, std::size_t> ids;
    std::vector<Reference> sheetReferences;  // made in style sheets
    Count places = 0;                        // elements, and the vertices past one each
    bool tooLarge = false;  // too many elements, or entities expanded past every bound
    std::optional<std::string> hazard;
    std::string rootAlone;
    // How far, in the root's user units, a filter moves what an element
    // draws, anywhere it is drawn; absent when that cannot be told. Set by
    // `scaleThroughUses`, as is whether any element names a filter element.
    std::optional<double> filterReach = 0;
    bool filtered = false;

    // Whether its entities nest deeper than libxml2 reads.
    bool entitiesTooDeep() const { return entities_.tooDeep(); }

    void read(std::string_view text, int depth = 0) {
        SVGMarkup::walk(text, *this, entities_, depth);
        tooLarge = tooLarge || entities_.exhausted();
        if (depth == 0 && including_.size() == 1 && !styleText_.empty()) {
            sheet(std::exchange(styleText_, {}), 0, base_);  // a style element left open
        }
    }

    bool stopped() const override { return tooLarge || entities_.exhausted(); }

    void start(const SVGMarkup::StartTag& tag, int depth) override {
        if (tag.after - tag.at > SVGMarkup::longestTag) {
            refuseTooLong();
            return;
        }
        Element element{.name = std::string(SVGMarkup::localName(tag.name))};
        std::vector<std::pair<std::string, std::string>> attributes;
        attributes.reserve(tag.attributes.size());
        for (const SVGMarkup::Attribute& attribute : tag.attributes) {
            attributes.emplace_back(attribute.name, decoded(attribute.value, depth));
            if (attributes.back().second.size() > SVGMarkup::longestTag) {
                refuseTooLong();
                return;
            }
        }
        add(std::move(element), attributes, tag.closed, depth);
    }

    void end(std::string_view) override {
        if (open_.empty()) {
            return;
        }
        if (elements[open_.back()].name == "style") {
            sheet(std::exchange(styleText_, {}), 0, base_);
        }
        if (!openTexts_.empty() && openTexts_.back() == open_.back()) {
            openTexts_.pop_back();
        }
        open_.pop_back();
        openFontSizes_.pop_back();
        openDashes_.pop_back();
        openDrawnContent_.pop_back();
    }

    // Text inside a style element holds a style sheet, read whole once the
    // element ends; inside a text element, characters to lay out.
    void characters(std::string_view text) override {
        if (!open_.empty() && elements[open_.back()].name == "style") {
            styleText_.append(text);
        }
        if (!openTexts_.empty()) {
            Count count = 0;
            for (const char c : text) {
                count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
            }
            Element& owner = elements[openTexts_.front()];
            owner.characters = sum(owner.characters, count, cap_);
            // Glyph outlines run about twice the size of each character.
            const double outline =
                double(count) * 2 *
                (openFontSizes_.empty() ? defaultFontSize : openFontSizes_.back());
            outlines_ += outline;
            if (!openDashes_.empty() && openDashes_.back()) {
                dashes_ += outline / *openDashes_.back();
            }
        }
    }

    void instruction(std::string_view target, std::string_view content, int depth) override {
        if (target != "xml-stylesheet") {
            return;
        }
        if (const auto href = pseudoAttribute(content, "href")) {
            if (const auto reference = referenceTo(decoded(*href, depth), 1)) {
                importSheet(*reference, 1, base_);
            }
        }
    }

private:
    Count cap_;
    Sources& sources_;
    // The files being included, the document's own first.
    std::vector<std::string> including_;
    std::string base_;
    std::set<std::string> sheetsRead_;
    SVGMarkup::Entities entities_{largestText, SVGMarkup::deepestEntity};
    std::string styleText_;  // of the style element open, read so far
    std::vector<std::size_t> open_;
    std::vector<std::size_t> openTexts_;
    std::vector<double> openFontSizes_;  // the largest each open element can give its text
    // The shortest dash pattern each open element strokes with, if any.
    std::vector<std::optional<double>> openDashes_;
    std::optional<double> sheetDash_;
    double widestStroke_ = 0;
    double outlines_ = 0;  // at least as long as every outline, in user units
    double dashes_ = 0;    // at least as many as the dashed outlines are cut into
    FontSizes sheetFontSizes_;
    double largestFont_ = defaultFontSize;
    double largestStretch_ = 1;  // of any element's user space
    bool sheetFilters_ = false;  // whether a style sheet sets a filter
    // Whether a style sheet sets a property that layers what it draws, and
    // whether the document has content drawn by a pattern, marker or mask,
    // in which such a layer is as large as the part drawn.
    bool sheetLayers_ = false;
    bool hasDrawnContent_ = false;
    // Why drawing only a part of the document could differ from drawing all
    // of it where the part shows, as far as this reading cannot follow; empty
    // when it follows everything.
    std::string unfollowed_;
    // Whether each open element is, or is inside, what a pattern, marker or
    // mask draws.
    std::vector<bool> openDrawnContent_;
    // What each filter element holds, read so far, by the filter's index.
    std::unordered_map<std::size_t, SVGFilterReach::Reading> filterReadings_;
    std::size_t deepest_ = 0;

    // A style sheet, in a style element or imported: its rules are not
    // matched to elements, so what they set counts for every one. Sheets it
    // imports are read in turn, each once, looked for beside `base`: the
    // sheet's own file, or the document's for a style element.
    void sheet(std::string_view text, std::size_t depth, const std::string& base) {
        urlReferences(text, 1, sheetReferences);
        const std::vector<SVGMarkup::Declaration> declarations = SVGMarkup::sheetDeclarations(text);
        eachDeclaration(declarations, "font", [&](std::string_view value) {
            const FontSizes sizes = fontSizesIn(value);
            sheetFontSizes_.absolute = std::max(sheetFontSizes_.absolute, sizes.absolute);
            sheetFontSizes_.factor = std::max(sheetFontSizes_.factor, sizes.factor);
        });
        eachDeclaration(declarations, "filter", [&](std::string_view) { sheetFilters_ = true; });
        for (const SVGMarkup::Declaration& declaration : declarations) {
            switch (SVGMarkup::roleOf(declaration.name)) {
                case SVGMarkup::Role::inert:
                    break;
                case SVGMarkup::Role::layers:
                    sheetLayers_ = true;
                    break;
                case SVGMarkup::Role::moves:
                case SVGMarkup::Role::unknown:
                    unfollow("a style sheet sets " + declaration.name);
                    break;
            }
        }
        eachDeclaration(declarations, "stroke-width", [&](std::string_view value) {
            widestStroke_ = std::max(widestStroke_, magnitudesIn(value).largest);
        });
        eachDeclaration(declarations, "stroke-dasharray", [&](std::string_view value) {
            if (const auto period = dashPeriod(value)) {
                sheetDash_ = std::min(sheetDash_.value_or(*period), *period);
            }
        });
        for (const Reference& imported : imports(text)) {
            importSheet(imported, depth + 1, base);
        }
    }

    void importSheet(const Reference& reference, std::size_t depth, const std::string& base) {
        if (depth > deepestInclude) {
            sources_.refuse("its style sheets import one another more than " +
                            std::to_string(deepestInclude) + " deep.");
            return;
        }
        const auto fetched = sources_.fetch(reference, base);
        if (!fetched || !counted(fetched->text.size()) ||
            (!fetched->key.empty() && !sheetsRead_.insert(fetched->key).second)) {
            return;
        }
        sheet(fetched->text, depth, fetched->key.empty() ? base : fetched->key);
    }

    // Counts text brought in by files against the bound; false past it.
    bool counted(std::size_t size) {
        tooLarge = tooLarge || !entities_.counted(size);
        return !tooLarge;
    }

    // An xi:include: the file's document in the element's place, or its
    // characters where `parse="text"`. One that returns to a file on the
    // chain would include itself without end.
    void include(const std::vector<std::pair<std::string, std::string>>& attributes, int depth) {
        const std::string* href = attribute(attributes, "href");
        const std::string* parse = attribute(attributes, "parse");
        const bool asText = parse != nullptr && trimmed(*parse) == "text";
        std::optional<Reference> reference =
            href == nullptr || trimmed(*href).empty() ? Reference{} : referenceTo(*href, 1);
        if (reference && !reference->isData && reference->file.empty()) {
            if (!asText) {
                sources_.refuse("it includes itself (xi:include).");
            }
            return;
        }
        if (!reference) {
            return;
        }
        const auto fetched = sources_.fetch(*reference, base_);
        if (!fetched || !counted(fetched->text.size())) {
            return;
        }
        if (asText) {
            characters(fetched->text);
            return;
        }
        if (!fetched->key.empty() &&
            std::find(including_.begin(), including_.end(), fetched->key) != including_.end()) {
            sources_.refuse("it includes itself (xi:include), directly or through other files.");
            return;
        }
        if (including_.size() > deepestInclude) {
            sources_.refuse("its files include one another (xi:include) more than " +
                            std::to_string(deepestInclude) + " deep.");
            return;
        }
        if (!startsAsXML(fetched->text)) {
            return;
        }
        if (!isReadableEncoding(fetched->text)) {
            sources_.refuse(
                "a file it includes is not saved as UTF-8, ASCII or ISO 8859, so "
                "what it draws cannot be counted.");
            return;
        }
        including_.push_back(fetched->key);
        read(fetched->text, depth);
        including_.pop_back();
    }

    // An attribute value with its references to characters and entities
    // replaced.
    std::string decoded(std::string_view raw, int depth) {
        std::string value = entities_.attributeValue(raw, depth).text;
        tooLarge = tooLarge || entities_.exhausted();
        return value;
    }

    // libxml2 refuses the whole document at a tag past its limit: refused
    // here as it is read, before any of it is counted.
    void refuseTooLong() {
        sources_.refuse(
            "a tag in it, with what its entities stand for, is longer than the 10,000,000 "
            "bytes librsvg's XML reader reads.");
        tooLarge = true;
    }

    // The largest font size the element can give its text in its own user
    // space, its style sheets aside.
    double fontSizeOf(const std::vector<std::pair<std::string, std::string>>& attributes) {
        const double inherited = openFontSizes_.empty() ? defaultFontSize : openFontSizes_.back();
        double size = inherited;
        const auto consider = [&](std::string_view value) {
            const FontSizes sizes = fontSizesIn(value);
            size = std::max({size, sizes.absolute, inherited * sizes.factor});
        };
        for (const auto& [name, value] : attributes) {
            if (name == "font-size" || name == "font") {
                consider(value);
            } else if (name == "style") {
                eachDeclaration(SVGMarkup::styleDeclarations(value), "font", consider);
            }
        }
        return size;
    }

    // The shortest dash pattern the element strokes with, if any, with its
    // outline counted into the dashes it is cut into; stroke widths are
    // kept.
    std::optional<double> strokeOf(
        const std::vector<std::pair<std::string, std::string>>& attributes) {
        static const std::set<std::string_view> geometry{
            "d",      "points", "x",  "y",  "x1", "x2", "y1", "y2",         "width",
            "height", "r",      "rx", "ry", "cx", "cy", "dx", "pathLength", "viewBox"};
        std::optional<double> dash = openDashes_.empty() ? std::nullopt : openDashes_.back();
        const auto dashedBy = [&](std::string_view value) {
            if (const auto period = dashPeriod(value)) {
                dash = std::min(dash.value_or(*period), *period);
            }
        };
        const auto widenedBy = [&](std::string_view value) {
            widestStroke_ = std::max(widestStroke_, magnitudesIn(value).largest);
        };
        double outline = 0;
        for (const auto& [name, value] : attributes) {
            if (geometry.contains(name)) {
                outline += magnitudesIn(value).total;
            } else if (name == "stroke-dasharray") {
                dashedBy(value);
            } else if (name == "stroke-width") {
                widenedBy(value);
            } else if (name == "style") {
                const auto declarations = SVGMarkup::styleDeclarations(value);
                eachDeclaration(declarations, "stroke-dasharray", dashedBy);
                eachDeclaration(declarations, "stroke-width", widenedBy);
            }
        }
        // Bounds at least the length of any outline: the sum of the
        // coordinates' sizes, doubled for the way back.
        outlines_ += 2 * outline;
        if (dash) {
            dashes_ += 2 * outline / *dash;
        }
        return dash;
    }

public:
    // Why cairo would take minutes to stroke the document: a line too wide,
    // or outlines cut into too many dashes, with a style sheet's dashes
    // applied to every outline. Absent when neither. Call once the document
    // is read.
    std::optional<std::string> strokeHazard() const {
        return SVGHazards::strokeHazard(widestStroke_,
                                        dashes_ + (sheetDash_ ? outlines_ / *sheetDash_ : 0));
    }

    // Whether the document's text can reach a font size too large for
    // librsvg, as the transforms around it scale it, with its style sheets'
    // sizes applied to every element at every depth and at the largest
    // scale any is drawn at (rules are not matched to elements). Call once
    // the document is read.
    bool hasTooLargeFont() const {
        double largest = std::max(largestFont_, sheetFontSizes_.absolute * largestStretch_);
        if (sheetFontSizes_.factor > 1) {
            for (std::size_t level = 0; level <= deepest_ && largest <= largestFontSize; ++level) {
                largest *= sheetFontSizes_.factor;
            }
        }
        return !(largest <= largestFontSize);
    }

    // Text drawn through `use` is as large as the use's own user space
    // stretches it, with the referenced element's transforms (and those of
    // the uses inside it) on top, and a size it inherits from the use; a
    // symbol's or an svg's viewBox is stretched onto the viewport the use
    // gives it. Text in a marker or a pattern is drawn as large as the
    // marker's stroke width and viewBox, or the pattern's tile, content
    // units and patternTransform, stretch it in the user space of what it
    // marks or fills. A filter's reach is stretched the same way, from the
    // user space of what it filters to the root's (`filterReach`). Call once
    // the document is read, before `hasTooLargeFont`.
    void scaleThroughUses() {
        struct Reach {
            double font = 0;     // the largest text, in the user space around the element
            double stretch = 0;  // the most that space is stretched inside it
            double filter = 0;   // the farthest a filter inside it moves what it draws there
            bool operator==(const Reach&) const = default;
        };
        bool filtersKnown =
            !sheetFilters_ && unfollowed_.empty() && !(sheetLayers_ && hasDrawnContent_);
        // The reach of the element's own filters, in its user space: each in
        // a list works on what the one before it drew, so their reaches add up.
        const auto ownFilter = [&](const Element& element) {
            double reach = 0;
            filtersKnown = filtersKnown && !element.filterUnread;
            for (const Reference& reference : element.references) {
                if (element.name == "use" && (!reference.file.empty() || reference.isData)) {
                    filtersKnown = false;  // what it draws of another document is not read here
                }
                if (!reference.isFilter) {
                    continue;
                }
                if (!reference.file.empty() || reference.isData) {
                    filtersKnown = false;
                    continue;
                }
                const auto found = ids.find(reference.id);
                if (found == ids.end() || elements[found->second].name != "filter") {
                    filtersKnown = false;  // read otherwise than librsvg reads it, maybe
                    continue;
                }
                const std::optional<double> spread = elements[found->second].filterReach;
                filtersKnown = filtersKnown && spread.has_value();
                reach += spread.value_or(0);
                filtered = true;
            }
            return reach;
        };
        const auto targetOf = [&](const Reference& reference) -> std::optional<std::size_t> {
            if (reference.file.empty() && !reference.isData && !reference.isFilter) {
                if (const auto found = ids.find(reference.id); found != ids.end()) {
                    return found->second;
                }
            }
            return std::nullopt;
        };
        // librsvg gives a symbol all of the use's viewport whatever size the
        // symbol sets itself; readers of SVG 2 take the symbol's own.
        const auto viewportOf = [&](const Element& use, const Element& target) {
            if (target.name != "symbol" && target.name != "svg") {
                return 1.0;
            }
            const auto side = [&](std::optional<double> used, std::optional<double> own,
                                  std::optional<double> whole) -> std::optional<double> {
                if (used) {
                    return used;
                }
                if (target.name == "svg" || !own || !whole) {
                    return own ? own : whole;
                }
                return std::max(*own, *whole);
            };
            const double drawn = fitted(target, side(use.width, target.width, wholeWidth()),
                                        side(use.height, target.height, wholeHeight()));
            // A nested svg's own viewport is in its reach already.
            return target.viewportStretch > 0 ? drawn / target.viewportStretch : drawn;
        };
        const auto markedOrFilled = [&](const Element& element, const Element& target) {
            if (target.name == "marker") {
                const double stroke = target.relativeSize ? std::max(1.0, widestStroke_) : 1.0;
                return stroke * fitted(target, target.width, target.height);
            }
            // What the pattern fills, or the root's viewport when its box
            // is not known here.
            std::optional<double> boxWidth = wholeWidth();
            std::optional<double> boxHeight = wholeHeight();
            if (!element.own.empty && !element.own.unknown) {
                boxWidth = element.own.x1 - element.own.x0;
                boxHeight = element.own.y1 - element.own.y0;
            }
            const auto tile = [&](std::optional<double> side,
                                  std::optional<double> box) -> std::optional<double> {
                if (!target.relativeSize || !side) {
                    return side;
                }
                return box ? std::optional(*side * *box) : std::nullopt;
            };
            double content = 1;
            if (target.viewBox) {
                content =
                    fitted(target, tile(target.width, boxWidth), tile(target.height, boxHeight));
            } else if (target.relativeContent) {
                content = std::max(boxWidth.value_or(1), boxHeight.value_or(1));
            }
            return target.patternStretch * content;
        };
        // What the element draws of other elements: through a use, or as
        // the markers and patterns it is drawn with.
        const auto drawnThrough = [&](const Element& element, const std::vector<Reach>& reaches) {
            Reach drawn;
            for (const Reference& reference : element.references) {
                const auto target = targetOf(reference);
                if (!target) {
                    continue;
                }
                const Element& other = elements[*target];
                const Reach& reach = reaches[*target];
                if (element.name == "use") {
                    const double inherited = reach.font > 0 ? element.fontSize * reach.stretch : 0;
                    const double viewport = viewportOf(element, other);
                    drawn.font = std::max(drawn.font, std::max(reach.font, inherited) * viewport);
                    drawn.stretch = std::max(drawn.stretch, reach.stretch * viewport);
                    drawn.filter = std::max(drawn.filter, reach.filter * viewport);
                    // A use draws the first element it names.
                    break;
                }
                if (other.name == "marker" || other.name == "pattern") {
                    const double scale = markedOrFilled(element, other);
                    drawn.font = std::max(drawn.font, reach.font * scale);
                    drawn.stretch = std::max(drawn.stretch, reach.stretch * scale);
                    drawn.filter = std::max(drawn.filter, reach.filter * scale);
                } else if (reach.filter > 0) {
                    // A filter in a mask or drawn by a filter's image, in a
                    // space this does not follow.
                    filtersKnown = false;
                }
            }
            return drawn;
        };
        // Children follow their parents in `elements`: from the last back,
        // an element's children are reached before it. Each pass follows one
        // more level of uses inside uses; a cycle only grows until the last.
        std::vector<Reach> reaches(elements.size());
        bool changed = true;
        for (int pass = 0; pass < mostUseLevels && changed; ++pass) {
            changed = false;
            for (std::size_t index = elements.size(); index-- > 0;) {
                const Element& element = elements[index];
                Reach reach{setsText(element.name) ? element.fontSize : 0, 1, 0};
                for (const std::size_t child : element.children) {
                    reach.font = std::max(reach.font, reaches[child].font);
                    reach.stretch = std::max(reach.stretch, reaches[child].stretch);
                    reach.filter = std::max(reach.filter, reaches[child].filter);
                }
                const Reach used = drawnThrough(element, reaches);
                reach.font = std::max(reach.font, used.font);
                reach.stretch = std::max(reach.stretch, used.stretch);
                reach.filter = std::max(reach.filter, used.filter);
                // A filter works on what its element draws, filtered already
                // by the filters inside it: their reaches add up.
                reach.filter += ownFilter(element);
                reach.font *= element.ownStretch;
                reach.stretch *= element.ownStretch;
                reach.filter *= element.ownStretch;
                changed = changed || !(reach == reaches[index]);
                reaches[index] = reach;
            }
        }
        // Uses nested deeper than the passes follow, or going round in a
        // circle that stretches, reach farther than told.
        filtersKnown = filtersKnown && !changed;
        filterReach = 0;
        for (const std::size_t root : roots) {
            if (filtersKnown && std::isfinite(reaches[root].filter)) {
                filterReach = std::max(*filterReach, reaches[root].filter);
            } else {
                filterReach.reset();
                break;
            }
        }
        for (const Element& element : elements) {
            const Reach used = drawnThrough(element, reaches);
            largestFont_ = std::max(largestFont_, element.outerStretch * used.font);
            largestStretch_ = std::max(largestStretch_, element.outerStretch * used.stretch);
        }
    }

    // Weighs each filter by the share of the drawing it covers: a blur on
    // a small symbol drawn a hundred times works on a hundred small
    // regions, not on the whole drawing a hundred times. A filter's region
    // is its element's bounds grown as the filter says (by a fifth when it
    // says nothing), or the region it gives in user space; the element's
    // user space is scaled as its ancestors' transforms scale it, though
    // not as the `use` elements that draw it do. Call once the document is
    // read.
    void weighFilters() {
        if (elements.empty() || elements[0].name != "svg") {
            return;
        }
        const Element& root = elements[0];
        double drawing = root.width && root.height ? *root.width * *root.height : 0;
        if (const auto viewBox = viewBox_) {
            drawing = *viewBox;
        }
        if (!(drawing > 0) || !std::isfinite(drawing)) {
            return;
        }
        std::vector<std::optional<Box>> bounds(elements.size());
        std::vector<bool> measuring(elements.size(), false);
        for (Element& element : elements) {
            for (Reference& reference : element.references) {
                if (!reference.isFilter || !reference.file.empty() || reference.isData) {
                    continue;
                }
                const auto filter = ids.find(reference.id);
                if (filter == ids.end() || elements[filter->second].name != "filter") {
                    continue;
                }
                const Element& region = elements[filter->second];
                const std::size_t index = static_cast<std::size_t>(&element - elements.data());
                double area = 0;
                if (region.userSpaceRegion && region.width && region.height) {
                    area = std::fabs(*region.width * *region.height);
                } else {
                    const Box box = boundsOf(index, bounds, measuring, 0);
                    if (box.unknown) {
                        continue;
                    }
                    area = box.area() * region.width.value_or(1.2) * region.height.value_or(1.2);
                }
                area *= element.outerScale * element.outerScale;
                if (std::isfinite(area)) {
                    reference.share = std::clamp(area / drawing, leastFilterShare, 1.0);
                }
            }
        }
    }

private:
    std::optional<double> viewBox_;  // the root's area in user units

    // The element's bounds in its user space, with what it draws in place
    // and through `use`; unknown where they cannot be told without laying
    // out text or following references too deep.
    Box boundsOf(std::size_t index, std::vector<std::optional<Box>>& bounds,
                 std::vector<bool>& measuring, int depth) {
        if (bounds[index]) {
            return *bounds[index];
        }
        if (measuring[index] || depth > 64) {
            return Box::unknowable();
        }
        measuring[index] = true;
        const Element& element = elements[index];
        Box box = element.own;
        for (const std::size_t child : element.children) {
            if (!drawsOnlyWhenReferenced(elements[child].name)) {
                box |=
                    elements[child].transform.mapped(boundsOf(child, bounds, measuring, depth + 1));
            }
        }
        if (element.name == "use") {
            for (const Reference& reference : element.references) {
                if (!reference.file.empty() || reference.isData) {
                    box = Box::unknowable();
                    continue;
                }
                const auto found = ids.find(reference.id);
                if (found == ids.end() || reference.isFilter) {
                    continue;
                }
                const Element& target = elements[found->second];
                Box drawn = target.name == "symbol" || target.name == "svg"
                                ? (element.width && element.height
                                       ? Box::of(0, 0, *element.width, *element.height)
                                       : Box::unknowable())
                                : target.transform.mapped(
                                      boundsOf(found->second, bounds, measuring, depth + 1));
                box |= Affine{1, 0, 0, 1, element.x, element.y}.mapped(drawn);
            }
        }
        measuring[index] = false;
        bounds[index] = box;
        return box;
    }

    // What drawing the element costs by itself, beside its text.
    Count ownCost(std::string_view name,
                  const std::vector<std::pair<std::string, std::string>>& attributes) {
        Count cost = 1;
        for (const auto& [key, value] : attributes) {
            if (key == "d" || key == "points") {
                cost =
                    sum(cost,
                        withSquare(pathSteps(value), pathStepsPerElement, pathSquareDivisor, cap_),
                        cap_);
            }
        }
        cost = sum(cost, curveCost(name, attributes), cap_);
        if (!name.starts_with("fe")) {
            return cost;
        }
        cost = sum(cost, filterEffectCost, cap_);
        const auto valueOf = [&](std::string_view key) {
            const std::string* value = attribute(attributes, key);
            return value == nullptr ? std::string_view() : std::string_view(*value);
        };
        if (name == "feGaussianBlur") {
            cost = sum(cost, blurCost, cap_);
        } else if (name == "feTurbulence") {
            cost = sum(cost, product(countValue(valueOf("numOctaves"), 1), octaveCost, cap_), cap_);
        } else if (name == "feMorphology") {
            const auto radii = numberList(valueOf("radius"), 2);
            Count across = 0;
            if (radii && !radii->empty()) {
                for (const double radius : {radii->front(), radii->back()}) {
                    across =
                        sum(across, radius >= 1e15 ? cap_ : Count(std::max(radius, 0.0)) + 1, cap_);
                }
            }
            cost = sum(cost, product(across, radiusCost, cap_), cap_);
        } else if (name == "feTile") {
            // librsvg panics tiling an input whose region is empty, which the
            // filter's regions and any transform decide only as it draws.
            hazard =
                "its filter tiles (feTile), which librsvg cannot always draw without ending "
                "the process.";
        } else if (name == "feConvolveMatrix") {
            const std::optional<Count> cells = drawableKernel(attributes);
            if (!cells) {
                hazard =
                    "its convolution filter (feConvolveMatrix) is larger than 20 × 20 or its "
                    "kernelMatrix does not hold as many numbers as its order gives.";
            }
            cost = sum(cost, product(cells.value_or(0), kernelCost, cap_), cap_);
        }
        return cost;
    }

    // What cutting the element's curves into lines costs: grows with their
    // size.
    Count curveCost(std::string_view name,
                    const std::vector<std::pair<std::string, std::string>>& attributes) const {
        double curves = 0;
        double size = 0;
        const auto sized = [&](const char* key) {
            if (const std::string* value = attribute(attributes, key)) {
                size = std::max(size, magnitudesIn(*value).largest);
            }
        };
        if (name == "circle" || name == "ellipse" || name == "rect") {
            curves = 4;
            for (const char* key : {"r", "rx", "ry"}) {
                sized(key);
            }
        } else if (name == "path") {
            if (const std::string* data = attribute(attributes, "d")) {
                for (const char c : *data) {
                    curves += std::string_view("CcSsQqTtAa").find(c) != std::string_view::npos;
                }
                size = magnitudesIn(*data).largest;
            }
        }
        const double cost = curves * std::sqrt(std::min(size, 1e30)) / curveSizeDivisor;
        return cost >= double(cap_) ? cap_ : Count(cost);
    }

    // What the element's own geometry covers in its user space, and its
    // transform.
    void placeGeometry(Element& element, const SVGMarkup::Properties& properties,
                       const std::vector<std::pair<std::string, std::string>>& attributes) {
        const auto number = [&](const char* key) { return lengthOf(attribute(attributes, key)); };
        const auto zero = [&](const char* key) { return number(key).value_or(0); };
        if (const auto transform = properties["transform"]) {
            bool unread = false;
            element.transform = transformOf(*transform, &unread);
            if (unread) {
                unfollow("a transform cannot be read");
            }
        }
        const std::string& name = element.name;
        element.x = zero("x");
        element.y = zero("y");
        element.width = number("width");
        element.height = number("height");
        if (name == "rect" || name == "image" || name == "foreignObject") {
            element.own = element.width && element.height
                              ? Box::of(element.x, element.y, *element.width, *element.height)
                              : (name == "rect" ? Box() : Box::unknowable());
        } else if (name == "circle") {
            const double r = zero("r");
            element.own = Box::of(zero("cx") - r, zero("cy") - r, 2 * r, 2 * r);
        } else if (name == "ellipse") {
            const double rx = zero("rx"), ry = zero("ry");
            element.own = Box::of(zero("cx") - rx, zero("cy") - ry, 2 * rx, 2 * ry);
        } else if (name == "line") {
            element.own =
                Box::of(zero("x1"), zero("y1"), zero("x2") - zero("x1"), zero("y2") - zero("y1"));
        } else if (name == "polyline" || name == "polygon") {
            const std::string* points = attribute(attributes, "points");
            const auto numbers = points ? numberList(*points, SIZE_MAX) : std::nullopt;
            if (numbers) {
                for (std::size_t at = 0; at + 1 < numbers->size(); at += 2) {
                    element.own |= Box::of((*numbers)[at], (*numbers)[at + 1], 0, 0);
                }
            }
        } else if (name == "path") {
            if (const std::string* data = attribute(attributes, "d")) {
                try {
                    const Rect box = SVGPath::parse(*data).controlBox();
                    if (!box.isNull()) {
                        element.own = Box::of(box.minX(), box.minY(), box.width(), box.height());
                    }
                } catch (const KeltoError&) {
                    element.own = Box::unknowable();  // drawn up to the fault
                }
            }
        } else if (name == "text" || name == "textPath") {
            element.own = Box::unknowable();
        } else if (name == "filter") {
            const std::string* units = attribute(attributes, "filterUnits");
            element.userSpaceRegion = units != nullptr && trimmed(*units) == "userSpaceOnUse";
            for (const auto& [key, side] :
                 {std::pair{"width", &element.width}, std::pair{"height", &element.height}}) {
                const std::string* value = attribute(attributes, key);
                if (value != nullptr && !element.userSpaceRegion) {
                    const auto fraction = magnitudesIn(*value).largest;
                    *side = value->find('%') != std::string::npos ? fraction / 100 : fraction;
                }
            }
        }
    }

    // The viewport of an element that sets one: its viewBox, how it is
    // fitted, and for a marker or pattern the units of its size.
    void placeViewport(Element& element,
                       const std::vector<std::pair<std::string, std::string>>& attributes) const {
        const std::string& name = element.name;
        if (name != "svg" && name != "symbol" && name != "marker" && name != "pattern") {
            return;
        }
        const std::string* viewBox = attribute(attributes, "viewBox");
        const auto numbers = viewBox ? numberList(*viewBox, 4) : std::nullopt;
        // A viewBox without area disables the element.
        if (numbers && numbers->size() == 4 && (*numbers)[2] > 0 && (*numbers)[3] > 0) {
            element.viewBox = std::pair{(*numbers)[2], (*numbers)[3]};
        }
        if (const std::string* fit = attribute(attributes, "preserveAspectRatio")) {
            const std::string folded = lowered(*fit);
            element.meets =
                folded.find("slice") == std::string::npos && !trimmed(folded).starts_with("none");
        }
        const auto units = [&](const char* key) {
            const std::string* value = attribute(attributes, key);
            return value == nullptr ? std::string_view() : trimmed(*value);
        };
        if (name == "marker") {
            element.relativeSize = units("markerUnits") != "userSpaceOnUse";
            element.width = lengthOf(attribute(attributes, "markerWidth")).value_or(3);
            element.height = lengthOf(attribute(attributes, "markerHeight")).value_or(3);
        } else if (name == "pattern") {
            element.relativeSize = units("patternUnits") != "userSpaceOnUse";
            element.relativeContent = units("patternContentUnits") == "objectBoundingBox";
            if (const std::string* transform = attribute(attributes, "patternTransform")) {
                element.patternStretch = transformOf(*transform).stretch();
            }
            for (const auto& [key, side] :
                 {std::pair{"width", &element.width}, std::pair{"height", &element.height}}) {
                const std::string* value = attribute(attributes, key);
                if (value != nullptr && element.relativeSize) {
                    const auto fraction = magnitudesIn(*value).largest;
                    *side = value->find('%') != std::string::npos ? fraction / 100 : fraction;
                }
            }
        }
    }

    // A filter's reach, read with everything inside it as it comes.
    void spreadFilter(Element& element, std::size_t index,
                      const std::vector<std::pair<std::string, std::string>>& attributes) {
        if (!open_.empty()) {
            const Element& parent = elements[open_.back()];
            if (parent.name == "filter") {
                element.inFilter = open_.back();
                element.filterDepth = 1;
            } else if (parent.inFilter) {
                element.inFilter = parent.inFilter;
                element.filterDepth = parent.filterDepth + 1;
            }
        }
        if (element.inFilter) {
            SVGFilterReach::Reading& reading = filterReadings_.at(*element.inFilter);
            reading.add(element.name, attributes, element.filterDepth);
            elements[*element.inFilter].filterReach = reading.reach();
        }
        if (element.name == "filter") {
            const auto [reading, added] =
                filterReadings_.insert_or_assign(index, SVGFilterReach::Reading(attributes));
            element.filterReach = reading->second.reach();
        }
    }

    // A length of the root's viewport in its user units, for a viewport of
    // 100%.
    std::optional<double> wholeWidth() const {
        const Element& root = elements.front();
        return root.viewBox ? std::optional(root.viewBox->first) : root.width;
    }
    std::optional<double> wholeHeight() const {
        const Element& root = elements.front();
        return root.viewBox ? std::optional(root.viewBox->second) : root.height;
    }

    void unfollow(std::string why) {
        if (unfollowed_.empty()) {
            unfollowed_ = std::move(why);
        }
    }

    // Whether the element draws through a layer of its own inside what a
    // pattern, marker or mask draws, where librsvg makes that layer no
    // larger than the outermost viewport, and so than the part drawn: such
    // content is not drawn in part. So too for what a use draws there, which
    // this reading does not follow.
    void followDrawnContent(const Element& element, const SVGMarkup::Properties& properties) {
        const bool content =
            element.name == "pattern" || element.name == "marker" || element.name == "mask";
        const bool inside = !openDrawnContent_.empty() && openDrawnContent_.back();
        hasDrawnContent_ = hasDrawnContent_ || content;
        if (inside) {
            if (element.name == "use") {
                unfollow("a pattern, marker or mask draws through a use");
            }
            for (const std::string_view property : SVGMarkup::layerProperties) {
                if (properties[property]) {
                    unfollow("a pattern, marker or mask draws through layers (" +
                             std::string(property) + ")");
                }
            }
        }
        openDrawnContent_.push_back(inside || content);
    }

    // The references a property's value makes. A filter it names that this
    // reading does not follow (a filter function, an address it cannot
    // read) leaves the filter's reach untold.
    static void referencesIn(Element& element, std::string_view property, std::string_view value,
                             Count vertices) {
        const bool filter = property == "filter";
        const std::size_t before = element.references.size();
        const std::size_t urls = urlReferences(
            value, property.starts_with("marker") ? vertices : 1, element.references, filter);
        element.filterUnread = element.filterUnread ||
                               (filter && (holdsFilterFunction(value) ||
                                           element.references.size() - before != urls));
    }

    void add(Element element, const std::vector<std::pair<std::string, std::string>>& attributes,
             bool closed, int depth) {
        std::vector<std::pair<std::string_view, std::string_view>> given;
        given.reserve(attributes.size());
        for (const auto& [name, value] : attributes) {
            given.emplace_back(name, value);
        }
        const SVGMarkup::Properties properties(given);
        Count numbers = 0;
        for (const auto& [name, value] : attributes) {
            if (name == "d" || name == "points") {
                numbers += numbersIn(value);
            }
        }
        element.cost = ownCost(element.name, attributes);
        if (elements.empty()) {
            if (const std::string* viewBox = attribute(attributes, "viewBox")) {
                if (const auto numbers = numberList(*viewBox, 4); numbers && numbers->size() == 4) {
                    viewBox_ = (*numbers)[2] * (*numbers)[3];
                }
            }
            rootAlone = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
            for (const char* name : {"width", "height", "viewBox"}) {
                if (const std::string* value = attribute(attributes, name)) {
                    rootAlone += std::string(" ") + name + "=\"" + escaped(*value) + "\"";
                }
            }
            rootAlone += "/>";
        }
        // Markers go on every vertex; a vertex takes one number at least.
        const Count vertices = numbers + 1;
        const std::size_t index = elements.size();
        for (const auto& [name, value] : attributes) {
            const std::string_view local = localName(name);
            if (name == "id" || name == "xml:id") {
                ids.try_emplace(value, index);
            } else if (local == "href" && element.name != "include") {
                if (auto reference = referenceTo(value, 1)) {
                    element.references.push_back(*std::move(reference));
                }
            } else if (name == "style") {
                for (const SVGMarkup::Declaration& declaration : properties.declarations()) {
                    const std::string& property = declaration.name;
                    referencesIn(element, property, declaration.value, vertices);
                    if (SVGMarkup::roleOf(property) == SVGMarkup::Role::unknown) {
                        unfollow("a style attribute sets " + property);
                    }
                }
            } else {
                referencesIn(element, name, value, vertices);
            }
        }
        places += vertices;
        if (elements.size() >= cap_) {
            tooLarge = true;
            return;
        }
        const double fontSize = fontSizeOf(attributes);
        const std::optional<double> dash = strokeOf(attributes);
        const bool text = element.name == "text";
        const bool includes = element.name == "include";
        placeGeometry(element, properties, attributes);
        placeViewport(element, attributes);
        followDrawnContent(element, properties);
        spreadFilter(element, index, attributes);
        element.outerScale =
            (open_.empty() ? 1 : elements[open_.back()].outerScale) * element.transform.scale();
        element.ownStretch = element.transform.stretch();
        // A nested viewport without a width or height in user units (one in
        // percent, or none, which is all of the parent's) is taken as large
        // as the root's.
        if (element.name == "svg" && !open_.empty()) {
            element.viewportStretch = fitted(element, element.width ? element.width : wholeWidth(),
                                             element.height ? element.height : wholeHeight());
            element.ownStretch *= element.viewportStretch;
        }
        element.outerStretch =
            (open_.empty() ? 1 : elements[open_.back()].outerStretch) * element.ownStretch;
        element.fontSize = fontSize;
        // Its text's size as its ancestors' transforms draw it: a size too
        // large for librsvg is a hazard, and small text in a huge scale is
        // drawn as huge glyphs. Other elements draw no glyphs at any scale.
        if (setsText(element.name)) {
            largestFont_ = std::max(largestFont_, fontSize * element.outerStretch);
        }
        largestStretch_ = std::max(largestStretch_, element.outerStretch);
        elements.push_back(std::move(element));
        if (open_.empty()) {
            roots.push_back(index);
        } else {
            elements[open_.back()].children.push_back(index);
        }
        if (closed) {
            openDrawnContent_.pop_back();
        } else {
            open_.push_back(index);
            openFontSizes_.push_back(fontSize);
            openDashes_.push_back(dash);
            deepest_ = std::max(deepest_, open_.size());
            if (text) {
                openTexts_.push_back(index);
            }
        }
        if (includes) {
            include(attributes, depth);
        }
    }
};

// Whether `path` lies inside `folder`, both in the same form.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto [mismatch, unused] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return mismatch == folder.end() && path != folder;
}

class Counter final : public Sources {
public:
    Counter(std::filesystem::path folder, std::filesystem::path self, Count cap)
        : folder_(std::move(folder)), self_(std::move(self)), cap_(cap) {
        if (!folder_.empty()) {
            std::error_code error;
            folder_ = std::filesystem::absolute(folder_, error).lexically_normal();
            realFolder_ = std::filesystem::canonical(folder_, error);
            if (error) {
                realFolder_.clear();
            }
        }
        if (!self_.empty()) {
            std::error_code error;
            self_ = std::filesystem::absolute(self_, error).lexically_normal();
        }
    }

    std::optional<std::string> hazard;
    bool unreadable = false;
    std::vector<std::filesystem::path> files;
    std::string rootAlone;
    std::optional<double> filterReach;
    bool filtered = false;
    std::optional<std::pair<double, double>> viewBox;

    Count top(std::span<const std::uint8_t> bytes) {
        // Taken once: a drawing of tens of megabytes costs more to copy than
        // to refuse.
        const std::shared_ptr<const Reader> reader =
            parsed(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   self_.string(), true);
        if (!reader) {
            return 0;  // does not inflate: refused
        }
        unreadable = reader->entitiesTooDeep();
        rootAlone = reader->rootAlone;
        filterReach = reader->filterReach;
        filtered = reader->filtered;
        if (!reader->elements.empty()) {
            viewBox = reader->elements.front().viewBox;
        }
        if (!self_.empty()) {
            reading_.insert(self_.string());
        }
        return document(*reader, 0);
    }

    std::optional<Fetched> fetch(const Reference& reference, const std::string& base) override {
        if (reference.isData) {
            auto text = inflatedText(reference.data);
            return text ? std::optional(Fetched{*std::move(text), {}}) : std::nullopt;
        }
        const auto path = resolved(reference.file, base);
        if (!path) {
            return std::nullopt;
        }
        const auto opened = RegularFile::open(*path);
        const auto* regular = std::get_if<RegularFile>(&opened);
        const auto bytes = regular == nullptr ? std::nullopt : regular->readAll(largestText);
        if (!bytes) {
            return std::nullopt;
        }
        auto text = inflatedText(std::string(bytes->begin(), bytes->end()));
        return text ? std::optional(Fetched{*std::move(text), path->string()}) : std::nullopt;
    }

    void refuse(std::string reason) override { hazard = hazard.value_or(std::move(reason)); }

private:
    std::filesystem::path folder_;
    std::filesystem::path realFolder_;  // with symbolic links followed; empty: none
    std::filesystem::path self_;
    Count cap_;
    std::set<std::string> reading_;  // documents being counted, for cycles
    // Each document the pass read, by its file's path or its data; null for
    // one that draws nothing as a document.
    std::map<std::string, std::shared_ptr<const Reader>> read_;

    // A compressed text inflated; absent, and the document refused, when it
    // does not inflate whole within the bound, which librsvg cannot read
    // without ending the process.
    std::optional<std::string> inflatedText(std::string text) {
        if (text.size() < 2 || text[0] != '\x1f' || text[1] != '\x8b') {
            return text;
        }
        auto whole =
            inflated(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        if (!whole) {
            refuse("it holds compressed data that is cut short or inflates past " +
                   std::to_string(largestText >> 20) + " MB.");
        }
        return whole;
    }

    // The file a name read in `base` names (in the drawing itself when
    // empty), when it lies inside the drawing's folder and inside the folder
    // of the file it is read in, as librsvg requires; listed as one the
    // drawing reads, existing or not.
    std::optional<std::filesystem::path> resolved(const std::string& name,
                                                  const std::string& base) {
        if (realFolder_.empty() || name.empty()) {
            return std::nullopt;
        }
        const std::filesystem::path from =
            base.empty() ? folder_ : std::filesystem::path(base).parent_path();
        const std::filesystem::path path = (from / name).lexically_normal();
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(path, error);
        if (error) {
            if (!isInside(path, folder_) || !isInside(path, from)) {
                return std::nullopt;
            }
        } else {
            const std::filesystem::path realFrom = realFolderOf(from);
            if (realFrom.empty() || !isInside(real, realFolder_) || !isInside(real, realFrom)) {
                return std::nullopt;
            }
        }
        if (path != self_ && std::find(files.begin(), files.end(), path) == files.end()) {
            files.push_back(path);
        }
        return path;
    }

    // The folder with symbolic links followed; empty when it cannot be.
    std::filesystem::path realFolderOf(const std::filesystem::path& folder) const {
        if (folder == folder_) {
            return realFolder_;
        }
        std::error_code error;
        std::filesystem::path real = std::filesystem::canonical(folder, error);
        return error ? std::filesystem::path() : real;
    }

    // The document read, as librsvg would read its text; null when it does
    // not inflate. Another file or data is read as a document only when it
    // starts as one: a bitmap goes to the image loaders.
    std::shared_ptr<const Reader> parsed(std::string given, std::string key, bool top) {
        std::optional<std::string> text = inflatedText(std::move(given));
        if (!text) {
            return nullptr;
        }
        if (!top && !startsAsXML(*text)) {
            return nullptr;
        }
        // Another document's sheets and includes are looked for beside it;
        // the drawing's, and a data document's, in the drawing's folder.
        std::string base = top ? std::string() : key;
        auto reader = std::make_shared<Reader>(cap_, *this, std::move(key), std::move(base));
        if (!isReadableEncoding(*text)) {
            refuse(
                "it is not saved as UTF-8, ASCII or ISO 8859, so what it draws cannot be "
                "counted.");
            return reader;
        }
        reader->read(*text);
        reader->weighFilters();
        reader->scaleThroughUses();
        if (reader->hasTooLargeFont()) {
            reader->hazard = "its text can be set larger than " +
                             std::to_string(static_cast<int>(largestFontSize)) + " pixels.";
        } else if (auto strokes = reader->strokeHazard()) {
            reader->hazard = std::move(strokes);
        }
        if (reader->hazard) {
            refuse(*reader->hazard);
        }
        return reader;
    }

    Count document(const Reader& reader, int depth) {
        if (reader.tooLarge) {
            return cap_;
        }
        std::vector<std::optional<Count>> drawn(reader.elements.size());
        Count total = 0;
        for (const std::size_t root : reader.roots) {
            total = sum(total, subtree(reader, drawn, root, depth), cap_);
        }
        for (const Reference& reference : reader.sheetReferences) {
            const Count each = referenced(reader, drawn, reference, depth);
            total = sum(total, product(each, reader.places, cap_), cap_);
        }
        return total;
    }

    // What drawing another file or a data document adds: the document it
    // holds, when librsvg would read one.
    Count file(const Reference& reference, int depth) {
        if (depth >= deepestFile) {
            return cap_;
        }
        std::string key;
        std::shared_ptr<const Reader>* found = nullptr;
        if (reference.isData) {
            key = "data:" + reference.data;
            if (!read_.contains(key)) {
                read_.emplace(key, parsed(reference.data, {}, false));
            }
        } else {
            // What any document draws is looked for beside the drawing
            // itself: librsvg follows those references from the drawing.
            const auto path = resolved(reference.file, {});
            if (!path) {
                return 1;
            }
            key = path->string();
            if (!read_.contains(key)) {
                auto fetched = fetch(reference, {});
                read_.emplace(key, fetched ? parsed(std::move(fetched->text), key, false) : nullptr);
            }
        }
        found = &read_.at(key);
        if (!*found || reading_.contains(key)) {
            return *found ? 0 : 1;
        }
        const std::shared_ptr<const Reader> reader = *found;
        reading_.insert(key);
        const Count count = document(*reader, depth + 1);
        reading_.erase(key);
        return count;
    }

    Count cost(const Element& element) const {
        return sum(element.cost, withSquare(element.characters, 1, textSquareDivisor, cap_), cap_);
    }

    // What drawing the reference adds, once.
    Count referenced(const Reader& reader, std::vector<std::optional<Count>>& drawn,
                     const Reference& reference, int depth) {
        if (!reference.file.empty() || reference.isData) {
            return file(reference, depth);
        }
        const auto found = reader.ids.find(reference.id);
        return found == reader.ids.end() ? 0 : subtree(reader, drawn, found->second, depth);
    }

    // The element drawn with everything it holds and refers to, without
    // recursion so that deep documents cannot exhaust the stack. An element
    // reached again while it is being counted is a circle, drawn no more.
    Count subtree(const Reader& reader, std::vector<std::optional<Count>>& drawn, std::size_t start,
                  int depth) {
        struct Frame {
            std::size_t element;
            std::size_t edge = 0;
            Count total = 0;
            Count pendingWeight = 0;  // of the element being counted for this one
            double pendingShare = 1;
        };
        // A filter's work over the share of the drawing it covers.
        const auto weighed = [&](Count weight, Count count, double share) {
            const Count whole = product(weight, count, cap_);
            return share >= 1 || whole >= cap_ ? whole : Count(std::ceil(double(whole) * share));
        };
        std::vector<bool> counting(reader.elements.size(), false);
        std::vector<Frame> stack{{start, 0, cost(reader.elements[start])}};
        counting[start] = true;
        Count result = 0;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Element& element = reader.elements[frame.element];
            const std::size_t edges = element.children.size() + element.references.size();
            if (frame.edge == edges || frame.total >= cap_) {
                const Count total = std::min(frame.total, cap_);
                drawn[frame.element] = total;
                counting[frame.element] = false;
                stack.pop_back();
                if (stack.empty()) {
                    result = total;
                } else {
                    Frame& parent = stack.back();
                    parent.total =
                        sum(parent.total, weighed(parent.pendingWeight, total, parent.pendingShare),
                            cap_);
                }
                continue;
            }
            const std::size_t edge = frame.edge++;
            std::optional<std::size_t> target;
            Count weight = 1;
            double share = 1;
            if (edge < element.children.size()) {
                const std::size_t child = element.children[edge];
                if (drawsOnlyWhenReferenced(reader.elements[child].name)) {
                    frame.total = sum(frame.total, 1, cap_);
                    continue;
                }
                target = child;
            } else {
                const Reference& reference = element.references[edge - element.children.size()];
                weight = reference.weight;
                share = reference.share;
                if (!reference.file.empty() || reference.isData) {
                    frame.total =
                        sum(frame.total, product(weight, file(reference, depth), cap_), cap_);
                    continue;
                }
                const auto found = reader.ids.find(reference.id);
                if (found == reader.ids.end()) {
                    continue;
                }
                target = found->second;
            }
            if (drawn[*target]) {
                frame.total = sum(frame.total, weighed(weight, *drawn[*target], share), cap_);
            } else if (!counting[*target]) {
                frame.pendingWeight = weight;
                frame.pendingShare = share;
                counting[*target] = true;
                stack.push_back({*target, 0, cost(reader.elements[*target])});
            }
        }
        return result;
    }
};

}  // namespace

Assessment assess(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder,
                  std::uint64_t limit, const std::filesystem::path& self) {
    const Count cap = limit == UINT64_MAX ? limit : limit + 1;
    Counter counter(folder, self, cap);
    Assessment result;
    result.cost = counter.top(bytes);
    result.hazard = std::move(counter.hazard);
    result.unreadable = counter.unreadable;
    result.rootAlone = std::move(counter.rootAlone);
    result.files = std::move(counter.files);
    result.filterReach = counter.filterReach;
    result.filtered = counter.filtered;
    result.viewBox = counter.viewBox;
    return result;
}

}  // namespace kelto::SVGComplexity
