/*
 * Reads names out of project JSON and refuses those holding a NUL or another control character,
 * with a gentler rule while a StoredReading is open on the thread. Every decoded name or key ends
 * in check, which either fails the decoder or hands the name to the innermost reading. Listing a
 * project's stored names runs the whole project through that same route, and storing a look
 * compares two such lists. The thread's pointer to the innermost reading is the only shared state,
 * so readings must close in the reverse order of their opening.
 */
#include "KeltoKit/Model/StoredName.hpp"

#include <cstdio>
#include <set>
#include <utility>

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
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
    // Sixteen bytes are enough: "U+", at most eight hex digits and the terminator take eleven.
    // Padding to four digits turns a tab into U+0009.
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

// "The path "…" holds the control character U+0009, which a file name must
// not hold", or nothing.
std::optional<std::string> finding(std::string_view text, Kind kind) {
    std::optional<char32_t> unusable = firstUnusable(text);
    if (!unusable) {
        return std::nullopt;
    }
    // The one character that binds stored text too is the one named.
    if (text.find('\0') != std::string_view::npos) {
        // For a tab followed by a NUL the sentence names U+0000, not U+0009, so it gives the
        // reason that check acts on even within a reading.
        unusable = U'\0';
    }
    const std::string character = "the control character " + codePointName(*unusable);
    switch (kind) {
        case Kind::path:
            return "The path \"" + echoed(text) + "\" holds " + character +
                   ", which a file name must not hold";
        case Kind::elementID:
            return "The element id \"" + echoed(text) + "\" holds " + character +
                   ", which an id must not hold";
        case Kind::appName:
            return "The app name \"" + echoed(text) + "\" holds " + character +
                   ", which a name must not hold";
        case Kind::lookName:
            return "The look name \"" + echoed(text) + "\" holds " + character +
                   ", which a name must not hold";
    }
    return std::nullopt;
}

std::string newTextAdvice(Kind kind) {
    switch (kind) {
        case Kind::path:
            return "write the path without it.";
        case Kind::elementID:
            return "use letters, digits, - and _.";
        case Kind::appName:
        case Kind::lookName:
            return "write the name without it.";
    }
    return {};
}

// What to do about a name an earlier version stored: it still opens, but no
// tool, look or edit can store it again, so it is renamed where it is used.
std::string storedAdvice(Kind kind) {
    switch (kind) {
        case Kind::path:
            return "Rename the file and this path together, without it.";
        case Kind::elementID:
            return "Rename the element, and its placements with it, without it.";
        case Kind::appName:
            return "Rename the app without it.";
        case Kind::lookName:
            return "Rename the look without it.";
    }
    return {};
}

void check(const Decoder& decoder, const std::string& text, Kind kind) {
    const std::optional<std::string> found = finding(text, kind);
    if (!found) {
        return;
    }
    std::string refused = *found + ": " + newTextAdvice(kind);
    StoredReading* const reading = StoredReading::current();
    if (reading == nullptr || text.find('\0') != std::string::npos) {
        // The lines below rely on this call not returning: `refused` has been moved from, and
        // `reading` may be null.
        decoder.fail(std::move(refused));
    }
    reading->keep({decoder.path(), std::move(refused), *found + ". " + storedAdvice(kind)});
}

// One pointer per thread, so a reading opened on one thread does not soften the checks of another.
thread_local StoredReading* innermost = nullptr;

}  // namespace

std::optional<std::string> refusal(std::string_view text, Kind kind) {
    if (const std::optional<std::string> found = finding(text, kind)) {
        return *found + ": " + newTextAdvice(kind);
    }
    return std::nullopt;
}

// The initialiser saves the previous reading before the body replaces it, which is what lets
// readings nest.
StoredReading::StoredReading(std::vector<Tolerated>* kept) : outer_(innermost), kept_(kept) {
    innermost = this;
}

StoredReading::~StoredReading() {
    innermost = outer_;
}

StoredReading* StoredReading::current() {
    return innermost;
}

// A reading without a list still lets the name through; it goes unrecorded and is not passed to
// the outer reading.
void StoredReading::keep(Tolerated name) {
    if (kept_ != nullptr) {
        kept_->push_back(std::move(name));
    }
}

std::vector<Tolerated> namesHoldingControls(const Project& project) {
    const nlohmann::json tree = encodeJSON(project);
    std::vector<Tolerated> found;
    // Opened before the decode, which is run only for the names it adds to the list. The decoded
    // project is dropped.
    const StoredReading reading(&found);
    (void)Decoder(tree).decode<Project>();
    return found;
}

Project applyingNew(const Project& project, const Variant& look) {
    Project result = project.applying(look);
    std::set<std::string> held;
    for (Tolerated& name : namesHoldingControls(project)) {
        held.insert(std::move(name.refusal));
    }
    for (const Tolerated& name : namesHoldingControls(result)) {
        // Names are compared by their sentence, not their place. A held path that the look uses in
        // a second place passes, while the same text brought in as an app name has another
        // sentence and is refused. The first new name found is the one reported.
        if (!held.contains(name.refusal)) {
            throw KeltoError::invalid("Variant " + echoed(look.id) +
                                      " doesn't make a valid project at " +
                                      Project::path(name.path) + ": " + name.refusal);
        }
    }
    return result;
}

std::string decode(const Decoder& decoder, Kind kind) {
    std::string text = decoder.string();
    check(decoder, text, kind);
    return text;
}

// Gives the header's keyedByElementID template a way to check, which is local to this source.
void detail::checkKey(const Decoder& value, const std::string& key) {
    check(value, key, Kind::elementID);
}

std::optional<std::string> optional(const Decoder& object, const std::string& key, Kind kind) {
    if (const std::optional<Decoder> member = object.optionalMember(key)) {
        return decode(*member, kind);
    }
    return std::nullopt;
}

// Invalid UTF-8 gives false, since firstUnusable finds nothing in it.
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
            // Each character gets its own dash, so a tab and a newline in a row become "--".
            // Different names can end up equal: "a", tab, "b" and "a", newline, "b" both give
            // "a-b".
            result += '-';
        } else {
            Unicode::appendUTF8(result, codePoint);
        }
    }
    return result;
}

}  // namespace kelto::StoredName
