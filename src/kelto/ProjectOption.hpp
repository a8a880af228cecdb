#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>

#include "KeltoKit/Store/FileProjectStore.hpp"

namespace kelto::cli {

// The package a command works on: `-p/--project`, by default the current
// folder. Commands hold it at a stable address, since the parser writes into
// `project` through a reference.
struct ProjectOption {
    std::string project = ".";

    // Adds `-p/--project <project>` to the command.
    void addTo(CLI::App& command);

    // The package folder: taken relative to the current folder unless it
    // begins with "/", then "." and ".." resolved textually, so symbolic links
    // are kept. "~" is not expanded; that is the shell's work, and a quoted
    // "~" names a folder of that name.
    std::filesystem::path root() const;

    // The store of that folder; making it does not touch the disk.
    FileProjectStore store() const { return FileProjectStore(root()); }

    friend bool operator==(const ProjectOption&, const ProjectOption&) = default;
};

}  // namespace kelto::cli
