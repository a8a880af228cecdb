/*
 * Estimates how much drawing an SVG asks for by counting elements as often as references draw
 * them, without drawing anything. drawnElements hands the bytes to a Counter, whose Reader turns
 * the text into a flat list of elements, ids and references. The Counter then walks that graph
 * from the roots and adds up weighted totals. A reference may name an id declared later, so a
 * document is read to its end before counting starts. Counts saturate at one shared cap, which
 * stands for too much. Files that a document draws go through the same Counter, whose set of files
 * being read ends circles between them.
 */
#include "KeltoKit/Platform/SVGComplexity.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "KeltoKit/Platform/RegularFile.hpp"

namespace kelto::SVGComplexity {
namespace {

using Count = std::uint64_t;

// Entities within entities, and SVG files that draw other SVG files, nest
// no deeper than this; deeper still counts as too complex.
constexpr int deepestEntity = 16;
constexpr int deepestFile = 4;
// The most bytes a document may be inflated or expanded to by its entities,
// and the most a file it draws may hold.
constexpr std::uint64_t largestText = std::uint64_t{64} << 20;

// Adds without wrapping and gives `cap` for whatever reaches it. The test of `a` comes first
// because `cap - a` would wrap for a larger `a`. With a cap of 10, 7 + 2 gives 9, while 7 + 3 and
// 7 + 900 both give 10.
Count sum(Count a, Count b, Count cap) {
    return a >= cap || b >= cap - a ? cap : a + b;
}

// Multiplies without wrapping, stopping at `cap` as `sum` does. Zero is handled first, since `cap
// / b` would otherwise divide by zero.
Count product(Count a, Count b, Count cap) {
    if (a == 0 || b == 0) {
        return 0;
    }
    // The division decides before anything is multiplied: with a cap of 100, 30 × 4 is caught
    // because 30 is more than 100 / 4 = 25, so the product is not formed.
    return a >= cap || b >= cap || a > cap / b ? cap : std::min(a * b, cap);
}

// `at` may not lie past the end of `text`, where `substr` throws. Near the end `substr` gives a
// shorter piece, which then compares unequal.
bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// The four white space characters of XML, whatever the locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the same bytes, so it lives no longer than the text it was cut from.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Works byte by byte and keeps the length, so an offset found in the result is valid in the
// original too; `urlReferences` relies on that.
std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // `std::tolower` is undefined for negative values other than EOF, which a plain `char`
        // past ASCII can be, hence the step through `unsigned char`.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

// The name after any namespace prefix.
std::string_view localName(std::string_view name) {
    // Without a colon the name stays whole, so "xlink:href" and "href" both give "href".
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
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
        // A point or an exponent letter continues a number but does not begin one, and a sign ends
        // it. So "M10.5-3" holds two numbers, and "1e-5" counts as two as well.
        inNumber = digit || (inNumber && (c == '.' || c == 'e' || c == 'E'));
    }
    return numbers;
}

// The bytes of a gzip-compressed SVG inflated, as librsvg reads them;
// absent when they do not inflate or inflate past `largestText`.
std::optional<std::string> inflated(std::span<const std::uint8_t> bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = const_cast<Bytef*>(bytes.data());
    // zlib counts its input in a `uInt`, so a longer span is cut to what that type holds.
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    std::string text;
    char chunk[65536];
    int status = Z_OK;
    // Z_OK means there is more to do. The end of the stream, damaged data and input that stops
    // short each give another status and leave the loop.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        text.append(chunk, sizeof chunk - stream.avail_out);
        if (text.size() > largestText) {
            // Any status but Z_OK and Z_STREAM_END would serve here: it ends the loop and fails
            // the test below. The check runs after each chunk, so the text passes the bound by at
            // most 64 KiB.
            status = Z_MEM_ERROR;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return std::nullopt;
    }
    return text;
}

// Something an element draws again: an element of this document, or of
// another file (all of it when `id` is empty).
struct Reference {
    std::string file;
    std::string id;
    // How many times the element draws it, such as once per vertex for a marker.
    Count weight = 1;
};

// A reference as `href` or `url(…)` gives it; absent for data, addresses
// with a scheme and empty values, which draw no other element.
std::optional<Reference> referenceTo(std::string_view value, Count weight) {
    value = trimmed(value);
    // `url('#a')` arrives here with its quotes still on. They go only as a matching pair, and the
    // inside is trimmed again.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = trimmed(value.substr(1, value.size() - 2));
    }
    // Splitting at '#' comes before the search for a colon, so an id may hold a colon while a file
    // part with one counts as an address. "parts.svg#leaf" gives file "parts.svg" and id "leaf";
    // "#leaf" gives an empty file, meaning this document.
    const std::size_t hash = value.find('#');
    const std::string_view file = value.substr(0, hash);
    const std::string_view id =
        hash == std::string_view::npos ? std::string_view() : value.substr(hash + 1);
    if (value.empty() || file.find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    return Reference{std::string(file), std::string(id), weight};
}

// Every `url(…)` in a value.
void urlReferences(std::string_view value, Count weight, std::vector<Reference>& into) {
    // The search runs on the folded copy so that "URL(" matches too, but the reference is cut from
    // the original, because ids and file names keep their case.
    const std::string folded = lowered(value);
    std::size_t at = 0;
    while ((at = folded.find("url(", at)) != std::string::npos) {
        const std::size_t end = folded.find(')', at + 4);
        if (end == std::string::npos) {
            return;
        }
        if (auto reference = referenceTo(value.substr(at + 4, end - at - 4), weight)) {
            into.push_back(*std::move(reference));
        }
        at = end + 1;
    }
}

// A node of the document's graph. Children are indices into `Reader::elements`, which stay right
// while that vector grows; references are kept as names and looked up when counting.
struct Element {
    std::string name;
    std::vector<std::size_t> children;
    std::vector<Reference> references;
};

// Reads a document's elements, their ids and their references, expanding
// the entities its internal subset declares as the XML parser does.
class Reader {
public:
    // More elements than `cap` count as too large, however they are drawn.
    explicit Reader(Count cap) : cap_(cap) {}

