#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/KeltoInfo.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Store/ActivityLog.hpp"

#include "KeltoMCP/Guide/Guide.hpp"
#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/RpcPipe.hpp"
#include "KeltoMCP/Server/KeltoServer.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/RecordingHeap.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using mcp::AgentIdentity;
using mcp::KeltoTool;
using mcp::ToolTable;
using nlohmann::json;
using ::testing::ElementsAre;
using testing::IsolatedHome;
using testing::RpcPipe;
using testing::TemporaryFolder;

json request(const json& id, const std::string& method, const json& params = nullptr) {
    json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) {
        message["params"] = params;
    }
    return message;
}

json textResult(const std::string& text, bool isError) {
    return {{"content", {{{"type", "text"}, {"text", text}}}}, {"isError", isError}};
}

mcp::ToolActivity activityOf(const mcp::Arguments& args) {
    return {.summary = "Worked on " + args.string("slide").value_or("nothing"),
            .slide = args.string("slide")};
}

// What the fake tools take: the package and the slide their activity names.
json fakeSchema() {
    return mcp::Schema::object(
        {{"project", mcp::Schema::project()}, {"slide", mcp::Schema::string("Slide id.")}});
}

// Whether the last call of "steps" ran inside a burst of work.
std::atomic<bool> stepsInABurst{false};

// "succeed" answers two items; "fail" fails with a sentence; "create" makes
// the package that "project" names, as project_create does; "steps" reports
// three steps of progress and says whether anyone heard them.
ToolTable fakeTools() {
    return ToolTable({
        KeltoTool{.name = "succeed",
                  .description = "Succeeds.",
                  .inputSchema = fakeSchema(),
                  .call =
                      [](const mcp::Arguments&, const mcp::ToolContext&) {
                          return std::vector<mcp::ContentItem>{
                              mcp::Content::text("Done."), mcp::Content::image("png", "image/png")};
                      },
                  .activity = activityOf},
        KeltoTool{.name = "fail",
                  .description = "Fails.",
                  .inputSchema = fakeSchema(),
                  .annotations = mcp::ToolAnnotations::destructive(),
                  .call = [](const mcp::Arguments& args, const mcp::ToolContext&)
                      -> std::vector<mcp::ContentItem> { throw args.required("slide"); },
                  .activity = activityOf},
        KeltoTool{.name = "create",
                  .description = "Creates.",
                  .inputSchema = fakeSchema(),
                  .call =
                      [](const mcp::Arguments& args, const mcp::ToolContext& context) {
                          const fs::path root = context.store(args.requireString("project")).root();
                          fs::create_directories(root);
                          std::ofstream(root / "project.json") << "{}";
                          return std::vector<mcp::ContentItem>{mcp::Content::text("Created.")};
                      },
                  .activity = activityOf},
        KeltoTool{.name = "settle",
                  .description = "Finds it had less to do than it was asked.",
                  .inputSchema = fakeSchema(),
                  .call =
                      [](const mcp::Arguments&, const mcp::ToolContext& context) {
                          context.outcome("Did less");
                          return std::vector<mcp::ContentItem>{mcp::Content::text("Settled.")};
                      },
                  .activity = activityOf},
        KeltoTool{.name = "steps",
                  .description = "Reports progress.",
                  .inputSchema = fakeSchema(),
                  .call =
                      [](const mcp::Arguments&, const mcp::ToolContext& context) {
                          stepsInABurst = WorkBurst::active();
                          for (int step = 1; step <= 3; ++step) {
                              context.progress(step, 3, "step " + std::to_string(step));
                          }
                          return std::vector<mcp::ContentItem>{mcp::Content::text(
                              context.reportsProgress() ? "Reported." : "Quiet.")};
                      },
                  .activity = activityOf},
    });
}

// A server over pipes with the fake tools, working in a folder of its own.
struct ServerFixture {
    TemporaryFolder working;
    ToolTable tools = fakeTools();
    AgentIdentity identity;
    RpcPipe pipe{[this](int input, int output) {
        return mcp::KeltoServer::make(mcp::ToolContext(DeviceCatalog{}, working.path()), input,
                                      output, tools, identity);
    }};

    json callTool(const json& params, const json& id = 1) {
        pipe.send(request(id, "tools/call", params));
        const json reply = pipe.readMessage();
        EXPECT_EQ(reply["id"], id);
        return reply.contains("result") ? reply["result"] : reply["error"];
    }
};

void makePackage(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "project.json") << "{}";
}

std::vector<ActivityEvent> events(const fs::path& package) {
    return ActivityLog(package).read().events;
}

