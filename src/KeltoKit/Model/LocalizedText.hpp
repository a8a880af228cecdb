#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "KeltoKit/Coding/Decoder.hpp"

namespace kelto {

// A translatable text: one string per locale code, with the fallback order
// that lets a slide written only in English render in every other locale.
// Locale codes are matched exactly, byte for byte.
struct LocalizedText {
    // The locale a single string is filed under.
    static constexpr std::string_view defaultLocale = "en-US";

    std::map<std::string, std::string> values;

    LocalizedText() = default;
    explicit LocalizedText(std::map<std::string, std::string> values) : values(std::move(values)) {}
    // A single string stands for the default locale, so that code can write
    // a text as a literal.
    LocalizedText(std::string text) : values{{std::string(defaultLocale), std::move(text)}} {}
    LocalizedText(const char* text) : LocalizedText(std::string(text)) {}

    // The text to show in `locale`: the exact locale, its language, the
    // smallest locale of that language, English, and finally the smallest
    // locale of all. Absent only when there is no text at all.
    std::optional<std::string> resolve(std::string_view locale) const;

    // Whether `locale` has a text of its own, without any fallback.
    bool has(std::string_view locale) const;

    bool operator==(const LocalizedText&) const = default;
};

// Reads a plain string (the default locale's text) or an object of strings;
// always writes the object.
template <>
struct JSONCoding<LocalizedText> {
    static LocalizedText decode(const Decoder& decoder);
    static nlohmann::json encode(const LocalizedText& text);
};

}  // namespace kelto
