/*
 * Exercises FileProjectStore on real files below a temporary folder: finding packages under a
 * root, and importing a file so that it has a path relative to the package. Each test builds its
 * own tree with writeFile and makePackage, calls projects or importFile, then checks the returned
 * path together with what is on disk. The last tests set a second process, planted links and a
 * swapping thread against the import, and compare the folders before and after to show where the
 * bytes went.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryFolder;

// The parent folders are made first because an ofstream does not create them and would fail
// without a word. The stream is a temporary, closed at the end of the statement, so a later read
// sees the whole text.
void writeFile(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a failed
// comparison rather than as an exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void makePackage(const fs::path& folder) { writeFile(folder / "project.json", "{}"); }

// Depth counts path components below the root: B.kelto is at 1, a/X.kelto at 2 and
// one/two/three/four/Deep.kelto at 5. A depth of 0 therefore finds nothing, even with a package
// directly in the root.
TEST(PackageDiscovery, FindsPackagesWithinDepthInPathOrder) {
    TemporaryFolder folder;
    makePackage(folder / "b" / "Y.kelto");
    makePackage(folder / "a" / "X.kelto");
    makePackage(folder / "B.kelto");
    makePackage(folder / "one" / "two" / "three" / "four" / "Deep.kelto");
    // These four must stay out of the results at every depth tried below: two by the name of their
    // parent folder, one below a dot folder, and one because it lies inside another package.
    makePackage(folder / "node_modules" / "Dep.kelto");
    makePackage(folder / "build" / "Out.kelto");
    makePackage(folder / ".hidden" / "H.kelto");
    makePackage(folder / "B.kelto" / "Inner.kelto");
    makePackage(folder / "elsewhere" / "Linked.kelto");
    // Linked.kelto can be reached by two paths but is expected once, under its real folder, which
    // shows that the search does not go through links.
    fs::create_directory_symlink(folder / "elsewhere", folder / "link");

    // Paths are ordered component by component and by byte value, so the capital B of B.kelto
    // comes before the folder a. The packages were created in another order, so creation order
    // cannot pass by luck.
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
    // The root given is a roundabout path to the package itself. The answer is the tidied path
    // without a trailing slash, and the nested Q.kelto is not listed beside it.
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

    // The file already lies in the package, so its own relative path comes back and the "assets"
    // argument plays no part.
    EXPECT_EQ(store.importFile(store.root() / "captures" / "en-US" / "home.png", "assets"),
              "captures/en-US/home.png");
    // The name logo.svg is taken, so a number starting at 2 goes before the extension. The two
    // reads below prove that the new bytes went to the new name and the old file was not
    // overwritten.
    EXPECT_EQ(store.importFile(folder / "outside" / "logo.svg", "assets"), "assets/logo-2.svg");
    EXPECT_EQ(readFile(store.root() / "assets" / "logo-2.svg"), "new");
    EXPECT_EQ(readFile(store.root() / "assets" / "logo.svg"), "old");
    // The folder assets/frames does not exist yet, so the import has to make it. LICENSE has no
    // extension, so on the second import the number goes at the very end.
    EXPECT_EQ(store.importFile(folder / "outside" / "LICENSE", "assets/frames"),
              "assets/frames/LICENSE");
    EXPECT_EQ(store.importFile(folder / "outside" / "LICENSE", "assets/frames"),
              "assets/frames/LICENSE-2");
}

// A project cannot store a path holding a control character, though the
// file system allows one: such a file is copied in under a name it can.
TEST(PackageImport, NamesHoldingControlCharactersAreCopiedUnderNamesAProjectStores) {
    TemporaryFolder folder;
    const FileProjectStore store(folder / "App.kelto");
    writeFile(folder / "outside" / "a\nb.png", "outside");
    writeFile(store.root() / "captures" / "en-US" / "c\x1B.png", "inside");
    EXPECT_EQ(store.importFile(folder / "outside" / "a\nb.png", "assets"), "assets/a-b.png");
    EXPECT_EQ(readFile(store.root() / "assets" / "a-b.png"), "outside");
    // This file is inside the package and would normally be referenced where it is. Its path
    // cannot be stored, so it takes the copying route, with the escape character turned into a
    // dash.
    EXPECT_EQ(store.importFile(store.root() / "captures" / "en-US" / "c\x1B.png", "assets"),
              "assets/c-.png");
    EXPECT_EQ(readFile(store.root() / "assets" / "c-.png"), "inside");
    // The search for a free name works on the cleaned name: a-b.png exists from the first import,
    // so the second becomes a-b-2.png.
    EXPECT_EQ(store.importFile(folder / "outside" / "a\nb.png", "assets"), "assets/a-b-2.png");
}

TEST(PackageImport, GeneratedFilesAreCopiedOutOfRendersAndExports) {
    TemporaryFolder folder;
    const FileProjectStore store(folder / "App.kelto");
    writeFile(store.root() / "renders" / "hero.png", "render");
    // The source is inside the package, yet it is copied rather than referenced, unlike a file
    // under captures/.
    EXPECT_EQ(store.importFile(store.root() / "renders" / "hero.png", "assets"), "assets/hero.png");
    EXPECT_EQ(readFile(store.root() / "assets" / "hero.png"), "render");
}

TEST(PackageImport, RefusesWhatIsNotARegularFileOrLeadsOutside) {
    TemporaryFolder folder;
    const FileProjectStore store(folder / "App.kelto");
    // Opening a pipe for reading normally blocks until a writer appears, so an import that simply
    // opened its source would hang here instead of refusing it.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_directories(folder / "dir");
    writeFile(folder / "real.png", "png");
    fs::create_symlink(folder / "real.png", folder / "link.png");

    // Gives the refusal as text, or "(imported)" when nothing was thrown, so that an unexpected
    // success fails the comparison. An exception of another type is not caught and fails the test.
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
    // From App.kelto, "../escape" resolves to a sibling of the package, and the message names that
    // resolved path. The check after it makes sure the folder was not created before the refusal.
    EXPECT_EQ(message(folder / "real.png", "../escape"),
              "Not inside the package: " + (folder / "escape").string());
    EXPECT_FALSE(fs::exists(folder / "escape"));
    // A link is acceptable as the source: the copy takes the link's name, not real.png, and is a
    // file of its own rather than another link.
    EXPECT_EQ(store.importFile(folder / "link.png", "assets"), "assets/link.png");
    EXPECT_FALSE(fs::is_symlink(store.root() / "assets" / "link.png"));
}

TEST(PackageImport, RacingImportsOfOneNameGiveTwoFiles) {
    TemporaryFolder folder;
    const FileProjectStore store(folder / "App.kelto");
    writeFile(folder / "photo.png", "p");
    // The folder exists before the fork, so the two processes compete for the file name and not
    // for making the folder.
    fs::create_directories(store.root() / "assets");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            store.importFile(folder / "photo.png", "assets");
            // Leaving by _exit keeps the child from running the destructors of objects it holds
            // copies of, and from carrying on with the rest of the tests.
            _exit(0);
        } catch (...) {
            _exit(1);
        }
    }
    // Either process may win photo.png; the other must get photo-2.png. Looking for a free name
    // and then writing to it as two separate steps could let both pick the same one. The check is
    // not fatal, so the child is still waited for.
    EXPECT_NO_THROW(store.importFile(folder / "photo.png", "assets"));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(store.root() / "assets" / "photo.png"));
    EXPECT_TRUE(fs::exists(store.root() / "assets" / "photo-2.png"));
}

// Names of the files below the folder, links not followed, with their bytes.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // Folders are recorded too, as "(other)", so even an empty folder that was newly made
        // shows up when two maps are compared.
        files[name] = entry.is_regular_file() ? readFile(entry.path()) : std::string("(other)");
    }
    return files;
}

// A drop is copied into a folder of the package: a link in that folder's
// place or on its way, leading out of the package or to another of its
// folders, is refused naming it, and nothing outside changes.
TEST(PackageImport, ALinkOnTheWayIntoThePackageIsRefusedNamingIt) {
    struct Case {
        std::string link;    // relative to the package
        std::string target;  // relative to the temporary folder
        std::string into;
        std::string says;  // after the link's path
    };
    const std::string leadsOutside = " leads outside ";
    const std::string isALink = " is a symbolic link.";
    // In the second case the link is a parent of the target folder, and the message must still
    // name the link. The third stays within the package and so gets the other wording. The last
    // points at nothing, so the link has to be judged without its target existing.
    const std::vector<Case> cases = {
        {"assets", "outside", "assets", leadsOutside},
        {"assets", "outside", "assets/frames", leadsOutside},
        {"assets", "App.kelto/renders", "assets", isALink},
        {"assets/frames", "outside", "assets/frames", leadsOutside},
        {"assets", "outside/missing", "assets", leadsOutside},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.link + " into " + each.into);
        TemporaryFolder folder;
        const FileProjectStore store(folder / "App.kelto");
        writeFile(store.root() / "renders" / "hero.png", "render");
        writeFile(folder / "outside" / "photo.png", "not ours");
        writeFile(folder / "photo.png", "dropped");
        const fs::path link = store.root() / each.link;
        // For assets/frames this makes a real assets folder with the link inside it; for assets it
        // only makes sure the package folder is there.
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(folder / each.target, link);
        const std::map<std::string, std::string> outside = filesBelow(folder / "outside");
        const std::map<std::string, std::string> renders = filesBelow(store.root() / "renders");

        try {
            store.importFile(folder / "photo.png", each.into);
            ADD_FAILURE() << "imported";
        } catch (const KeltoError& error) {
            // rfind with position 0 matches only at the start, so this compares the beginning of
            // the message and leaves its ending open.
            EXPECT_EQ(std::string(error.what()).rfind(link.string() + each.says, 0), 0U)
                << error.what();
        }
        EXPECT_EQ(filesBelow(folder / "outside"), outside);
        EXPECT_EQ(filesBelow(store.root() / "renders"), renders);
    }
}

// A sync tool or a second agent swapping assets/ for a link to a folder
// outside and back while drops are copied in: each copy lands in the
// package's own folder or is refused naming the link, never outside. The
// swaps come far faster than any tool's, so that the moments between a
// look and an act are met again and again.
TEST(PackageImport, AnAssetsFolderSwappedForALinkWhileCopyingIsNeverWrittenThrough) {
    TemporaryFolder folder;
    const FileProjectStore store(folder / "App.kelto");
    const fs::path assets = store.root() / "assets";
    const fs::path link = store.root() / "assets-link";
    fs::create_directories(assets);
    fs::create_directories(folder / "outside");
    fs::create_directory_symlink(folder / "outside", link);
    constexpr int drops = 200;
    // The drops are written before the swapping starts and have distinct names, so no import needs
    // a numbered name and each success adds exactly one file.
    for (int index = 0; index < drops; ++index) {
        writeFile(folder / "dropped" / ("p" + std::to_string(index) + ".png"), "dropped");
    }

    std::atomic<bool> done = false;
    std::thread swapper([&] {
        // One atomic exchange each time, so that assets/ is never missing
        // (an import would make it anew).
        while (!done.load()) {
            renameat2(AT_FDCWD, assets.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        }
    });
    int refused = 0;
    for (int index = 0; index < drops; ++index) {
        try {
            store.importFile(folder / "dropped" / ("p" + std::to_string(index) + ".png"), "assets");
        } catch (const std::exception& error) {
            ++refused;
            // A link swapped away before it can be read is told as a link.
            const std::string said = error.what();
            EXPECT_TRUE(said.starts_with(assets.string() + " leads outside ") ||
                        said.starts_with(assets.string() + " is a symbolic link."))
                << said;
        }
    }
    done = true;
    // The swapping must have ended before the folders are examined, or they could change places
    // between the checks.
    swapper.join();
    EXPECT_TRUE(fs::is_empty(folder / "outside"));
    // After an odd number of swaps the real folder is the one called assets-link. It must hold one
    // file for each drop not refused: with 30 refused, 170. A half-made file left behind by a
    // refused import would upset the count.
    const fs::path real = fs::is_symlink(assets) ? link : assets;
    EXPECT_EQ(filesBelow(real).size(), static_cast<std::size_t>(drops - refused));
}

}  // namespace
}  // namespace kelto
