#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"

namespace kelto::cli {

// What a package's project needs where it lies, for an output to be told
// from it however either is spelt: the pictures it shows, the folders of
// those in its package, and the folders its export makes there.
class ProjectPlaces {
public:
    // Every picture ProjectPictures::of lists: for every target, locale and
    // look; and every folder Exporter::folders lists. `root` the package's
    // folder; `whose` names the project as a refusal does ("the project").
    ProjectPlaces(const Project& project, const std::filesystem::path& root,
                  std::string whose = "the project");

    // What the output is to the project, if anything: a picture it shows,
    // the folder of one or a folder its export makes. `resolved` is the
    // output with its links resolved as far as it exists; `relative` its
    // path beneath the package, when it lies there.
    std::optional<std::string> whatIs(const std::filesystem::path& resolved,
                                      const std::optional<std::filesystem::path>& relative) const;

private:
    std::string whose_;
    std::set<std::filesystem::path> resolvedFiles_;
    std::set<std::filesystem::path> files_;          // beneath the package
    std::set<std::filesystem::path> folders_;        // beneath the package, on the way to a picture
    std::set<std::filesystem::path> exportFolders_;  // beneath the package
};

// A file a command writes, named by the user (--out, --layers) or by Kelto
// (renders/…). One whose way passes through the package's folder, however
// it is spelt, is reached through that folder, no link followed beneath it
// or at the file itself, so a link the package holds there, even one
// planted while the command renders, is refused naming it instead of
// carrying the file elsewhere. One outside the package is the user's own
// choice and is written by name, links followed, as given.
class OutputFile {
public:
    // `file` absolute and standardized, as pathArgument gives it; `root` the
    // package's folder, which is opened here when the file lies inside it;
    // `named` the path as the user spelt it, when the user named the file:
    // the folders on it are asked too.
    OutputFile(std::filesystem::path file, const std::filesystem::path& root,
               const std::filesystem::path& named = {});

    const std::filesystem::path& path() const { return file_; }

    // The package's folder and the file's path beneath it, when the file
    // lies inside the package.
    const PackageFolder* package() const { return package_ ? &*package_ : nullptr; }
    const std::filesystem::path& relative() const { return relative_; }

    // Makes the file's folder and any missing above it.
    void makeFolder() const;

    // Refuses what the write would refuse (a link in the package, a folder,
    // a FIFO or a device) before any costly work, and a file a package
    // needs, known by where it lies however it is spelt. A package is this
    // one, and any folder on the file's real way, or on its path as named,
    // that holds a project.json Kelto may have written, whatever its name
    // (another tool's, a JSON object with none of a project's members, makes
    // none), but for one in another's renders/ or exports/, which are
    // earlier renders and exports. Of each: what Kelto keeps for itself
    // (project.json, the activity log, an export's manifest, a lock), the
    // .gitignore, the editor's demo files, a file already in captures/,
    // assets/ or fonts/, the place of one of the package's folders, and what
    // its project needs (`places` for this one's, ProjectPlaces), the
    // pictures it shows wherever they lie; of one whose project.json cannot
    // be read, any file already there that lies in no package inside it.
    void check(const ProjectPlaces& places) const;

    // Writes the bytes whole and atomically, making missing folders.
    void write(std::string_view bytes) const;
    void write(const Image& image) const;  // as PNG

private:
    std::filesystem::path file_;
    std::filesystem::path named_;  // absolute, as spelt
    std::filesystem::path root_;
    std::optional<PackageFolder> package_;
    std::filesystem::path relative_;
};

}  // namespace kelto::cli
