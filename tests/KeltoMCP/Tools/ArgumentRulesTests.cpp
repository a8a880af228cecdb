#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoMCP/Server/ToolRegistry.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"

// The rules every tool's arguments pass by, walked over the whole registry,
// so that a tool added later is held to them without a test of its own.
namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::projectWith;
using testing::slideWith;
using testing::ToolBench;

bool isListOfStrings(const json& schema) {
    return schema.value("type", "") == "array" && schema.contains("items") &&
           schema["items"].value("type", "") == "string";
}

// A path the tool opens or makes: the package, a file to copy in.
bool isPath(const std::string& key) {
    return key == "project" || key.ends_with("_path");
}

// The arguments the tool declares, of those given: a walk over every tool
// sends each the package and names it may take, and an argument it does not
// declare would be refused first.
json declaredOf(const mcp::KeltoTool& tool, const json& arguments) {
    json declared = json::object();
    for (const auto& [key, value] : arguments.items()) {
        if (tool.inputSchema["properties"].contains(key)) {
            declared[key] = value;
        }
    }
    return declared;
}

// An item of a list that is no string is refused naming it, before anything
// is read from or written to the package, whichever tool reads the list.
TEST(ArgumentRules, EveryListOfStringsRefusesAnItemThatIsNoString) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({slideWith("today")}));
    const testing::FileStamp before = testing::stamp(root / "project.json");
    std::vector<std::string> lists;
    for (const mcp::KeltoTool& tool : mcp::ToolRegistry::shared().tools()) {
        for (const auto& [key, schema] : tool.inputSchema["properties"].items()) {
            if (!isListOfStrings(schema)) {
                continue;
            }
            SCOPED_TRACE(tool.name + " " + key);
            lists.push_back(tool.name + " " + key);
            const json arguments = {
                {"project", root.string()}, {"app_name", "A"}, {key, {"today", 5}}};
            const testing::ToolFailure failure = bench.failure(tool, declaredOf(tool, arguments));
            EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
            EXPECT_EQ(failure.message, tool.name + ": " + key + " is invalid: " + key +
                                           "[1] is the number 5, not a string.");
        }
    }
    EXPECT_THAT(lists, ::testing::UnorderedElementsAre(
                           "project_create locales", "project_create targets",
                           "project_update locales", "project_update targets", "slides_reorder ids",
                           "export locales", "export targets"));
    EXPECT_EQ(testing::stamp(root / "project.json"), before);
    EXPECT_FALSE(fs::exists(root / "exports/ios"));
}

// Every file and folder under `root`, with the bytes and stamp of each file.
std::map<std::string, std::optional<testing::FileStamp>> treeOf(const fs::path& root) {
    std::map<std::string, std::optional<testing::FileStamp>> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        tree[entry.path().lexically_relative(root).string()] =
            entry.is_regular_file() ? std::optional(testing::stamp(entry.path())) : std::nullopt;
    }
    return tree;
}

// An optional string, number, integer or boolean of another kind is refused
// naming it and what it is, before the call reads or writes anything: read
// as absent, `export {variant: 7}` would export the base and answer "Wrote 3
// files".
TEST(ArgumentRules, EveryOptionalScalarRefusesAValueOfAnotherKind) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({slideWith("today")}));
    const auto before = treeOf(root);
    // A value of another kind for each kind, and how the refusal names it.
    const std::map<std::string, std::pair<json, std::string>> wrongKinds = {
        {"string", {7, "the number 7, not a string."}},
        {"integer", {"0", "the text 0, not a number."}},
        {"number", {"2.5", "the text 2.5, not a number."}},
        {"boolean", {"yes", "the text yes, not a boolean (true or false)."}},
    };
    std::vector<std::string> walked;
    for (const mcp::KeltoTool& tool : mcp::ToolRegistry::shared().tools()) {
        const json required = tool.inputSchema.value("required", json::array());
        for (const auto& [key, schema] : tool.inputSchema["properties"].items()) {
            const auto wrong = wrongKinds.find(schema.value("type", ""));
            if (wrong == wrongKinds.end() ||
                std::find(required.begin(), required.end(), key) != required.end()) {
                continue;
            }
            SCOPED_TRACE(tool.name + " " + key);
            walked.push_back(tool.name + " " + key);
            json arguments = {{"project", root.string()}, {"app_name", "A"}};
            arguments[key] = wrong->second.first;
            const testing::ToolFailure failure = bench.failure(tool, declaredOf(tool, arguments));
            EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
            EXPECT_EQ(failure.message,
                      tool.name + ": " + key + " is invalid: " + wrong->second.second);
        }
    }
    EXPECT_THAT(walked, ::testing::IsSupersetOf(
                            {"export variant", "export layout", "export all_variants",
                             "render_slide target", "slide_upsert index", "variant_upsert name",
                             "asset_add frame", "render_creative time", "render_creative frames"}));
    EXPECT_EQ(treeOf(root), before);
}

