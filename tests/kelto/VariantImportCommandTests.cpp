/*
 * Checks that importing another package as a variant stores only its differences from the base
 * project, as a patch, and that a refused import leaves the project file untouched. The fixture
 * writes two equal packages; a test changes the other one, runs variant-import in their common
 * folder, then looks at the exit code, the output and the project loaded again from disk. One test
 * calls importLook directly to hand it a patch of its own, and the last covers the byte count that
 * the success message reports.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoRun.hpp"
#include "TestSupport/ExpectError.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "kelto/CommandLine.hpp"
#include "kelto/VariantImportCommand.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::contents;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kelto;
using testing::ProgramRun;
using ::testing::StartsWith;
using testing::TemporaryFolder;
using testing::writeText;

// Both arguments are pasted into the JSON as they are: headline must already be escaped for a JSON
// string, and looks is the inside of the variants array, so an empty one gives no variants.
std::string projectWithHeadline(const std::string& headline, const std::string& looks = "") {
    return R"({"appName": "Shop", "locales": ["en-US"], "schemaVersion": 5,
  )" + testing::themeField +
           R"(
  "slides": [{"archetype": "text-only", "headline": {"en-US": ")" +
           headline + R"("}, "id": "one"}], "targets": ["play.phone"], "variants": [)" + looks +
           "]}";
}

// Since both packages start out equal, whatever a test writes to other is the whole difference an
// import can find.
class VariantImportCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeText(package / "project.json", projectWithHeadline("Plan your day"));
        writeText(other / "project.json", projectWithHeadline("Plan your day"));
    }

    // The program runs in the temporary folder, so the package names in the options can be
    // relative.
    ProgramRun import(std::vector<std::string> options) {
        options.insert(options.begin(), {"variant-import", "-p", "Shop.kelto"});
        return kelto(options, folder.path());
    }

    // Loads from disk on each call, so it shows what the program saved and not an earlier state.
    Project stored() const { return FileProjectStore(package).load(); }

    TemporaryFolder folder;
    fs::path package = folder / "Shop.kelto";
    fs::path other = folder / "Other.kelto";
};

// Checked before either package is read: --from names nothing here.
TEST_F(VariantImportCommandTest, IDsThatCannotNameAFolderAreRefusedFirst) {
    // A space, a slash, a letter outside ASCII and an empty id. Exit code 64 marks a wrong option;
    // a failure that comes from a package's contents gives 1.
    for (const std::string id : {"a b", "a/b", "\u00E9", ""}) {
        const ProgramRun run = import({"--id", id, "--from", "Missing.kelto"});
        EXPECT_EQ(run.exitCode, 64) << id;
        EXPECT_THAT(run.standardError,
                    StartsWith("Error: Variant ids use letters, digits, - and _ (they name export "
                               "folders).\n"))
            << id;
    }
}

TEST_F(VariantImportCommandTest, AnUnchangedCopyIsAnEmptyPatch) {
    const ProgramRun run = import({"--id", "v", "--from", "Other.kelto"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    // The two bytes are the empty patch, {}.
    EXPECT_EQ(run.standardOutput, "Saved variant v (2 bytes of changes). Variants: v\n");
    EXPECT_THAT(run.standardError, IsEmpty());
}

TEST_F(VariantImportCommandTest, OnlyTheChangeIsStoredAndTheBaseStays) {
    // The other package brings a variant of its own, which must end up neither in the patch nor in
    // the list of variants.
    writeText(other / "project.json",
              projectWithHeadline("Plan your week", R"({"id": "theirs", "patch": {}})"));
    const Project before = stored();
    const ProgramRun run = import({"--id", "week", "--from", "Other.kelto", "--name", "Week"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_THAT(run.standardOutput, HasSubstr("Variants: week\n"));
    const Project after = stored();
    ASSERT_EQ(after.variants.size(), 1U);
    EXPECT_EQ(after.variants[0].name, "Week");
    // The patch addresses the slide by its id, "one", not by its position in the array, and leaves
    // out its unchanged archetype.
    EXPECT_EQ(encodeCanonicalJSON(after.variants[0].patch, JSONLayout::compact),
              R"({"slides":{"one":{"headline":{"en-US":"Plan your week"}}}})");
    // With the new variant taken out, the project must equal the one loaded before the import,
    // which had no variants.
    Project base = after;
    base.variants.clear();
    EXPECT_EQ(base, before);
}

TEST_F(VariantImportCommandTest, ReimportReplacesInPlaceAndANewIDIsAppended) {
    ASSERT_EQ(import({"--id", "a", "--from", "Other.kelto", "--name", "First"}).exitCode, 0);
    ASSERT_EQ(import({"--id", "b", "--from", "Other.kelto"}).exitCode, 0);
    // Changed only after a and b were imported, so the second import of a has a new patch to store
    // while b keeps its empty one.
    writeText(other / "project.json", projectWithHeadline("Plan your week"));
    const ProgramRun again = import({"--id", "a", "--from", "Other.kelto"});
    // The 58 bytes are {"slides":{"one":{"headline":{"en-US":"Plan your week"}}}}. The order a, b
    // shows that a kept its place instead of moving to the end.
    EXPECT_EQ(again.standardOutput, "Saved variant a (58 bytes of changes). Variants: a, b\n");
    // A second import replaces the name too: without --name the earlier "First" is gone.
    EXPECT_EQ(stored().variants.front().name, std::nullopt);
    const ProgramRun third = import({"--id", "c", "--from", "Other.kelto"});
    EXPECT_THAT(third.standardOutput, HasSubstr("Variants: a, b, c\n"));
}

TEST_F(VariantImportCommandTest, AFromWithoutAProjectIsNamed) {
    // The folder exists but holds no project.json. The error gives its absolute path although
    // --from was relative.
    fs::create_directories(folder / "Empty.kelto");
    const ProgramRun run = import({"--id", "v", "--from", "Empty.kelto"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "Error: No project at " + (folder / "Empty.kelto").string() +
                                     ". Create one with project_create.\n");
}

TEST_F(VariantImportCommandTest, APatchThatDoesNotReproduceIsNotSaved) {
    writeText(other / "project.json", projectWithHeadline("Plan your week"));
    const std::string before = contents(package / "project.json");
    const FileProjectStore store(package);
    const Project theirs = FileProjectStore(other).load();
    // The patch maker is an argument, so the test can pass one that is wrong. Its empty patch
    // turns the base into itself, "Plan your day", while theirs says "Plan your week"; that
    // mismatch has to throw before anything is written.
    EXPECT_THROW(cli::importLook(store, theirs, "v", std::nullopt, "Other.kelto",
                                 [](const Project&, const Project&) {
                                     return JSONValue::fromJSON(nlohmann::json::object());
                                 }),
                 cli::ValidationError);
    EXPECT_EQ(contents(package / "project.json"), before);
}

// The rules of looks that variant_upsert and variant_promote hold to: a
// locale the package doesn't hold must name a folder, and the name is
// refused as the tool refuses it, before anything is saved.
TEST_F(VariantImportCommandTest, ALookThatBreaksTheRulesOfLooksIsNotSaved) {
    // Ends with the line break, so each locale row checks its message to the end of the line.
    const std::string fileName =
        "can't be used in a file name: use letters, digits, - and _ (no /, no leading dot).\n";
    struct Row {
        std::string locales;  // of the other package, as JSON
        std::vector<std::string> nameOption;
        int exitCode;
        std::string error;  // how standard error starts
    };
    const std::vector<Row> rows = {
        {R"(["en-US", "../../mat"])", {}, 1,
         "Error: Variant v doesn't make a valid project at locales[1]: Locale \"../../mat\" " +
             fileName},
        {R"(["a\tb"])", {}, 1,
         "Error: Variant v doesn't make a valid project at locales[0]: Locale \"a\\u{9}b\" " +
             fileName},
        {R"(["en-US"])", {"--name", "Warm\x1B[2J"}, 64,
         "Error: --name is invalid: The look name \"Warm\\u{1B}[2J\" holds the control "
         "character U+001B, which a name must not hold: write the name without it.\n"},
        {R"(["en-US"])", {"--name", std::string(300, 'w')}, 64,
         "Error: --name is invalid: a name may have at most 128 characters and 255 bytes; this "
         "one has 300 characters in 300 bytes: shorten it.\n"},
    };
    // Read once for all rows, as none of them may change the file.
    const std::string before = contents(package / "project.json");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        std::string theirs = projectWithHeadline("Plan your day");
        const std::string ours = R"("locales": ["en-US"])";
        // Finds the locales by their exact text in projectWithHeadline. If the spacing there
        // changes, find returns npos and replace throws std::out_of_range.
        theirs.replace(theirs.find(ours), ours.size(), R"("locales": )" + row.locales);
        writeText(other / "project.json", theirs);
        std::vector<std::string> options = {"--id", "v", "--from", "Other.kelto"};
        options.insert(options.end(), row.nameOption.begin(), row.nameOption.end());
        const ProgramRun run = import(options);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_THAT(run.standardError, StartsWith(row.error));
        EXPECT_EQ(contents(package / "project.json"), before);
    }
}

// The count is of compact JSON as UTF-8 bytes, and it depends on how the encoder escapes strings
// and writes numbers.
TEST(PatchByteCountTest, CountsAsADefaultEncoderWrites) {
    const struct {
        const char* json;
        std::size_t bytes;
    } cases[] = {
        {"{}", 2},           {R"({"a":"x/y"})", 12},    {"{\"a\":\"\u00E9\"}", 10},
        {R"({"a":1.0})", 7}, {R"({"a":"\u0001"})", 14}, {R"({"b":[1,{"c":[]}],"a":{}})", 25},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::patchByteCount(JSONValue::fromJSON(nlohmann::json::parse(c.json))), c.bytes)
            << c.json;
    }
}

}  // namespace
}  // namespace kelto
