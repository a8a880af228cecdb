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

// Where the pictures a project shows lie, and the folders of those in its
// package, for an output to be told from them however either is spelt.
class ShownPictures {
public:
    // Every picture ProjectPictures::of lists: for every target, locale and
    // look. `root` the package's folder.
    ShownPictures(const Project& project, const std::filesystem::path& root);

    // What the output is to the project, if anything: a picture it shows or
    // the folder of one. `resolved` is the output with its links resolved as
    // far as it exists; `relative` its path beneath the package, when it
    // lies there.
    std::optional<std::string> whatIs(const std::filesystem::path& resolved,
                                      const std::optional<std::filesystem::path>& relative) const;

private:
    std::set<std::filesystem::path> resolvedFiles_;
    std::set<std::filesystem::path> files_;    // beneath the package
    std::set<std::filesystem::path> folders_;  // beneath the package, on the way to a picture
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
    // package's folder, which is opened here when the file lies inside it.
    OutputFile(std::filesystem::path file, const std::filesystem::path& root);

    const std::filesystem::path& path() const { return file_; }

    // The package's folder and the file's path beneath it, when the file
    // lies inside the package.
    const PackageFolder* package() const { return package_ ? &*package_ : nullptr; }
    const std::filesystem::path& relative() const { return relative_; }

    // Makes the file's folder and any missing above it.
    void makeFolder() const;

    // Refuses what the write would refuse (a link in the package, a folder,
    // a FIFO or a device) before any costly work, and a file a package
    // needs, known by where it lies however it is spelt: a picture the
    // project shows, and in this package or any other (a folder named
    // *.kelto the file lies in) what Kelto keeps for itself (project.json,
    // the activity log, an export's manifest, a lock), the .gitignore, the
    // editor's demo files, a file already in captures/, assets/ or fonts/,
    // and the place of one of the package's folders.
    void check(const ShownPictures& pictures) const;

    // Writes the bytes whole and atomically, making missing folders.
    void write(std::string_view bytes) const;
    void write(const Image& image) const;  // as PNG

private:
    std::filesystem::path file_;
    std::filesystem::path root_;
    std::optional<PackageFolder> package_;
    std::filesystem::path relative_;
};

}  // namespace kelto::cli
