#include "kelto/OutputFile.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Export/ExportManifest.hpp"
#include "KeltoKit/Export/Exporter.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Video/RecordingMoment.hpp"
#include "KeltoKit/Render/Layout/ProjectPictures.hpp"
#include "KeltoKit/Store/ActivityLog.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"
#include "KeltoKit/Store/ProjectLock.hpp"

namespace kelto::cli {
namespace fs = std::filesystem;

ProjectPlaces::ProjectPlaces(const Project& project, const fs::path& root, std::string whose)
    : whose_(std::move(whose)), exportFolders_(Exporter::folders(project, FileProjectStore(root))) {
    const std::optional<PackageFolder> package = PackageFolder::openIfPresent(root);
    for (const ProjectPictures::Shown& shown : ProjectPictures::of(project, root)) {
        // A moment of a recording is drawn from the recording.
        const std::optional<RecordingMoment> moment = RecordingMoment::parse(shown.path);
        const fs::path file = FileSystem::standardized(moment ? moment->file : shown.path);
        resolvedFiles_.insert(FileSystem::resolvedAsFarAsExists(file));
        if (!package) {
            continue;
        }
        if (std::optional<fs::path> relative = package->beneath(file)) {
            for (fs::path folder = relative->parent_path(); !folder.empty();
                 folder = folder.parent_path()) {
                folders_.insert(folder);
            }
            files_.insert(*std::move(relative));
        }
    }
}

std::optional<std::string> ProjectPlaces::whatIs(const fs::path& resolved,
                                                 const std::optional<fs::path>& relative) const {
    if (resolvedFiles_.contains(resolved) || (relative && files_.contains(*relative))) {
        return "a picture " + whose_ + " shows";
    }
    if (relative && folders_.contains(*relative)) {
        return "the folder of a picture " + whose_ + " shows";
    }
    if (relative && exportFolders_.contains(*relative)) {
        return "where an export makes its folder " + relative->generic_string() + "/";
    }
    return std::nullopt;
}

OutputFile::OutputFile(fs::path file, const fs::path& root, const fs::path& named)
    : file_(std::move(file)), named_(named.empty() ? file_ : fs::absolute(named)), root_(root) {
    // Judged by what the folders on the way are, not by their names: the
    // package reached through a link to it or to a folder above it, or from
    // a working folder entered through one, is the package still. Where a
    // link in the package leads is for the walk through its folder to refuse.
    std::optional<PackageFolder> package = PackageFolder::openIfPresent(root);
    if (!package) {
        return;
    }
    if (std::optional<fs::path> relative = package->beneath(file_)) {
        package_ = std::move(package);
        relative_ = *std::move(relative);
    }
}

void OutputFile::makeFolder() const {
    if (package_) {
        if (relative_.has_parent_path()) {
            package_->folder(relative_.parent_path(), PackageFolder::Missing::make);
        }
    } else if (file_.has_parent_path()) {
        FileSystem::createFolders(file_.parent_path(), 0777);
    }
}

namespace {

const std::string keptForItself = ", which Kelto keeps for itself";

// The folders a package holds, by where they lie in it: a file in the place
// of one would fail every render, export or import that goes there next.
constexpr std::array<std::string_view, 7> packageFolders = {
    "captures", "renders", "exports", "exports/variants", "assets", "assets/frames", "fonts"};

// The folders of what the user brought in for the project to draw: of the
// names there, only one not yet taken is the user's to write.
constexpr std::array<std::string_view, 3> broughtIn = {"captures", "assets", "fonts"};

// The editor's demo mode: the actions a script appends, and the editor's
// report of its state.
constexpr std::array<std::string_view, 2> demoFiles = {".demo-actions.jsonl",
                                                       ".demo-report.json"};

template <std::size_t size>
bool holds(const std::array<std::string_view, size>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// What the file at `relative` in a package is, when the package needs it as
// it is; `present` when something is there already.
std::optional<std::string> neededByPackage(const fs::path& relative, bool present) {
    const std::string path = relative.generic_string();
    if (path == FileProjectStore::projectFileName) {
        return "the project's file" + keptForItself;
    }
    if (path == ActivityLog::fileName) {
        return "the project's activity log" + keptForItself;
    }
    if (relative.filename() == ExportManifest::fileName) {
        return "the manifest by which Kelto knows the files an export wrote" + keptForItself;
    }
    if (path == ".gitignore") {
        return "the package's .gitignore";
    }
    if (holds(demoFiles, path)) {
        return "a file by which a script drives the editor in demo mode";
    }
    if (holds(packageFolders, path)) {
        return "where the package keeps its folder " + path + "/";
    }
    if (const std::string first = relative.begin()->string(); present && holds(broughtIn, first)) {
        return "a file in the package's " + first;
    }
    return std::nullopt;
}

// A package other than the command's own that the output's way passes.
struct OtherPackage {
    fs::path folder;                 // its links resolved
    std::optional<Project> project;  // nothing: Kelto cannot read it
    // The output's path beneath it, where the way leads into it; nothing
    // where the way only passes it ("E/../shared/bg.png").
    std::optional<fs::path> relative;
    // No package lies between it and the file on that way: the file is its
    // own, not that of a package inside it.
    bool innermost = false;
};

// The members every project.json Kelto writes holds, as Kelto writes them:
// Project's decoding requires each. Other tools name their files
// project.json too (Nx's per-project file, .NET's old project file, a web
// app's manifest), and a repository that holds a package often has one at
// its root; their members can share a name with one of these but not its
// kind (Nx's "targets" is an object of tasks). So a JSON object with none of
// them is another tool's file, and its folder no package: what lies there is
// that tool's and the user's. Anything else Kelto may have written, a
// project damaged or half-mended, and its folder keeps its files.
struct KeltoMember {
    std::string_view name;
    bool (*isKind)(const nlohmann::json& value);
};
const std::array<KeltoMember, 6> keltoMembers = {{
    {"schemaVersion", [](const nlohmann::json& value) { return value.is_number(); }},
    {"appName", [](const nlohmann::json& value) { return value.is_string(); }},
    {"locales", [](const nlohmann::json& value) { return value.is_array(); }},
    {"targets", [](const nlohmann::json& value) { return value.is_array(); }},
    {"theme", [](const nlohmann::json& value) { return value.is_object(); }},
    {"slides", [](const nlohmann::json& value) { return value.is_array(); }},
}};

bool isAnotherToolsFile(const nlohmann::json& tree) {
    return tree.is_object() &&
           std::none_of(keltoMembers.begin(), keltoMembers.end(), [&](const KeltoMember& member) {
               const auto found = tree.find(member.name);
               return found != tree.end() && member.isKind(*found);
           });
}

// The package a folder holding project.json is, with its project when it
// loads; nothing when the file is another tool's. A file that cannot be
// read (a FIFO, a device, too large) or is not JSON cannot be told from a
// project of Kelto's gone wrong.
std::optional<OtherPackage> packageIn(const fs::path& folder) {
    OtherPackage package{.folder = FileSystem::resolvedAsFarAsExists(folder)};
    std::string bytes;
    try {
        bytes = AtomicFile::read(folder / FileProjectStore::projectFileName);
    } catch (const KeltoError&) {
        return package;
    } catch (const std::system_error&) {
        return package;
    }
    try {
        if (isAnotherToolsFile(parseJSON(bytes))) {
            return std::nullopt;
        }
    } catch (const DecodingError&) {
        return package;
    }
    try {
        package.project = FileProjectStore::decode(bytes);
    } catch (const KeltoError&) {
    }
    return package;
}

// The folders of what Kelto made of a package: whatever lies there is an
// earlier render or export, the user's to replace, whatever it holds.
constexpr std::array<std::string_view, 2> madeByKelto = {"renders", "exports"};

// The packages on one way to the file, the innermost first: every folder on
// it that holds project.json, as discovery and -p know a package, whatever
// its name, but for another tool's and for one inside what Kelto made of
// another.
std::vector<OtherPackage> packagesOn(const fs::path& way) {
    std::vector<std::pair<fs::path, OtherPackage>> holding;  // by the folder as the way names it
    for (fs::path folder = way.parent_path(); folder.has_relative_path();
         folder = folder.parent_path()) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(folder / FileProjectStore::projectFileName, error))) {
            continue;
        }
        if (std::optional<OtherPackage> package = packageIn(folder)) {
            holding.emplace_back(folder, *std::move(package));
        }
    }
    std::vector<OtherPackage> packages;
    for (auto inner = holding.begin(); inner != holding.end(); ++inner) {
        if (std::any_of(inner + 1, holding.end(), [&](const auto& outer) {
                return holds(madeByKelto,
                             inner->first.lexically_relative(outer.first).begin()->string());
            })) {
            continue;
        }
        OtherPackage& package = inner->second;
        package.innermost = packages.empty();
        if (fs::path relative = way.lexically_relative(inner->first); *relative.begin() != "..") {
            package.relative = std::move(relative);
        }
        packages.push_back(std::move(package));
    }
    return packages;
}