    std::vector<Element> elements;
    std::vector<std::size_t> roots;
    // Where an id stands in `elements`. The first element to carry an id keeps it.
    std::unordered_map<std::string, std::size_t> ids;
    // Kept apart from the elements because selectors are not matched here, so it is unknown which
    // elements a rule applies to.
    std::vector<Reference> sheetReferences;  // made in style sheets
    Count places = 0;                        // elements, and the vertices past one each
    // Once set, reading stops and what has been gathered is incomplete; `document` tests this
    // before it uses the lists.
    bool tooLarge = false;  // too many elements, or entities expanded past every bound

    // Goes through the text once, calling itself for the replacement text of entities. `open_` is
    // shared by these nested calls, so elements that an entity holds become children of the
    // element around the entity reference.
    void read(std::string_view text, int depth = 0) {
        std::size_t at = 0;
        while (at < text.size() && !tooLarge) {
            if (text[at] == '<') {
                at = markup(text, at, depth);
            } else if (text[at] == '&') {
                const std::size_t semicolon = text.find(';', at);
                if (semicolon == std::string_view::npos) {
                    return;
                }
                const std::string_view name = text.substr(at + 1, semicolon - at - 1);
                // The pointer leads into `entities_`. An unordered_map does not move its values
                // when it grows and declared entities are not replaced, so the text stays valid
                // during the nested read.
                if (const std::string* value = expansion(name, depth)) {
                    read(*value, depth + 1);
                }
                at = semicolon + 1;
            } else {
                const std::size_t end = std::min(text.find_first_of("<&", at), text.size());
                styleText(text.substr(at, end - at));
                at = end;
            }
        }
    }

private:
    Count cap_;
    std::unordered_map<std::string, std::string> entities_;
    // The elements whose end tag has not come yet, innermost last; the last one is the parent of
    // the next element.
    std::vector<std::size_t> open_;
    // Grows over the whole document, through content and attribute values alike.
    std::uint64_t expanded_ = 0;

    // The replacement text of a declared entity, counted against the bound;
    // null for character references, the predefined five and names nobody
    // declared.
    const std::string* expansion(std::string_view name, int depth) {
        const auto found = entities_.find(std::string(name));
        if (found == entities_.end()) {
            return nullptr;
        }
        // Each use adds the entity's length, also when it was expanded before, so short entities
        // that multiply one another still reach the bound. One that contains itself is stopped by
        // the depth.
        expanded_ += found->second.size();
        if (depth >= deepestEntity || expanded_ > largestText) {
            tooLarge = true;
            return nullptr;
        }
        return &found->second;
    }

