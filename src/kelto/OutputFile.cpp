#include "kelto/OutputFile.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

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

OutputFile::OutputFile(fs::path file, const fs::path& root) : file_(std::move(file)), root_(root) {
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

// A package other than the command's own that a file lies in.
struct OtherPackage {
    fs::path folder;
    fs::path relative;  // the file's path beneath it
    // No package lies between it and the file: the file is its own, not
    // that of a package inside it.
    bool innermost = false;
};

// The folders of what Kelto made of a package: whatever lies there is an
// earlier render or export, the user's to replace, whatever it holds.
constexpr std::array<std::string_view, 2> madeByKelto = {"renders", "exports"};

// Every folder on the file's real way that holds project.json, as discovery
// and -p know a package, whatever its name, but for one inside what Kelto
// made of another: a package that is not the command's own needs its files
// as much. `inOwn` when the file lies in the command's own package, which
// the checks of its own cover.
std::vector<OtherPackage> otherPackages(const fs::path& resolved, const fs::path& root,
                                        bool inOwn) {
    std::vector<fs::path> holding;  // the innermost first
    for (fs::path folder = resolved.parent_path(); folder.has_relative_path();
         folder = folder.parent_path()) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(folder / FileProjectStore::projectFileName, error))) {
            holding.push_back(folder);
        }
    }
    std::vector<OtherPackage> packages;
    bool inner = true;
    for (auto folder = holding.begin(); folder != holding.end(); ++folder) {
        if (std::any_of(folder + 1, holding.end(), [&](const fs::path& outer) {
                return holds(madeByKelto, folder->lexically_relative(outer).begin()->string());
            })) {
            continue;
        }
        const bool innermost = std::exchange(inner, false);
        std::error_code error;
        if (inOwn && fs::equivalent(*folder, root, error)) {
            continue;
        }
        packages.push_back({*folder, resolved.lexically_relative(*folder), innermost});
    }
    return packages;
}

// What the file is to another package, when that package needs it. Where
// its project cannot be read, what it needs cannot be told, and no file
// there already is replaced, but for one of a package inside it.
std::optional<std::string> neededByOther(const OtherPackage& other, const fs::path& resolved,
                                         bool present) {
    if (auto what = neededByPackage(other.relative, present)) {
        return what;
    }
    std::optional<Project> project;
    try {
        project = FileProjectStore(other.folder).load();
    } catch (const KeltoError&) {
    } catch (const std::system_error&) {
    }
    const std::string folder = echoed(other.folder.string());
    if (!project) {
        if (present && other.innermost) {
            return "in the package " + folder +
                   ", whose project.json Kelto cannot read to tell which files it needs";
        }
        return std::nullopt;
    }
    return ProjectPlaces(*project, other.folder, "the project in " + folder)
        .whatIs(resolved, other.relative);
}

// What the file is to a package, when it is one a package needs. Told by
// where the file lies, as the write will reach it, so that no spelling,
// link or working folder makes one pass for another file.
std::optional<std::string> neededFile(const fs::path& file, const PackageFolder* package,
                                      const fs::path& relative, const fs::path& root,
                                      const ProjectPlaces& places) {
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
    for (const OtherPackage& other : otherPackages(resolved, root, package != nullptr)) {
        if (auto what = neededByOther(other, resolved, present)) {
            return what;
        }
    }
    return std::nullopt;
}

}  // namespace

void OutputFile::check(const ProjectPlaces& places) const {
    if (const auto what = neededFile(file_, package(), relative_, root_, places)) {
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
