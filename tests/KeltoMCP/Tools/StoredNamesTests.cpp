/*
 * Checks that a project whose stored names hold control characters still opens for the tools,
 * while calls that would bring in a new such name are refused. oldPackage makes a package with
 * plain names, then edits its project.json as raw JSON and writes the pictures under the odd
 * names. The tests look tools up by name in the ToolRegistry, run them on such a package, and
 * compare the answer, the stored project or a stamp of project.json.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"

#include "KeltoMCP/Server/ToolRegistry.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"

// A project an earlier version wrote, which stored imported names as they
// were: Linux lets a file's name hold a TAB, a CR or an ESC.
namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::projectWith;
using testing::slideWith;
using testing::ToolBench;

// The escapes stand for the real TAB and CR, so the file names on disk hold them. The same
// constants go into the JSON and the picture paths, which must agree for the pictures to be found.
const std::string capture = "captures/en-US/shot\t1.png";
const std::string logo = "assets/logo\r.png";

// Writes a picture that can really be decoded, making its parent folders first. finish() consumes
// the canvas, so it can't be used after that.
void writePicture(const fs::path& path) {
    fs::create_directories(path.parent_path());
    Canvas canvas = Images::opaqueContext(40, 80);
    canvas.fill(Rect(0, 0, 40, 80), Color{0.2, 0.5, 0.9, 1});
    Images::write(std::move(canvas).finish(), path, ImageType::png());
}

// Slide "today" shows the capture and the logo, under an element id and a
// placement key holding an ESC, in an app whose name holds a TAB.
fs::path oldPackage(const ToolBench& bench) {
    // "today" goes in first, which is why slides[0] below is that slide.
    const fs::path root = bench.makePackage(projectWith({slideWith("today"), slideWith("later")}));
    json tree = json::parse(AtomicFile::read(root / "project.json"));
    tree["appName"] = "Jobs\t2";
    tree["slides"][0]["device"] = {{"screenshot", capture}};
    tree["slides"][0]["elements"] = {{{"id", "logo\x1B"}, {"kind", "image"}, {"image", logo}}};
    // The placement is keyed by the element's id, so both must hold the same ESC to belong
    // together.
    tree["slides"][0]["overrides"] = {
        {"ios.iphone-6.9",
         {{"placements", {{"logo\x1B", {{"x", 0.1}, {"y", 0.1}, {"width", 0.2}}}}}}}};
    AtomicFile::write(root / "project.json", tree.dump());
    writePicture(root / capture);
    writePicture(root / logo);
    return root;
}

// Every tool opens it, the slide that holds the names included, and draws
// the pictures under the names they have.
TEST(StoredNames, AnOldProjectWithControlCharactersInItsNamesOpensForEveryTool) {
    struct Row {
        std::string tool;
        json arguments;
    };
    // slide_delete takes away the very slide that holds the names; the other writers change
    // something else and must carry those names through their save.
    const std::vector<Row> rows = {
        {"project_get", json::object()},
        {"render_slide", {{"slide", "today"}}},
        {"render_overview", json::object()},
        {"lint", json::object()},
        {"slide_delete", {{"id", "today"}}},
        {"slide_upsert", {{"slide", {{"id", "new"}, {"headline", "New"}}}}},
        {"slides_reorder", {{"ids", {"later", "today"}}}},
        {"project_update", {{"locales", {"en-US", "de-DE"}}}},
        {"variant_upsert",
         {{"id", "bold"}, {"patch", {{"slides", {{"later", {{"headline", "B"}}}}}}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        // A new bench and package for each row, because several tools write and would otherwise
        // change what the next row opens.
        ToolBench bench;
        const fs::path root = oldPackage(bench);
        json arguments = row.arguments;
        // ToolBench passes arguments on as they are, so the package path is added here, on a copy
        // of the row's.
        arguments["project"] = root.string();
        try {
            const std::vector<mcp::ContentItem> items =
                bench.call(*mcp::ToolRegistry::byName(row.tool), arguments);
            // Not throwing is too little for this tool: a picture not found under its stored name
            // would show as one of these two issues in the report.
            if (row.tool == "render_slide") {
                const json report = json::parse(testing::textOf(items.at(1)))["report"];
                for (const json& issue : report["issues"]) {
                    EXPECT_THAT(
                        issue["code"].get<std::string>(),
                        ::testing::Not(::testing::AnyOf("capture.missing", "image.missing")));
                }
            }
        } catch (const std::exception& error) {
            // Caught inside the loop, so one failing tool is reported and the rows after it still
            // run.
            ADD_FAILURE() << error.what();
        }
        // What the call did not touch is stored as it was.
        if (row.tool != "slide_delete") {
            // After slide_delete there is no "today" to look at. The others look it up by id,
            // since slides_reorder moves it to second place.
            const Project project = testing::loaded(root);
            EXPECT_EQ(project.appName, "Jobs\t2");
            EXPECT_EQ(project.slide("today")->elements.at(0).image, logo);
        }
    }
}

// Lint names each such name by its place, and says what to rename.
TEST(StoredNames, LintNamesEachNameHoldingAControlCharacterWithItsPlace) {
    ToolBench bench;
    const fs::path root = oldPackage(bench);
    // The second item of lint's answer is the JSON list of issues.
    const std::vector<Issue> issues = decodeJSON<std::vector<Issue>>(testing::textOf(
        bench.call(*mcp::ToolRegistry::byName("lint"), {{"project", root.string()}}).at(1)));
    std::vector<std::string> named;
    for (const Issue& issue : issues) {
        // Other findings about this project are passed over; only the name issues are compared.
        if (issue.code == "name.control") {
            EXPECT_EQ(issue.severity, Issue::Severity::warning);
            // The slide is optional and is added in parentheses when set, so the app name's
            // message, which belongs to no slide, must end without one.
            named.push_back(issue.message + (issue.slide ? " (" + *issue.slide + ")" : ""));
        }
    }
    // The list must match in full but in any order, so a sixth name issue would fail it. The same
    // element id is reported twice, once on the element and once as the placement key.
    EXPECT_THAT(
        named,
        ::testing::UnorderedElementsAre(
            "At appName: The app name \"Jobs\\u{9}2\" holds the control character U+0009, which "
            "a name must not hold. Rename the app without it.",
            "At slides[0].device.screenshot: The path \"captures/en-US/shot\\u{9}1.png\" holds "
            "the control character U+0009, which a file name must not hold. Rename the file and "
            "this path together, without it. (today)",
            "At slides[0].elements[0].id: The element id \"logo\\u{1B}\" holds the control "
            "character U+001B, which an id must not hold. Rename the element, and its "
            "placements with it, without it. (today)",
            "At slides[0].elements[0].image: The path \"assets/logo\\u{D}.png\" holds the "
            "control character U+000D, which a file name must not hold. Rename the file and "
            "this path together, without it. (today)",
            "At slides[0].overrides.ios.iphone-6.9.placements.logo\\u{1B}: The element id "
            "\"logo\\u{1B}\" holds the control character U+001B, which an id must not hold. "
            "Rename the element, and its placements with it, without it. (today)"));
}

// What is stored keeps opening; nothing new of the kind is stored: a look
// may keep the old names, never bring in one.
TEST(StoredNames, AWriterStillRefusesANewNameHoldingAControlCharacter) {
    struct Row {
        std::string tool;
        json arguments;
        std::string refusal;
    };
    // The rows reach the check in different ways: the variant's patch is refused for the project
    // it would make, the other two for the argument itself. The slide row replaces "later", which
    // held no such name before.
    const std::vector<Row> rows = {
        {"variant_upsert",
         {{"id", "dark"}, {"patch", {{"theme", {{"background", {{"image", "bg\t.png"}}}}}}}},
         "Variant dark doesn't make a valid project at theme.background.image: The path "
         "\"bg\\u{9}.png\" holds the control character U+0009, which a file name must not hold: "
         "write the path without it."},
        {"project_update",
         {{"app_name", "Jobs\x1B[2J"}},
         "project_update: app_name is invalid: The app name \"Jobs\\u{1B}[2J\" holds the "
         "control character U+001B, which a name must not hold: write the name without it."},
        {"slide_upsert",
         {{"slide",
           {{"id", "later"},
            {"headline", "B"},
            {"overrides",
             {{"ios.iphone-6.9",
               {{"placements", {{"b\r", {{"x", 0}, {"y", 0}, {"width", 1}}}}}}}}}}}},
         "slide_upsert: slide is invalid: The element id \"b\\u{D}\" holds the control character "
         "U+000D, which an id must not hold: use letters, digits, - and _. at "
         ".overrides.ios.iphone-6.9.placements.b\\u{D}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        ToolBench bench;
        const fs::path root = oldPackage(bench);
        // The package already holds control characters, so a refusal has to come from the new name
        // in the arguments.
        const testing::FileStamp before = testing::stamp(root / "project.json");
        json arguments = row.arguments;
        arguments["project"] = root.string();
        const testing::ToolFailure failure =
            bench.failure(*mcp::ToolRegistry::byName(row.tool), arguments);
        EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
        EXPECT_EQ(failure.message, row.refusal);
        // The refusal must come before any write: even a rewrite with the same bytes would change
        // the stamp.
        EXPECT_EQ(testing::stamp(root / "project.json"), before);
    }
    // project_create takes the path of a package that doesn't exist yet, so it needs only an empty
    // bench.
    ToolBench bench;
    const testing::ToolFailure failure = bench.failure(
        *mcp::ToolRegistry::byName("project_create"),
        {{"project", (bench.working() / "New.kelto").string()}, {"app_name", "A\tB"}});
    EXPECT_EQ(failure.message,
              "project_create: app_name is invalid: The app name \"A\\u{9}B\" holds the control "
              "character U+0009, which a name must not hold: write the name without it.");
    // The name is checked before anything is made, so not even the package folder may be there.
    EXPECT_FALSE(fs::exists(bench.working() / "New.kelto"));
}

}  // namespace
}  // namespace kelto
