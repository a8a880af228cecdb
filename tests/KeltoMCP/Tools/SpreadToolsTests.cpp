/*
 * Exercises the tools that save, delete and draw spreads, a spread being an id with an ordered
 * list of slide ids. The position rules are checked directly on in-memory projects and the seam
 * lines on a plain black image; the other tests call the tools through a PackageBench, which makes
 * a package on disk and passes its path as the "project" argument. After a call they reread the
 * package or compare stamps of project.json, so they see what was stored as well as what was
 * answered. Refusals are read from the kind and message of the KeltoError thrown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"

#include "KeltoMCP/Tools/SpreadTools.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"
#include "KeltoMCP/Tools/ToolTexts.hpp"
#include "TestSupport/DrawingProbes.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::PackageBench;
using testing::projectWith;
using testing::slideWith;
using ::testing::StartsWith;
using testing::textOf;
using testing_support::near;
using testing_support::probe;

// Built once at start-up and shared by the tests; the bench takes a tool by const reference, so no
// test can change one for the next.
const mcp::KeltoTool spreadUpsert = mcp::spreadUpsertTool();
const mcp::KeltoTool spreadDelete = mcp::spreadDeleteTool();
const mcp::KeltoTool render = mcp::renderSpreadTool();

Spread spreadOf(std::string id, std::vector<std::string> slides) {
    return Spread{.id = std::move(id), .slides = std::move(slides)};
}

// The spreads are put in as given, with no check here, so a test can start from overlapping
// spreads that an upsert would refuse.
Project abc(std::vector<Spread> spreads = {}) {
    Project project = projectWith({slideWith("a"), slideWith("b"), slideWith("c")});
    project.spreads = std::move(spreads);
    return project;
}

// Turns a refusal into a value: the error's message, or "" when validate returns, so one table can
// hold both outcomes. The kind is checked here and so holds for each refused row.
std::string validationMessage(const Spread& spread, const Project& project) {
    try {
        mcp::SpreadUpsertTool::validate(spread, project);
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
        return error.what();
    }
    return "";
}

TEST(SpreadValidate, ChecksThePositionRulesInOrder) {
    const std::string adjacency =
        "Spread slides must be adjacent and in order. Current order: a, b, c. Use slides_reorder "
        "first.";
    // Slide b is in both spreads and c in s2. The row for a, b, c still expects only s1 and its
    // two slides, so the message names the first spread that shares a slide and stops there.
    const Project shared = abc({spreadOf("s1", {"a", "b"}), spreadOf("s2", {"c", "b"})});
    // Some rows break two rules at once and so fix their order: x, a, y is also not adjacent, but
    // the unknown slides are named first. A repeated slide, as in a, a, counts as not adjacent.
    const struct {
        std::vector<std::string> slides;
        Project project;
        std::string message;
    } cases[] = {
        {{"a"}, abc(), "A spread needs at least two slides."},
        {{"x", "a", "y"}, abc(), "No slides x, y. Slides: a, b, c."},
        {{"b", "a"}, abc(), adjacency},
        {{"a", "c"}, abc(), adjacency},
        {{"a", "a"}, abc(), adjacency},
        {{"c", "b", "a"}, abc(), adjacency},
        {{"a", "b", "c"}, shared, "a, b already belong to spread s1. Delete or change it first."},
        {{"b", "c"}, abc({spreadOf("new", {"a", "b"})}), ""},  // its own old version
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(json(test.slides).dump());
        // The candidate has the id "new" in each row. In the last row the stored spread has that
        // id too, so sharing b with it is no conflict.
        EXPECT_EQ(validationMessage(spreadOf("new", test.slides), test.project), test.message);
    }
}

TEST(SpreadUpsert, AReplacedSpreadMovesToTheEndAndAnUnchangedOneWritesNothing) {
    Project project = projectWith({slideWith("a"), slideWith("b"), slideWith("c"), slideWith("d")});
    project.spreads = {spreadOf("s1", {"a", "b"}), spreadOf("s2", {"c", "d"})};
    const PackageBench package(project);

    const auto items =
        package.call(spreadUpsert, {{"spread", {{"id", "s1"}, {"slides", {"a", "b"}}}}});
    EXPECT_EQ(textOf(items[0]), "Saved spread s1 across a \u2192 b. Check it with render_spread.");
    // A save takes the old s1 out and appends the new one, so s1, s2 becomes s2, s1 even though
    // its slides are the same.
    EXPECT_THAT(mcp::ToolTexts::ids(package.project().spreads), ElementsAre("s2", "s1"));

    // Taken after the first save, so that only the second call is compared. The stamp holds the
    // inode and modification time too, so a rewrite with the same bytes would also show.
    const testing::FileStamp before = testing::stamp(package.root() / "project.json");
    const auto again =
        package.call(spreadUpsert, {{"spread", {{"id", "s1"}, {"slides", {"a", "b"}}}}});
    EXPECT_EQ(textOf(again[0]), textOf(items[0]));
    EXPECT_EQ(testing::stamp(package.root() / "project.json"), before);
}

TEST(SpreadUpsert, ReportsUnknownFieldsAndEverySpreadsIssues) {
    const PackageBench package(abc());
    // A spread stored by hand over a slide that is gone.
    json raw = json::parse(AtomicFile::read(package.root() / "project.json"));
    // Put straight into the JSON, because the upsert refuses a spread over a slide the project
    // doesn't have.
    raw["spreads"] = json::array({{{"id", "old"}, {"slides", {"c", "gone"}}}});
    AtomicFile::write(package.root() / "project.json", raw.dump());

    // The extra "bg" key doesn't stop the save; it comes back as the first issue, before those of
    // the spreads.
    const auto items = package.call(
        spreadUpsert, {{"spread", {{"id", "s"}, {"slides", {"a", "b"}}, {"bg", "#000"}}}});
    EXPECT_THAT(textOf(items[0]), StartsWith("Saved spread s across a \u2192 b. Check it with "
                                             "render_spread. "));
    const std::vector<Issue> issues = testing::issuesOf(items);
    // An ASSERT, since front() on an empty vector is undefined.
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues.front().code, "schema.unknown");
    for (std::size_t index = 1; index < issues.size(); ++index) {
        EXPECT_THAT(issues[index].code, StartsWith("spread."));
    }
    // With a single issue the loop above would pass without checking anything.
    EXPECT_GT(issues.size(), 1u);
}

TEST(SpreadUpsert, RefusalsLeaveTheProjectAlone) {
    const PackageBench package(abc());
    // One stamp serves all three refusals, so a write by any of them fails the last line.
    const testing::FileStamp before = testing::stamp(package.root() / "project.json");
    EXPECT_EQ(
        package.failure(spreadUpsert, {{"spread", {{"id", "s"}, {"slides", {"b", "a"}}}}}).message,
        "Spread slides must be adjacent and in order. Current order: a, b, c. Use "
        "slides_reorder first.");
    // The slides are fine here, so the refusal is about the id alone, which becomes part of the
    // render's file name.
    EXPECT_THAT(
        package.failure(spreadUpsert, {{"spread", {{"id", "../s"}, {"slides", {"a", "b"}}}}})
            .message,
        StartsWith("Spread id \"../s\" can't be used in a file name"));
    EXPECT_EQ(package.failure(spreadUpsert, json::object()).message,
              "spread_upsert: spread is required.");
    EXPECT_EQ(testing::stamp(package.root() / "project.json"), before);
}

TEST(SpreadDelete, RemovesTheSpreadOrSaysThereIsNone) {
    const PackageBench package(abc({spreadOf("s", {"a", "b"})}));
    EXPECT_EQ(package.failure(spreadDelete, {{"id", "x"}}).message, "No spread x.");
    EXPECT_EQ(package.failure(spreadDelete, {{"id", "x"}}).kind, KeltoError::Kind::notFound);
    EXPECT_EQ(textOf(package.call(spreadDelete, {{"id", "s"}})[0]), "Deleted spread s.");
    EXPECT_TRUE(package.project().spreads.empty());
    // Deleting a spread takes away the grouping only; its slides a and b stay in the project.
    EXPECT_EQ(package.project().slides.size(), 3u);
}

TEST(MarkSeams, DashedWhiteLinesAtEverySeamFromTheBottomEdge) {
    // Two slides on a board 2400 wide put the one seam at x 1200.
    const Image black = std::move(Images::opaqueContext(2400, 1200)).finish();
    const Image marked = mcp::RenderSpreadTool::markSeams(black, 2);
    const RGBA8 dash{204, 204, 204, 255};
    const RGBA8 ground{0, 0, 0, 255};
    // 2 px wide around x 1200; a dash of 10 then a gap of 7.5 from the bottom.
    EXPECT_TRUE(near(probe(marked, 1199.5, 0.5), dash, 3));
    EXPECT_TRUE(near(probe(marked, 1200.5, 9.5), dash, 3));
    // The dash covers heights 0 to 10 and the gap 10 to 17.5, so 13.5 is in the gap. The next two
    // probes are at dash height but outside x 1199 to 1201, which fixes the line's width on both
    // sides.
    EXPECT_TRUE(near(probe(marked, 1199.5, 13.5), ground));
    EXPECT_TRUE(near(probe(marked, 1201.5, 0.5), ground));
    EXPECT_TRUE(near(probe(marked, 1197.5, 0.5), ground));

    // Three slides split 2400 into parts of 800, with seams at 800 and 1600; the middle, where two
    // slides had theirs, must stay black. One slide has no seam at all.
    const Image thirds = mcp::RenderSpreadTool::markSeams(black, 3);
    EXPECT_TRUE(near(probe(thirds, 800.5, 0.5), dash, 3));
    EXPECT_TRUE(near(probe(thirds, 1600.5, 0.5), dash, 3));
    EXPECT_TRUE(near(probe(thirds, 1200.5, 0.5), ground));
    EXPECT_TRUE(near(probe(mcp::RenderSpreadTool::markSeams(black, 1), 1200.5, 0.5), ground));
}

TEST(RenderSpread, TheBoardIsAtMost2400WideAndNamedWithoutTheLook) {
    // The second board comes out narrower than 2400, which shows that the width is a limit and
    // that smaller boards aren't stretched to it.
    const struct {
        std::string target;
        double width;
    } cases[] = {{"ios.iphone-6.9", 2400}, {"play.phone", 2160}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.target);
        Project project = abc({spreadOf("s", {"a", "b"})});
        project.targets = {test.target};
        // An empty patch is enough, as the test only needs a variant to name in the call; "bold"
        // must not turn up in the expected file name.
        project.variants = {Variant{.id = "bold", .patch = decodeJSON<JSONValue>("{}")}};
        const PackageBench package(project);
        const auto items = package.call(render, {{"spread", "s"}, {"variant", "bold"}});
        // The first item is the preview picture, the second the JSON that describes the file on
        // disk.
        const json out = json::parse(textOf(items[1]));
        const fs::path file =
            package.root() / "renders" / ("spread-s__" + test.target + "__en-US.png");
        EXPECT_EQ(out["file"], file.string());
        // json({"a", "b"}) is an array of two strings: a braced list becomes an object only when
        // each element is itself a pair that starts with a string.
        EXPECT_EQ(out["slides"], json({"a", "b"}));
        EXPECT_TRUE(out["issues"].is_array());
        EXPECT_EQ(Images::pixelSize(file)->width, test.width);
        // The preview has its own limit of 2000 on the longer side, so it can be smaller than the
        // file, which may be 2400 wide.
        EXPECT_LE(
            std::max(testing::previewSize(items[0]).width, testing::previewSize(items[0]).height),
            2000);
    }
}

TEST(RenderSpread, UnknownOrInvalidSpreadsAreRefused) {
    // The first slide of s2 is laid out on s1's board, so s2 has no board.
    const PackageBench package(abc({spreadOf("s1", {"a", "b"}), spreadOf("s2", {"b", "c"})}));
    const testing::ToolFailure unknown = package.failure(render, {{"spread", "x"}});
    EXPECT_EQ(unknown.message, "No spread x. Spreads: s1, s2.");
    EXPECT_EQ(unknown.kind, KeltoError::Kind::notFound);
    const testing::ToolFailure invalid = package.failure(render, {{"spread", "s2"}});
    EXPECT_THAT(invalid.message, StartsWith("Spread s2 isn't valid: "));
    // Neither refusal may leave a file behind. is_empty throws for a missing path, so renders/ has
    // to exist in a fresh package.
    EXPECT_TRUE(fs::is_empty(package.root() / "renders"));
}

TEST(RenderSpread, WritesNothingThroughALinkOutOfThePackage) {
    const PackageBench package(abc({spreadOf("s", {"a", "b"})}));
    const fs::path elsewhere = testing::linkRendersOutside(package);
    const testing::ToolFailure failure = package.failure(render, {{"spread", "s"}});
    EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
    EXPECT_THAT(failure.message, HasSubstr(" leads outside "));
    // Looks in the link's target itself, where a file written before the refusal would have
    // landed.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(SpreadTools, ActivitiesNameTheSpread) {
    EXPECT_EQ(
        spreadUpsert.activity({.values = {{"spread", {{"id", "s"}, {"slides", {"a", "b"}}}}}}),
        (mcp::ToolActivity{.summary = "Edited spread s", .slide = "a"}));
    // A spread that isn't an object has no id to read: the summary keeps its trailing space, and
    // no slide is set.
    EXPECT_EQ(spreadUpsert.activity({.values = {{"spread", "s"}}}),
              (mcp::ToolActivity{.summary = "Edited spread "}));
    EXPECT_EQ(spreadDelete.activity({.values = {{"id", "s"}}}),
              (mcp::ToolActivity{.summary = "Deleted spread s"}));
    EXPECT_EQ(render.activity({.values = {{"spread", "s"}, {"locale", "de-DE"}}}),
              (mcp::ToolActivity{.summary = "Looked at spread s", .locale = "de-DE"}));
}

TEST(SpreadTools, TheUpsertDescriptionCarriesTheExample) {
    EXPECT_THAT(spreadUpsert.description, StartsWith("Create or replace a spread: "));
    EXPECT_THAT(spreadUpsert.description, ::testing::HasSubstr("\"plan-spread\""));
    EXPECT_THAT(spreadUpsert.description, ::testing::EndsWith("Check with render_spread."));
}

}  // namespace
}  // namespace kelto
