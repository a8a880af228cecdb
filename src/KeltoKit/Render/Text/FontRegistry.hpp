#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"

namespace kelto {

// The typefaces a package brings in its fonts/ folder, made known to a
// typesetter before any text is laid out, and made known again when a file
// changes. Registrations last for the typesetter's life: files removed from
// the folder, and the fonts of packages closed, stay registered.
class FontRegistry {
public:
    // Font file extensions, compared in lower case.
    static constexpr std::array<std::string_view, 5> acceptedExtensions = {"ttf", "otf", "ttc",
                                                                           "woff", "woff2"};

    explicit FontRegistry(const Typesetter& typesetter) : typesetter_(typesetter) {}
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    // Over PangoTypesetter::shared(), made on first use.
    static FontRegistry& shared();

    // Registers the new and changed font files of the package at `root`.
    // Never fails: a missing or unreadable folder registers nothing, and a
    // file the typesetter cannot read is recorded all the same, to be tried
    // again only when it changes.
    void registerFonts(const std::filesystem::path& root);

    // Whether the file's name ends in one of `acceptedExtensions`, in any
    // case; the file itself is not read.
    static bool hasFontExtension(const std::filesystem::path& path);

    // Whether the file lies inside the package's fonts folder, both paths
    // with links resolved; whether the file exists is not checked.
    static bool isProjectFont(const std::filesystem::path& file, const std::filesystem::path& root);

private:
    const Typesetter& typesetter_;
    std::mutex lock_;
    // The version of each file when it was last registered.
    std::map<std::string, FileStamp> registered_;
};

}  // namespace kelto
