#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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
// of writing there. The tables are split into suites that run side by side.
namespace kelto::links {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::kelto;
using testing::ProgramRun;
using testing::RunningProgram;
using testing::TemporaryFolder;
using testing::writeText;

inline const std::string slide =
    R"({"archetype": "text-only", "headline": {"en-US": "Plan your day"}, "id": "one"})";
inline const std::string creative =
    R"({"canvas": "ios.header", "headline": {"en-US": "Hello"}, "id": "header"})";
inline const std::string boldLook = R"({"id": "bold", "patch": {"theme": {"accent": "#D82E49"}}})";
// Two frames of a header in motion: a filmstrip or a video in a moment.
inline const std::string movingCreative =
    R"(, {"canvas": "ios.header", "headline": {"en-US": "Hi"}, "id": "moving",
    "motion": {"duration": 0.2, "fps": 10}})";

// A Play phone slide and a header still in one locale, with the look "bold"
// or none, and a header in motion when asked.
inline std::string projectJSON(bool withLook, bool moving = false, bool header = true) {
    std::string creatives = header ? creative : "";
    if (moving) {
        creatives += header ? movingCreative : movingCreative.substr(1);
    }
    return R"({"appName": "Shop", "locales": ["en-US"], "schemaVersion": 5, )" +
           testing::themeField + R"( "creatives": [)" + creatives + R"(], "slides": [)" + slide +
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

inline std::ostream& operator<<(std::ostream& stream, const Stamp& stamp) {
    return stream << stamp.kind << " " << stamp.inode << " " << stamp.modified << " \""
                  << stamp.content << "\"";
}

// Everything below the folder, links not followed.
inline std::map<std::string, Stamp> snapshot(const fs::path& folder) {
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
inline void writeVictim(const fs::path& folder) {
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
    // The project holds a still header. A way that writes no place of its
    // own for it goes without: the slide meets every place it writes first,
    // and the header's large images would only make each cell slower.
    bool header = true;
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

// One `kelto mcp`, as an agent holds it: tools called in turn.
class MCPSession {
public:
    explicit MCPSession(const fs::path& folder)
        : server_(testing::keltoProgram(), {"mcp"}, folder) {
        server_.write(
            R"({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"protocolVersion":
            "2025-06-18", "capabilities": {}, "clientInfo": {"name": "test", "version": "1"}}})"
            "\n");
        server_.write(R"({"jsonrpc": "2.0", "method": "notifications/initialized"})"
                      "\n");
    }
    ~MCPSession() {
        server_.closeInput();
        server_.wait();
    }
    MCPSession(const MCPSession&) = delete;
    MCPSession& operator=(const MCPSession&) = delete;

    Answer call(const std::string& tool, const fs::path& package, json arguments) {
        arguments["project"] = package.string();
        const int id = ++lastId_;
        const json call = {{"jsonrpc", "2.0"},
                           {"id", id},
                           {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", arguments}}}};
        server_.write(call.dump() + "\n");
        std::optional<json> reply;
        EXPECT_TRUE(testing::waitFor([&] {
            std::istringstream lines(server_.output());
            for (std::string line; std::getline(lines, line);) {
                const json message = json::parse(line, nullptr, false);
                if (message.is_object() && message.contains("id") && message["id"] == id) {
                    reply = message;
                    return true;
                }
            }
            return false;
        })) << server_.error();
        if (!reply || !reply->contains("result")) {
            return {true, reply ? reply->dump() : server_.error()};
        }
        const json& result = (*reply)["result"];
        return {result.value("isError", false), result["content"][0].value("text", "")};
    }

private:
    RunningProgram server_;
    int lastId_ = 1;
};

class PackageLinkTest : public ::testing::Test {
protected:
    // Calls the tool on a `kelto mcp` of its own, as an agent does.
    Answer callTool(const std::string& tool, const json& arguments) const {
        MCPSession session(folder.path());
        return session.call(tool, package, arguments);
    }

    Answer run(const Way& way) const {
        if (way.tool) {
            return callTool(*way.tool, way.toolArguments);
        }
        std::vector<std::string> arguments = way.arguments;
        const ProgramRun run = kelto(arguments, folder.path());
        return {run.exitCode != 0, run.standardError};
    }

    // Each way with each link: the outside is as it was, and a way that
    // writes, lists or clears the linked place says it refused the link.
    void checkEveryCell(const std::vector<Way>& ways, const std::vector<Link>& links) const;

    TemporaryFolder folder;
    fs::path package = folder / "Shop.kelto";
    fs::path outside = folder / "outside";
};

inline void PackageLinkTest::checkEveryCell(const std::vector<Way>& ways,
                                            const std::vector<Link>& links) const {
    for (const Way& way : ways) {
        for (const Link& link : links) {
            SCOPED_TRACE(way.name + ", " + link.place + " a link");
            fs::remove_all(package);
            fs::remove_all(outside);
            writeText(package / "project.json", projectJSON(way.withLook, way.moving, way.header));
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
                EXPECT_THAT(answer.text, ::testing::HasSubstr(place.string()));
                EXPECT_THAT(answer.text,
                            ::testing::AnyOf(::testing::HasSubstr("leads outside"),
                                            ::testing::HasSubstr("is a symbolic link")));
            }
        }
    }
}

}  // namespace kelto::links