TEST(KeltoServer, InitializeAnswersTheIdentityAndTheAskedRevision) {
    ServerFixture server;
    EXPECT_EQ(mcp::KeltoServer::instructions().size(), 795u);
    const json reply = server.pipe.call(
        request(0, "initialize",
                {{"protocolVersion", "2025-06-18"}, {"clientInfo", {{"name", "claude-code"}}}}));
    EXPECT_EQ(reply,
              (json{{"jsonrpc", "2.0"},
                    {"id", 0},
                    {"result",
                     {{"protocolVersion", "2025-06-18"},
                      {"capabilities",
                       {{"tools", {{"listChanged", false}}},
                        {"resources", {{"subscribe", false}, {"listChanged", false}}}}},
                      {"serverInfo", {{"name", "kelto"}, {"title", "Kelto"}, {"version", "1.5.0"}}},
                      {"instructions", mcp::KeltoServer::instructions()}}}}));
    EXPECT_EQ(server.identity.name(), "Claude");
    EXPECT_EQ(server.pipe.call(request(1, "initialize", {{"protocolVersion", "2024-11-05"}})),
              (json{{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"error", {{"code", -32600}, {"message", "Server is already initialized"}}}}));
    EXPECT_EQ(server.pipe.call(request(2, "ping")),
              (json{{"jsonrpc", "2.0"}, {"id", 2}, {"result", json::object()}}));
}

TEST(KeltoServer, AnUnknownRevisionGetsTheNewest) {
    for (const json& asked : {json("2099-01-01"), json(5), json(nullptr)}) {
        ServerFixture server;
        json params = {{"clientInfo", {{"name", "x"}}}};
        if (!asked.is_null()) {
            params["protocolVersion"] = asked;
        }
        EXPECT_EQ(server.pipe.call(request(1, "initialize", params))["result"]["protocolVersion"],
                  "2025-11-25");
    }
}

TEST(KeltoServer, InstructionsAreTheTenLines) {
    const std::string text(mcp::KeltoServer::instructions());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
    EXPECT_THAT(text, ::testing::StartsWith(
                          "Kelto makes App Store and Google Play screenshot sets. Typical run:\n"
                          "1. Read the kelto://guide resource once.\n"));
    EXPECT_THAT(text, ::testing::EndsWith("use creative_upsert + render_creative."));
}

TEST(AgentIdentity, KnownAgentsAreNamedByTheirProduct) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Claude Code", "Claude"}, {"my CURSOR", "Cursor"}, {"codex claude", "Claude"},
        {"codex-cli", "Codex"},    {"", "Agent"},           {"Acme Agent", "Acme Agent"},
    };
    for (const auto& [client, name] : cases) {
        AgentIdentity identity;
        EXPECT_EQ(identity.name(), "Agent");
        identity.set(client);
        EXPECT_EQ(identity.name(), name) << client;
    }
}

TEST(KeltoServer, ACallBeforeInitializeRecordsAgentAndAfterItTheClient) {
    ServerFixture server;
    makePackage(server.working / "pkg");
    server.callTool({{"name", "succeed"}, {"arguments", {{"project", "pkg"}}}});
    server.pipe.call(request(9, "initialize", {{"clientInfo", {{"name", "Cursor IDE"}}}}));
    server.callTool({{"name", "succeed"}, {"arguments", {{"project", "pkg"}}}});
    const std::vector<ActivityEvent> logged = events(server.working / "pkg");
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0].agent, "Agent");
    EXPECT_EQ(logged[3].agent, "Cursor");
}

TEST(KeltoServer, ToolsListGivesTheDefinitionsInOrder) {
    ServerFixture server;
    json expected = json::array();
    for (const KeltoTool& tool : server.tools.tools()) {
        expected.push_back(tool.definition());
    }
    EXPECT_EQ(server.pipe.call(request("l", "tools/list"))["result"], (json{{"tools", expected}}));
    EXPECT_FALSE(expected[0].contains("annotations"));
    EXPECT_EQ(expected[1]["annotations"], (json{{"destructiveHint", true}}));
}

TEST(ToolRegistry, EveryRegisteredToolHasItsPlaceAndAnnotations) {
    using mcp::ToolAnnotations;
    // Every tool, in the registry's order, each with exactly its annotations.
    const std::vector<std::pair<std::string, ToolAnnotations>> expected = {
        {"project_create", {}},
        {"project_get", ToolAnnotations::readOnly()},
        {"project_update", {}},
        {"slide_upsert", {}},
        {"slide_delete", ToolAnnotations::destructive()},
        {"slides_reorder", {}},
        {"render_slide", ToolAnnotations::readOnly()},
        {"render_overview", ToolAnnotations::readOnly()},
        {"spread_upsert", {}},
        {"spread_delete", ToolAnnotations::destructive()},
        {"render_spread", ToolAnnotations::readOnly()},
        {"creative_upsert", {}},
        {"creative_delete", ToolAnnotations::destructive()},
        {"render_creative", ToolAnnotations::readOnly()},
        {"asset_add", {}},
        {"devices_list", ToolAnnotations::readOnly()},
        {"device_boot", {}},
        {"capture_screenshot", {}},
        {"capture_video", {}},
        {"lint", ToolAnnotations::readOnly()},
        {"export", {}},
        {"variant_upsert", {}},
        {"variant_delete", ToolAnnotations::destructive()},
        {"variant_promote", {}},
    };
    const std::vector<KeltoTool>& tools = mcp::ToolRegistry::tools();
    ASSERT_EQ(tools.size(), expected.size());
    for (std::size_t place = 0; place < tools.size(); ++place) {
        SCOPED_TRACE(expected[place].first);
        EXPECT_EQ(tools[place].name, expected[place].first);
        EXPECT_EQ(tools[place].annotations, expected[place].second);
        // An export peaks at an export's worth of memory on every core; the
        // rest render a slide or a board at most.
        EXPECT_EQ(tools[place].heavyWork, tools[place].name == "export"
                                              ? std::optional<std::string>("export")
                                              : std::nullopt);
        EXPECT_EQ(mcp::ToolRegistry::byName(tools[place].name), &tools[place]);
    }
    EXPECT_EQ(mcp::ToolRegistry::byName("no_such_tool"), nullptr);
}

