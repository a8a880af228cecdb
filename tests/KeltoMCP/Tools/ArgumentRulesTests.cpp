#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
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

}  // namespace
}  // namespace kelto
