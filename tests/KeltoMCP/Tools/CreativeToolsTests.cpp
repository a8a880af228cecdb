/*
 * Runs the creative_upsert and creative_delete tools on packages on disk and checks their replies,
 * refusals and activity entries. A test builds its own PackageBench from a Project, so what it
 * saves stays out of the other tests, while calls within a test build on the creatives saved
 * before them. Whether project.json was written is judged by stamping the file before and after a
 * call. Calls made through the package carry its project, and those made through package.bench()
 * carry just the arguments given.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KeltoMCP/Tools/CreativeTools.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using testing::PackageBench;
using testing::projectWith;
using testing::slideWith;
using ::testing::StartsWith;
using testing::textOf;

const mcp::KeltoTool creativeUpsert = mcp::creativeUpsertTool();
const mcp::KeltoTool creativeDelete = mcp::creativeDeleteTool();

// The headline is fixed, so equal ids and canvases give equal JSON. The repeated upsert below
// relies on that to count as unchanged.
json creative(const std::string& id, const std::string& canvas = "ios.header") {
    return {{"id", id}, {"canvas", canvas}, {"headline", "Hi"}};
}

TEST(CreativeDocs, OneRowPerCanvasWithThreeDecimalFractions) {
    const std::string rows = mcp::CreativeDocs::canvases();
    // Two newlines for three rows: they separate the rows and don't end the last one, as the
    // ends_with check below confirms.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2);
    EXPECT_THAT(rows, StartsWith("- ios.header: 3840\u00D71646. "));
    // The x range is that of a centred area: (3840 - 1646) / 2 = 1097, 1097 / 3840 rounds to 0.286
    // and (1097 + 1646) / 3840 to 0.714. Vertically, a top edge at 493 gives 493 / 1646 = 0.300
    // and (493 + 661) / 1646 = 0.701.
    EXPECT_THAT(rows,
                HasSubstr(" Safe area 1646\u00D7661: x 0.286\u20130.714, y 0.300\u20130.701."));
    EXPECT_THAT(rows, HasSubstr("\n- ios.search-results: "));
    EXPECT_THAT(rows, HasSubstr("\n- ios.universal: "));
    EXPECT_FALSE(rows.ends_with("\n"));
    // The description must carry the same rows unaltered, and it adds the newline that the rows
    // leave off.
    EXPECT_THAT(creativeUpsert.description,
                HasSubstr("Each creative is drawn on one canvas:\n" + rows + "\n"));
}

TEST(CreativeUpsert, SavesInPlaceAndWritesNothingWhenUnchanged) {
    Project project = projectWith({slideWith("intro"), slideWith("today")});
    project.spreads = {Spread{.id = "search", .slides = {"intro", "today"}}};
    const PackageBench package(project);
    package.call(creativeUpsert, {{"creative", creative("header")}});
    // A spread's id is not a slide's: the creative may share it.
    const auto second =
        package.call(creativeUpsert, {{"creative", creative("search", "ios.search-results")}});
    // The reply names the creative just saved, then lists those the project now holds, with their
    // canvases.
    EXPECT_EQ(
        textOf(second[0]),
        "Saved search. Creatives: header (ios.header), search (ios.search-results). Render it "
        "with render_creative.");

    // The id is the key: the same id with another canvas replaces the entry and keeps it ahead of
    // search, with no second header.
    const auto replaced =
        package.call(creativeUpsert, {{"creative", creative("header", "ios.universal")}});
    EXPECT_THAT(textOf(replaced[0]), HasSubstr("Creatives: header (ios.universal), search "));

    // Stamped after the replacing call, so only the repeated call below could change it.
    const testing::FileStamp before = testing::stamp(package.root() / "project.json");
    const auto again =
        package.call(creativeUpsert, {{"creative", creative("header", "ios.universal")}});
    EXPECT_EQ(textOf(again[0]), textOf(replaced[0]));
    EXPECT_EQ(testing::stamp(package.root() / "project.json"), before);

    // Without a headline, and with a field the schema doesn't know.
    const auto bare =
        package.call(creativeUpsert,
                     {{"creative", {{"id", "plain"}, {"canvas", "ios.header"}, {"bg", "#000"}}}});
    EXPECT_THAT(textOf(bare[0]),
                ::testing::EndsWith(" 1 field was ignored (schema.unknown): fix it first."));
    // An unknown field doesn't stop the save; it comes back as an issue beside the text. The list
    // must not be empty, because front() on an empty vector is undefined.
    const std::vector<Issue> issues = testing::issuesOf(bare);
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues.front().code, "schema.unknown");
    // An issue's slide field holds the creative's id here, though a creative isn't a slide.
    for (const Issue& issue : issues) {
        EXPECT_EQ(issue.slide, "plain");
    }
}

TEST(CreativeUpsert, Refusals) {
    const PackageBench package(projectWith({slideWith("intro")}));
    const testing::FileStamp before = testing::stamp(package.root() / "project.json");
    // Covers an id already taken by a slide, an unknown canvas, an id unfit for a file name, and
    // null, which counts as not given.
    const struct {
        json arguments;
        std::string message;
    } cases[] = {
        {{{"creative", creative("intro")}},
         "intro is a slide's id. Give the creative its own, e.g. header or search."},
        {{{"creative", creative("header", "ios.iphone-6.9")}},
         "Unknown canvas ios.iphone-6.9. Use one of: ios.header, ios.search-results, "
         "ios.universal."},
        {{{"creative", creative("../h")}},
         "Creative id \"../h\" can't be used in a file name: use letters, digits, - and _ (no /, "
         "no leading dot)."},
        {{{"creative", nullptr}}, "creative_upsert: creative is required."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments.dump());
        EXPECT_EQ(package.failure(creativeUpsert, test.arguments).message, test.message);
    }
    // One stamp taken before the loop covers all the cases: a write by any of them would show
    // here.
    EXPECT_EQ(testing::stamp(package.root() / "project.json"), before);
    // A creative of the wrong kind is refused before the call starts; one
    // that only fails to decode is read after the package is named.
    EXPECT_EQ(package.bench().failure(creativeUpsert, {{"creative", {{"id", 3}}}}).message,
              "creative_upsert: project is required.");
}

TEST(CreativeDelete, RemovesOrListsWhatThereIs) {
    const PackageBench package(projectWith({slideWith("intro")}));
    EXPECT_EQ(package.failure(creativeDelete, {{"id", "x"}}).message,
              "No creative x. Creatives: none.");
    package.call(creativeUpsert, {{"creative", creative("header")}});
    // The refusal lists the ids that do exist, so the caller can correct the name without another
    // call.
    EXPECT_EQ(package.failure(creativeDelete, {{"id", "x"}}).message,
              "No creative x. Creatives: header.");
    EXPECT_EQ(textOf(package.call(creativeDelete, {{"id", "header"}})[0]),
              "Deleted header. Creatives left: none.");
}

TEST(CreativeTools, ActivitiesNameTheCreative) {
    EXPECT_EQ(creativeUpsert.activity({.values = {{"creative", {{"id", "header"}}}}}),
              (mcp::ToolActivity{.summary = "Edited header", .slide = "header"}));
    // Without an id the summary falls back to a general phrase and no slide is set. The same must
    // hold for deletion with no arguments at all, below.
    EXPECT_EQ(creativeUpsert.activity({.values = {{"creative", json::object()}}}),
              (mcp::ToolActivity{.summary = "Edited store art"}));
    // A deletion names the creative in the summary alone. Unlike an edit, it leaves slide unset.
    EXPECT_EQ(creativeDelete.activity({.values = {{"id", "header"}}}),
              (mcp::ToolActivity{.summary = "Deleted header"}));
    EXPECT_EQ(creativeDelete.activity({}), (mcp::ToolActivity{.summary = "Deleted store art"}));
}

}  // namespace
}  // namespace kelto