TEST(KeltoServer, MalformedCallsAreInvalidParamsAndUnknownToolsAnErrorResult) {
    ServerFixture server;
    EXPECT_EQ(server.callTool({{"arguments", json::object()}})["code"], -32602);
    EXPECT_EQ(server.callTool({{"name", 3}})["code"], -32602);
    EXPECT_EQ(server.callTool({{"name", "succeed"}, {"arguments", {1, 2}}})["code"], -32602);
    EXPECT_EQ(server.callTool(json::array())["code"], -32602);
    makePackage(server.working.path());
    EXPECT_EQ(server.callTool({{"name", "nope"}, {"arguments", {{"project", ""}}}}),
              textResult("Unknown tool nope.", true));
    EXPECT_TRUE(events(server.working.path()).empty());
}

TEST(KeltoServer, ACallIsLoggedStartedThenFinishedOrFailedUnderOneId) {
    ServerFixture server;
    const fs::path package = server.working / "pkg";
    makePackage(package);

    const json succeeded = server.callTool(
        {{"name", "succeed"}, {"arguments", {{"project", "pkg"}, {"slide", "hero"}}}});
    EXPECT_EQ(succeeded["isError"], false);
    EXPECT_EQ(succeeded["content"],
              (json{{{"type", "text"}, {"text", "Done."}},
                    {{"type", "image"}, {"data", "cG5n"}, {"mimeType", "image/png"}}}));
    const json failed = server.callTool({{"name", "fail"}, {"arguments", {{"project", "pkg"}}}});
    EXPECT_EQ(failed, textResult("fail: slide is required.", true));

    const std::vector<ActivityEvent> logged = events(package);
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0].phase, ActivityEvent::Phase::started);
    EXPECT_EQ(logged[1].phase, ActivityEvent::Phase::finished);
    EXPECT_EQ(logged[0].id, logged[1].id);
    EXPECT_EQ(logged[0].id.size(), 36u);
    EXPECT_EQ(logged[1].tool, "succeed");
    EXPECT_EQ(logged[1].summary, "Worked on hero");
    EXPECT_EQ(logged[1].slide, "hero");
    EXPECT_EQ(logged[1].error, std::nullopt);
    EXPECT_EQ(logged[2].phase, ActivityEvent::Phase::started);
    EXPECT_EQ(logged[3].phase, ActivityEvent::Phase::failed);
    EXPECT_EQ(logged[2].id, logged[3].id);
    EXPECT_NE(logged[0].id, logged[2].id);
    EXPECT_EQ(logged[3].error, failed["content"][0]["text"]);
}

TEST(KeltoServer, OnlyAPackageNamedAsTextGetsALog) {
    IsolatedHome home;
    ServerFixture server;
    makePackage(server.working.path());
    makePackage(home.path() / "home/pkg");
    makePackage(server.working / "pkg");
    fs::create_directories(server.working / "plain");

    struct Case {
        json arguments;
        fs::path package;  // empty: no log anywhere
        bool refused = false;
    };
    const std::vector<Case> cases = {
        {nullptr, {}},
        {json::object(), {}},
        // Refused as no name, before the call starts.
        {{{"project", 3}}, {}, true},
        {{{"project", "plain"}}, {}},
        {{{"project", "missing"}}, {}},
        {{{"project", "~/pkg"}}, home.path() / "home/pkg"},
        {{{"project", "pkg"}}, server.working / "pkg"},
        {{{"project", ""}}, server.working.path()},
        // The system would end the name at the NUL and append the event to
        // the project itself.
        {{{"project", std::string("pkg/project.json\0", 17)}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        json params = {{"name", "succeed"}};
        if (!c.arguments.is_null()) {
            params["arguments"] = c.arguments;
        }
        EXPECT_EQ(server.callTool(params)["isError"], c.refused);
        for (const fs::path& package : {server.working.path(), home.path() / "home/pkg",
                                        server.working / "pkg", server.working / "plain"}) {
            EXPECT_EQ(events(package).size(), package == c.package ? 2u : 0u) << package;
            fs::remove(package / ".activity.jsonl");
        }
    }
    EXPECT_EQ(testing::contents(server.working / "pkg/project.json"), "{}");
}

// The end of a call says what the call found it did, where its arguments
// said more; its start says what it was asked.
TEST(KeltoServer, TheEndOfACallIsLoggedAsTheCallSaysItWent) {
    ServerFixture server;
    const fs::path package = server.working / "pkg";
    makePackage(package);
    EXPECT_EQ(server.callTool(
                  {{"name", "settle"}, {"arguments", {{"project", "pkg"}, {"slide", "hero"}}}}),
              textResult("Settled.", false));
    const std::vector<ActivityEvent> logged = events(package);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].summary, "Worked on hero");
    EXPECT_EQ(logged[1].phase, ActivityEvent::Phase::finished);
    EXPECT_EQ(logged[1].summary, "Did less");
    EXPECT_EQ(logged[1].slide, "hero");
}

