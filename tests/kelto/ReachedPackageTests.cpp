#include <string>
#include <vector>

#include "PackageLinks.hpp"
#include "TestSupport/TestPaths.hpp"

namespace kelto::links {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::string> render(const std::string& project, const std::string& out) {
    return {"render", "-p", project, "-s", "one", "-o", out};
}
std::vector<std::string> layers(const std::string& project, const std::string& folder) {
    return {"render", "-p", project, "-s", "one", "--layers", folder};
}
std::vector<std::string> overview(const std::string& project, const std::string& out) {
    return {"overview", "-p", project, "-o", out};
}
std::vector<std::string> video(const std::string& project, const std::string& out) {
    return {"video", "-p", project, "-c", "moving", "-o", out};
}

class ReachedPackageTest : public PackageLinkTest {};

// The package is the same folder however it is reached: through a link to
// it, through a link to a folder above it, or from a working folder entered
// through one. A file named in it by one spelling while the package is
// named by another meets the links the package holds as it would with one
// spelling for both: `out` leading to a folder outside and `renders/x.png`
// to a file outside are refused, and nothing outside changes. Files in the
// package's own folders, and outside any package, are written as before.
TEST_F(ReachedPackageTest, AFileInThePackageIsKnownByWhereItLiesNotByItsSpelling) {
    struct Row {
        std::string name;
        std::vector<std::string> arguments;
        std::string workingFolder;  // relative to the test's folder
        std::string refused;        // the link of the package refused, if any
        std::string written;        // else the file written, relative to the test's folder
    };
    // As a shell gives $PWD after `cd Link.kelto`.
    const std::string entered = (folder / "Link.kelto").string();
    const std::vector<Row> rows = {
        {"render, -p through a link to the package's parent",
         render("alias/Shop.kelto", "Shop.kelto/out/n.png"), "", "out", ""},
        {"render, -p the package's link", render("Link.kelto", "Shop.kelto/out/n.png"), "", "out",
         ""},
        {"render, -o through the package's link", render("Shop.kelto", "Link.kelto/out/n.png"), "",
         "out", ""},
        {"render over a linked file, -p through the parent's link",
         render("alias/Shop.kelto", "Shop.kelto/renders/x.png"), "", "renders/x.png", ""},
        {"render over a linked file, -o through the package's link",
         render("Shop.kelto", "Link.kelto/renders/x.png"), "", "renders/x.png", ""},
        {"render, relative -o in the package entered through its link",
         render(entered, "out/n.png"), "Link.kelto", "out", ""},
        {"render, -o through a link of the user's to the package's link",
         render("Shop.kelto", "mine/n.png"), "", "out", ""},
        {"render --layers, -p the package's link", layers("Link.kelto", "Shop.kelto/out/layers"),
         "", "out", ""},
        {"render --layers through the parent's link",
         layers("Shop.kelto", "alias/Shop.kelto/out/layers"), "", "out", ""},
        {"render --layers, relative in the package entered through its link",
         layers(entered, "out/layers"), "Link.kelto", "out", ""},
        {"overview, -p through the parent's link",
         overview("alias/Shop.kelto", "Shop.kelto/out/sheet.png"), "", "out", ""},
        {"overview over a linked file, -o through the package's link",
         overview("Shop.kelto", "Link.kelto/renders/x.png"), "", "renders/x.png", ""},
        {"overview, relative -o in the package entered through its link",
         overview(entered, "out/sheet.png"), "Link.kelto", "out", ""},
        {"video, -p the package's link", video("Link.kelto", "Shop.kelto/out/v.mp4"), "", "out",
         ""},
        {"video, -o through the parent's link", video("Shop.kelto", "alias/Shop.kelto/out/v.mp4"),
         "", "out", ""},
        {"video, relative -o in the package entered through its link", video(entered, "out/v.mp4"),
         "Link.kelto", "out", ""},
        {"render into a folder of the package, -p through the parent's link",
         render("alias/Shop.kelto", "Shop.kelto/shots/n.png"), "", "", "Shop.kelto/shots/n.png"},
        {"render --layers into a folder of the package through its link",
         layers("Link.kelto", "Link.kelto/shots/layers"), "", "",
         "Shop.kelto/shots/layers/layers.json"},
        {"render outside any package", render("Link.kelto", "elsewhere/n.png"), "", "",
         "elsewhere/n.png"},
        {"render through a link of the user's outside the package",
         render("Link.kelto", "yours/n.png"), "", "", "elsewhere/n.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* made : {"Shop.kelto", "outside", "elsewhere", "alias", "Link.kelto",
                                 "mine", "yours"}) {
            fs::remove_all(folder / made);
        }
        writeText(package / "project.json", projectJSON(false, true, false));
        writeVictim(outside);
        fs::create_directories(package / "renders");
        fs::create_directories(folder / "elsewhere");
        fs::create_symlink(outside, package / "out");
        fs::create_symlink(outside / "notes.txt", package / "renders/x.png");
        fs::create_symlink(folder.path(), folder / "alias");
        fs::create_symlink("Shop.kelto", folder / "Link.kelto");
        fs::create_symlink("Shop.kelto/out", folder / "mine");
        fs::create_symlink("elsewhere", folder / "yours");
        const std::map<std::string, Stamp> before = snapshot(outside);

        const ProgramRun run = kelto(row.arguments, folder / row.workingFolder);

        EXPECT_EQ(snapshot(outside), before);
        if (!row.refused.empty()) {
            EXPECT_NE(run.exitCode, 0);
            EXPECT_THAT(run.standardError, HasSubstr("/" + row.refused + " leads outside "));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.standardError;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / row.written)));
        }
    }
}

