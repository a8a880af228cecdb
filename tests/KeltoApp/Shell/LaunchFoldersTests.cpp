/*
 * Checks which folders launchFolders() takes from a command line: it skips the first argument,
 * resolves relative ones against the given folder and drops what is not an existing folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "KeltoApp/Shell/LaunchFolders.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::app {
namespace {

TEST(LaunchFolders, KeepsExistingFoldersInTheirOrderAndDropsTheRest) {
    testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "Sample.kelto");
    std::filesystem::create_directories(folder / "apps/Other.kelto");
    std::ofstream(folder / "notes.txt") << "not a folder";

    // Sample.kelto is named twice, once relative with a trailing slash and once in full. Both are
    // kept, and the slash is gone from the result.
    const std::vector<std::string> arguments = {"kelto-editor",
                                                "apps/Other.kelto",
                                                "--verbose",
                                                "notes.txt",
                                                "missing",
                                                "Sample.kelto/",
                                                "-psn_0_1",
                                                (folder / "Sample.kelto").string(),
                                                ""};
    EXPECT_EQ(launchFolders(arguments, folder.path()),
              (std::vector<std::filesystem::path>{
                  folder / "apps/Other.kelto", folder / "Sample.kelto", folder / "Sample.kelto"}));
}

TEST(LaunchFolders, TheProgramsOwnPathIsNeverAFolder) {
    testing::TemporaryFolder folder;
    // This folder exists, so only its place as the first argument keeps it out.
    EXPECT_TRUE(launchFolders({folder.path().string()}, folder.path()).empty());
    EXPECT_TRUE(launchFolders({}, folder.path()).empty());
}

}  // namespace
}  // namespace kelto::app