TEST(KeltoServer, ALongArgumentAddsLittleToTheLog) {
    ServerFixture server;
    const fs::path package = server.working / "pkg";
    makePackage(package);
    const std::string slide(64 * 1024, 's');
    EXPECT_EQ(server.callTool({{"name", "succeed"},
                               {"arguments", {{"project", "pkg"}, {"slide", slide}}}})["isError"],
              false);
    const std::vector<ActivityEvent> logged = events(package);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[1].slide->ends_with("s…"));
    EXPECT_LT(fs::file_size(package / ".activity.jsonl"), 4096u);
}

// A package cloned from someone else may link its log to a file of the
// user's; calls must neither append to it nor copy it in when compacting.
TEST(KeltoServer, ALinkedLogIsNeverWrittenThroughNorCopied) {
    ServerFixture server;
    TemporaryFolder outside;
    std::string lines;
    while (lines.size() <= ActivityLog::sizeBound) {
        lines += "export SECRET=1\n";
    }
    std::ofstream(outside / "profile") << lines;
    const fs::path package = server.working / "pkg";
    makePackage(package);
    fs::create_symlink(outside / "profile", package / ".activity.jsonl");

    for (const char* tool : {"succeed", "fail", "succeed"}) {
        server.callTool({{"name", tool}, {"arguments", {{"project", "pkg"}, {"slide", "hero"}}}});
    }
    EXPECT_TRUE(testing::contents(outside / "profile") == lines) << "the linked file changed";
    EXPECT_TRUE(fs::is_symlink(package / ".activity.jsonl"));
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(package)) {
        names.push_back(entry.path().filename());
    }
    EXPECT_THAT(names, ::testing::UnorderedElementsAre(".activity.jsonl", "project.json"));
}

// A call may render on every core: the memory it borrows is kept while it
// runs and given back once it ends, failed or not, before its reply.
TEST(KeltoServer, EveryCallIsABurstOfWorkThatEndsBeforeItsReply) {
    const testing::RecordingHeap heap;
    ServerFixture server;
    stepsInABurst = false;
    EXPECT_EQ(server.callTool({{"name", "steps"}}), textResult("Quiet.", false));
    EXPECT_TRUE(stepsInABurst);
    EXPECT_THAT(heap.calls(), ElementsAre("keep", "restore", "trim"));
    EXPECT_EQ(server.callTool({{"name", "fail"}, {"arguments", {{"project", "pkg"}}}})["isError"],
              true);
    EXPECT_THAT(heap.calls(), ElementsAre("keep", "restore", "trim", "keep", "restore", "trim"));
}

TEST(KeltoServer, CreatingAPackageLogsOnlyItsEnd) {
    ServerFixture server;
    EXPECT_EQ(server.callTool({{"name", "create"}, {"arguments", {{"project", "New.kelto"}}}}),
              textResult("Created.", false));
    const std::vector<ActivityEvent> logged = events(server.working / "New.kelto");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].phase, ActivityEvent::Phase::finished);
}

// Progress goes out under the call's own token, in order, before its
// reply. A call without a token, or with one that is neither a string nor an
// integer, hears nothing: its reply is the next line.
TEST(KeltoServer, ProgressIsSentUnderTheCallsTokenBeforeItsReply) {
    ServerFixture server;
    for (const json& token : {json("export-1"), json(7), json(-3)}) {
        SCOPED_TRACE(token.dump());
        server.pipe.send(
            request(1, "tools/call", {{"name", "steps"}, {"_meta", {{"progressToken", token}}}}));
        for (int step = 1; step <= 3; ++step) {
            EXPECT_EQ(server.pipe.readMessage(),
                      (json{{"jsonrpc", "2.0"},
                            {"method", "notifications/progress"},
                            {"params",
                             {{"progressToken", token},
                              {"progress", step},
                              {"total", 3},
                              {"message", "step " + std::to_string(step)}}}}));
        }
        const json reply = server.pipe.readMessage();
        EXPECT_EQ(reply["id"], 1);
        EXPECT_EQ(reply["result"], textResult("Reported.", false));
    }

    json noToken = {{"name", "steps"}};
    json badTokens = json::array({json::object(), json("t"), json::array({1})});
    for (const json& token : {json(1.5), json(nullptr), json(true), json::object()}) {
        badTokens.push_back({{"progressToken", token}});
    }
    EXPECT_EQ(server.callTool(noToken), textResult("Quiet.", false));
    for (const json& meta : badTokens) {
        SCOPED_TRACE(meta.dump());
        EXPECT_EQ(server.callTool({{"name", "steps"}, {"_meta", meta}}),
                  textResult("Quiet.", false));
    }
}