// An object argument given as another kind is refused naming the argument
// and what it is, where its decoder would say only "expected Object", before
// the call reads or writes anything; required ones alike.
TEST(ArgumentRules, EveryObjectArgumentRefusesAValueOfAnotherKind) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({slideWith("today")}));
    const auto before = treeOf(root);
    std::vector<std::string> walked;
    for (const mcp::KeltoTool& tool : mcp::ToolRegistry::shared().tools()) {
        for (const auto& [key, schema] : tool.inputSchema["properties"].items()) {
            if (schema.value("type", "") != "object") {
                continue;
            }
            SCOPED_TRACE(tool.name + " " + key);
            walked.push_back(tool.name + " " + key);
            for (const auto& [value, shown] : std::vector<std::pair<json, std::string>>{
                     {7, "the number 7"}, {{"a"}, "a list"}, {"x", "the text x"}}) {
                json arguments = {{"project", root.string()}, {"app_name", "A"}, {"id", "v1"}};
                arguments[key] = value;
                const testing::ToolFailure failure =
                    bench.failure(tool, declaredOf(tool, arguments));
                EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
                EXPECT_EQ(failure.message,
                          tool.name + ": " + key + " is invalid: " + shown + ", not an object.");
            }
        }
    }
    EXPECT_THAT(walked,
                ::testing::UnorderedElementsAre(
                    "project_create theme", "project_update theme", "slide_upsert slide",
                    "spread_upsert spread", "creative_upsert creative", "variant_upsert patch"));
    EXPECT_EQ(treeOf(root), before);
}