// `-o` ending in "/" (or "/.", "/..") names a folder, which no command
// writes over when it exists: one that does not exist is not made a file of
// that name either, and the command says a file's name is needed. So it
// says of a folder that is there, however it is named: a package, the
// command's own or another, a folder of one, a link to one.
TEST_F(ReachedPackageTest, AnOutputNamingAFolderIsRefusedWhetherOrNotItExists) {
    writeText(package / "project.json", projectJSON(false, true, false));
    fs::create_directories(package / "captures/en-US");
    writeText(folder / "Other.kelto/project.json", projectJSON(false));
    fs::create_symlink("Other.kelto", folder / "Link.kelto");
    for (const auto& arguments : {render, overview, video}) {
        for (const std::string out :
             {"newdir/", "newdir/.", "Shop.kelto/fresh/", "newdir/sub/..", "Shop.kelto",
              "Other.kelto", "Link.kelto", "Shop.kelto/captures/en-US"}) {
            SCOPED_TRACE(arguments("Shop.kelto", out)[0] + " -o " + out);
            const ProgramRun run = kelto(arguments("Shop.kelto", out), folder.path());
            EXPECT_EQ(run.exitCode, 64);
            EXPECT_THAT(run.standardError,
                        StartsWith("Error: --out names a folder (" + out +
                                   "): give the name of the file to write in it.\n"));
            EXPECT_FALSE(fs::exists(folder / "newdir"));
            EXPECT_FALSE(fs::exists(package / "fresh"));
        }
    }
}

// A refusal says where a link leads as the system would follow it, from
// where the link really lies, also when the package is reached through a
// link from another folder: ".." in the link climbs from the real folder.
TEST_F(ReachedPackageTest, ARefusalNamesTheRealPlaceALinkLeadsToWhereverThePackageIsReachedFrom) {
    writeText(package / "project.json", projectJSON(false, true, false));
    writeVictim(outside);
    fs::create_symlink("../outside", package / "out");
    fs::create_directories(folder / "deep/er");
    fs::create_symlink("../../Shop.kelto", folder / "deep/er/Link.kelto");
    for (const std::string project : {"Shop.kelto", "deep/er/Link.kelto"}) {
        SCOPED_TRACE(project);
        const ProgramRun run = kelto(render(project, project + "/out/n.png"), folder.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.standardError,
                    HasSubstr("/out leads outside " + (folder / project).string() + " (to " +
                              outside.string() + ")."));
    }
}

// A folder of the package reached through a bind mount of it is the
// package's still, known by what it is: its links are refused as they are
// when it is reached by its own name. Run in a mount namespace of its own,
// where the system lets the test make one.
TEST_F(ReachedPackageTest, AFolderOfThePackageReachedThroughABindMountIsThePackages) {
    writeText(package / "project.json", projectJSON(false, true, false));
    writeVictim(outside);
    fs::create_directories(package / "renders");
    fs::create_symlink(outside / "notes.txt", package / "renders/x.png");
    fs::create_directories(folder / "mounted");
    const fs::path unshare = "/usr/bin/unshare";
    if (!fs::exists(unshare)) {
        GTEST_SKIP() << "unshare is not installed";
    }
    const ProgramRun probe = testing::runProgram(
        unshare, {"--map-root-user", "--mount", "true"}, {.workingFolder = folder.path()});
    if (probe.exitCode != 0) {
        GTEST_SKIP() << "no mount namespace can be made here: " << probe.standardError;
    }
    const std::map<std::string, Stamp> before = snapshot(outside);
    const ProgramRun run = testing::runProgram(
        unshare,
        {"--map-root-user", "--mount", "sh", "-c",
         "mount --bind \"$1\" \"$2\" && exec \"$3\" render -p Shop.kelto -s one -o mounted/x.png",
         "sh", (package / "renders").string(), (folder / "mounted").string(),
         testing::keltoProgram().string()},
        {.workingFolder = folder.path()});
    EXPECT_EQ(snapshot(outside), before);
    EXPECT_EQ(run.exitCode, 1) << run.standardOutput;
    EXPECT_THAT(run.standardError, HasSubstr("/renders/x.png leads outside "));
}

}  // namespace
}  // namespace kelto::links