// A call reports, is cancelled, then reports again from its own thread and
// from another: the client no longer knows the token, so nothing more goes
// out for the call, while the server goes on answering.
TEST(KeltoServer, ACancelledCallSendsNoMoreProgress) {
    std::promise<void> go;
    std::shared_future<void> going = go.get_future().share();
    std::promise<void> done;
    const ToolTable tools(
        {KeltoTool{.name = "paced",
                   .description = "Reports, waits, reports again.",
                   .inputSchema = fakeSchema(),
                   .call =
                       [&](const mcp::Arguments&, const mcp::ToolContext& context) {
                           context.progress(1, 3, "before");
                           going.wait();
                           context.progress(2, 3, "after");
                           std::thread([&context] { context.progress(3, 3, "elsewhere"); }).join();
                           done.set_value();
                           return std::vector<mcp::ContentItem>{mcp::Content::text("Paced.")};
                       },
                   .activity = activityOf}});
    TemporaryFolder working;
    AgentIdentity identity;
    RpcPipe pipe([&](int input, int output) {
        return mcp::KeltoServer::make(mcp::ToolContext(DeviceCatalog{}, working.path()), input,
                                      output, tools, identity);
    });
    // Lets the call go however the test ends, before the pipe joins it.
    struct Release {
        std::promise<void>& go;
        bool released = false;
        ~Release() {
            if (!released) {
                go.set_value();
            }
        }
    } release{go};

    pipe.send(request("c", "tools/call", {{"name", "paced"}, {"_meta", {{"progressToken", 5}}}}));
    EXPECT_EQ(pipe.readMessage()["params"]["message"], "before");
    pipe.send({{"jsonrpc", "2.0"},
               {"method", "notifications/cancelled"},
               {"params", {{"requestId", "c"}}}});
    // Lines are handled in order: once this is answered, the cancel was read.
    EXPECT_EQ(pipe.call(request(2, "ping"))["id"], 2);
    release.released = true;
    go.set_value();
    done.get_future().wait();
    EXPECT_EQ(pipe.call(request(3, "ping")),
              (json{{"jsonrpc", "2.0"}, {"id", 3}, {"result", json::object()}}));
    EXPECT_TRUE(pipe.remainingLines().empty());
}

// Heavy calls ("a" and "b" unless named) that the test lets end one by one:
// each reports "running <name>" as it starts, then waits until the test opens
// its gate.
class HeavyCalls {
public:
    explicit HeavyCalls(const std::vector<std::string>& names = {"a", "b"}) {
        for (const std::string& name : names) {
            gates_[name].future = gates_[name].opened.get_future().share();
            ran_[name] = false;
        }
    }

    ToolTable tools() {
        return ToolTable({
            KeltoTool{
                .name = "heavy",
                .description = "Works until let go.",
                .inputSchema = mcp::Schema::object(
                    {{"project", mcp::Schema::project()},
                     {"name", mcp::Schema::string("Call name.")}},
                    {"name"}),
                .call =
                    [this](const mcp::Arguments& args, const mcp::ToolContext& context) {
                        const std::string name = args.requireString("name");
                        {
                            const std::lock_guard guard(lock_);
                            mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
                            started_.push_back(name);
                        }
                        ran_.at(name) = true;
                        context.progress(1, 1, "running " + name);
                        gates_.at(name).future.wait();
                        const std::lock_guard guard(lock_);
                        --atOnce_;
                        return std::vector<mcp::ContentItem>{
                            mcp::Content::text("Ran " + name + ".")};
                    },
                .activity = activityOf,
                .heavyWork = "export"},
            fakeTools().tools().front(),
        });
    }

    void open(const std::string& name) {
        Gate& gate = gates_.at(name);
        if (!gate.isOpen) {
            gate.isOpen = true;
            gate.opened.set_value();
        }
    }
    void openAll() {
        for (auto& [name, gate] : gates_) {
            open(name);
        }
    }
    bool ran(const std::string& name) const { return ran_.at(name); }
    int mostAtOnce() {
        const std::lock_guard guard(lock_);
        return mostAtOnce_;
    }
    // The calls that ran, in the order they started.
    std::vector<std::string> started() {
        const std::lock_guard guard(lock_);
        return started_;
    }

private:
    struct Gate {
        std::promise<void> opened;
        std::shared_future<void> future;
        bool isOpen = false;
    };
    std::map<std::string, Gate> gates_;
    std::map<std::string, std::atomic<bool>> ran_;
    std::mutex lock_;
    int atOnce_ = 0;                    // guarded by lock_
    int mostAtOnce_ = 0;                // guarded by lock_
    std::vector<std::string> started_;  // guarded by lock_
};