    // Text inside a style element holds a style sheet.
    void styleText(std::string_view text) {
        if (!open_.empty() && elements[open_.back()].name == "style") {
            urlReferences(text, 1, sheetReferences);
        }
    }

    // Reads the markup that starts at `at`; gives where reading goes on.
    std::size_t markup(std::string_view text, std::size_t at, int depth) {
        // Gives the position after `end`, or the end of the text when it is missing, so that
        // unclosed markup ends the reading.
        const auto past = [&](std::string_view end, std::size_t from) {
            const std::size_t found = text.find(end, from);
            return found == std::string_view::npos ? text.size() : found + end.size();
        };
        if (startsWith(text, at, "<!--")) {
            return past("-->", at + 4);
        }
        if (startsWith(text, at, "<![CDATA[")) {
            const std::size_t end = past("]]>", at + 9);
            // The piece may include the closing "]]>", which does not matter to a search for
            // `url(`.
            styleText(text.substr(at + 9, end - at - 9));
            return end;
        }
        if (startsWith(text, at, "<?")) {
            return past("?>", at + 2);
        }
        // Comments and CDATA sections begin with "<!" as well, so they have to be recognized
        // before this test.
        if (startsWith(text, at, "<!")) {
            return declarations(text, at);
        }
        if (startsWith(text, at, "</")) {
            // An end tag closes the innermost open element without comparing names, and one with
            // nothing open is passed over.
            if (!open_.empty()) {
                open_.pop_back();
            }
            return past(">", at + 2);
        }
        return startTag(text, at, depth);
    }

    // A document type declaration; its internal subset's general entities
    // are kept, the first declaration of a name winning.
    std::size_t declarations(std::string_view text, std::size_t at) {
        std::size_t cursor = at + 2;
        bool subset = false;
        while (cursor < text.size()) {
            const char c = text[cursor];
            // Quoted text is skipped whole, so a '>' or ']' within a literal does not end the
            // declaration.
            if (c == '"' || c == '\'') {
                cursor = std::min(text.find(c, cursor + 1), text.size());
            } else if (c == '[' || c == ']') {
                // Inside the brackets a '>' ends just one inner declaration, so it counts as the
                // end only after the ']'.
                subset = c == '[';
            } else if (c == '>' && !subset) {
                return cursor + 1;
            } else if (startsWith(text, cursor, "<!--")) {
                const std::size_t end = text.find("-->", cursor + 4);
                cursor = end == std::string_view::npos ? text.size() : end + 2;
            } else if (startsWith(text, cursor, "<!ENTITY")) {
                cursor = entity(text, cursor + 8);
                // `entity` already gives the place to go on from; the step below would skip a
                // character.
                continue;
            }
            ++cursor;
        }
        return text.size();
    }

    // Reads one declaration from after its keyword. `<!ENTITY leaf "<path/>">` keeps `<path/>`
    // under "leaf". One with no quoted text directly after the name, such as an external entity,
    // is not kept, so references to it expand to nothing.
    std::size_t entity(std::string_view text, std::size_t at) {
        const auto skipSpace = [&] {
            while (at < text.size() && isSpace(text[at])) {
                ++at;
            }
        };
        skipSpace();
        if (at < text.size() && text[at] == '%') {
            return at;  // a parameter entity: never in content
        }
        const std::size_t nameStart = at;
        while (at < text.size() && !isSpace(text[at]) && text[at] != '>') {
            ++at;
        }
        const std::string name(text.substr(nameStart, at - nameStart));
        skipSpace();
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const std::size_t end = text.find(text[at], at + 1);
            if (end == std::string_view::npos) {
                return text.size();
            }
            // `try_emplace` leaves an existing entry alone, which makes the first declaration win.
            entities_.try_emplace(name, text.substr(at + 1, end - at - 1));
            return end + 1;
        }
        return at;
    }