// Every package the output's way passes, but the command's own, which the
// checks of its own cover where it holds the file: on the way the write
// takes (`resolved`), and on the ways the output is named (`named`: as the
// program standardizes it and as the user spelt it), a package whose link,
// or whose folder climbed out of, leads to a picture it shows needing that
// picture as much. `inOwn` when the file lies in the command's own package.
std::vector<OtherPackage> otherPackages(const fs::path& resolved,
                                        const std::vector<fs::path>& named, const fs::path& root,
                                        bool inOwn) {
    std::vector<OtherPackage> packages;
    std::set<fs::path> met;
    const auto take = [&](const fs::path& way, bool written) {
        for (OtherPackage& package : packagesOn(way)) {
            std::error_code error;
            if (!met.insert(package.folder).second ||
                ((inOwn || !written) && fs::equivalent(package.folder, root, error))) {
                continue;
            }
            packages.push_back(std::move(package));
        }
    };
    take(resolved, true);
    for (const fs::path& way : named) {
        take(way, false);
    }
    return packages;
}

// What the file is to another package, when that package needs it: as a
// file beneath it where the way leads there, and as a picture it shows
// wherever that lies. Where its project cannot be read, what it needs
// cannot be told, and no file there already is replaced, but for one of a
// package inside it.
std::optional<std::string> neededByOther(const OtherPackage& other, const fs::path& resolved,
                                         bool present) {
    if (other.relative) {
        if (auto what = neededByPackage(*other.relative, present)) {
            return what;
        }
    }
    const std::string folder = echoed(other.folder.string());
    if (!other.project) {
        if (other.relative && present && other.innermost) {
            return "in the package " + folder +
                   ", whose project.json Kelto cannot read to tell which files it needs";
        }
        return std::nullopt;
    }
    return ProjectPlaces(*other.project, other.folder, "the project in " + folder)
        .whatIs(resolved, other.relative);
}

