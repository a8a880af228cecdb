#pragma once

#include <filesystem>
#include <memory>

#include "KeltoKit/Platform/Text/FontConfig.hpp"
#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"

#include "TestSupport/TemporaryFolder.hpp"

// Fonts the tests pin instead of the machine's or the user's: the folders of
// the installed Inter and Noto packages (the colour emoji lies beside the
// core Noto fonts, the CJK collections apart), with font scans cached in a
// temporary folder (the system's caches are read, never written).
namespace kelto::testing {

inline const std::filesystem::path interFolder = "/usr/share/fonts/opentype/inter";
inline const std::filesystem::path notoFolder = "/usr/share/fonts/truetype/noto";
inline const std::filesystem::path notoCJKFolder = "/usr/share/fonts/opentype/noto";

inline FontEnvironment pinnedFontEnvironment(const std::filesystem::path& cacheFolder) {
    return FontEnvironment{.systemFolders = {interFolder, notoFolder, notoCJKFolder},
                           .localFolders = {},
                           .cacheFolders = {cacheFolder, "/var/cache/fontconfig"}};
}

// One typesetter over the pinned fonts for the whole test program.
inline const PangoTypesetter& pinnedTypesetter() {
    static TemporaryFolder cache;
    static const PangoTypesetter typesetter(
        std::make_shared<FontConfig>(pinnedFontEnvironment(cache.path())));
    return typesetter;
}

}  // namespace kelto::testing
