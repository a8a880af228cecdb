/*
 * Turns locale codes, store targets and lengths of time into text for the editor. A locale code
 * first becomes an ICU id, and that id is then looked up in ICU's default locale. The helpers
 * report every failure as none or hand the code back, so the two locale functions always have the
 * code itself as their last resort. Targets are matched by id against fixed values, with a general
 * answer for the rest.
 */
#include "KeltoApp/Document/DisplayNames.hpp"

#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

namespace kelto::app {

namespace {

constexpr std::array shortNames = {
    std::pair{std::string_view("ios.iphone-6.9"), std::string_view("iPhone")},
    std::pair{std::string_view("ios.iphone-6.5"), std::string_view("iPhone 6.5\u2033")},
    std::pair{std::string_view("ios.iphone-duo"), std::string_view("Duo")},
    std::pair{std::string_view("ios.ipad-13"), std::string_view("iPad")},
    std::pair{std::string_view("play.phone"), std::string_view("Android")},
    std::pair{std::string_view("play.tablet-7"), std::string_view("Tablet 7\u2033")},
    std::pair{std::string_view("play.tablet-10"), std::string_view("Tablet 10\u2033")},
    std::pair{std::string_view("ios.header"), std::string_view("Header")},
    std::pair{std::string_view("ios.search-results"), std::string_view("Search Results")},
    std::pair{std::string_view("ios.universal"), std::string_view("Universal")},
};

// ICU's own id of a BCP 47 code ("pt-BR" gives "pt_BR"); none for a code
// that is not a language tag.
std::optional<std::string> icuID(const std::string& code) {
    std::array<char, ULOC_FULLNAME_CAPACITY> id{};
    UErrorCode status = U_ZERO_ERROR;
    int32_t parsed = 0;
    const int32_t length = uloc_forLanguageTag(code.c_str(), id.data(),
                                               static_cast<int32_t>(id.size()), &parsed, &status);
    // ICU stops at the first malformed part and still succeeds, so `parsed` must cover the whole
    // code. A result that exactly fills the buffer is only a warning, which `U_FAILURE` lets
    // through. The length test rejects an empty id, such as the one "und" gives.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0 ||
        parsed != static_cast<int32_t>(code.size())) {
        return std::nullopt;
    }
    return std::string(id.data(), static_cast<std::size_t>(length));
}

// The language part alone: "pt-BR" and "pt-PT" both give "pt". A code ICU can't parse comes back
// whole, so in `shortLocaleName` it still compares equal to itself.
std::string language(const std::string& code) {
    const std::optional<std::string> id = icuID(code);
    if (!id) {
        return code;
    }
    std::array<char, ULOC_LANG_CAPACITY> language{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLanguage(id->c_str(), language.data(),
                                            static_cast<int32_t>(language.size()), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) {
        return code;
    }
    return std::string(language.data(), static_cast<std::size_t>(length));
}

using DisplayFunction = int32_t (*)(const char*, const char*, UChar*, int32_t, UErrorCode*);

// A display name in the default locale, or none where ICU has only the code
// itself to offer (it says so with a warning).
std::optional<std::string> displayed(const std::string& id, DisplayFunction function) {
    // A name longer than 256 UTF-16 units makes the call fail, and so counts as no name.
    std::array<UChar, 256> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = function(id.c_str(), uloc_getDefault(), buffer.data(),
                                    static_cast<int32_t>(buffer.size()), &status);
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING ||
        status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) {
        return std::nullopt;
    }
    std::string name;
    icu::UnicodeString(buffer.data(), length).toUTF8String(name);
    return name;
}

// The name of the whole code, when ICU knows its language.
std::optional<std::string> fullName(const std::string& code) {
    const std::optional<std::string> id = icuID(code);
    // The language is tried alone first, because a full name can combine a raw, unknown language
    // code with a region ICU does know.
    if (!id || !displayed(*id, uloc_getDisplayLanguage)) {
        return std::nullopt;
    }
    return displayed(*id, uloc_getDisplayName);
}

}  // namespace

std::string localeDisplayName(const std::string& code) {
    return fullName(code).value_or(code);
}

std::string shortLocaleName(const std::string& code, const std::vector<std::string>& locales) {
    const std::string wanted = language(code);
    // The count includes `code` itself, so 1 means that nothing else shares its language. With
    // "de-DE" and "pt-BR" the latter is "Portuguese"; adding "pt-PT" makes the count 2 and gives
    // the full name. A code absent from `locales` with no relative there counts 0 and also gets
    // the full name.
    const auto sharing = std::ranges::count_if(
        locales, [&](const std::string& other) { return language(other) == wanted; });
    if (sharing == 1) {
        if (const std::optional<std::string> id = icuID(code)) {
            if (std::optional<std::string> name = displayed(*id, uloc_getDisplayLanguage)) {
                return *name;
            }
        }
    }
    return localeDisplayName(code);
}

std::string shortName(const StoreTarget& target) {
    for (const auto& [id, name] : shortNames) {
        if (id == target.id) {
            return std::string(name);
        }
    }
    return target.name;
}

std::string symbol(const StoreTarget& target) {
    // Creative canvases are settled here, before the switch, so their `family` plays no part.
    if (target.isCreative()) {
        if (target.id == StoreTarget::appStoreSearch().id) {
            return "magnifyingglass";
        }
        if (target.id == StoreTarget::appStoreUniversal().id) {
            return "rectangle.ratio.16.to.9";
        }
        return "rectangle.topthird.inset.filled";
    }
    switch (target.family) {
        case DeviceFamily::tablet:
            return "ipad";
        case DeviceFamily::foldable:
            return "rectangle.split.2x1";
        case DeviceFamily::phone:
            break;
    }
    return "iphone";
}

std::string secondsText(double seconds, int decimals) {
    constexpr double longestWritten = 1e9;
    std::array<char, 48> text{};
    // Infinity and NaN take the other branch too. Below the limit, at most six decimals fit the
    // buffer easily; 2.25 with one decimal gives "2.2".
    if (std::isfinite(seconds) && std::abs(seconds) < longestWritten) {
        std::snprintf(text.data(), text.size(), "%.*f", std::clamp(decimals, 0, 6), seconds);
    } else {
        std::snprintf(text.data(), text.size(), "%.3g", seconds);
    }
    return text.data();
}

}  // namespace kelto::app
