#include "KeltoKit/Model/LocalizedText.hpp"

#include <algorithm>

#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {
namespace {

// The first non-empty piece between dashes: "pt-BR" → "pt", "-US" → "US".
// A locale made only of dashes (or nothing) is its own language.
std::string_view languagePart(std::string_view locale) {
    std::size_t start = 0;
    while (start < locale.size()) {
        const std::size_t end = std::min(locale.find('-', start), locale.size());
        if (end > start) {
            return locale.substr(start, end - start);
        }
        start = end + 1;
    }
    return locale;
}

}  // namespace

std::optional<std::string> LocalizedText::resolve(std::string_view locale) const {
    if (const auto exact = values.find(std::string(locale)); exact != values.end()) {
        return exact->second;
    }
    const std::string language(languagePart(locale));
    if (const auto found = values.find(language); found != values.end()) {
        return found->second;
    }
    // The map is ordered by bytes, so the first key at or after "<language>-"
    // is the smallest key of that language, if it has that prefix at all.
    const std::string regional = language + "-";
    if (const auto found = values.lower_bound(regional);
        found != values.end() && found->first.starts_with(regional)) {
        return found->second;
    }
    for (const std::string_view english : {defaultLocale, std::string_view("en")}) {
        if (const auto found = values.find(std::string(english)); found != values.end()) {
            return found->second;
        }
    }
    if (!values.empty()) {
        return values.begin()->second;
    }
    return std::nullopt;
}

bool LocalizedText::has(std::string_view locale) const {
    return values.contains(std::string(locale));
}

LocalizedText JSONCoding<LocalizedText>::decode(const Decoder& decoder) {
    if (decoder.json().is_string()) {
        return LocalizedText(decoder.string());
    }
    // Anything else must be an object of strings; its own error (wrong kind of
    // value, or the member that is not a string) is the one reported.
    return LocalizedText(decoder.decode<std::map<std::string, std::string>>());
}

nlohmann::json JSONCoding<LocalizedText>::encode(const LocalizedText& text) {
    return encodeJSON(text.values);
}

}  // namespace kelto
