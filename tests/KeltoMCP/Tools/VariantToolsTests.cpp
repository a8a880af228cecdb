/*
 * Calls the tools that store, delete and promote looks, and checks their reply texts, their
 * failures and what ends up in the package. Tests of the order of checks use a bare ToolBench and
 * a path to a package that is never made; the others build a PackageBench whose project already
 * holds the looks they need. A successful call is judged by its first text item and by reading the
 * project back. A refused call is judged by the error's kind or message and, where a package
 * exists, by the stamp of project.json taken before and after.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Lint/SchemaCheck.hpp"

#include "KeltoMCP/Tools/ToolFixtures.hpp"
#include "KeltoMCP/Tools/VariantTools.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using testing::issueCodes;
using testing::issuesOf;
using testing::projectWith;
using testing::slideWith;
using testing::stamp;
using testing::textOf;
using testing::ToolBench;

// Built during static initialisation and shared by the tests; they are const, so no test can leave
// a changed tool behind for the next one.
const mcp::KeltoTool variantUpsert = mcp::variantUpsertTool();
const mcp::KeltoTool variantDelete = mcp::variantDeleteTool();
const mcp::KeltoTool promote = mcp::variantPromoteTool();

// A package of the slides intro and today, with these looks.
testing::PackageBench withLooks(std::vector<Variant> looks = {}) {
    // The two slides and their order matter to the tests below: replies are compared with "Slides
    // in it: intro, today", and the base is expected to keep exactly two slides.
    Project project = projectWith({slideWith("intro"), slideWith("today")});
    project.variants = std::move(looks);
    return testing::PackageBench(project);
}

// The patch is written as nlohmann json in the tests but held as a JSONValue in a Variant, so it
// is converted by way of its text. The name stays unset; a test that needs one assigns it
// afterwards.
Variant variantLook(std::string id, json patch = json::object()) {
    return Variant{.id = std::move(id), .patch = decodeJSON<JSONValue>(patch.dump())};
}

TEST(VariantUpsert, TheIdIsCheckedBeforeThePackageIsRead) {
    ToolBench bench;
    // Nothing creates this package, so a tool that opened it first would fail over the missing
    // file. Getting the message about the id instead proves the order of the checks.
    const std::string missing = (bench.working() / "Missing.kelto").string();
    // The dot and the space are plain ASCII outside the allowed set. The last id is a letter, but
    // an accented one, so "letters" in the message does not reach that far.
    for (const char* id : {"a.b", "a b", "\u00E9"}) {
        SCOPED_TRACE(id);
        const testing::ToolFailure failure = bench.failure(
            variantUpsert, {{"project", missing}, {"id", id}, {"patch", json::object()}});
        EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
        EXPECT_EQ(failure.message,
                  "Variant ids use letters, digits, - and _ (they name export folders).");
    }
}

// An id of allowed letters but longer than a folder's name may be would be
// stored, then called an error by lint and refused by every export.
TEST(VariantUpsert, AnIdTooLongForAFolderNameIsRefusedBeforeThePackageIsRead) {
    ToolBench bench;
    const std::string missing = (bench.working() / "Missing.kelto").string();
    // The first two lengths lie one past 128 and 255, the limits on characters and bytes that the
    // refusals of names below quote; the third is far past both.
    for (const std::size_t length : {129u, 256u, 200000u}) {
        SCOPED_TRACE(length);
        const testing::ToolFailure failure = bench.failure(
            variantUpsert,
            {{"project", missing}, {"id", std::string(length, 'a')}, {"patch", json::object()}});
        EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
        // Only the start and the reason are matched, which leaves open how much of a 200000 letter
        // id the message quotes.
        EXPECT_THAT(failure.message, ::testing::StartsWith("Variant id \"aaaa"));
        EXPECT_THAT(failure.message, ::testing::HasSubstr("can't be used in a file name"));
    }
}

TEST(VariantUpsert, APatchIsRequired) {
    ToolBench bench;
    const std::string missing = (bench.working() / "Missing.kelto").string();
    // The id is valid here, so the check of the id passes and the missing patch is what stops the
    // call. An explicit null must count as left out, with the same message, and again the package
    // that does not exist is not mentioned.
    const json sent = {{"project", missing}, {"id", "bold"}};
    json withNull = sent;
    withNull["patch"] = nullptr;
    for (const json& arguments : {sent, withNull}) {
        SCOPED_TRACE(arguments.dump());
        EXPECT_EQ(bench.failure(variantUpsert, arguments).message,
                  "variant_upsert: patch is required.");
    }
}

TEST(VariantUpsert, StoresTheLookAndNamesWhatItShows) {
    const testing::PackageBench package = withLooks();
    // Between them these ids use a hyphen, an underscore, a digit and a capital. Both looks stay
    // in the package, so the third save below lists them in front of its own, in the order they
    // were saved.
    for (const char* id : {"test-b", "Poster_2"}) {
        SCOPED_TRACE(id);
        const auto items = package.call(variantUpsert, {{"id", id}, {"patch", json::object()}});
        EXPECT_THAT(textOf(items.at(0)), HasSubstr(". Slides in it: intro, today. Render it with "
                                                   "\"variant\": \"" +
                                                   std::string(id) + "\"."));
    }
    // The patch names a slide the base lacks, which adds it to the look. The reply must therefore
    // list intro, today and new, the slides of the base with the patch applied, and not just those
    // of the base.
    const auto items =
        package.call(variantUpsert, {{"id", "poster"},
                                     {"name", "Poster"},
                                     {"patch", {{"slides", {{"new", {{"headline", "Hi"}}}}}}}});
    EXPECT_EQ(textOf(items.at(0)),
              "Saved variant poster. Variants: test-b, Poster_2, poster. Slides in it: intro, "
              "today, new. Render it with \"variant\": \"poster\".");
    // Reading the project back shows that a save without a name equals a look whose name is unset,
    // and that the slide new lives in the patch alone.
    const Project stored = package.project();
    ASSERT_EQ(stored.variants.size(), 3u);
    EXPECT_EQ(stored.variants[0], variantLook("test-b"));
    EXPECT_EQ(stored.variants[2].name, "Poster");
    EXPECT_EQ(stored.slides.size(), 2u) << "the base stays as it was";
}

TEST(VariantUpsert, ASecondSaveReplacesTheLookWhole) {
    const testing::PackageBench package =
        withLooks({variantLook("a"), variantLook("bold", {{"appName", "Bold"}})});
    package.call(variantUpsert, {{"id", "bold"}, {"patch", {{"appName", "Bolder"}}}});
    // Comparing the whole list, not just the changed entry, also catches a second bold appended
    // beside the first and any change to a.
    const Project stored = package.project();
    EXPECT_EQ(
        stored.variants,
        (std::vector<Variant>{variantLook("a"), variantLook("bold", {{"appName", "Bolder"}})}));
}

TEST(VariantUpsert, TheSameLookAgainWritesNothing) {
    Variant named = variantLook("bold", {{"appName", "Bold"}});
    // The name is part of the look, so it is stored as well; the call below then repeats id, name
    // and patch exactly and there is nothing to change.
    named.name = "Bold";
    const testing::PackageBench package = withLooks({named});
    const testing::FileStamp before = stamp(package.root() / "project.json");
    const auto items = package.call(
        variantUpsert, {{"id", "bold"}, {"name", "Bold"}, {"patch", {{"appName", "Bold"}}}});
    // The reply reads like that of a real save, so only the equal stamps show that the file was
    // left alone.
    EXPECT_THAT(textOf(items.at(0)), ::testing::StartsWith("Saved variant bold. Variants: bold."));
    EXPECT_EQ(stamp(package.root() / "project.json"), before);
}

TEST(VariantUpsert, AFieldThePatchDoesNotKnowIsStoredAndReportedFirst) {
    const testing::PackageBench package = withLooks();
    // The slide intro exists, so the patch applies; textAlign is the one field the schema does not
    // know, hence the count of 1 in the reply.
    const json patch = {{"slides", {{"intro", {{"textAlign", "left"}}}}}};
    const auto items = package.call(variantUpsert, {{"id", "bold"}, {"patch", patch}});
    EXPECT_THAT(textOf(items.at(0)),
                ::testing::StartsWith("Saved variant bold. 1 field was ignored (schema.unknown): "
                                      "fix it first. Variants: bold."));
    const std::vector<Issue> issues = issuesOf(items);
    // An assertion that ends the test, because the next lines read the first element.
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues[0].code, "schema.unknown");
    // The expected text comes from SchemaCheck itself, so the tool has to pass the message on
    // unaltered. The line after it pins that the message opens with the path, which starts at
    // slides.
    EXPECT_EQ(issues[0].message, SchemaCheck::patch(patch).at(0).message());
    EXPECT_THAT(issues[0].message, ::testing::StartsWith("slides"));
    // The unknown field is kept in the stored patch, although the reply calls it ignored.
    EXPECT_EQ(package.project().variants.at(0), variantLook("bold", patch));
}

TEST(VariantUpsert, TheIssuesAreTheLooksNotTheBases) {
    const testing::PackageBench package = withLooks();
    json added = json::object();
    // Nine new slides on top of intro and today give the look 11, while the base stays at 2. The
    // limit on the count must be reported for the first and not for the second.
    for (int number = 0; number < 9; ++number) {
        added["extra-" + std::to_string(number)] = {{"headline", "More"}};
    }
    const auto items =
        package.call(variantUpsert, {{"id", "many"}, {"patch", {{"slides", added}}}});
    EXPECT_THAT(issueCodes(issuesOf(items)), ::testing::Contains("count.max"));
    // The stored project carries the look many by now, so this also shows that linting the project
    // does not count a look's slides as the base's own.
    EXPECT_THAT(issueCodes(Linter::lint(package.project())),
                ::testing::Not(::testing::Contains("count.max")));
}

TEST(VariantUpsert, APatchThatDoesNotApplyWritesNothing) {
    const testing::PackageBench package = withLooks();
    const testing::FileStamp before = stamp(package.root() / "project.json");
    // A headline has to be text, so the number 3 cannot be applied to intro. This differs from an
    // unknown field, which is stored and merely reported.
    const testing::ToolFailure failure = package.failure(
        variantUpsert, {{"id", "broken"}, {"patch", {{"slides", {{"intro", {{"headline", 3}}}}}}}});
    EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
    EXPECT_THAT(failure.message, ::testing::StartsWith("Variant broken "));
    EXPECT_EQ(stamp(package.root() / "project.json"), before);
}

// What project_update refuses for the base, a look is refused alike: a
// locale that cannot name a folder (the export would fail later naming
// neither the look nor the locale's origin), a name holding a control
// character or longer than an id may be. The patch is named when it is no
// object. A locale the base already holds is the base's to mend.
TEST(VariantUpsert, ALookIsHeldToTheRulesOfTheBase) {
    const std::string fileName =
        "can't be used in a file name: use letters, digits, - and _ (no /, no leading dot).";
    // The arguments leave out the id; the loop adds v1 to every row, which is why the expected
    // messages name that look.
    struct Row {
        json arguments;
        std::string refusal;  // empty: saved
    };
    const std::vector<Row> rows = {
        {{{"patch", {{"locales", {"en-US", "../../../mat"}}}}},
         "Variant v1 doesn't make a valid project at locales[1]: Locale \"../../../mat\" " +
             fileName},
        {{{"patch", {{"locales", {"a\tb"}}}}},
         "Variant v1 doesn't make a valid project at locales[0]: Locale \"a\\u{9}b\" " + fileName},
        {{{"patch", {{"locales", {".hidden", "de-DE"}}}}},
         "Variant v1 doesn't make a valid project at locales[0]: Locale \".hidden\" " + fileName},
        {{{"patch", {{"locales", {"de-DE", "x/y"}}}}}, ""},
        {{{"patch", 7}}, "variant_upsert: patch is invalid: the number 7, not an object."},
        {{{"patch", {"locales"}}}, "variant_upsert: patch is invalid: a list, not an object."},
        {{{"patch", json::object()}, {"name", "Warm\x1B[2J"}},
         "variant_upsert: name is invalid: The look name \"Warm\\u{1B}[2J\" holds the control "
         "character U+001B, which a name must not hold: write the name without it."},
        {{{"patch", json::object()}, {"name", std::string(200000, 'w')}},
         "variant_upsert: name is invalid: a name may have at most 128 characters and 255 bytes; "
         "this one has 200000 characters in 200000 bytes: shorten it."},
        {{{"patch", json::object()}, {"name", std::string(129, 'w')}},
         "variant_upsert: name is invalid: a name may have at most 128 characters and 255 bytes; "
         "this one has 129 characters in 129 bytes: shorten it."},
        {{{"patch", json::object()}, {"name", std::string(128, 'w')}}, ""},
    };
    for (const Row& row : rows) {
        // Cut to 200 characters, since one row carries a name of 200000.
        SCOPED_TRACE(row.arguments.dump().substr(0, 200));
        // Each row gets a package of its own, so a look saved by one row cannot be present in the
        // next, and a count of 1 after a save means that this call stored it.
        Project project = projectWith({slideWith("intro")});
        project.locales = {"en-US", "x/y"};  // stored by an earlier version
        const testing::PackageBench package(project);
        const testing::FileStamp before = stamp(package.root() / "project.json");
        json arguments = row.arguments;
        arguments["id"] = "v1";
        if (row.refusal.empty()) {
            package.call(variantUpsert, arguments);
            EXPECT_EQ(package.project().variants.size(), 1u);
            continue;
        }
        const testing::ToolFailure failure = package.failure(variantUpsert, arguments);
        EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
        EXPECT_EQ(failure.message, row.refusal);
        EXPECT_EQ(stamp(package.root() / "project.json"), before);
    }
}

// A look that breaks the rules of looks is refused alike by the tool that
// stores it and by the tool that makes it the base, before anything is
// saved: a locale it brings in would name the base's folders, and promotion
// moves it into the base. variant-import is held to the same rows.
TEST(LookRules, EachWayInRefusesABadLookAndSavesNothing) {
    const std::string fileName =
        "can't be used in a file name: use letters, digits, - and _ (no /, no leading dot).";
    const std::string escapeName =
        "name is invalid: The look name \"Warm\\u{1B}[2J\" holds the control character "
        "U+001B, which a name must not hold: write the name without it.";
    const std::string longName =
        "name is invalid: a name may have at most 128 characters and 255 bytes; this one has "
        "300 characters in 300 bytes: shorten it.";
    // The two refusals are kept apart because a bad name is reported with "variant_upsert: " by
    // one tool and "Variant v1: " by the other, while a bad locale reads the same from both.
    // Without a name the argument is not sent at all.
    struct Row {
        json patch;
        std::optional<std::string> name;
        std::string upsertRefusal;
        std::string promoteRefusal;
    };
    const std::vector<Row> rows = {
        {{{"locales", {"en-US", "../../mat"}}},
         std::nullopt,
         "Variant v1 doesn't make a valid project at locales[1]: Locale \"../../mat\" " +
             fileName,
         "Variant v1 doesn't make a valid project at locales[1]: Locale \"../../mat\" " +
             fileName},
        {{{"locales", {"a\tb"}}},
         std::nullopt,
         "Variant v1 doesn't make a valid project at locales[0]: Locale \"a\\u{9}b\" " + fileName,
         "Variant v1 doesn't make a valid project at locales[0]: Locale \"a\\u{9}b\" " +
             fileName},
        {json::object(), "Warm\x1B[2J", "variant_upsert: " + escapeName, "Variant v1: " + escapeName},
        {json::object(), std::string(300, 'w'), "variant_upsert: " + longName,
         "Variant v1: " + longName},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.upsertRefusal);
        {
            // The storing tool starts from a package without looks, and the scope ends this
            // package before the one for promotion is made.
            const testing::PackageBench package = withLooks();
            const testing::FileStamp before = stamp(package.root() / "project.json");
            json arguments = {{"id", "v1"}, {"patch", row.patch}};
            if (row.name) {
                arguments["name"] = *row.name;
            }
            const testing::ToolFailure failure = package.failure(variantUpsert, arguments);
            EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
            EXPECT_EQ(failure.message, row.upsertRefusal);
            EXPECT_EQ(stamp(package.root() / "project.json"), before);
        }
        // Stored so by an earlier version.
        Variant stored = variantLook("v1", row.patch);
        stored.name = row.name;
        // The bad look is put straight into the project, past the tool that would refuse it, so
        // promotion is the first to check it.
        const testing::PackageBench package = withLooks({stored});
        const testing::FileStamp before = stamp(package.root() / "project.json");
        const testing::ToolFailure failure = package.failure(promote, {{"id", "v1"}});
        EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
        EXPECT_EQ(failure.message, row.promoteRefusal);
        EXPECT_EQ(stamp(package.root() / "project.json"), before);
    }
}

TEST(VariantUpsert, TheExamplePatchOfTheDescriptionIsOneTheSchemaKnows) {
    // The example starts at the first line that opens with a brace; adding 1 skips the newline.
    // Parsing runs to the end of the text, so the description must end with the example: words
    // after it, or no such line at all, make the parse throw.
    const std::string& description = mcp::VariantTools::patchDescription();
    const std::string example = description.substr(description.find("\n{") + 1);
    const json patch = json::parse(example);
    EXPECT_TRUE(SchemaCheck::patch(patch).empty());

    // The example patch is also applied, to a base made to suit it: a slide week with the element
    // zoom. Afterwards the slide is inverted and its list holds glow alone, so zoom is gone.
    // Changing the example means changing this base and these checks with it.
    Project project = projectWith({slideWith("week")});
    project.slides[0].elements = {SlideElement{.id = "zoom"}};
    const Project shown = project.applying(variantLook("example", patch));
    EXPECT_TRUE(shown.slides[0].inverted);
    ASSERT_EQ(shown.slides[0].elements.size(), 1u);
    EXPECT_EQ(shown.slides[0].elements[0].id, "glow");
}

TEST(VariantDelete, RemovesTheLookAndListsTheRest) {
    // The id a is there twice on purpose: one call must remove both entries, leaving b, and
    // deleting b then makes the list read "none".
    const testing::PackageBench package =
        withLooks({variantLook("a"), variantLook("b"), variantLook("a")});
    EXPECT_EQ(textOf(package.call(variantDelete, {{"id", "a"}}).at(0)),
              "Deleted variant a. Variants: b.");
    EXPECT_EQ(textOf(package.call(variantDelete, {{"id", "b"}}).at(0)),
              "Deleted variant b. Variants: none.");
    EXPECT_EQ(package.project().slides.size(), 2u);
}

TEST(VariantDelete, AnUnknownLookIsNotFoundAndWritesNothing) {
    const testing::PackageBench package = withLooks({variantLook("a")});
    // A single stamp covers both tools, as neither call may write. Promotion also lists the looks
    // there are, which deletion does not.
    const testing::FileStamp before = stamp(package.root() / "project.json");
    const testing::ToolFailure deleted = package.failure(variantDelete, {{"id", "x"}});
    EXPECT_EQ(deleted.kind, KeltoError::Kind::notFound);
    EXPECT_EQ(deleted.message, "No variant x.");
    const testing::ToolFailure promoted = package.failure(promote, {{"id", "x"}});
    EXPECT_EQ(promoted.kind, KeltoError::Kind::notFound);
    EXPECT_EQ(promoted.message, "No variant x. Variants: a.");
    EXPECT_EQ(stamp(package.root() / "project.json"), before);
}

TEST(VariantPromote, TheOldBaseTakesTheNextFreePreviousBaseId) {
    // With previous-base taken, the old base has to move on to previous-base-2 and leave the
    // existing look as it is. The look bold drops out of the list, since its patch is now part of
    // the base, and the old base is added at the end.
    const testing::PackageBench package =
        withLooks({variantLook("previous-base", {{"appName", "Old"}}),
                   variantLook("bold", {{"appName", "Bold"}})});
    EXPECT_EQ(textOf(package.call(promote, {{"id", "bold"}}).at(0)),
              "bold is the base now. Variants: previous-base, previous-base-2.");
    const Project stored = package.project();
    EXPECT_EQ(stored.appName, "Bold");
    EXPECT_EQ(stored.variant("previous-base-2")->name, "Previous base 2");
}

}  // namespace
}  // namespace kelto
