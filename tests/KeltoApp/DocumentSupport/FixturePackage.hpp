#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::testing {

// A package made by the store in a temporary folder, with the home and caches
// folders (where the package lock lives) pointed into it too.
class FixturePackage {
public:
    // Three slides "intro", "notes", "share" with English and German
    // headlines, for the 6.9-inch iPhone.
    static Project sampleProject();

    explicit FixturePackage(const Project& project = sampleProject(),
                            const std::string& name = "Notes.kelto");

    const std::filesystem::path& root() const { return root_; }
    FileProjectStore store() const { return FileProjectStore(root_); }
    std::filesystem::path projectFile() const { return root_ / "project.json"; }

    // project.json as it is now.
    std::string bytes() const;
    Project read() const;
    void writeBytes(std::string_view bytes) const;
    // Writes the project as another program does: whole, under the lock.
    void writeAsAgent(const Project& project) const;

private:
    IsolatedHome home_;
    std::filesystem::path root_;
};

}  // namespace kelto::testing