// An argument the tool does not declare is refused before the call reads or
// writes anything, named with the declared one it is closest to, or with all
// of them when none is close: read as absent, `export {all_variant: true}`
// would export the base alone and answer "Wrote 3 files". One row a tool,
// each the slip an agent makes.
TEST(ArgumentRules, EveryToolRefusesAnArgumentItDoesNotDeclare) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({slideWith("today")}));
    const auto before = treeOf(root);
    const json slide = {{"id", "today"}, {"headline", "Hello"}};
    struct Row {
        std::string tool;
        json arguments;  // the package is added where the tool takes one
        std::string refusal;
    };
    const std::vector<Row> rows = {
        {"project_create",
         {{"project", (bench.working() / "New.kelto").string()},
          {"app_name", "New"},
          {"locale", {"de-DE"}}},
         "locale is not an argument of project_create; did you mean locales?"},
        {"project_get",
         {{"verbose", true}},
         "verbose is not an argument of project_get, which takes project."},
        {"project_update",
         {{"appName", "Renamed"}},
         "appName is not an argument of project_update; did you mean app_name?"},
        {"slide_upsert",
         {{"slide", slide}, {"position", 0}},
         "position is not an argument of slide_upsert, which takes index, project and slide."},
        {"slide_delete",
         {{"id", "today"}, {"ids", {"today"}}},
         "ids is not an argument of slide_delete; did you mean id?"},
        {"slides_reorder",
         {{"ids", {"today"}}, {"dry_run", true}},
         "dry_run is not an argument of slides_reorder, which takes ids and project."},
        {"render_slide",
         {{"slide", "today"}, {"variant_id", "warm"}},
         "variant_id is not an argument of render_slide; did you mean variant?"},
        {"render_overview",
         {{"wordsOnly", true}},
         "wordsOnly is not an argument of render_overview; did you mean words_only?"},
        {"spread_upsert",
         {{"spread", {{"id", "pair"}, {"slides", {"today"}}}}, {"index", 0}},
         "index is not an argument of spread_upsert, which takes project and spread."},
        {"spread_delete",
         {{"spread", "pair"}},
         "spread is not an argument of spread_delete, which takes id and project."},
        {"render_spread",
         {{"spread", "pair"}, {"locales", {"en-US"}}},
         "locales is not an argument of render_spread; did you mean locale?"},
        {"creative_upsert",
         {{"creative", {{"id", "header"}, {"canvas", "ios.header"}, {"headline", "Hi"}}},
          {"canvas", "ios.header"}},
         "canvas is not an argument of creative_upsert, which takes creative and project."},
        {"creative_delete",
         {{"id", "header"}, {"creative", "header"}},
         "creative is not an argument of creative_delete, which takes id and project."},
        {"render_creative",
         {{"creative", "header"}, {"guide", false}},
         "guide is not an argument of render_creative; did you mean guides?"},
        {"asset_add",
         {{"name", "logo.svg"}, {"svg", "<svg/>"}, {"fram", true}},
         "fram is not an argument of asset_add; did you mean frame?"},
        {"devices_list",
         {{"platform", "ios"}},
         "platform is not an argument of devices_list, which takes none."},
        {"device_boot",
         {{"platform", "ios"}, {"name", "iPhone 16"}, {"udid", "X"}},
         "udid is not an argument of device_boot, which takes name and platform."},
        {"capture_screenshot",
         {{"name", "home"}, {"deeplink", "app://home"}},
         "deeplink is not an argument of capture_screenshot; did you mean deep_link?"},
        {"capture_video",
         {{"name", "walk"}, {"seconds", 3}, {"duration", 3}},
         "duration is not an argument of capture_video, which takes clean_status_bar, "
         "deep_link, device, locale, name, project and seconds."},
        {"lint", {{"fix", true}}, "fix is not an argument of lint, which takes project."},
        {"export",
         {{"all_variant", true}},
         "all_variant is not an argument of export; did you mean all_variants?"},
        {"variant_upsert",
         {{"id", "warm"}, {"patch", json::object()}, {"title", "Warm"}},
         "title is not an argument of variant_upsert, which takes id, name, patch and project."},
        {"variant_delete",
         {{"id", "warm"}, {"variants", {"warm"}}},
         "variants is not an argument of variant_delete, which takes id and project."},
        {"variant_promote",
         {{"variant", "warm"}},
         "variant is not an argument of variant_promote, which takes id and project."},
    };
    std::vector<std::string> walked;
    for (const mcp::KeltoTool& tool : mcp::ToolRegistry::shared().tools()) {
        const auto row = std::ranges::find(rows, tool.name, &Row::tool);
        if (row == rows.end()) {
            ADD_FAILURE() << tool.name << " has no row";
            continue;
        }
        SCOPED_TRACE(row->tool + " " + row->arguments.dump());
        walked.push_back(tool.name);
        json arguments = row->arguments;
        if (tool.inputSchema["properties"].contains("project") && !arguments.contains("project")) {
            arguments["project"] = root.string();
        }
        const testing::ToolFailure failure = bench.failure(tool, arguments);
        EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
        EXPECT_EQ(failure.message, row->refusal);
    }
    EXPECT_EQ(walked.size(), rows.size());
    EXPECT_EQ(treeOf(root), before);
    EXPECT_FALSE(fs::exists(bench.working() / "New.kelto"));
}

// The system ends a name at a NUL: "W/evil\0.kelto" would be made, read or
// logged into as "W/evil". Every path argument of every tool is refused
// with one sentence, and nothing is made.
TEST(ArgumentRules, EveryPathArgumentRefusesANulCharacter) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({slideWith("today")}));
    const std::string evil("W/evil\0.kelto", 13);
    std::vector<std::string> paths;
    for (const mcp::KeltoTool& tool : mcp::ToolRegistry::shared().tools()) {
        for (const auto& [key, schema] : tool.inputSchema["properties"].items()) {
            if (!isPath(key)) {
                continue;
            }
            SCOPED_TRACE(tool.name + " " + key);
            paths.push_back(key);
            json arguments = {{"project", root.string()}, {"app_name", "A"}, {"name", "logo.png"}};
            arguments[key] = evil;
            const testing::ToolFailure failure = bench.failure(tool, declaredOf(tool, arguments));
            EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
            EXPECT_THAT(failure.message,
                        ::testing::HasSubstr("evil\\u{0}.kelto holds a NUL character, which no "
                                             "file name can hold: pass the path without it."));
            EXPECT_FALSE(fs::exists(bench.working() / "W"));
            EXPECT_FALSE(fs::exists(root / "assets/logo.png"));
        }
    }
    // Every tool that works on a package, and the file asset_add copies in.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "project"), 22);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "source_path"), 1);
}

