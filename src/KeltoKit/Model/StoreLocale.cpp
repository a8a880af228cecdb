#include "KeltoKit/Model/StoreLocale.hpp"

#include <algorithm>
#include <array>

namespace kelto::StoreLocale {
namespace {

// One language and region as both stores name it; "" where a store has no
// listing in it. `also` holds spellings a project may use that neither store
// does (the BCP 47 tag, the bare language), so that they find their row too.
struct Row {
    std::string_view appStore;
    std::string_view play;
    std::array<std::string_view, 2> also{};
};

// Every App Store Connect localization and every Google Play listing
// language. Where one store's code stands for several of the other's
// (zh-Hant for both zh-TW and zh-HK), the first row gives the way back.
constexpr std::array rows = {
    Row{"ar-SA", "ar"},
    Row{"bn-BD", "bn-BD", {"bn"}},
    Row{"ca", "ca", {"ca-ES"}},
    Row{"zh-Hans", "zh-CN", {"zh-Hans-CN"}},
    Row{"zh-Hant", "zh-TW", {"zh-Hant-TW"}},
    Row{"zh-Hant", "zh-HK", {"zh-Hant-HK"}},
    Row{"hr", "hr", {"hr-HR"}},
    Row{"cs", "cs-CZ"},
    Row{"da", "da-DK"},
    Row{"nl-NL", "nl-NL", {"nl"}},
    Row{"en-US", "en-US", {"en"}},
    Row{"en-AU", "en-AU"},
    Row{"en-CA", "en-CA"},
    Row{"en-GB", "en-GB"},
    Row{"", "en-IN"},
    Row{"", "en-SG"},
    Row{"", "en-ZA"},
    Row{"fi", "fi-FI"},
    Row{"fr-FR", "fr-FR", {"fr"}},
    Row{"fr-CA", "fr-CA"},
    Row{"de-DE", "de-DE", {"de"}},
    Row{"el", "el-GR"},
    Row{"gu-IN", "gu"},
    Row{"he", "iw-IL", {"he-IL", "iw"}},
    Row{"hi", "hi-IN"},
    Row{"hu", "hu-HU"},
    Row{"id", "id", {"id-ID"}},
    Row{"it", "it-IT"},
    Row{"ja", "ja-JP"},
    Row{"kn-IN", "kn-IN", {"kn"}},
    Row{"ko", "ko-KR"},
    Row{"ms", "ms"},
    Row{"ms", "ms-MY"},
    Row{"ml-IN", "ml-IN", {"ml"}},
    Row{"mr-IN", "mr-IN", {"mr"}},
    Row{"no", "no-NO", {"nb-NO", "nb"}},
    Row{"or-IN", "", {"or"}},
    Row{"pl", "pl-PL"},
    Row{"pt-BR", "pt-BR"},
    Row{"pt-PT", "pt-PT", {"pt"}},
    Row{"pa-IN", "pa"},
    Row{"ro", "ro", {"ro-RO"}},
    Row{"ru", "ru-RU"},
    Row{"sk", "sk", {"sk-SK"}},
    Row{"sl-SI", "sl"},
    Row{"es-ES", "es-ES", {"es"}},
    // App Store Connect's Spanish for Mexico is its one Latin American
    // listing, as es-419 is Google Play's.
    Row{"es-MX", "es-419"},
    Row{"", "es-US"},
    Row{"sv", "sv-SE"},
    Row{"ta-IN", "ta-IN", {"ta"}},
    Row{"te-IN", "te-IN", {"te"}},
    Row{"th", "th", {"th-TH"}},
    Row{"tr", "tr-TR"},
    Row{"uk", "uk", {"uk-UA"}},
    Row{"ur-PK", "ur"},
    Row{"vi", "vi", {"vi-VN"}},
    // Languages of Google Play listings that App Store Connect does not have.
    Row{"", "af", {"af-ZA"}},
    Row{"", "am", {"am-ET"}},
    Row{"", "az-AZ", {"az"}},
    Row{"", "be", {"be-BY"}},
    Row{"", "bg", {"bg-BG"}},
    Row{"", "my-MM", {"my"}},
    Row{"", "et", {"et-EE"}},
    Row{"", "eu-ES", {"eu"}},
    Row{"", "fil", {"fil-PH"}},
    Row{"", "gl-ES", {"gl"}},
    Row{"", "ka-GE", {"ka"}},
    Row{"", "hy-AM", {"hy"}},
    Row{"", "is-IS", {"is"}},
    Row{"", "kk", {"kk-KZ"}},
    Row{"", "km-KH", {"km"}},
    Row{"", "ky-KG", {"ky"}},
    Row{"", "lo-LA", {"lo"}},
    Row{"", "lv", {"lv-LV"}},
    Row{"", "lt", {"lt-LT"}},
    Row{"", "mk-MK", {"mk"}},
    Row{"", "mn-MN", {"mn"}},
    Row{"", "ne-NP", {"ne"}},
    Row{"", "fa"},
    Row{"", "fa-AE"},
    Row{"", "fa-AF"},
    Row{"", "fa-IR"},
    Row{"", "rm", {"rm-CH"}},
    Row{"", "si-LK", {"si"}},
    Row{"", "sq", {"sq-AL"}},
    Row{"", "sr", {"sr-RS"}},
    Row{"", "sw", {"sw-KE"}},
    Row{"", "zu", {"zu-ZA"}},
};

std::string_view codeIn(const Row& row, Platform platform) {
    return platform == Platform::ios ? row.appStore : row.play;
}

char folded(char c) {
    if (c == '_') {
        return '-';
    }
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameCode(std::string_view a, std::string_view b) {
    return !a.empty() && std::ranges::equal(a, b, {}, folded, folded);
}

}  // namespace

std::optional<std::string_view> code(Platform platform, std::string_view locale) {
    // The tools compare codes exactly: a code taken as it is stays as it is.
    for (const Row& row : rows) {
        if (codeIn(row, platform) == locale && !locale.empty()) {
            return codeIn(row, platform);
        }
    }
    for (const Row& row : rows) {
        const bool names = sameCode(row.appStore, locale) || sameCode(row.play, locale) ||
                           std::ranges::any_of(row.also, [&](std::string_view spelling) {
                               return sameCode(spelling, locale);
                           });
        if (names) {
            const std::string_view found = codeIn(row, platform);
            return found.empty() ? std::nullopt : std::optional(found);
        }
    }
    return std::nullopt;
}

}  // namespace kelto::StoreLocale
