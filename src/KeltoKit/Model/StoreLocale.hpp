#pragma once

#include <optional>
#include <string_view>

#include "KeltoKit/Model/StoreTarget.hpp"

// The language codes each store's upload names a listing by. The App Store
// and Google Play spell the same language differently (ja and ja-JP, he and
// iw-IL, zh-Hans and zh-CN), and each refuses the other's spelling.
namespace kelto::StoreLocale {

// The code the store of `platform` takes for the locale: the locale itself
// when the store takes it as it is, else the store's code for the same
// language and region, matched regardless of case and of "_" for "-";
// nothing when the store has no listing language for it.
std::optional<std::string_view> code(Platform platform, std::string_view locale);

}  // namespace kelto::StoreLocale
