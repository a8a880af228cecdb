/*
 * Checks that the project path typed by the user becomes the package's folder by its text alone: a
 * relative path is joined to the current folder, and "." and ".." are worked out without following
 * links.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport/TemporaryFolder.hpp"
#include "kelto/ProjectOption.hpp"

namespace kelto::cli {
namespace {
namespace fs = std::filesystem;

fs::path rootOf(const std::string& project) {
    return ProjectOption{.project = project}.root();
}

TEST(ProjectOptionTests, ThePackageFolderIsResolvedTextuallyAgainstTheCurrentFolder) {
    const fs::path current = fs::current_path();
    struct Case {
        std::string project;
        fs::path root;
    };
    // No folder is made for these rows, so the result cannot depend on what exists: in
    // "./a/../Shop.kelto" the ".." takes away "a" though no such folder was created.
    const std::vector<Case> cases = {
        {".", current},
        {"", current},
        {"Shop.kelto", current / "Shop.kelto"},
        {"Shop.kelto/", current / "Shop.kelto"},
        {"../Shop.kelto", current.parent_path() / "Shop.kelto"},
        {"./a/../Shop.kelto", current / "Shop.kelto"},
        {"/srv/apps/../Shop.kelto", "/srv/Shop.kelto"},
        // The shell expands "~"; a quoted one names a folder called "~".
        {"~/Shop.kelto", current / "~" / "Shop.kelto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        EXPECT_EQ(rootOf(c.project), c.root);
        // The store must open the same folder that root() reports.
        EXPECT_EQ(ProjectOption{.project = c.project}.store().root(), c.root);
    }
}

TEST(ProjectOptionTests, SymbolicLinksAreKeptAndDotDotStepsBackOverTheLinkItself) {
    testing::TemporaryFolder folder;
    fs::create_directories(folder / "real" / "inner");
    fs::create_directory_symlink(folder / "real" / "inner", folder / "link");

    EXPECT_EQ(rootOf((folder / "link").string()), folder / "link");
    // Following the link first would give real/Shop.kelto instead.
    EXPECT_EQ(rootOf((folder / "link" / ".." / "Shop.kelto").string()), folder / "Shop.kelto");
}

}  // namespace
}  // namespace kelto::cli
