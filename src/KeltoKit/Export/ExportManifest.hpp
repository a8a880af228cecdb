#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Export/ExportLayout.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"

namespace kelto {

// The list of files that exports wrote into one folder and that still stand,
// kept in the folder as ".kelto-export.json". Each export replaces it, and
// removes what the exports before it wrote for the same targets and locales
// and it no longer writes; nothing else is ever deleted.
//
// The file is data anyone can edit, so an entry deletes only a regular file
// strictly inside the folder, reached without following a link: an entry
// that is empty, absolute, climbs with ".." or holds a NUL byte is dropped
// unread, and folders are only ever removed once empty. Callers run one
// export or clearing per folder at a time.
struct ExportManifest {
    static constexpr std::string_view fileName = ".kelto-export.json";

    struct Entry {
        std::string path;  // relative to the folder, "/"-separated
        ExportLayout layout = ExportLayout::kelto;
        std::string target;  // a store target id, or a canvas id for creatives
        std::string locale;

        bool operator==(const Entry&) const = default;
    };

    // One layout, target and locale that an export covers.
    struct Scope {
        ExportLayout layout = ExportLayout::kelto;
        std::string target;
        std::string locale;

        auto operator<=>(const Scope&) const = default;
    };

    std::vector<Entry> files;  // sorted by path

    bool operator==(const ExportManifest&) const = default;

    // The folder's manifest; nothing when it is missing, a symbolic link
    // (never read through), larger than any export writes (16 MiB or 50,000
    // entries), cannot be read, is not valid JSON (or UTF-8), has no "files", or holds an
    // entry that lacks a key or names another layout. Unknown keys are
    // ignored; an entry deeper than any file an export writes is dropped.
    static std::optional<ExportManifest> load(const PackageFolder& folder);
    // The same for the folder at the path, links to it followed.
    static std::optional<ExportManifest> load(const std::filesystem::path& folder);

    // Writes the manifest of the files just written (`written`) into the
    // folder, reading, sweeping and replacing only through its descriptor, after deleting the files
    // the old manifest lists in `scopes` that `written` does not hold again; returns their relative
    // paths in ascending order. Entries outside the scopes whose files still stand are carried
    // over. A link in the manifest's place is replaced, never written through. The temporary files
    // of writes that never ended (named as AtomicFile and VideoWriter name theirs) are removed,
    // unreported, from the folder and every folder an old or new entry lies in. Errors of the file
    // system pass through; a failed deletion leaves the old manifest in place.
    static std::vector<std::string> replace(const PackageFolder& folder,
                                            const std::vector<Entry>& written,
                                            const std::set<Scope>& scopes);
    // The same for the folder at the path (made when missing), links to it
    // followed.
    static std::vector<std::string> replace(const std::filesystem::path& folder,
                                            const std::vector<Entry>& written,
                                            const std::set<Scope>& scopes);

    // Deletes every file the folder's manifest lists, the manifest, the
    // folders this empties, and the folder itself when nothing but a
    // ".DS_Store" is left; returns the deleted files' relative paths in
    // ascending order. A folder without a readable manifest is left alone.
    // The folder is `name` in `parent`; a link there is refused
    // (PackageFolder::refusedLink).
    static std::vector<std::string> clear(const PackageFolder& parent, const std::string& name);
    // The same for the folder at the path, links to its parent followed.
    static std::vector<std::string> clear(const std::filesystem::path& folder);
};

template <>
struct JSONCoding<ExportManifest::Entry> {
    static ExportManifest::Entry decode(const Decoder& decoder);
    static nlohmann::json encode(const ExportManifest::Entry& entry);
};

template <>
struct JSONCoding<ExportManifest> {
    static ExportManifest decode(const Decoder& decoder);
    static nlohmann::json encode(const ExportManifest& manifest);
};

}  // namespace kelto
