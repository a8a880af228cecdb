#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Store/ProjectLock.hpp"

namespace kelto {

// The engine's handle on one package folder (<Name>.kelto). It keeps nothing
// but the folder's location: every operation goes to the disk afresh, so the
// command line, the MCP server and the editor can share one package, with the
// package lock serialising their writes of project.json.
class FileProjectStore {
public:
    // Folders that package discovery never enters.
    static constexpr std::array<std::string_view, 7> skippedFolders = {
        "node_modules", "Pods", "Carthage", "DerivedData", "build", "vendor", "dist"};

    // `root` is made absolute and standardised ("." and ".." removed, no
    // trailing "/"); symbolic links are kept.
    explicit FileProjectStore(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path projectFile() const { return root_ / "project.json"; }
    std::filesystem::path capturesDir() const { return root_ / "captures"; }
    std::filesystem::path rendersDir() const { return root_ / "renders"; }
    std::filesystem::path exportsDir() const { return root_ / "exports"; }
    // Something exists at projectFile (links followed).
    bool exists() const;

    std::filesystem::path lockFile() const { return ProjectLock::lockFile(root_); }

    // Runs the body while holding the package's exclusive lock.
    template <typename Body>
    std::invoke_result_t<Body> withLock(Body&& body) const {
        return ProjectLock::withLock(root_, std::forward<Body>(body));
    }

    // Makes sure the package's .gitignore lists the generated entries
    // ("renders/", "exports/", ".activity.jsonl"), appending the missing ones
    // to what is there. A file that already lists them is not rewritten; a
    // file that cannot be read is an error, never replaced.
    void ignoreGeneratedFiles() const;

    // The package folders in `folder` (folders holding project.json), at
    // most `depth` levels down, sorted by path. A package is not searched
    // inside; hidden, skipped and symbolically linked folders are not
    // entered. Never throws: what cannot be listed is left out.
    static std::vector<std::filesystem::path> projects(const std::filesystem::path& folder,
                                                       int depth);

    // Brings a file into the package folder `folder` (such as "assets") under
    // a name that clashes with nothing there, and returns its path relative
    // to the root with "/" separators. A file already in the package is not
    // copied, except from renders/ or exports/, whose files export replaces.
    // Throws KeltoError::invalid for anything but a regular file and for a
    // folder outside the package; errors of the system pass through.
    std::string importFile(const std::filesystem::path& file, const std::string& folder) const;

    // Copies the source over the destination in one atomic step; nothing
    // happens when both name the same file. Errors of the system pass through.
    static void copyReplacing(const std::filesystem::path& source,
                              const std::filesystem::path& destination);

private:
    std::filesystem::path root_;
};

}  // namespace kelto
