#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "KeltoKit/Platform/Files/PackageFolder.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {
namespace fs = std::filesystem;
using testing::contents;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TemporaryFolder;
using testing::writeText;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// A package with exports/android/en-US/01.png, and a folder outside it
// holding files of the same names, which nothing done in the package may
// change.
class PackageFolderTest : public ::testing::Test {
protected:
    PackageFolderTest() {
        writeText(package / "exports/android/en-US/01.png", "ours");
        writeText(outside / "01.png", "theirs");
        writeText(outside / "en-US/01.png", "theirs");
        writeText(outside / "android/en-US/01.png", "theirs");
    }

    void expectOutsideUnchanged() const {
        EXPECT_EQ(namesIn(outside), (std::vector<std::string>{"01.png", "android", "en-US"}));
        EXPECT_EQ(namesIn(outside / "en-US"), std::vector<std::string>{"01.png"});
        EXPECT_EQ(contents(outside / "01.png"), "theirs");
        EXPECT_EQ(contents(outside / "en-US/01.png"), "theirs");
        EXPECT_EQ(contents(outside / "android/en-US/01.png"), "theirs");
    }

    // Replaces the entry of the package by a link to `target`.
    void link(const std::string& place, const fs::path& target) const {
        fs::remove_all(package / place);
        fs::create_symlink(target, package / place);
    }

    TemporaryFolder temporary;
    fs::path package = temporary / "Shop.kelto";
    fs::path outside = temporary / "outside";
};

// Every act through the package's folder, each with a link at each place
// on its way: none is followed, and each refusal names the link.
TEST_F(PackageFolderTest, ALinkAnywhereOnTheWayIsRefusedNamingItAndNeverFollowed) {
    struct Act {
        std::string name;
        std::function<void(const PackageFolder&)> run;
    };
    const std::string file = "exports/android/en-US/01.png";
    const std::vector<Act> acts = {
        {"write", [&](const PackageFolder& root) { root.write(file, "new"); }},
        {"write, no replacing",
         [&](const PackageFolder& root) {
             root.write("exports/android/en-US/02.png", "new", PackageFolder::Write::noReplace);
         }},
        {"read", [&](const PackageFolder& root) { root.read(file, 1024); }},
        {"remove", [&](const PackageFolder& root) { root.remove(file); }},
        {"check", [&](const PackageFolder& root) { root.checkWritable(file); }},
        {"kind", [&](const PackageFolder& root) { root.kind(file); }},
        {"create", [&](const PackageFolder& root) { root.create(file); }},
        {"make folder",
         [&](const PackageFolder& root) {
             root.folder("exports/android/en-US/deeper", PackageFolder::Missing::make);
         }},
        {"list", [&](const PackageFolder& root) { root.folder("exports/android/en-US").names(); }},
        {"remove folder",
         [&](const PackageFolder& root) {
             root.removeEmptyFolder("exports/android/en-US/deeper");
         }},
    };
    struct Place {
        std::string place;
        fs::path target;
        bool leadsOutside;
        bool onTheWay;  // a folder every act passes, not the file itself
    };
    const std::vector<Place> places = {
        {"exports", outside / "android/..", true, true},
        {"exports/android", outside / "android", true, true},
        {"exports/android/en-US", outside / "en-US", true, true},
        {"exports/android/en-US", "../../../outside/en-US", true, true},
        {"exports/android/en-US/01.png", outside / "01.png", true, false},
        // Dangling: leading nowhere, yet named, never "No such file".
        {"exports/android", outside / "nothing", true, true},
        {"exports/android/en-US/01.png", outside / "nothing.png", true, false},
        // Within the package, still a link.
        {"exports/android", package / "exports", false, true},
    };
    for (const Place& place : places) {
        for (const Act& act : acts) {
            SCOPED_TRACE(act.name + " with " + place.place + " -> " + place.target.string());
            fs::remove_all(package);
            writeText(package / "exports/android/en-US/01.png", "ours");
            link(place.place, place.target);
            const PackageFolder root = PackageFolder::open(package);
            const bool meetsLink = place.onTheWay || act.name == "write" || act.name == "read" ||
                                   act.name == "check" || act.name == "create";
            try {
                act.run(root);
                EXPECT_FALSE(meetsLink) << "went through the link";
            } catch (const KeltoError& error) {
                EXPECT_TRUE(meetsLink) << error.what();
                EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
                const std::string linkPath = (package / place.place).string();
                EXPECT_THAT(
                    error.what(),
                    StartsWith(linkPath + (place.leadsOutside ? " leads outside " + package.string()
                                                              : " is a symbolic link.")));
            }
            expectOutsideUnchanged();
            EXPECT_TRUE(fs::is_symlink(package / place.place));
        }
    }
}

