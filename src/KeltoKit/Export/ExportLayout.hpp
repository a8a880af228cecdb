#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "KeltoKit/Coding/Decoder.hpp"

namespace kelto {

// How an export folder is laid out: Kelto's own layout sorts files by
// platform, target and locale; fastlane's is the one its upload tools read.
enum class ExportLayout { kelto, fastlane };

inline constexpr std::array<ExportLayout, 2> allExportLayouts = {ExportLayout::kelto,
                                                                 ExportLayout::fastlane};

template <>
struct EnumNames<ExportLayout> {
    static constexpr std::string_view typeName = "ExportLayout";
    static constexpr std::array values = {
        std::pair{ExportLayout::kelto, std::string_view("kelto")},
        std::pair{ExportLayout::fastlane, std::string_view("fastlane")},
    };
};

// The layout named exactly by its raw value, "kelto" or "fastlane"; nothing
// for any other text, so that each caller words its own message.
constexpr std::optional<ExportLayout> exportLayout(std::string_view rawValue) {
    return enumValue<ExportLayout>(rawValue);
}

}  // namespace kelto
