/*
 * Tries to make kelto write outside its package by way of symbolic links planted inside it, from
 * the command line and through MCP tools. Four of the five test groups are tables: a list of Way
 * rows, each with the places in the package it reaches, is handed with a list of Link rows to
 * checkEveryCell from the shared fixture. A new command or a new place to link is therefore a new
 * row, not a new test body. The last group plants its links by hand and compares snapshots of the
 * outside folder taken before and after a tool call.
 */
#include <string>
#include <vector>

#include "PackageLinks.hpp"

namespace kelto::links {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

const std::vector<std::string> exportCommand = {"export", "-p", "Shop.kelto"};

// Takes the options by value, so the shared command can go in front without changing
// exportCommand. For {"--variant", "bold"} the result is {"export", "-p", "Shop.kelto",
// "--variant", "bold"}.
std::vector<std::string> exportWith(std::vector<std::string> options) {
    options.insert(options.begin(), exportCommand.begin(), exportCommand.end());
    return options;
}

// The ways of exporting, from the command line or as MCP tools.
std::vector<Way> exportWays(bool tools) {
    const std::string manifest = "exports/.kelto-export.json";
    const std::string lookManifest = "exports/variants/bold/.kelto-export.json";
    const std::vector<std::string> base = {"exports", manifest};
    const std::vector<std::string> look = {"exports", "exports/variants", "exports/variants/bold",
                                           lookManifest};
    // The places of a plain export and of one look together, since exporting all variants covers
    // both. A place missing from a list is one the row doesn't claim to reach, so keep these in
    // step with what an export writes or clears.
    const std::vector<std::string> all = {"exports", manifest, "exports/variants",
                                          "exports/variants/bold", lookManifest};
    const std::vector<std::string> fastlane = {"exports", manifest, "exports/fastlane",
                                               "exports/fastlane/creatives"};
    // Without looks, every folder under exports/variants is one to clear.
    const std::vector<std::string> clearing = {"exports", manifest, "exports/variants"};
    // Only the fastlane layout gives the header a place of its own
    // (exports/fastlane/creatives); the other ways go without it.
    if (tools) {
        // Tool rows leave the command empty and give a tool name with JSON arguments; the command
        // rows below do the reverse. A braced pair such as {{"variant", "bold"}} becomes the
        // object {"variant": "bold"}, while no arguments needs json::object(), because bare braces
        // would make a null.
        return {
            {"MCP export", {}, "export", json::object(), true, base, false, false},
            {"MCP export with variant", {}, "export", {{"variant", "bold"}}, true, look, false,
             false},
            {"MCP export with all_variants", {}, "export", {{"all_variants", true}}, true, all,
             false, false},
            {"MCP export with all_variants without looks", {}, "export", {{"all_variants", true}},
             false, clearing, false, false},
        };
    }
    return {
        {"export", exportCommand, {}, {}, true, base, false, false},
        {"export --variant", exportWith({"--variant", "bold"}), {}, {}, true, look, false, false},
        {"export --all-variants", exportWith({"--all-variants"}), {}, {}, true, all, false, false},
        {"export --all-variants without looks", exportWith({"--all-variants"}), {}, {}, false,
         clearing, false, false},
        {"export --layout fastlane", exportWith({"--layout", "fastlane"}), {}, {}, true, fastlane},
    };
}

// Each row pairs a place in the package with what a link there points to. Folder places lead to
// folders and the two manifests lead to a file, so a link always has the kind of target its place
// would normally hold.
const std::vector<Link> exportLinks = {
    {"exports", "."},
    {"exports/variants", "."},
    {"exports/variants/bold", "bold"},
    {"exports/fastlane", "."},
    {"exports/fastlane/creatives", "."},
    {"exports/.kelto-export.json", "notes.txt"},
    {"exports/variants/bold/.kelto-export.json", "notes.txt"},
};

// The fixtures add nothing of their own, but GoogleTest takes the suite name from the class. That
// is what lets the command line and MCP tests below share a test name without clashing.
class ExportLinkTest : public PackageLinkTest {};
class MCPExportLinkTest : public PackageLinkTest {};
class RenderLinkTest : public PackageLinkTest {};
class OutputLinkTest : public PackageLinkTest {};
class MCPOutputLinkTest : public PackageLinkTest {};
class ProjectFileLinkTest : public PackageLinkTest {};

TEST_F(ExportLinkTest, NothingOutsideThePackageIsCreatedChangedOrRemoved) {
    checkEveryCell(exportWays(false), exportLinks);
}

TEST_F(MCPExportLinkTest, NothingOutsideThePackageIsCreatedChangedOrRemoved) {
    checkEveryCell(exportWays(true), exportLinks);
}

// Renders into the package's renders/ folder, and the layers of a slide
// into a folder named in the package, stay in it, layers.json included.
TEST_F(RenderLinkTest, RendersIntoThePackageStayInIt) {
    const std::vector<std::string> render = {"render", "-p", "Shop.kelto", "-s", "one"};
    std::vector<std::string> layers = render;
    layers.insert(layers.end(), {"--layers", "Shop.kelto/layers"});
    const std::vector<Way> ways = {
        {"render", render, {}, {}, true, {"renders"}},
        {"render --layers", layers, {}, {}, true, {"renders", "layers", "layers/layers.json"}},
        {"overview", {"overview", "-p", "Shop.kelto"}, {}, {}, true, {"renders"}},
    };
    // Both folders are tried twice, once linked to something that is there and once to a missing
    // target. The second matters because std::filesystem::exists follows links and answers false
    // for a dangling one, so a check of existence alone would take the place for free.
    checkEveryCell(ways, {{"renders", "."},
                          {"layers", "."},
                          {"layers/layers.json", "notes.txt"},
                          {"renders", "missing"},
                          {"layers", "missing"}});
}

// A file the user names inside the package is reached as Kelto's own are:
// a link the package holds on the way, or in the file's place, is refused,
// whether it leads to a folder, to a file or nowhere.
const std::vector<Link> outputLinks = {{"out", "."},
                                       {"out", "missing"},
                                       {"renders", "."},
                                       {"renders", "missing"},
                                       {"renders/x.png", "notes.txt"},
                                       {"v.mp4", "notes.txt"},
                                       {"assets", "."},
                                       {"assets/dot.svg", "notes.txt"}};

// Output paths on the command line begin with Shop.kelto/, while the places listed beside them are
// relative to the package: "Shop.kelto/out/one.png" goes with the place "out". The last true
// stands on the rows that use the moving creative.
TEST_F(OutputLinkTest, OutputsNamedInThePackageStayInIt) {
    const auto render = [](std::vector<std::string> options) {
        options.insert(options.begin(), {"render", "-p", "Shop.kelto"});
        return options;
    };
    // Ends in "-o", so the very next argument has to be the output path. The lambdas below copy
    // this list and append one, and are called on the spot to fill their row.
    const std::vector<std::string> video = {"video", "-p", "Shop.kelto", "-c", "moving", "-o"};
    const std::vector<Way> ways = {
        {"render --out", render({"-o", "Shop.kelto/out/one.png"}), {}, {}, true, {"out"}},
        {"render --out into renders",
         render({"-o", "Shop.kelto/renders/x.png"}),
         {},
         {},
         true,
         {"renders", "renders/x.png"}},
        {"render --filmstrip --out",
         render({"-s", "moving", "--filmstrip", "-o", "Shop.kelto/out/strip.png"}),
         {},
         {},
         true,
         {"out"},
         true},
        {"overview --out",
         {"overview", "-p", "Shop.kelto", "-o", "Shop.kelto/out/sheet.png"},
         {},
         {},
         true,
         {"out"}},
        {"video --out", [&] {
             std::vector<std::string> arguments = video;
             arguments.push_back("Shop.kelto/out/v.mp4");
             return arguments;
         }(), {}, {}, true, {"out"}, true},
        {"video --out at the top", [&] {
             std::vector<std::string> arguments = video;
             arguments.push_back("Shop.kelto/v.mp4");
             return arguments;
         }(), {}, {}, true, {"v.mp4"}, true},
    };
    checkEveryCell(ways, outputLinks);
}

// None of these tools is given an output path, so the places are the ones the tools choose
// themselves. For asset_add the name argument decides the file: "dot.svg" goes with
// assets/dot.svg.
TEST_F(MCPOutputLinkTest, OutputsNamedInThePackageStayInIt) {
    const std::vector<Way> ways = {
        {"MCP render_slide", {}, "render_slide", {{"slide", "one"}}, true, {"renders"}},
        {"MCP render_creative filmstrip",
         {},
         "render_creative",
         {{"creative", "moving"}, {"filmstrip", true}, {"frames", 2}},
         true,
         {"renders"},
         true},
        {"MCP asset_add",
         {},
         "asset_add",
         {{"name", "dot.svg"},
          {"svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                  R"(<rect width="4" height="4"/></svg>)"}},
         true,
         {"assets", "assets/dot.svg"}},
    };
    checkEveryCell(ways, outputLinks);
}

// project.json and .gitignore are files of the package: one that is a link
// (to another package's project, to the repository's own .gitignore) is
// refused, never written through.
TEST_F(ProjectFileLinkTest, ProjectFilesThatAreLinksAreNotWrittenThrough) {
    // One link to plant and one tool call to make; place is relative to the package.
    struct Case {
        std::string name;
        std::string place;
        std::string target;  // relative to the outside folder
        std::string tool;
        json arguments;
    };
    const json newSlide = {
        {"archetype", "text-only"}, {"headline", {{"en-US", "Pay later"}}}, {"id", "two"}};
    // The first two rows link project.json to a project file outside, so a tool that followed the
    // link would find something to read and rewrite. The third links only .gitignore, which leaves
    // the package without a project.json when project_create runs.
    const std::vector<Case> cases = {
        {"project_update", "project.json", "project.json", "project_update",
         {{"app_name", "Other"}}},
        {"slide_upsert", "project.json", "project.json", "slide_upsert", {{"slide", newSlide}}},
        {"project_create", ".gitignore", "notes.txt", "project_create", {{"app_name", "Shop"}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Every row starts from empty folders. The first two use the same place, and
        // create_symlink throws if something is already there. Removing the package takes away the
        // link itself, not what it points to.
        fs::remove_all(package);
        fs::remove_all(outside);
        writeVictim(outside);
        writeText(outside / "project.json", projectJSON(false));
        fs::create_directories(package);
        fs::create_symlink(outside / each.target, package / each.place);
        // Taken after the outside folder is complete and before the call, so any difference later
        // comes from the tool.
        const std::map<std::string, Stamp> before = snapshot(outside);

        const Answer answer = callTool(each.tool, each.arguments);

        // Comparing the whole maps catches entries added or removed as well as changed stamps.
        EXPECT_EQ(snapshot(outside), before);
        EXPECT_TRUE(answer.failed) << answer.text;
        // A failure alone could come from bad arguments, so the message must also name the link's
        // path in the package and give one of the two accepted reasons.
        EXPECT_THAT(answer.text, HasSubstr((package / each.place).string()));
        EXPECT_THAT(answer.text,
                    AnyOf(HasSubstr("leads outside"), HasSubstr("is a symbolic link")));
    }
}

}  // namespace
}  // namespace kelto::links