// Lets the heavy calls go however the test ends, before the pipe joins them.
struct OpenGates {
    HeavyCalls& calls;
    ~OpenGates() { calls.openAll(); }
};

// A server over pipes with the heavy calls and the fake tools, working in a
// folder of its own; the gates open however the test ends.
struct HeavyServer {
    explicit HeavyServer(const std::vector<std::string>& names = {"a", "b"},
                         rpc::RpcServerOptions options = {})
        : heavy(names), tools(heavy.tools()), pipe([this, options](int input, int output) {
              return mcp::KeltoServer::make(mcp::ToolContext(DeviceCatalog{}, working.path()),
                                            input, output, tools, identity, options);
          }) {}

    HeavyCalls heavy;
    const ToolTable tools;
    TemporaryFolder working;
    AgentIdentity identity;
    RpcPipe pipe;
    const OpenGates openAtEnd{heavy};
};

json heavyCall(const std::string& name) {
    return request(
        name, "tools/call",
        {{"name", "heavy"}, {"arguments", {{"name", name}}}, {"_meta", {{"progressToken", name}}}});
}

// The lines of the server up to the reply to `id`, which comes last.
std::vector<json> linesUntilReplyTo(RpcPipe& pipe, const json& id) {
    std::vector<json> lines;
    do {
        lines.push_back(pipe.readMessage());
    } while (!lines.back().contains("id") || lines.back()["id"] != id);
    return lines;
}

json progressMessage(const json& token, double done, std::optional<double> total,
                     const std::string& message) {
    json params = {{"progressToken", token}, {"progress", done}, {"message", message}};
    if (total) {
        params["total"] = *total;
    }
    return {{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", params}};
}

// Two exports at once would peak at twice one: the second waits for the
// first, saying so, and runs once the first has ended, while a light call
// is answered meanwhile. The wait is the second's first step.
TEST(KeltoServer, HeavyCallsTakeTurnsWhileLightCallsGoOn) {
    HeavyServer server;
    const std::string waiting = "Waiting for another export to finish";

    server.pipe.send(heavyCall("a"));
    EXPECT_EQ(server.pipe.readMessage(), progressMessage("a", 1, 1, "running a"));
    server.pipe.send(heavyCall("b"));
    EXPECT_EQ(server.pipe.readMessage(), progressMessage("b", 0, std::nullopt, waiting));
    server.pipe.send(request("light", "tools/call", {{"name", "succeed"}}));
    const std::vector<json> meanwhile = linesUntilReplyTo(server.pipe, "light");
    EXPECT_EQ(meanwhile.back()["result"]["isError"], false);
    // A wait that lasts is reported again, never as the call's own step.
    for (std::size_t index = 0; index + 1 < meanwhile.size(); ++index) {
        EXPECT_EQ(meanwhile[index]["params"]["message"], waiting);
        EXPECT_LT(meanwhile[index]["params"]["progress"], 1.0);
    }
    EXPECT_FALSE(server.heavy.ran("b"));

    // The first ends and the second starts, in either order on the pipe.
    server.heavy.open("a");
    std::optional<json> firstReply;
    bool secondRunning = false;
    while (!firstReply || !secondRunning) {
        const json line = server.pipe.readMessage();
        if (line.contains("id")) {
            firstReply = line;
        } else if (line["params"]["message"] != waiting) {
            EXPECT_EQ(line, progressMessage("b", 2, 2, "running b"));
            secondRunning = true;
        }
    }
    EXPECT_EQ((*firstReply)["id"], "a");
    EXPECT_EQ((*firstReply)["result"], textResult("Ran a.", false));
    server.heavy.open("b");
    EXPECT_EQ(linesUntilReplyTo(server.pipe, "b").back()["result"],
              textResult("Waited for another export to finish.\nRan b.", false));
    EXPECT_EQ(server.heavy.mostAtOnce(), 1);
}

// A heavy call whose arguments its schema refuses is refused as it arrives,
// while the call holding the turn still runs, not once that call has ended;
// the log still has its start and its failure.
TEST(KeltoServer, AHeavyCallWithRefusedArgumentsIsAnsweredWithoutWaitingItsTurn) {
    HeavyServer server({"a"});
    makePackage(server.working / "pkg");
    server.pipe.send(heavyCall("a"));
    EXPECT_EQ(server.pipe.readMessage(), progressMessage("a", 1, 1, "running a"));

    struct Row {
        json arguments;
        std::string refusal;
    };
    const std::vector<Row> rows = {
        {{{"project", "pkg"}, {"nmae", "b"}},
         "nmae is not an argument of heavy; did you mean name?"},
        {{{"project", "pkg"}, {"name", 7}}, "heavy: name is required."},
        {{{"project", "pkg"}}, "heavy: name is required."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.dump());
        const std::string id = "refused " + row.arguments.dump();
        server.pipe.send(request(
            id, "tools/call",
            {{"name", "heavy"}, {"arguments", row.arguments}, {"_meta", {{"progressToken", id}}}}));
        // Its reply is the next line: a call waiting its turn would say so first.
        const json reply = server.pipe.readMessage();
        EXPECT_EQ(reply["id"], id);
        EXPECT_EQ(reply["result"], textResult(row.refusal, true));
    }
    EXPECT_EQ(server.heavy.started(), std::vector<std::string>{"a"});

    const std::vector<ActivityEvent> logged = events(server.working / "pkg");
    ASSERT_EQ(logged.size(), 2 * rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const ActivityEvent& started = logged[2 * index];
        const ActivityEvent& failed = logged[2 * index + 1];
        EXPECT_EQ(started.phase, ActivityEvent::Phase::started);
        EXPECT_EQ(failed.phase, ActivityEvent::Phase::failed);
        EXPECT_EQ(started.id, failed.id);
        EXPECT_EQ(failed.tool, "heavy");
        EXPECT_EQ(failed.error, rows[index].refusal);
    }

    server.heavy.open("a");
    EXPECT_EQ(linesUntilReplyTo(server.pipe, "a").back()["result"], textResult("Ran a.", false));
}

// A call cancelled while it waits for its turn stops waiting, and it never
// runs nor answers, while the server answers the next call as the first
// heavy call still runs.
TEST(KeltoServer, AHeavyCallCancelledWhileItWaitsEndsWithoutRunning) {
    HeavyServer server({"a", "b"}, {.workers = 2});
    makePackage(server.working / "pkg");

    server.pipe.send(heavyCall("a"));
    EXPECT_EQ(server.pipe.readMessage(), progressMessage("a", 1, 1, "running a"));
    server.pipe.send(heavyCall("b"));
    EXPECT_EQ(server.pipe.readMessage()["params"]["message"],
              "Waiting for another export to finish");
    server.pipe.send({{"jsonrpc", "2.0"},
                      {"method", "notifications/cancelled"},
                      {"params", {{"requestId", "b"}}}});
    server.pipe.send(
        request("light", "tools/call", {{"name", "succeed"}, {"arguments", {{"project", "pkg"}}}}));
    EXPECT_EQ(linesUntilReplyTo(server.pipe, "light").back()["result"]["isError"], false);

    server.heavy.open("a");
    EXPECT_EQ(linesUntilReplyTo(server.pipe, "a").back()["result"], textResult("Ran a.", false));
    EXPECT_TRUE(server.pipe.remainingLines().empty());
    EXPECT_FALSE(server.heavy.ran("b"));
    // Only the light call is in the log: the cancelled one never started.
    const std::vector<ActivityEvent> logged = events(server.working / "pkg");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].tool, "succeed");
}

