#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Store/ProjectLock.hpp"

namespace kelto {

class PackageFolder;

// The engine's handle on one package folder (<Name>.kelto). It keeps nothing
// but the folder's location: every operation goes to the disk afresh, so the
// command line, the MCP server and the editor can share one package, with the
// package lock serialising their writes of project.json.
class FileProjectStore {
public:
    // Folders that package discovery never enters.
    static constexpr std::array<std::string_view, 7> skippedFolders = {
        "node_modules", "Pods", "Carthage", "DerivedData", "build", "vendor", "dist"};

    // The project's own file in the package's folder.
    static constexpr std::string_view projectFileName = "project.json";

    // `root` is made absolute and standardised ("." and ".." removed, no
    // trailing "/"); symbolic links are kept.
    explicit FileProjectStore(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path projectFile() const { return root_ / projectFileName; }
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

    // The same, waiting for the lock until `deadline` at most (see
    // ProjectLock::Guard).
    template <typename Body>
    std::invoke_result_t<Body> withLock(ProjectLock::Deadline deadline, Body&& body) const {
        return ProjectLock::withLock(root_, deadline, std::forward<Body>(body));
    }

    // The project in the package. Throws KeltoError::notFound when there is
    // no project.json, KeltoError::invalid when it does not decode or has a
    // newer schema; errors of reading pass through.
    Project load() const;

    // The project in the bytes of a project.json, with the same errors as
    // `load`.
    static Project decode(std::string_view bytes);

    // Writes the project as the package's project.json, whole and atomically,
    // with the current schema version, and returns the exact bytes written.
    // Takes no lock: a caller that writes an existing package holds it.
    std::string save(const Project& project) const;

    // Applies the change to the project under the package lock and saves it
    // only when it changed; returns the change's result. An exception from
    // the change passes through and nothing is written.
    template <typename Change>
    std::invoke_result_t<Change, Project&> modify(Change&& change) const {
        return withLock([&]() -> std::invoke_result_t<Change, Project&> {
            const Project old = load();
            Project changed = old;
            if constexpr (std::is_void_v<std::invoke_result_t<Change, Project&>>) {
                change(changed);
                saveIfChanged(old, changed);
            } else {
                auto result = change(changed);
                saveIfChanged(old, changed);
                return result;
            }
        });
    }

    // Makes a new package holding the project: the package folder and its
    // parents where missing, captures/, renders/ and exports/, the
    // .gitignore entries, then project.json, which never replaces one that
    // is there. A create that fails takes back what it made and nothing
    // else: the folders it made while they are empty, and the .gitignore it
    // wrote (removed) or added to (its bytes put back) while it is as the
    // create left it. Takes no lock of its own.
    void create(const Project& project) const;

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
    // copied, except from renders/ or exports/, whose files export replaces,
    // and one whose path holds a control character, which a project cannot
    // store: such a name is copied with "-" in the character's place.
    // The copy goes through the package's folder: a link on the way into
    // `folder` is refused naming it (PackageFolder::refusedLink). Throws
    // KeltoError::invalid for anything but a regular file, for a folder
    // outside the package and for such a link; errors of the system pass
    // through.
    std::string importFile(const std::filesystem::path& file, const std::string& folder) const;

private:
    // What adding the generated entries did to the .gitignore: the bytes
    // that were there (none: no file) and those written.
    struct GitIgnoreEdit {
        std::optional<std::string> before;
        std::string written;
    };
    // Nothing when the file already listed every entry.
    static std::optional<GitIgnoreEdit> addGeneratedEntries(const PackageFolder& package);
    static void undo(const PackageFolder& package, const GitIgnoreEdit& edit);

    void saveIfChanged(const Project& old, const Project& changed) const {
        if (!(changed == old)) {
            save(changed);
        }
    }
    std::string write(const Project& project, bool replacing) const;

    std::filesystem::path root_;
};

}  // namespace kelto
