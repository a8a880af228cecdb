#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "KeltoRun.hpp"
#include "TestSupport/RunningProgram.hpp"
#include "TestSupport/TemporaryFolder.hpp"

// A package is often a folder of a cloned repository, and a repository can
// carry symbolic links. Whatever links a package holds, writing into it
// creates, changes and removes nothing outside it: each place Kelto writes,
// lists or clears, made a link to a folder or file outside, with each way
// of writing there.
namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using testing::kelto;
using testing::ProgramRun;
using testing::RunningProgram;
using testing::TemporaryFolder;
using testing::writeText;

const std::string slide =
    R"({"archetype": "text-only", "headline": {"en-US": "Plan your day"}, "id": "one"})";
const std::string creative =
    R"({"canvas": "ios.header", "headline": {"en-US": "Hello"}, "id": "header"})";
const std::string boldLook = R"({"id": "bold", "patch": {"theme": {"accent": "#D82E49"}}})";
// Two frames of a header in motion: a filmstrip or a video in a moment.
const std::string movingCreative =
    R"(, {"canvas": "ios.header", "headline": {"en-US": "Hi"}, "id": "moving",
    "motion": {"duration": 0.2, "fps": 10}})";

// A Play phone slide and a header still in one locale, with the look "bold"
// or none, and a header in motion when asked.
std::string projectJSON(bool withLook, bool moving = false) {
    return R"({"appName": "Shop", "locales": ["en-US"], "schemaVersion": 5, )" +
           testing::themeField + R"( "creatives": [)" + creative +
           (moving ? movingCreative : "") + R"(], "slides": [)" + slide +
           R"(], "targets": ["play.phone"], "variants": [)" + (withLook ? boldLook : "") + "]}";
}

// One entry below a folder, as a snapshot tells it apart from any change.
struct Stamp {
    std::string kind;
    std::string content;  // a file's bytes, a link's target
    ino_t inode = 0;
    std::int64_t modified = 0;

    bool operator==(const Stamp&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Stamp& stamp) {
    return stream << stamp.kind << " " << stamp.inode << " " << stamp.modified << " \""
                  << stamp.content << "\"";
}

// Everything below the folder, links not followed.
std::map<std::string, Stamp> snapshot(const fs::path& folder) {
    std::map<std::string, Stamp> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        EXPECT_EQ(lstat(entry.path().c_str(), &status), 0) << entry.path();
        Stamp stamp{"other", "", status.st_ino,
                    status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec};
        if (S_ISREG(status.st_mode)) {
            stamp.kind = "file";
            stamp.content = testing::contents(entry.path());
        } else if (S_ISLNK(status.st_mode)) {
            stamp.kind = "link";
            stamp.content = fs::read_symlink(entry.path()).string();
        } else if (S_ISDIR(status.st_mode)) {
            stamp.kind = "folder";
        }
        entries.emplace(entry.path().lexically_relative(folder).string(), stamp);
    }
    return entries;
}

// An export somewhere else, as another package's would be: a manifest
// listing a PNG, for the base and for the looks "bold" and "warm".
void writeVictim(const fs::path& folder) {
    writeText(folder / "notes.txt", "my own notes\n");
    const std::string manifest = R"({"files": [{"layout": "kelto", "locale": "en-US",
      "path": "android/play.phone/en-US/01-one.png", "target": "play.phone"}]})";
    for (const fs::path& exports : {folder, folder / "bold", folder / "warm"}) {
        writeText(exports / ".kelto-export.json", manifest);
        writeText(exports / "android/play.phone/en-US/01-one.png", "not ours");
    }
}

// One way of writing into the package: the arguments of `kelto`, or of
// the MCP tool when `tool` is set.
struct Way {
    std::string name;
    std::vector<std::string> arguments;
    std::optional<std::string> tool;
    json toolArguments = json::object();
    bool withLook = true;
    // The places it writes, lists or clears.
    std::vector<std::string> uses;
    bool moving = false;  // the project holds a creative in motion
};

// What one way answered: whether it failed, and its words.
struct Answer {
    bool failed = false;
    std::string text;
};

// A place of the package made a link: to a folder outside (the other
// export's base or its look "bold") or to a file outside.
struct Link {
    std::string place;
    std::string target;  // relative to the outside folder
};

