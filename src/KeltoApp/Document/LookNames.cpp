/*
 * Turns a typed look name into a free id, and a list of change phrases into one readable line.
 * Both are plain functions of their arguments: the id comes from a slug that is numbered until no
 * look has it, the line from sorting the phrases by a fixed order and cutting a long list short.
 */
#include "KeltoApp/Document/LookNames.hpp"

#include <algorithm>
#include <array>

#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto::app {

namespace {

// The order in which a summary names what a look changes: what catches the
// eye first comes first.
constexpr std::array<std::string_view, 17> phraseOrder = {
    "backgrounds",  "headlines",   "fonts",          "text styles",   "accent",      "eyebrows",
    "subheads",     "devices",     "layouts",        "slide order",   "dark slides", "text colors",
    "accent words", "adds slides", "removes slides", "adds elements", "elements",
};

// A phrase not in the list ranks 17, the list's size, and so sorts after every known one.
std::size_t rank(const std::string& phrase) {
    return static_cast<std::size_t>(std::ranges::find(phraseOrder, phrase) - phraseOrder.begin());
}

// "Dark  Mode!" becomes "dark-mode": the second space finds a "-" already there, and the one made
// by "!" is removed at the end.
std::string slug(std::string_view name) {
    std::string result;
    for (const char32_t codePoint : Unicode::codePoints(Unicode::lowercased(name))) {
        if (Unicode::isLetter(codePoint) || Unicode::isNumber(codePoint)) {
            Unicode::appendUTF8(result, codePoint);
        } else if (!result.empty() && result.back() != '-') {
            result += '-';
        }
    }
    if (!result.empty() && result.back() == '-') {
        result.pop_back();
    }
    return result.empty() ? "look" : result;
}

}  // namespace

std::string newLookID(std::string_view name, const std::vector<Variant>& looks) {
    const std::string base = slug(name);
    const auto taken = [&](const std::string& id) {
        return std::ranges::find(looks, id, &Variant::id) != looks.end();
    };
    std::string id = base;
    // With "dark" and "dark-2" taken, the result is "dark-3".
    for (int number = 2; taken(id); ++number) {
        id = base + "-" + std::to_string(number);
    }
    return id;
}

std::string changesSentence(std::vector<std::string> phrases) {
    std::ranges::stable_sort(phrases, {}, rank);
    if (phrases.empty()) {
        return "Same as the base";
    }
    // Up to four phrases are all named. Five name three and end in "2 more", so "1 more" cannot
    // occur.
    const std::size_t named = phrases.size() > 4 ? 3 : phrases.size() - 1;
    std::string text = "Changes ";
    for (std::size_t index = 0; index < named; ++index) {
        text += (index == 0 ? "" : ", ") + phrases[index];
    }
    if (named == 0) {
        return text + phrases.front();
    }
    const std::string last =
        phrases.size() > 4 ? std::to_string(phrases.size() - 3) + " more" : phrases.back();
    return text + " and " + last;
}

}  // namespace kelto::app
