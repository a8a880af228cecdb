#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryFolder;

void writeFile(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void makePackage(const fs::path& folder) { writeFile(folder / "project.json", "{}"); }

TEST(PackageDiscovery, FindsPackagesWithinDepthInPathOrder) {
    TemporaryFolder folder;
    makePackage(folder / "b" / "Y.kelto");
    makePackage(folder / "a" / "X.kelto");
    makePackage(folder / "B.kelto");
    makePackage(folder / "one" / "two" / "three" / "four" / "Deep.kelto");
    makePackage(folder / "node_modules" / "Dep.kelto");
    makePackage(folder / "build" / "Out.kelto");
    makePackage(folder / ".hidden" / "H.kelto");
    makePackage(folder / "B.kelto" / "Inner.kelto");
    makePackage(folder / "elsewhere" / "Linked.kelto");
    fs::create_directory_symlink(folder / "elsewhere", folder / "link");

    const std::vector<fs::path> expected = {folder / "B.kelto", folder / "a" / "X.kelto",
                                            folder / "b" / "Y.kelto",
                                            folder / "elsewhere" / "Linked.kelto"};
    EXPECT_EQ(FileProjectStore::projects(folder.path(), 2), expected);
    EXPECT_EQ(FileProjectStore::projects(folder.path(), 4).size(), 4u);  // Deep is at depth 5
    EXPECT_EQ(FileProjectStore::projects(folder.path(), 5).size(), 5u);
    EXPECT_TRUE(FileProjectStore::projects(folder.path(), 0).empty());
}

TEST(PackageDiscovery, APackageIsReturnedAloneAndMissingFoldersGiveNothing) {
    TemporaryFolder folder;
    makePackage(folder / "P.kelto");
    makePackage(folder / "P.kelto" / "sub" / "Q.kelto");
    EXPECT_EQ(FileProjectStore::projects(folder / "P.kelto" / "sub" / "..", 4),
              std::vector<fs::path>{folder / "P.kelto"});
    EXPECT_TRUE(FileProjectStore::projects(folder / "missing", 4).empty());
}

TEST(PackageImport, InsideFilesAreReferencedAndOutsideFilesCopiedUnderFreeNames) {
    TemporaryFolder folder;
    const FileProjectStore store(folder / "App.kelto");
    writeFile(store.root() / "captures" / "en-US" / "home.png");
    writeFile(store.root() / "assets" / "logo.svg", "old");
    writeFile(folder / "outside" / "logo.svg", "new");
    writeFile(folder / "outside" / "LICENSE", "text");

    EXPECT_EQ(store.importFile(store.root() / "captures" / "en-US" / "home.png", "assets"),
              "captures/en-US/home.png");
    EXPECT_EQ(store.importFile(folder / "outside" / "logo.svg", "assets"), "assets/logo-2.svg");
    EXPECT_EQ(readFile(store.root() / "assets" / "logo-2.svg"), "new");
    EXPECT_EQ(readFile(store.root() / "assets" / "logo.svg"), "old");
    EXPECT_EQ(store.importFile(folder / "outside" / "LICENSE", "assets/frames"),
              "assets/frames/LICENSE");
    EXPECT_EQ(store.importFile(folder / "outside" / "LICENSE", "assets/frames"),
              "assets/frames/LICENSE-2");
}

TEST(PackageImport, GeneratedFilesAreCopiedOutOfRendersAndExports) {
    TemporaryFolder folder;
    const FileProjectStore store(folder / "App.kelto");
    writeFile(store.root() / "renders" / "hero.png", "render");
    EXPECT_EQ(store.importFile(store.root() / "renders" / "hero.png", "assets"), "assets/hero.png");
    EXPECT_EQ(readFile(store.root() / "assets" / "hero.png"), "render");
}

TEST(PackageImport, RefusesWhatIsNotARegularFileOrLeadsOutside) {
    TemporaryFolder folder;
    const FileProjectStore store(folder / "App.kelto");
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_directories(folder / "dir");
    writeFile(folder / "real.png", "png");
    fs::create_symlink(folder / "real.png", folder / "link.png");

    const auto message = [&](const fs::path& file, const std::string& into) -> std::string {
        try {
            store.importFile(file, into);
        } catch (const KeltoError& error) {
            return error.what();
        }
        return "(imported)";
    };
    EXPECT_EQ(message(folder / "pipe", "assets"), "Not a regular file: " + (folder / "pipe").string());
    EXPECT_EQ(message(folder / "dir", "assets"), "Not a regular file: " + (folder / "dir").string());
    EXPECT_EQ(message(folder / "real.png", "../escape"),
              "Not inside the package: " + (folder / "escape").string());
    EXPECT_FALSE(fs::exists(folder / "escape"));
    EXPECT_EQ(store.importFile(folder / "link.png", "assets"), "assets/link.png");
    EXPECT_FALSE(fs::is_symlink(store.root() / "assets" / "link.png"));
}

TEST(PackageImport, RacingImportsOfOneNameGiveTwoFiles) {
    TemporaryFolder folder;
    const FileProjectStore store(folder / "App.kelto");
    writeFile(folder / "photo.png", "p");
    fs::create_directories(store.root() / "assets");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            store.importFile(folder / "photo.png", "assets");
            _exit(0);
        } catch (...) {
            _exit(1);
        }
    }
    EXPECT_NO_THROW(store.importFile(folder / "photo.png", "assets"));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(store.root() / "assets" / "photo.png"));
    EXPECT_TRUE(fs::exists(store.root() / "assets" / "photo-2.png"));
}

TEST(CopyReplacing, ReplacesWholeAndLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    writeFile(folder / "source.png", "new");
    writeFile(folder / "out" / "target.png", "old");
    FileProjectStore::copyReplacing(folder / "source.png", folder / "out" / "target.png");
    FileProjectStore::copyReplacing(folder / "source.png", folder / "fresh" / "target.png");
    EXPECT_EQ(readFile(folder / "out" / "target.png"), "new");
    EXPECT_EQ(readFile(folder / "fresh" / "target.png"), "new");

    fs::create_symlink(folder / "source.png", folder / "alias.png");
    FileProjectStore::copyReplacing(folder / "alias.png", folder / "source.png");
    EXPECT_EQ(readFile(folder / "source.png"), "new");

    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

}  // namespace
}  // namespace kelto