class ExportLinkTest : public ::testing::Test {
protected:
    // Calls the tool on `kelto mcp`, as an agent does.
    Answer callTool(const std::string& tool, json arguments) const {
        arguments["project"] = package.string();
        RunningProgram server(testing::keltoProgram(), {"mcp"}, folder.path());
        server.write(
            R"({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"protocolVersion":
            "2025-06-18", "capabilities": {}, "clientInfo": {"name": "test", "version": "1"}}})"
            "\n");
        server.write(R"({"jsonrpc": "2.0", "method": "notifications/initialized"})"
                     "\n");
        const json call = {{"jsonrpc", "2.0"},
                           {"id", 2},
                           {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", arguments}}}};
        server.write(call.dump() + "\n");
        std::optional<json> reply;
        EXPECT_TRUE(testing::waitFor([&] {
            std::istringstream lines(server.output());
            for (std::string line; std::getline(lines, line);) {
                const json message = json::parse(line, nullptr, false);
                if (message.is_object() && message.contains("id") && message["id"] == 2) {
                    reply = message;
                    return true;
                }
            }
            return false;
        })) << server.error();
        server.closeInput();
        server.wait();
        if (!reply || !reply->contains("result")) {
            return {true, reply ? reply->dump() : server.error()};
        }
        const json& result = (*reply)["result"];
        return {result.value("isError", false), result["content"][0].value("text", "")};
    }

    Answer run(const Way& way) const {
        if (way.tool) {
            return callTool(*way.tool, way.toolArguments);
        }
        std::vector<std::string> arguments = way.arguments;
        const ProgramRun run = kelto(arguments, folder.path());
        return {run.exitCode != 0, run.standardError};
    }

    void checkEveryCell(const std::vector<Way>& ways, const std::vector<Link>& links);

    TemporaryFolder folder;
    fs::path package = folder / "Shop.kelto";
    fs::path outside = folder / "outside";
};

const std::vector<std::string> exportCommand = {"export", "-p", "Shop.kelto"};

std::vector<std::string> exportWith(std::vector<std::string> options) {
    options.insert(options.begin(), exportCommand.begin(), exportCommand.end());
    return options;
}

std::vector<Way> exportWays() {
    const std::string manifest = "exports/.kelto-export.json";
    const std::string lookManifest = "exports/variants/bold/.kelto-export.json";
    const std::vector<std::string> base = {"exports", manifest};
    const std::vector<std::string> look = {"exports", "exports/variants", "exports/variants/bold",
                                           lookManifest};
    const std::vector<std::string> all = {"exports", manifest, "exports/variants",
                                          "exports/variants/bold", lookManifest};
    const std::vector<std::string> fastlane = {"exports", manifest, "exports/fastlane",
                                               "exports/fastlane/creatives"};
    // Without looks, every folder under exports/variants is one to clear.
    const std::vector<std::string> clearing = {"exports", manifest, "exports/variants"};
    return {
        {"export", exportCommand, {}, {}, true, base},
        {"export --variant", exportWith({"--variant", "bold"}), {}, {}, true, look},
        {"export --all-variants", exportWith({"--all-variants"}), {}, {}, true, all},
        {"export --all-variants without looks", exportWith({"--all-variants"}), {}, {}, false,
         clearing},
        {"export --layout fastlane", exportWith({"--layout", "fastlane"}), {}, {}, true, fastlane},
        {"MCP export", {}, "export", json::object(), true, base},
        {"MCP export with variant", {}, "export", {{"variant", "bold"}}, true, look},
        {"MCP export with all_variants", {}, "export", {{"all_variants", true}}, true, all},
        {"MCP export with all_variants without looks", {}, "export", {{"all_variants", true}},
         false, clearing},
    };
}

const std::vector<Link> exportLinks = {
    {"exports", "."},
    {"exports/variants", "."},
    {"exports/variants/bold", "bold"},
    {"exports/fastlane", "."},
    {"exports/fastlane/creatives", "."},
    {"exports/.kelto-export.json", "notes.txt"},
    {"exports/variants/bold/.kelto-export.json", "notes.txt"},
};

