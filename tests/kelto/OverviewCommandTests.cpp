/*
 * Runs `overview` as a separate program and checks the sheet it writes, the outline it prints and
 * the cases it refuses. Each test writes a project with write(), runs the command through
 * overview(), then compares the output with expected(), which puts the sheet's path before the
 * shared outline, and looks at the disk. Refusals are checked on both sides: the message and exit
 * code, and that nothing was written or replaced. In these tests 64 answers options that can't be
 * accepted, and 1 a project or output place that can't be used.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "KeltoRun.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kelto;
using testing::lines;
using testing::ProgramRun;
using ::testing::StartsWith;
using testing::TemporaryFolder;
using testing::writeText;

// The first slide has what the outline must flatten: an eyebrow, bold markers and a line break in
// the subhead, here a JSON escape because the string is raw. The second has an empty headline, the
// third nothing but a headline.
const std::string threeSlides = R"(
    {"archetype": "text-only", "eyebrow": {"en-US": "Today"}, "headline": {"en-US": "Plan **your** day"},
     "id": "one", "subhead": {"en-US": "Lists that\nkeep up"}},
    {"archetype": "text-only", "headline": {"en-US": ""}, "id": "two"},
    {"archetype": "text-only", "headline": {"en-US": "Share"}, "id": "three"})";

// Both arguments are the inside of a JSON array, objects parted by commas. An empty string gives
// an empty array, which is how a test gets a project without slides or looks.
std::string projectWithLooks(const std::string& slides, const std::string& looks) {
    return R"({"appName": "Shop", "locales": ["en-US"], "schemaVersion": 5,
  )" + testing::themeField +
           R"( "slides": [)" + slides + R"(], "targets": ["ios.iphone-6.9"], "variants": [)" +
           looks + "]}";
}

// What threeSlides prints as: the eyebrow in capitals before the dash, the ** markers gone, the
// subhead after a slash with its line break turned into a space, and a placeholder for the empty
// headline.
const std::vector<std::string> outline = {
    "1. TODAY \u2014 Plan your day / Lists that keep up",
    "2. (no headline)",
    "3. Share",
};

class OverviewCommandTest : public ::testing::Test {
protected:
    // Replaces project.json only; sheets from an earlier run in the same test stay in renders/.
    void write(const std::string& slides, const std::string& looks = "") {
        writeText(package / "project.json", projectWithLooks(slides, looks));
    }

    ProgramRun overview(std::vector<std::string> options = {}) {
        // The command and its project go in front of the test's own options; the relative path
        // resolves because the program runs in the temporary folder.
        options.insert(options.begin(), {"overview", "-p", "Shop.kelto"});
        return kelto(options, folder.path());
    }

    // The path line, then the outline.
    std::vector<std::string> expected(const std::string& file) const {
        std::vector<std::string> result = {(renders / file).string()};
        result.insert(result.end(), outline.begin(), outline.end());
        return result;
    }

    // The order of these three matters: members are initialized as declared, and each path is
    // built from the one before it.
    TemporaryFolder folder;
    fs::path package = folder / "Shop.kelto";
    fs::path renders = package / "renders";
};

TEST_F(OverviewCommandTest, NamesTheSheetAndPrintsTheOutline) {
    write(threeSlides, R"({"id": "bold", "patch": {"theme": {"accent": "#D82E49"}}})");
    // The look changes only the accent, so all three runs print the same outline and differ in the
    // file name's ending: nothing, "-words" or the look's id.
    const struct {
        std::vector<std::string> options;
        std::string file;
    } cases[] = {
        {{}, "overview-ios.iphone-6.9-en-US.png"},
        {{"--words-only"}, "overview-ios.iphone-6.9-en-US-words.png"},
        {{"--variant", "bold"}, "overview-ios.iphone-6.9-en-US-bold.png"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = overview(c.options);
        ASSERT_EQ(run.exitCode, 0) << c.file << ": " << run.standardError;
        EXPECT_THAT(run.standardError, IsEmpty());
        EXPECT_EQ(lines(run.standardOutput), expected(c.file));
        EXPECT_TRUE(fs::is_regular_file(renders / c.file)) << c.file;
    }
}

TEST_F(OverviewCommandTest, AllVariantsShowsTheBaseThenEveryLook) {
    write(threeSlides, R"({"id": "bold", "patch": {}})");
    // No look is called "nothing", yet the run succeeds: with --all-variants the --variant option
    // has no say.
    const ProgramRun run = overview({"--all-variants", "--variant", "nothing"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    std::vector<std::string> both = expected("overview-ios.iphone-6.9-en-US.png");
    const std::vector<std::string> look = expected("overview-ios.iphone-6.9-en-US-bold.png");
    // Each sheet prints its path and three outline lines, so the base and one look make eight
    // lines, the base first.
    both.insert(both.end(), look.begin(), look.end());
    EXPECT_EQ(lines(run.standardOutput), both);

    // One file cannot hold two sheets: refused before anything is drawn.
    fs::remove_all(renders);
    const ProgramRun named = overview({"--all-variants", "--out", "x.png"});
    EXPECT_EQ(named.exitCode, 64);
    EXPECT_THAT(named.standardError,
                StartsWith("Error: --out names one file; leave it out with --all-variants.\n"));
    EXPECT_FALSE(fs::exists(folder / "x.png"));
    EXPECT_FALSE(fs::exists(renders));
}

TEST_F(OverviewCommandTest, AllVariantsWithoutLooksTakesOut) {
    write(threeSlides);
    // Without looks there is only the base sheet, so one file name is enough. The relative x.png
    // lands in the folder the program runs in, not in the package.
    const ProgramRun run = overview({"--all-variants", "--out", "x.png"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(lines(run.standardOutput).front(), (folder / "x.png").string());
    EXPECT_TRUE(fs::is_regular_file(folder / "x.png"));
}

TEST_F(OverviewCommandTest, FailuresAndTheirExitCodes) {
    write(threeSlides);
    const ProgramRun header = overview({"--target", "ios.header"});
    EXPECT_EQ(header.exitCode, 64);
    EXPECT_THAT(header.standardError, StartsWith("Error: Unknown target. Known: ios.iphone-6.9, "));

    // The same package, now with an empty slides array.
    write("");
    const ProgramRun empty = overview();
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.standardError, "Error: The project has no slides.\n");
}

TEST_F(OverviewCommandTest, AnOutputThatIsNoRegularFileIsNeverReplaced) {
    write(threeSlides);
    const fs::path fifo = folder / "sheet.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = folder / "link.png";
    fs::create_symlink(fifo, link);
    // The link leads to the FIFO, so the second run shows that the output is judged by what it
    // leads to, while the message names the path as it was given.
    for (const fs::path& out : {fifo, link}) {
        const ProgramRun run = overview({"--out", out.string()});
        EXPECT_EQ(run.exitCode, 1) << out;
        EXPECT_EQ(run.standardError, "Error: " + out.string() + " is not a regular file.\n");
        EXPECT_THAT(run.standardOutput, IsEmpty());
    }
    // symlink_status doesn't follow links. With fs::status a link would be reported as its target,
    // and is_symlink could not be true.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
}

// A look id from project.json names the sheet: "../x" would leave renders/.
TEST_F(OverviewCommandTest, ALookIDThatLeavesRendersIsRefused) {
    write(threeSlides, R"({"id": "../x", "patch": {}})");
    // The look has to be chosen for its id to become part of the sheet's name.
    const ProgramRun run = overview({"--variant", "../x"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.standardError, StartsWith("Error: Variant id"));
    // The id is refused before even the renders folder is made.
    EXPECT_FALSE(fs::exists(renders));
    EXPECT_FALSE(fs::exists(package / "overview-ios.iphone-6.9-en-US-..png"));
}

TEST_F(OverviewCommandTest, ALinkedRendersFolderLeadingOutIsRefused) {
    write(threeSlides);
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    // The package folder must exist by now, which write() saw to: creating a link doesn't create
    // its parent folders.
    fs::create_directory_symlink(elsewhere, renders);
    const ProgramRun run = overview();
    EXPECT_EQ(run.exitCode, 1);
    // The message names the link inside the package, not the folder it leads to.
    EXPECT_THAT(run.standardError, StartsWith("Error: " + renders.string() + " leads outside "));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace kelto
