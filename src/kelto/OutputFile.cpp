#include "kelto/OutputFile.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
#include <vector>

#include "KeltoKit/Export/ExportManifest.hpp"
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

ShownPictures::ShownPictures(const Project& project, const fs::path& root) {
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

std::optional<std::string> ShownPictures::whatIs(
    const fs::path& resolved, const std::optional<fs::path>& relative) const {
    if (resolvedFiles_.contains(resolved) || (relative && files_.contains(*relative))) {
        return "a picture the project shows";
    }
    if (relative && folders_.contains(*relative)) {
        return "the folder of a picture the project shows";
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

// Every folder named as a package (<Name>.kelto) on the file's real way,
// with the file's path beneath it: a package that is not the command's own
// needs its files as much.
std::vector<fs::path> pathsInPackages(const fs::path& resolved) {
    std::vector<fs::path> paths;
    for (fs::path folder = resolved.parent_path(); folder.has_relative_path();
         folder = folder.parent_path()) {
        if (folder.extension() == ".kelto") {
            paths.push_back(resolved.lexically_relative(folder));
        }
    }
    return paths;
}

// What the file is to a package, when it is one a package needs. Told by
// where the file lies, as the write will reach it, so that no spelling,
// link or working folder makes one pass for another file.
std::optional<std::string> neededFile(const fs::path& file, const PackageFolder* package,
                                      const fs::path& relative, const fs::path& root,
                                      const ShownPictures& pictures) {
    const fs::path resolved = FileSystem::resolvedAsFarAsExists(file);
    if (resolved.filename() == ExportManifest::fileName) {
        return "the manifest by which Kelto knows the files an export wrote" + keptForItself;
    }
    if (resolved.parent_path() ==
        FileSystem::resolvedAsFarAsExists(ProjectLock::lockFile(root).parent_path())) {
        return "in the folder of the locks by which Kelto's programs take turns" + keptForItself;
    }
    if (auto what = pictures.whatIs(resolved, package ? std::optional(relative) : std::nullopt)) {
        return what;
    }
    std::error_code error;
    const bool present = fs::exists(resolved, error);
    if (package != nullptr) {
        if (auto what = neededByPackage(relative, present)) {
            return what;
        }
    }
    for (const fs::path& inPackage : pathsInPackages(resolved)) {
        if (auto what = neededByPackage(inPackage, present)) {
            return what;
        }
    }
    return std::nullopt;
}

}  // namespace

void OutputFile::check(const ShownPictures& pictures) const {
    if (const auto what = neededFile(file_, package(), relative_, root_, pictures)) {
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
