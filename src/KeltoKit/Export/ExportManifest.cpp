#include "KeltoKit/Export/ExportManifest.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Export/VideoWriter.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Files/FileTree.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {
namespace fs = std::filesystem;

namespace {

// The largest real export: seven targets of ten slides and three canvases
// with a still and a video each, in each of the hundred-odd languages the
// stores list, in both layouts sharing a folder, about 20,000 entries of
// some 200 bytes, 4 MB. Each entry costs a walk of its folders and a listing
// of its folder, whatever its length, so the entries are bounded as well as
// the bytes: two and a half times that export, and four times its bytes, is
// no manifest of ours, and is read as listing nothing.
constexpr std::size_t mostEntries = 50'000;
constexpr std::uint64_t largestManifest = std::uint64_t{16} << 20;

// Each entry is an object of four strings; this leaves room for a few
// members of later versions.
constexpr std::size_t mostValues = mostEntries * 8;

struct NotOurManifest {};

// Counts what the manifest's tree would hold without building it, and stops
// at the first entry, or value, past the bounds: the tree is built only
// for a file within them. (nlohmann's parser callback could drop values as
// it goes, but scans a list anew at the end of each of its elements.)
class ManifestBounds final : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return counted(); }
    bool boolean(bool) override { return counted(); }
    bool number_integer(number_integer_t) override { return counted(); }
    bool number_unsigned(number_unsigned_t) override { return counted(); }
    bool number_float(number_float_t, const string_t&) override { return counted(); }
    bool string(string_t&) override { return counted(); }
    bool binary(binary_t&) override { return counted(); }
    bool key(string_t&) override { return true; }
    bool start_object(std::size_t) override { return opened(); }
    bool end_object() override { return closed(); }
    bool start_array(std::size_t) override { return opened(); }
    bool end_array() override { return closed(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Depth 1 holds the root's members, depth 2 their elements (the entries
    // of "files").
    bool counted() {
        return ++values_ <= mostValues && (depth_ != 2 || ++entries_ <= mostEntries);
    }
    bool opened() {
        const bool within = counted();
        ++depth_;
        return within;
    }
    bool closed() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    std::size_t entries_ = 0;
    std::size_t values_ = 0;
};

ExportManifest parsed(std::string_view text) {
    ManifestBounds bounds;
    if (!nlohmann::json::sax_parse(text, &bounds)) {
        throw NotOurManifest{};
    }
    return decodeJSON<ExportManifest>(text);
}

// The deepest file an export writes is fastlane's
// fastlane/metadata/android/<locale>/images/<kind>/<file>; an entry deeper
// than this is no file of ours, and is dropped before any folder is walked,
// so that each entry costs a bounded walk.
constexpr std::size_t deepestEntry = 8;

ExportManifest::Scope scopeOf(const ExportManifest::Entry& entry) {
    return {entry.layout, entry.target, entry.locale};
}

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The components below the folder of an old entry that may be acted on, or
// nothing for an entry to drop unread: empty, absolute, climbing with "..",
// holding a NUL byte, or standing for the folder itself.
std::optional<FileTree::Components> componentsOf(const fs::path& root, const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    if (std::ranges::count(path, '/') >= static_cast<std::ptrdiff_t>(deepestEntry)) {
        return std::nullopt;
    }
    const std::vector<std::string> pieces = split(path);
    if (std::ranges::find(pieces, "..") != pieces.end()) {
        return std::nullopt;
    }
    // The path is relative by now, so joining cannot drop the root.
    const std::string standard = FileSystem::standardized(root / path).string();
    const std::string prefix = root.string() == "/" ? "/" : root.string() + "/";
    if (!standard.starts_with(prefix) || standard.size() == prefix.size()) {
        return std::nullopt;
    }
    return split(std::string_view(standard).substr(prefix.size()));
}

struct OldEntry {
    ExportManifest::Entry entry;
    FileTree::Components components;
};

// Removes the temporary files of writes that never ended (their process
// killed halfway through a video or an image) from every folder the files
// lie in, and from the export folder itself. Their names are ours alone,
// and they are no export's products, so they go unreported.
void removeLeftovers(const FileTree& tree, const std::vector<FileTree::Components>& files) {
    std::set<FileTree::Components> folders{{}};
    for (const FileTree::Components& file : files) {
        folders.emplace(file.begin(), file.end() - 1);
    }
    for (const FileTree::Components& folder : folders) {
        tree.removeFilesIn(folder, [](std::string_view name) {
            return AtomicFile::isTemporaryName(name) || VideoWriter::isTemporaryName(name);
        });
    }
}

std::string encoded(const ExportManifest& manifest) {
    std::string text = canonicalJSON(encodeJSON(manifest));
    // The file ends at its closing brace.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace

ExportManifest::Entry JSONCoding<ExportManifest::Entry>::decode(const Decoder& decoder) {
    ExportManifest::Entry entry;
    entry.path = decoder.required<std::string>("path");
    entry.layout = decoder.required<ExportLayout>("layout");
    entry.target = decoder.required<std::string>("target");
    entry.locale = decoder.required<std::string>("locale");
    return entry;
}

nlohmann::json JSONCoding<ExportManifest::Entry>::encode(const ExportManifest::Entry& entry) {
    ObjectEncoder encoder;
    encoder.field("path", entry.path);
    encoder.field("layout", entry.layout);
    encoder.field("target", entry.target);
    encoder.field("locale", entry.locale);
    return std::move(encoder).json();
}

ExportManifest JSONCoding<ExportManifest>::decode(const Decoder& decoder) {
    return ExportManifest{decoder.required<std::vector<ExportManifest::Entry>>("files")};
}

nlohmann::json JSONCoding<ExportManifest>::encode(const ExportManifest& manifest) {
    ObjectEncoder encoder;
    encoder.field("files", manifest.files);
    return std::move(encoder).json();
}

std::optional<ExportManifest> ExportManifest::load(const PackageFolder& folder) {
    // A manifest that cannot be read or understood lists nothing: the worst
    // it costs is stale files left standing, never a file deleted. A link in
    // its place is never read through: it could lead to any file.
    try {
        return parsed(folder.read(std::string(fileName), largestManifest));
    } catch (const NotOurManifest&) {
    } catch (const DecodingError&) {
    } catch (const KeltoError&) {
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

std::optional<ExportManifest> ExportManifest::load(const fs::path& folder) {
    try {
        if (const std::optional<PackageFolder> opened = PackageFolder::openIfPresent(folder)) {
            return load(*opened);
        }
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

std::vector<std::string> ExportManifest::replace(const PackageFolder& folder,
                                                 const std::vector<Entry>& written,
                                                 const std::set<Scope>& scopes) {
    const fs::path& root = folder.path();
    const FileTree tree = FileTree::of(folder);

    std::vector<OldEntry> old;
    for (Entry& entry : load(folder).value_or(ExportManifest{}).files) {
        if (std::optional<FileTree::Components> components = componentsOf(root, entry.path)) {
            old.push_back({std::move(entry), *std::move(components)});
        }
    }
    std::set<std::string> writtenPaths;
    for (const Entry& entry : written) {
        writtenPaths.insert(entry.path);
    }
    std::vector<FileTree::Components> files;
    for (const OldEntry& item : old) {
        files.push_back(item.components);
    }
    for (const Entry& entry : written) {
        if (std::optional<FileTree::Components> components = componentsOf(root, entry.path)) {
            files.push_back(*std::move(components));
        }
    }
    removeLeftovers(tree, files);

    std::map<std::string, const FileTree::Components*> stale;
    for (const OldEntry& item : old) {
        if (scopes.contains(scopeOf(item.entry)) && !writtenPaths.contains(item.entry.path)) {
            stale.emplace(item.entry.path, &item.components);
        }
    }
    std::vector<std::string> removed;
    for (const auto& [path, components] : stale) {
        if (tree.removeFile(*components)) {
            removed.push_back(path);
            tree.removeEmptyParents(*components);
        }
    }

    ExportManifest manifest;
    for (const OldEntry& item : old) {
        if (!scopes.contains(scopeOf(item.entry)) && !writtenPaths.contains(item.entry.path) &&
            tree.kind(item.components) == FileTree::EntryKind::regularFile) {
            manifest.files.push_back(item.entry);
        }
    }
    manifest.files.insert(manifest.files.end(), written.begin(), written.end());
    std::ranges::stable_sort(manifest.files, {}, &Entry::path);

    // A link planted in its place since the export began is replaced, never
    // written through.
    folder.write(std::string(fileName), encoded(manifest), PackageFolder::Write::replaceEntry);
    return removed;
}

std::vector<std::string> ExportManifest::replace(const fs::path& folder,
                                                 const std::vector<Entry>& written,
                                                 const std::set<Scope>& scopes) {
    const fs::path root = FileSystem::standardized(folder);
    FileSystem::createFolders(root, 0777);
    return replace(PackageFolder::open(root), written, scopes);
}

std::vector<std::string> ExportManifest::clear(const PackageFolder& parent,
                                               const std::string& name) {
    const std::optional<PackageFolder> folder = parent.existingFolder(name);
    if (!folder) {
        return {};
    }
    const std::optional<ExportManifest> manifest = load(*folder);
    if (!manifest) {
        return {};
    }
    std::set<Scope> scopes;
    for (const Entry& entry : manifest->files) {
        scopes.insert(scopeOf(entry));
    }
    std::vector<std::string> removed = replace(*folder, {}, scopes);
    const std::string manifestName(fileName);
    if (unlinkat(folder->descriptor(), manifestName.c_str(), 0) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                (folder->path() / manifestName).string());
    }
    // Removed through its parent's descriptor, and only when empty.
    FileTree::of(parent).removeEmptyParents({name, manifestName});
    return removed;
}

std::vector<std::string> ExportManifest::clear(const fs::path& folder) {
    const fs::path root = FileSystem::standardized(folder);
    const std::optional<PackageFolder> parent = PackageFolder::openIfPresent(root.parent_path());
    if (!parent || !root.has_filename()) {
        return {};
    }
    return clear(*parent, root.filename().string());
}

}  // namespace kelto