// A path or id that a tool stores without opening it (a picture, a frame,
// a screen of a motion scene, an element's id) is refused when it holds a
// control character, by the same reading that refuses it in a hand-edited
// project.json, naming the field; nothing is stored.
TEST(ArgumentRules, EveryStoredPathOrIdRefusesAControlCharacter) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({slideWith("today"), slideWith("later")}));
    const testing::FileStamp before = testing::stamp(root / "project.json");
    const std::string nul("a\0b.png", 7);
    const std::string pathRefusal =
        "The path \"a\\u{0}b.png\" holds the control character "
        "U+0000, which a file name must not hold: write the path "
        "without it. at ";
    const json slide = {{"id", "today"}, {"headline", "Hello"}};
    const auto slideWithMember = [&](const std::string& key, const json& value) {
        json changed = slide;
        changed[key] = value;
        return json{{"slide", changed}};
    };
    const auto element = [](const json& members) {
        json item = {{"id", "e"}, {"kind", "image"}};
        item.update(members);
        return json::array({item});
    };
    struct Row {
        std::string tool;
        json arguments;
        std::string refusal;
    };
    const std::vector<Row> rows = {
        {"slide_upsert", slideWithMember("elements", element({{"image", nul}})),
         "slide_upsert: slide is invalid: " + pathRefusal + ".elements[0].image"},
        {"slide_upsert", slideWithMember("elements", element({{"id", "e\x1B"}})),
         "slide_upsert: slide is invalid: The element id \"e\\u{1B}\" holds the control "
         "character U+001B, which an id must not hold: use letters, digits, - and _. at "
         ".elements[0].id"},
        {"slide_upsert",
         slideWithMember("elements", element({{"kind", "component"},
                                              {"component", {{"type", "award"}, {"image", nul}}}})),
         "slide_upsert: slide is invalid: " + pathRefusal + ".elements[0].component.image"},
        {"slide_upsert", slideWithMember("background", {{"image", nul}}),
         "slide_upsert: slide is invalid: " + pathRefusal + ".background.image"},
        {"slide_upsert", slideWithMember("device", {{"screenshot", nul}}),
         "slide_upsert: slide is invalid: " + pathRefusal + ".device.screenshot"},
        {"slide_upsert", slideWithMember("device", {{"screenshot", {{"ios", nul}}}}),
         "slide_upsert: slide is invalid: " + pathRefusal + ".device.screenshot.ios"},
        {"slide_upsert", slideWithMember("device", {{"screenshot", "s.png"}, {"frame", nul}}),
         "slide_upsert: slide is invalid: " + pathRefusal + ".device.frame"},
        {"spread_upsert",
         {{"spread",
           {{"id", "s"}, {"slides", {"today", "later"}}, {"elements", element({{"image", nul}})}}}},
         "spread_upsert: spread is invalid: " + pathRefusal + ".elements[0].image"},
        {"creative_upsert",
         {{"creative",
           {{"id", "header"},
            {"canvas", "ios.header"},
            {"headline", "Hi"},
            {"motion",
             {{"fps", 30}, {"scenes", {{{"duration", 1}, {"screens", {{"device", nul}}}}}}}}}}},
         "creative_upsert: creative is invalid: " + pathRefusal +
             ".motion.scenes[0].screens.device"},
        {"project_update",
         {{"theme", {{"background", {{"image", nul}}}}}},
         pathRefusal + ".background.image"},
        {"variant_upsert",
         {{"id", "dark"}, {"patch", {{"theme", {{"background", {{"image", nul}}}}}}}},
         "Variant dark doesn't make a valid project at theme.background.image: The path "
         "\"a\\u{0}b.png\" holds the control character U+0000, which a file name must not "
         "hold: write the path without it."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool + " " + row.arguments.dump());
        json arguments = row.arguments;
        arguments["project"] = root.string();
        const testing::ToolFailure failure =
            bench.failure(*mcp::ToolRegistry::byName(row.tool), arguments);
        EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
        EXPECT_THAT(failure.message, ::testing::HasSubstr(row.refusal));
    }
    EXPECT_EQ(testing::stamp(root / "project.json"), before);
}

}  // namespace
}  // namespace kelto