// What the file is to a package, when it is one a package needs. Told by
// where the file lies, as the write will reach it, so that no spelling,
// link or working folder makes one pass for another file.
std::optional<std::string> neededFile(const fs::path& file, const fs::path& named,
                                      const PackageFolder* package, const fs::path& relative,
                                      const fs::path& root, const ProjectPlaces& places) {
    const fs::path resolved = FileSystem::resolvedAsFarAsExists(file);
    if (resolved.filename() == ExportManifest::fileName) {
        return "the manifest by which Kelto knows the files an export wrote" + keptForItself;
    }
    if (resolved.parent_path() ==
        FileSystem::resolvedAsFarAsExists(ProjectLock::lockFile(root).parent_path())) {
        return "in the folder of the locks by which Kelto's programs take turns" + keptForItself;
    }
    if (auto what = places.whatIs(resolved, package ? std::optional(relative) : std::nullopt)) {
        return what;
    }
    std::error_code error;
    const bool present = fs::exists(resolved, error);
    if (package != nullptr) {
        if (auto what = neededByPackage(relative, present)) {
            return what;
        }
    }
    for (const OtherPackage& other :
         otherPackages(resolved, {file, named}, root, package != nullptr)) {
        if (auto what = neededByOther(other, resolved, present)) {
            return what;
        }
    }
    return std::nullopt;
}

}  // namespace

void OutputFile::check(const ProjectPlaces& places) const {
    if (const auto what = neededFile(file_, named_, package(), relative_, root_, places)) {
        throw KeltoError::invalid(echoed(file_.string()) + " is " + *what +
                                  ": pick another name for the file to write.");
    }
    if (package_) {
        package_->checkWritable(relative_);
    } else {
        AtomicFile::replacedFile(file_);
    }
}

void OutputFile::write(std::string_view bytes) const {
    if (package_) {
        package_->write(relative_, bytes);
        return;
    }
    makeFolder();
    AtomicFile::write(file_, bytes);
}

void OutputFile::write(const Image& image) const {
    const std::vector<std::uint8_t> bytes = Images::encode(image, ImageType::png(), 0.9);
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kelto::cli