// A folder swapped for a link after the package was opened, or after a
// folder beneath it was: each later act meets the link; a folder already
// held stays the folder it was, wherever it is moved.
TEST_F(PackageFolderTest, AFolderSwappedForALinkAfterOpeningIsNeverWrittenThrough) {
    const PackageFolder root = PackageFolder::open(package);
    const PackageFolder exports = root.folder("exports");
    const PackageFolder language = root.folder("exports/android/en-US");

    fs::rename(package / "exports/android", package / "exports/android.real");
    fs::create_directory_symlink(outside / "android", package / "exports/android");

    for (const auto& act : std::vector<std::function<void()>>{
             [&] { root.write("exports/android/en-US/01.png", "new"); },
             [&] { exports.write("android/en-US/01.png", "new"); },
             [&] { exports.remove("android/en-US/01.png"); },
             [&] { exports.folder("android/en-US/new", PackageFolder::Missing::make); },
         }) {
        try {
            act();
            ADD_FAILURE() << "wrote through the link";
        } catch (const KeltoError& error) {
            EXPECT_THAT(error.what(),
                        StartsWith((package / "exports/android").string() + " leads outside "));
        }
    }
    language.write("01.png", "new");
    EXPECT_EQ(contents(package / "exports/android.real/en-US/01.png"), "new");
    expectOutsideUnchanged();
}

TEST_F(PackageFolderTest, PathsThatLeaveOrStandForTheFolderAreRefused) {
    const PackageFolder root = PackageFolder::open(package);
    for (const std::string path :
         {"", "/etc/passwd", "../outside/01.png", "exports/../../outside/01.png", "exports/./x",
          "exports//x", "exports/", "."}) {
        SCOPED_TRACE(path);
        try {
            root.write(path, "new");
            ADD_FAILURE() << "written";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
            EXPECT_THAT(error.what(), HasSubstr("does not name a file inside"));
        }
    }
    expectOutsideUnchanged();
}

// The package reached by any way is the package: through a link to it or
// to a folder above it, and through a link that leads to a link of its own,
// which is handed back for the walk beneath to refuse. A way that never
// passes through it is nothing of it, however near its name.
TEST_F(PackageFolderTest, APathIsBeneathTheFolderByWhereItLeadsNotByItsSpelling) {
    struct Case {
        std::string path;  // relative to the temporary folder
        std::optional<std::string> beneath;
    };
    const std::vector<Case> cases = {
        {"Shop.kelto/exports/x.png", "exports/x.png"},
        {"alias/Shop.kelto/exports/x.png", "exports/x.png"},
        {"Link.kelto/new/x.png", "new/x.png"},
        {"alias/Link.kelto", "."},
        {"mine/x.png", "out/x.png"},
        {"back/x.png", "x.png"},
        {"Shop.kelto/exports/android/en-US/01.png/x", "exports/android/en-US/01.png/x"},
        {"outside/x.png", std::nullopt},
        {"Shop.kelto.old/x.png", std::nullopt},
        {"missing/Shop.kelto/x.png", std::nullopt},
        {"loop/Shop.kelto/x.png", std::nullopt},
    };
    link("out", outside);
    fs::create_symlink(temporary.path(), temporary / "alias");
    fs::create_symlink("Shop.kelto", temporary / "Link.kelto");
    fs::create_symlink("Shop.kelto/out", temporary / "mine");
    fs::create_symlink("outside/../Shop.kelto", temporary / "back");
    fs::create_symlink("loop", temporary / "loop");
    fs::create_directories(temporary / "Shop.kelto.old");
    const PackageFolder root = PackageFolder::open(package);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        const std::optional<fs::path> beneath = root.beneath(temporary / each.path);
        EXPECT_EQ(beneath ? std::optional(beneath->string()) : std::nullopt, each.beneath);
    }
}