// Each way with each link: the outside is as it was, and a way that
// writes, lists or clears the linked place says it refused the link.
void ExportLinkTest::checkEveryCell(const std::vector<Way>& ways, const std::vector<Link>& links) {
    for (const Way& way : ways) {
        for (const Link& link : links) {
            SCOPED_TRACE(way.name + ", " + link.place + " a link");
            fs::remove_all(package);
            fs::remove_all(outside);
            writeText(package / "project.json", projectJSON(way.withLook, way.moving));
            writeVictim(outside);
            const fs::path place = package / link.place;
            fs::create_directories(place.parent_path());
            fs::create_symlink(outside / link.target, place);
            const std::map<std::string, Stamp> before = snapshot(outside);

            const Answer answer = run(way);

            EXPECT_EQ(snapshot(outside), before);
            const bool used = std::ranges::find(way.uses, link.place) != way.uses.end();
            EXPECT_EQ(answer.failed, used) << answer.text;
            if (used) {
                EXPECT_THAT(answer.text, HasSubstr(place.string()));
                EXPECT_THAT(answer.text,
                            AnyOf(HasSubstr("leads outside"), HasSubstr("is a symbolic link")));
            }
        }
    }
}

TEST_F(ExportLinkTest, NothingOutsideThePackageIsCreatedChangedOrRemoved) {
    checkEveryCell(exportWays(), exportLinks);
}

// Renders into the package's renders/ folder, and the layers of a slide
// into a folder named in the package, stay in it, layers.json included.
TEST_F(ExportLinkTest, RendersIntoThePackageStayInIt) {
    const std::vector<std::string> render = {"render", "-p", "Shop.kelto", "-s", "one"};
    std::vector<std::string> layers = render;
    layers.insert(layers.end(), {"--layers", "Shop.kelto/layers"});
    const std::vector<Way> ways = {
        {"render", render, {}, {}, true, {"renders"}},
        {"render --layers", layers, {}, {}, true, {"renders", "layers", "layers/layers.json"}},
        {"overview", {"overview", "-p", "Shop.kelto"}, {}, {}, true, {"renders"}},
    };
    checkEveryCell(ways, {{"renders", "."},
                          {"layers", "."},
                          {"layers/layers.json", "notes.txt"},
                          {"renders", "missing"},
                          {"layers", "missing"}});
}

// A file the user names inside the package is reached as Kelto's own are:
// a link the package holds on the way, or in the file's place, is refused,
// whether it leads to a folder, to a file or nowhere.
TEST_F(ExportLinkTest, OutputsNamedInThePackageStayInIt) {
    const auto render = [](std::vector<std::string> options) {
        options.insert(options.begin(), {"render", "-p", "Shop.kelto"});
        return options;
    };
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
    checkEveryCell(ways, {{"out", "."},
                          {"out", "missing"},
                          {"renders", "."},
                          {"renders", "missing"},
                          {"renders/x.png", "notes.txt"},
                          {"v.mp4", "notes.txt"},
                          {"assets", "."},
                          {"assets/dot.svg", "notes.txt"}});
}

// project.json and .gitignore are files of the package: one that is a link
// (to another package's project, to the repository's own .gitignore) is
// refused, never written through.
TEST_F(ExportLinkTest, ProjectFilesThatAreLinksAreNotWrittenThrough) {
    struct Case {
        std::string name;
        std::string place;
        std::string target;  // relative to the outside folder
        std::string tool;
        json arguments;
    };
    const json newSlide = {
        {"archetype", "text-only"}, {"headline", {{"en-US", "Pay later"}}}, {"id", "two"}};
    const std::vector<Case> cases = {
        {"project_update", "project.json", "project.json", "project_update",
         {{"app_name", "Other"}}},
        {"slide_upsert", "project.json", "project.json", "slide_upsert", {{"slide", newSlide}}},
        {"project_create", ".gitignore", "notes.txt", "project_create", {{"app_name", "Shop"}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        fs::remove_all(package);
        fs::remove_all(outside);
        writeVictim(outside);
        writeText(outside / "project.json", projectJSON(false));
        fs::create_directories(package);
        fs::create_symlink(outside / each.target, package / each.place);
        const std::map<std::string, Stamp> before = snapshot(outside);

        const Answer answer = callTool(each.tool, each.arguments);

        EXPECT_EQ(snapshot(outside), before);
        EXPECT_TRUE(answer.failed) << answer.text;
        EXPECT_THAT(answer.text, HasSubstr((package / each.place).string()));
        EXPECT_THAT(answer.text,
                    AnyOf(HasSubstr("leads outside"), HasSubstr("is a symbolic link")));
    }
}

}  // namespace
}  // namespace kelto
