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
            const testing::ToolFailure failure = bench.failure(tool, arguments);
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
            const testing::ToolFailure failure = bench.failure(tool, arguments);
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
            const testing::ToolFailure failure = bench.failure(tool, arguments);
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