// More exports than the server has workers: those waiting for their turn
// lend their workers to the calls behind them, so a light call sent after
// them all is answered while the first still runs, and they still run one
// at a time in the order they came.
TEST(KeltoServer, ALightCallIsAnsweredWhileMoreHeavyCallsThanWorkersWait) {
    HeavyServer server({"a", "b", "c", "d"}, {.workers = 2});

    server.pipe.send(heavyCall("a"));
    EXPECT_EQ(server.pipe.readMessage(), progressMessage("a", 1, 1, "running a"));
    // Asked for no progress, the waiting calls write nothing while they wait.
    for (const char* name : {"b", "c", "d"}) {
        server.pipe.send(
            request(name, "tools/call", {{"name", "heavy"}, {"arguments", {{"name", name}}}}));
    }
    server.pipe.send(request("light", "tools/call", {{"name", "succeed"}}));
    const json reply = server.pipe.readMessage();
    EXPECT_EQ(reply["id"], "light");
    EXPECT_EQ(reply["result"]["isError"], false);
    EXPECT_EQ(server.heavy.started(), std::vector<std::string>{"a"});

    server.heavy.openAll();
    std::map<std::string, json> results;
    while (results.size() < 4) {
        const json line = server.pipe.readMessage();
        if (line.contains("id")) {
            results[line["id"].get<std::string>()] = line["result"];
        }
    }
    EXPECT_EQ(results["a"], textResult("Ran a.", false));
    for (const char* name : {"b", "c", "d"}) {
        EXPECT_EQ(results[name],
                  textResult("Waited for another export to finish.\nRan " + std::string(name) + ".",
                             false));
    }
    EXPECT_EQ(server.heavy.started(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(server.heavy.mostAtOnce(), 1);
}

// The threads of this process, as the kernel lists them.
std::size_t threadsOfThisProcess() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A client sending a crowd of exports at once: those waiting for their turn
// hold no thread, so the server's threads stay within its workers and a few
// more however many wait, while a light call is answered, each waiting call
// says so, one cancelled while it waits never runs, and the rest run one at
// a time in the order they came.
TEST(KeltoServer, HeavyCallsWaitingForTheirTurnHoldNoThread) {
    constexpr int crowd = 200;
    constexpr std::size_t workers = 2;
    std::vector<std::string> names;
    for (int index = 0; index < crowd; ++index) {
        names.push_back("h" + std::to_string(index));
    }
    HeavyCalls heavy(names);
    const ToolTable tools = heavy.tools();
    TemporaryFolder working;
    AgentIdentity identity;
    const std::size_t threadsBefore = threadsOfThisProcess();
    RpcPipe pipe([&](int input, int output) {
        return mcp::KeltoServer::make(mcp::ToolContext(DeviceCatalog{}, working.path()), input,
                                      output, tools, identity, {.workers = workers});
    });
    const OpenGates openAtEnd{heavy};

    for (const std::string& name : names) {
        pipe.send(heavyCall(name));
    }
    pipe.send(request("light", "tools/call", {{"name", "succeed"}}));
    std::set<std::string> told;
    for (const json& line : linesUntilReplyTo(pipe, "light")) {
        if (line.contains("params") &&
            line["params"]["message"] == "Waiting for another export to finish") {
            told.insert(line["params"]["progressToken"].get<std::string>());
        }
    }
    // The pipe's loop, the workers, and a constant few of the server's own.
    EXPECT_LE(threadsOfThisProcess(), threadsBefore + 1 + workers + 2);
    EXPECT_EQ(heavy.started(), std::vector<std::string>{"h0"});
    while (told.size() < static_cast<std::size_t>(crowd - 1)) {
        const json line = pipe.readMessage();
        ASSERT_FALSE(line.contains("id")) << line;
        if (line["params"]["message"] == "Waiting for another export to finish") {
            told.insert(line["params"]["progressToken"].get<std::string>());
        }
    }
    EXPECT_FALSE(told.contains("h0"));

    pipe.send({{"jsonrpc", "2.0"},
               {"method", "notifications/cancelled"},
               {"params", {{"requestId", "h7"}}}});
    // The cancellation has been read once a later call is answered.
    pipe.send(request("after", "tools/call", {{"name", "succeed"}}));
    linesUntilReplyTo(pipe, "after");
    heavy.openAll();
    std::set<std::string> answered;
    while (answered.size() < static_cast<std::size_t>(crowd - 1)) {
        const json line = pipe.readMessage();
        if (line.contains("id")) {
            answered.insert(line["id"].get<std::string>());
        }
    }
    EXPECT_TRUE(pipe.remainingLines().empty());
    EXPECT_FALSE(answered.contains("h7"));
    EXPECT_FALSE(heavy.ran("h7"));
    std::vector<std::string> inOrder = names;
    std::erase(inOrder, "h7");
    EXPECT_EQ(heavy.started(), inOrder);
    EXPECT_EQ(heavy.mostAtOnce(), 1);
}

TEST(KeltoServer, ResourcesAreListedAndReadByExactURI) {
    ServerFixture server;
    const std::string markdown = "text/markdown";
    EXPECT_EQ(server.pipe.call(request(1, "resources/list"))["result"],
              (json{{"resources",
                     {{{"uri", "kelto://guide"},
                       {"name", "Kelto design guide"},
                       {"description",
                        "How to design a screenshot set that converts, and the store rules "
                        "Kelto enforces."},
                       {"mimeType", markdown}},
                      {{"uri", "kelto://targets"},
                       {"name", "Store targets"},
                       {"description", "Every export target with exact sizes and limits."},
                       {"mimeType", markdown}},
                      {{"uri", "kelto://recipes"},
                       {"name", "Recipes"},
                       {"description",
                        "Copy-ready JSON for components (rating, badge, award, review, stat, "
                        "checklist, notification, callout), panoramas, devices across "
                        "screenshots, two-phone slides and logo lockups."},
                       {"mimeType", markdown}}}}}));
    EXPECT_EQ(server.pipe.call(request(2, "resources/read", {{"uri", "kelto://guide"}}))["result"],
              (json{{"contents",
                     {{{"uri", "kelto://guide"},
                       {"mimeType", markdown},
                       {"text", mcp::Guide::designGuide()}}}}}));
    EXPECT_EQ(server.pipe.call(request(3, "resources/read", {{"uri", "kelto://Guide"}}))["error"],
              (json{{"code", -32602}, {"message", "Unknown resource kelto://Guide"}}));
    EXPECT_EQ(server.pipe.call(request(4, "resources/read", {{"uri", 4}}))["error"]["code"],
              -32602);
}

TEST(KeltoServer, MethodsItDoesNotServeAreNotFound) {
    ServerFixture server;
    for (const char* method :
         {"prompts/list", "logging/setLevel", "completion/complete", "resources/templates/list"}) {
        EXPECT_EQ(
            server.pipe.call(request(1, method))["error"],
            (json{{"code", -32601}, {"message", std::string("Method not found: ") + method}}));
    }
}

}  // namespace
}  // namespace kelto
