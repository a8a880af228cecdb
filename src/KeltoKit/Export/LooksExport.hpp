#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Export/Exporter.hpp"

namespace kelto {

// What exporting the base and every look did (Exporter::exportLooks).
struct LooksExport {
    struct Look {
        std::optional<std::string> variant;  // absent for the base
        ExportSummary summary;

        bool operator==(const Look&) const = default;
    };

    std::vector<Look> looks;           // the base first, then the looks in project order
    std::vector<std::string> removed;  // full paths, from folders of looks now gone

    bool operator==(const LooksExport&) const = default;
};

template <>
struct JSONCoding<LooksExport::Look> {
    static LooksExport::Look decode(const Decoder& decoder);
    static nlohmann::json encode(const LooksExport::Look& look);
};

template <>
struct JSONCoding<LooksExport> {
    static LooksExport decode(const Decoder& decoder);
    static nlohmann::json encode(const LooksExport& looks);
};

}  // namespace kelto