// Whole files or none: the mode of a replaced file kept, a first write that
// must not replace refused where anything stands, and only a regular file
// ever replaced; no temporary file stays behind either way.
TEST_F(PackageFolderTest, WritesReplaceOnlyRegularFilesWholeAndLeaveNoTemporaryFile) {
    const PackageFolder root = PackageFolder::open(package);
    const fs::path language = package / "exports/android/en-US";
    fs::permissions(language / "01.png", fs::perms(0640));
    root.write("exports/android/en-US/01.png", "new");
    EXPECT_EQ(contents(language / "01.png"), "new");
    EXPECT_EQ(fs::status(language / "01.png").permissions(), fs::perms(0640));
    EXPECT_EQ(root.read("exports/android/en-US/01.png", 1024), "new");

    root.write("exports/ios/fr-FR/01.png", "made", PackageFolder::Write::noReplace);
    EXPECT_EQ(contents(package / "exports/ios/fr-FR/01.png"), "made");
    try {
        root.write("exports/ios/fr-FR/01.png", "again", PackageFolder::Write::noReplace);
        ADD_FAILURE() << "replaced";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_EQ(contents(package / "exports/ios/fr-FR/01.png"), "made");

    fs::create_directory(language / "02.png");
    ASSERT_EQ(mkfifo((language / "03.png").c_str(), 0600), 0);
    try {
        root.write("exports/android/en-US/02.png", "new");
        ADD_FAILURE() << "replaced a folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
    try {
        root.write("exports/android/en-US/03.png", "new");
        ADD_FAILURE() << "replaced a FIFO";
    } catch (const KeltoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  (language / "03.png").string() + " is not a regular file.");
    }
    EXPECT_EQ(namesIn(language), (std::vector<std::string>{"01.png", "02.png", "03.png"}));
    EXPECT_EQ(namesIn(package / "exports/ios/fr-FR"), std::vector<std::string>{"01.png"});

    // A file of Kelto's own takes the place of a link planted there.
    fs::create_symlink(outside / "01.png", language / "04.png");
    root.write("exports/android/en-US/04.png", "new", PackageFolder::Write::replaceEntry);
    EXPECT_FALSE(fs::is_symlink(language / "04.png"));
    EXPECT_EQ(contents(language / "04.png"), "new");
    fs::remove(language / "04.png");
    expectOutsideUnchanged();

    // Removing takes regular files only.
    EXPECT_FALSE(root.remove("exports/android/en-US/02.png"));
    EXPECT_FALSE(root.remove("exports/android/en-US/03.png"));
    EXPECT_FALSE(root.remove("exports/android/nothing/01.png"));
    EXPECT_TRUE(root.remove("exports/android/en-US/01.png"));
    EXPECT_EQ(root.folder("exports/android/en-US").names(),
              (std::vector<std::string>{"02.png", "03.png"}));
}

TEST_F(PackageFolderTest, RemovingAFolderTakesOnlyAnEmptyOneNeverALink) {
    const fs::path emptyOutside = temporary / "empty";
    fs::create_directory(emptyOutside);
    fs::create_directory(package / "exports/empty");
    fs::create_directory_symlink(emptyOutside, package / "exports/link");
    struct Case {
        std::string entry;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"exports/android/en-US", false},  // holds a file
        {"exports/android/en-US/01.png", false},
        {"exports/link", false},
        {"exports/missing", false},
        {"exports/empty", true},
    };
    const PackageFolder root = PackageFolder::open(package);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.entry);
        EXPECT_EQ(root.removeEmptyFolder(test.entry), test.removed);
    }
    EXPECT_EQ(namesIn(package / "exports"), (std::vector<std::string>{"android", "link"}));
    EXPECT_EQ(contents(package / "exports/android/en-US/01.png"), "ours");
    EXPECT_TRUE(fs::is_symlink(package / "exports/link"));
    EXPECT_TRUE(fs::is_directory(emptyOutside));
}

// A file made by a library that opens files by name reaches the folder
// held, not whatever its name leads to by then, and takes its name only
// when committed.
TEST_F(PackageFolderTest, ANewFileIsReachedThroughItsFolderAndNamedOnlyWhenCommitted) {
    const PackageFolder root = PackageFolder::open(package);
    {
        PackageFolder::NewFile file =
            root.create("exports/android/en-US/v.mp4", PackageFolder::Write::replace, "v.mp4.part");
        fs::rename(package / "exports/android", package / "exports/android.real");
        fs::create_directory_symlink(outside / "android", package / "exports/android");
        writeText(file.reachingPath(), "video");
        file.commit();
    }
    EXPECT_EQ(contents(package / "exports/android.real/en-US/v.mp4"), "video");
    {
        const PackageFolder::NewFile abandoned = root.create("exports/android.real/en-US/w.mp4");
        EXPECT_TRUE(fs::exists(package / "exports/android.real/en-US" / abandoned.temporaryName()));
    }
    EXPECT_EQ(namesIn(package / "exports/android.real/en-US"),
              (std::vector<std::string>{"01.png", "v.mp4"}));
    expectOutsideUnchanged();
}

}  // namespace
}  // namespace kelto