    // An attribute value with its references to characters and entities
    // replaced. Characters past ASCII stand as '?': no name that matters
    // here needs them.
    std::string decoded(std::string_view raw, int depth) {
        std::string value;
        std::size_t at = 0;
        while (at < raw.size() && !tooLarge) {
            const std::size_t amp = raw.find('&', at);
            // With no '&' left, `amp` is npos and serves as the length, which takes the rest of
            // the value.
            value.append(raw.substr(at, amp == std::string_view::npos ? amp : amp - at));
            if (amp == std::string_view::npos) {
                break;
            }
            const std::size_t semicolon = raw.find(';', amp);
            if (semicolon == std::string_view::npos) {
                value.append(raw.substr(amp));
                break;
            }
            const std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
            at = semicolon + 1;
            static const std::unordered_map<std::string_view, char> predefined{
                {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
            // The predefined names come before the declared ones, so a document that declares "lt"
            // itself does not change it here.
            if (const auto found = predefined.find(name); found != predefined.end()) {
                value += found->second;
            } else if (!name.empty() && name.front() == '#') {
                const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
                unsigned long code = 0;
                try {
                    code =
                        std::stoul(std::string(name.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10);
                } catch (const std::exception&) {
                    code = '?';
                }
                // "&#65;" and "&#x41;" both give 'A', while code 233 gives '?'.
                value += code < 128 ? static_cast<char>(code) : '?';
            } else if (const std::string* expansionText = expansion(name, depth)) {
                value += decoded(*expansionText, depth + 1);
            }
        }
        return value;
    }

    // Reads a tag from its '<' and gives the position after its '>'. Values are taken whole, so a
    // '>' inside quotes does not end the tag. A tag cut off by the end of the text is still added
    // with the attributes read so far.
    std::size_t startTag(std::string_view text, std::size_t at, int depth) {
        std::size_t cursor = at + 1;
        const auto nameEnd = [&] {
            while (cursor < text.size() && !isSpace(text[cursor]) && text[cursor] != '>' &&
                   text[cursor] != '/' && text[cursor] != '=') {
                ++cursor;
            }
        };
        nameEnd();
        Element element{.name = std::string(localName(text.substr(at + 1, cursor - at - 1)))};
        std::vector<std::pair<std::string, std::string>> attributes;
        bool closed = false;
        while (cursor < text.size()) {
            while (cursor < text.size() && isSpace(text[cursor])) {
                ++cursor;
            }
            if (cursor >= text.size()) {
                break;
            }
            if (text[cursor] == '>') {
                ++cursor;
                break;
            }
            if (text[cursor] == '/') {
                closed = true;
                ++cursor;
                continue;
            }
            const std::size_t start = cursor;
            nameEnd();
            if (cursor == start) {
                // Without this step a lone '=' would hold the cursor in place for ever.
                ++cursor;  // a stray character
                continue;
            }
            std::string name(text.substr(start, cursor - start));
            while (cursor < text.size() && isSpace(text[cursor])) {
                ++cursor;
            }
            if (cursor >= text.size() || text[cursor] != '=') {
                // A name without a value is dropped, and the cursor already stands on what
                // follows.
                continue;
            }
            ++cursor;
            while (cursor < text.size() && isSpace(text[cursor])) {
                ++cursor;
            }
            if (cursor >= text.size()) {
                break;
            }
            std::string_view raw;
            if (text[cursor] == '"' || text[cursor] == '\'') {
                const std::size_t end = std::min(text.find(text[cursor], cursor + 1), text.size());
                raw = text.substr(cursor + 1, end - cursor - 1);
                cursor = std::min(end + 1, text.size());
            } else {
                const std::size_t start = cursor;
                while (cursor < text.size() && !isSpace(text[cursor]) && text[cursor] != '>') {
                    ++cursor;
                }
                raw = text.substr(start, cursor - start);
            }
            attributes.emplace_back(std::move(name), decoded(raw, depth));
        }
        add(std::move(element), attributes, closed);
        return cursor;
    }

    // Files the element under its parent and collects its references. Numbers are counted in a
    // pass of their own, because a marker attribute may stand before the `d` it depends on: `d="M0
    // 0L10 0"` has 4 numbers, so its markers weigh 5.
    void add(Element element, const std::vector<std::pair<std::string, std::string>>& attributes,
             bool closed) {
        Count numbers = 0;
        for (const auto& [name, value] : attributes) {
            if (name == "d" || name == "points") {
                numbers += numbersIn(value);
            }
        }
        // Markers go on every vertex; a vertex takes one number at least.
        const Count vertices = numbers + 1;
        const std::size_t index = elements.size();
        for (const auto& [name, value] : attributes) {
            const std::string_view local = localName(name);
            if (name == "id" || name == "xml:id") {
                // The index is the place the element takes further down. If the cap stops it from
                // being added, the id points past the list, which goes unused because `tooLarge`
                // is set.
                ids.try_emplace(value, index);
            } else if (local == "href") {
                if (auto reference = referenceTo(value, 1)) {
                    element.references.push_back(*std::move(reference));
                }
            } else if (name == "style") {
                std::string_view rest = value;
                while (!rest.empty()) {
                    const std::size_t end = std::min(rest.find(';'), rest.size());
                    const std::string_view declaration = rest.substr(0, end);
                    // The property name is the part before the colon, so "Marker-Mid: url(#dot)"
                    // weighs by vertices and "fill: url(#dot)" once.
                    const std::string property = lowered(trimmed(declaration.substr(
                        0, std::min(declaration.find(':'), declaration.size()))));
                    urlReferences(declaration, property.starts_with("marker") ? vertices : 1,
                                  element.references);
                    rest.remove_prefix(std::min(end + 1, rest.size()));
                }
            } else {
                urlReferences(value, name.starts_with("marker") ? vertices : 1, element.references);
            }
        }
        places += vertices;
        if (elements.size() >= cap_) {
            tooLarge = true;
            return;
        }
        elements.push_back(std::move(element));
        if (open_.empty()) {
            roots.push_back(index);
        } else {
            elements[open_.back()].children.push_back(index);
        }
        // A self-closed element has no end tag to take it off `open_` again, so it must not be put
        // there.
        if (!closed) {
            open_.push_back(index);
        }
    }
};

// Adds up what a document draws. The folder, the cap and the set of files being read are shared by
// the nested documents, while each document has its own Reader and its own totals.
class Counter {
public:
    Counter(std::filesystem::path folder, Count cap) : folder_(std::move(folder)), cap_(cap) {}

    // `depth` is 0 for the document asked about and one more for each file drawn within a file.
    Count document(std::span<const std::uint8_t> bytes, int depth) {
        std::optional<std::string> text;
        // The two bytes that begin a gzip stream.
        if (bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b) {
            text = inflated(bytes);
            if (!text) {
                return 0;  // does not inflate: librsvg draws nothing
            }
        } else {
            text.emplace(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        Reader reader(cap_);
        reader.read(*text);
        if (reader.tooLarge) {
            return cap_;
        }
        // The finished total of each element, empty until it is known. An element drawn from many
        // places is thus walked once and then multiplied, which keeps nested `use` elements quick
        // to count.
        std::vector<std::optional<Count>> drawn(reader.elements.size());
        Count total = 0;
        for (const std::size_t root : reader.roots) {
            total = sum(total, subtree(reader, drawn, root, depth), cap_);
        }
        // A style rule might apply anywhere, so its reference is taken as drawn at each place: a
        // marker of 3 elements in a document with 50 places adds 150.
        for (const Reference& reference : reader.sheetReferences) {
            const Count each = referenced(reader, drawn, reference, depth);
            total = sum(total, product(each, reader.places, cap_), cap_);
        }
        return total;
    }

private:
    std::filesystem::path folder_;
    Count cap_;
    std::set<std::filesystem::path> reading_;  // files being counted, for cycles

    Count file(const std::string& name, int depth) {
        if (folder_.empty() || depth >= deepestFile) {
            // Without a folder a file reference counts as one element. At the depth limit the cap
            // is given instead, which makes the whole count too large.
            return depth >= deepestFile ? cap_ : 1;
        }
        // Normalizing the spelling makes "a/../b.svg" and "b.svg" the same entry in `reading_`.
        const std::filesystem::path path = (folder_ / name).lexically_normal();
        if (reading_.contains(path)) {
            // The file is already being counted further out, so this reference closes a circle and
            // adds nothing.
            return 0;
        }
        const auto opened = RegularFile::open(path);
        const auto* regular = std::get_if<RegularFile>(&opened);
        if (regular == nullptr) {
            return 1;
        }
        const auto bytes = regular->readAll(largestText);
        if (!bytes) {
            return 1;
        }
        reading_.insert(path);
        const Count count = document(*bytes, depth + 1);
        // Taken out again so that a second reference to the same file, beside the first, counts in
        // full.
        reading_.erase(path);
        return count;
    }

    // What drawing the reference adds, once.
    Count referenced(const Reader& reader, std::vector<std::optional<Count>>& drawn,
                     const Reference& reference, int depth) {
        if (!reference.file.empty()) {
            return file(reference.file, depth);
        }
        const auto found = reader.ids.find(reference.id);
        return found == reader.ids.end() ? 0 : subtree(reader, drawn, found->second, depth);
    }

    // The element drawn with everything it holds and refers to, without
    // recursion so that deep documents cannot exhaust the stack. An element
    // reached again while it is being counted is a circle, drawn no more.
    Count subtree(const Reader& reader, std::vector<std::optional<Count>>& drawn, std::size_t start,
                  int depth) {
        // One element on the walk. `edge` runs through its children and then its references;
        // `total` starts at 1 for the element itself.
        struct Frame {
            std::size_t element;
            std::size_t edge = 0;
            Count total = 1;
            Count pendingWeight = 0;  // of the element being counted for this one
        };
        std::vector<bool> counting(reader.elements.size(), false);
        std::vector<Frame> stack{{start}};
        counting[start] = true;
        Count result = 0;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Element& element = reader.elements[frame.element];
            const std::size_t edges = element.children.size() + element.references.size();
            // An element that has reached the cap is finished early, as further edges could not
            // change its total.
            if (frame.edge == edges || frame.total >= cap_) {
                const Count total = std::min(frame.total, cap_);
                drawn[frame.element] = total;
                counting[frame.element] = false;
                stack.pop_back();
                if (stack.empty()) {
                    result = total;
                } else {
                    Frame& parent = stack.back();
                    // The weight was stored when the child was entered. A path that puts a marker
                    // at 5 vertices, the marker holding one circle, gets 1 + 5 × 2 = 11.
                    parent.total =
                        sum(parent.total, product(parent.pendingWeight, total, cap_), cap_);
                }
                continue;
            }
            const std::size_t edge = frame.edge++;
            std::optional<std::size_t> target;
            Count weight = 1;
            if (edge < element.children.size()) {
                const std::size_t child = element.children[edge];
                // Such a child counts 1 where it stands and is not entered; what it holds is
                // counted where a reference reaches it.
                if (drawsOnlyWhenReferenced(reader.elements[child].name)) {
                    frame.total = sum(frame.total, 1, cap_);
                    continue;
                }
                target = child;
            } else {
                const Reference& reference = element.references[edge - element.children.size()];
                weight = reference.weight;
                if (!reference.file.empty()) {
                    // This call can lead back into `subtree` for the other document, a recursion
                    // bounded by `deepestFile`.
                    frame.total =
                        sum(frame.total, product(weight, file(reference.file, depth), cap_), cap_);
                    continue;
                }
                const auto found = reader.ids.find(reference.id);
                if (found == reader.ids.end()) {
                    continue;
                }
                target = found->second;
            }
            // A known total is added at once and an unknown one is walked first. A target still
            // being counted meets neither condition and adds nothing.
            if (drawn[*target]) {
                frame.total = sum(frame.total, product(weight, *drawn[*target], cap_), cap_);
            } else if (!counting[*target]) {
                frame.pendingWeight = weight;
                counting[*target] = true;
                // Pushing may move the frames and leave `frame` dangling, so the weight is stored
                // before it and `frame` is not used after it.
                stack.push_back({*target});
            }
        }
        return result;
    }
};

}  // namespace

// Gives the count, or `limit` + 1 for anything above the limit, so a caller tests for a result
// greater than `limit`. An empty `folder` means that no other files are read.
std::uint64_t drawnElements(std::span<const std::uint8_t> bytes,
                            const std::filesystem::path& folder, std::uint64_t limit) {
    // With a limit of 100000 the cap is 100001. The largest possible limit is kept as it is, since
    // adding one would wrap to 0.
    const Count cap = limit == UINT64_MAX ? limit : limit + 1;
    return Counter(folder, cap).document(bytes, 0);
}

}  // namespace kelto::SVGComplexity
