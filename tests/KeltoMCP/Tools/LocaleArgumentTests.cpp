#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoMCP/Server/ToolRegistry.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"
#include "TestSupport/FileContents.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string pngBytes() {
    Canvas canvas = Images::opaqueContext(120, 260);
    canvas.fill(Rect(0, 0, 120, 260), Color{0.8, 0.1, 0.1, 1});
    const std::vector<std::uint8_t> bytes =
        Images::encode(std::move(canvas).finish(), ImageType::png(), 1);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> filesUnder(const fs::path& folder) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().lexically_relative(folder).string());
        }
    }
    std::ranges::sort(files);
    return files;
}

// A slide, a spread and a creative that each show captures/{locale}/home.png.
const std::string showingCaptures = R"({"appName": "Shop", "locales": ["en-US"],
  "targets": ["ios.iphone-6.9"], "schemaVersion": 5,
  "theme": {"accent": "#2E49D8", "background": "#EEF0F3", "foreground": "#14171D",
    "invertedBackground": "#14171D", "invertedForeground": "#EEF0F3", "headlineWeight": "heavy",
    "muted": "#4A515E"},
  "slides": [
    {"id": "today", "headline": {"en-US": "Today"}, "device": {"screenshot": "captures/{locale}/home.png"}},
    {"id": "later", "headline": {"en-US": "Later"}, "device": {"screenshot": "captures/{locale}/home.png"}}],
  "spreads": [{"id": "pair", "slides": ["today", "later"]}],
  "creatives": [{"id": "header", "canvas": "ios.header", "headline": {"en-US": "Hi"},
    "device": {"screenshot": "captures/{locale}/home.png"}}]})";

// A locale picks the folder captures/<locale>/ that a device's screenshot is
// read from, and names the files a render or a capture writes. Every tool
// that takes one refuses, before it reads or writes a file, a locale that
// climbs out of the package to a picture lying there, one the system would
// cut at its NUL (reading captures/a), and one holding a bidirectional
// control, which a folder listing shows reversed.
TEST(LocaleArguments, EveryToolTakingALocaleRefusesOneThatCannotNameAFolder) {
    testing::ToolBench bench;
    const fs::path root = bench.makePackage(FileProjectStore::decode(showingCaptures));
    const std::string picture = pngBytes();
    testing::writeText(bench.working() / "mat/home.png", picture);
    testing::writeText(root / "captures/a/home.png", picture);
    testing::writeText(root / "captures/en-US/home.png", picture);

    // What each tool needs beside its locale.
    const std::map<std::string, json> tools = {
        {"render_slide", {{"slide", "today"}}},
        {"render_spread", {{"spread", "pair"}}},
        {"render_creative", {{"creative", "header"}}},
        {"render_overview", json::object()},
        {"capture_screenshot", {{"name", "home"}}},
        {"capture_video", {{"name", "home"}, {"seconds", 5}}},
    };
    std::vector<std::string> taking;
    for (const mcp::KeltoTool& tool : mcp::ToolRegistry::shared().tools()) {
        if (tool.inputSchema["properties"].contains("locale")) {
            taking.push_back(tool.name);
        }
    }
    std::vector<std::string> listed;
    for (const auto& [name, arguments] : tools) {
        listed.push_back(name);
    }
    EXPECT_THAT(taking, ::testing::UnorderedElementsAreArray(listed));

    const std::vector<std::string> locales = {
        "../../mat",
        std::string("a\0b", 3),
        "a\u202Eb",
    };
    for (const auto& [name, others] : tools) {
        for (const std::string& locale : locales) {
            SCOPED_TRACE(name + " " + echoed(locale));
            json arguments = others;
            arguments["project"] = root.string();
            arguments["locale"] = locale;
            const testing::ToolFailure failure =
                bench.failure(*mcp::ToolRegistry::byName(name), arguments);
            EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
            EXPECT_THAT(failure.message,
                        ::testing::HasSubstr("Locale \"" + echoed(locale) +
                                             "\" can't be used in a file name"));
            EXPECT_TRUE(fs::is_empty(root / "renders"));
            EXPECT_EQ(filesUnder(root / "captures"),
                      (std::vector<std::string>{"a/home.png", "en-US/home.png"}));
        }
    }
}

}  // namespace
}  // namespace kelto
