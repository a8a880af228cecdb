#include "KeltoMCP/Server/KeltoServer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

#include "KeltoKit/KeltoInfo.hpp"
#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/ChildProcess.hpp"
#include "KeltoKit/Platform/Process/StopRequest.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/UUID.hpp"
#include "KeltoKit/Store/ActivityLog.hpp"

#include "KeltoMCP/Guide/Guide.hpp"
#include "KeltoMCP/Rpc/RpcError.hpp"

namespace kelto::mcp::KeltoServer {
namespace {

using nlohmann::json;
using rpc::RpcError;

constexpr std::string_view instructionText =
    "Kelto makes App Store and Google Play screenshot sets. Typical run:\n"
    "1. Read the kelto://guide resource once.\n"
    "2. project_create (or project_get) for a .kelto package in the app repo.\n"
    "3. capture_screenshot for each scene, per locale, from a booted simulator.\n"
    "4. slide_upsert one slide per idea; the first three carry the main benefit.\n"
    "5. render_slide after each change and look at the image; fix every error and warning.\n"
    "6. render_overview to judge the set together, then export.\n"
    "For panoramas and devices across screenshots, use spread_upsert + render_spread. For the "
    "user's own\n"
    "icons and logos, asset_add then an image element. kelto://recipes has ready-made JSON for "
    "common designs.\n"
    "For the App Store's product page header and search results art (iOS 27), use "
    "creative_upsert + render_creative.";

// How long the calls still running when the client has gone get to stop
// once asked to, and how long the programs they started get to end before
// they are killed.
constexpr std::chrono::seconds stopWait(5);
constexpr std::chrono::seconds childrenWait(1);

RpcError invalidParams(const std::string& detail) {
    return RpcError(RpcError::invalidParams, "Invalid params: " + detail);
}

// The package a call works on, when its "project" argument is a string.
std::optional<std::filesystem::path> packageOf(const Arguments& arguments,
                                               const ToolContext& context) {
    const std::optional<std::string> project = arguments.stringIfAny("project");
    if (!project) {
        return std::nullopt;
    }
    try {
        return context.resolvedPath(*project);
    } catch (const std::system_error&) {
        return std::nullopt;  // no working directory to resolve against: nothing to log into
    } catch (const KeltoError&) {
        return std::nullopt;  // a path that names no file: the call itself refuses it
    }
}

// Events go only into a package, never into whatever folder an agent names:
// the folder must hold project.json at the moment of the append.
void record(const std::optional<std::filesystem::path>& package, const ActivityEvent& event) {
    if (!package) {
        return;
    }
    struct stat info {};
    if (stat((*package / "project.json").c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    ActivityLog(*package).append(event);
}

// The arguments of a call to `tool`: the params' "arguments" when it is an
// object, else none.
Arguments argumentsOf(const json& params, const KeltoTool& tool) {
    Arguments arguments{.tool = tool.name};
    const auto values = params.find("arguments");
    if (values != params.end() && values->is_object()) {
        arguments.values = values->get<json::object_t>();
    }
    return arguments;
}

json failedResult(const std::string& message) {
    return {{"content", {protocolJSON(Content::text(message))}}, {"isError", true}};
}

json callTool(const json& params, const ToolContext& context, const ToolTable& tools,
              const AgentIdentity& identity, const std::optional<std::string>& waitedFor) {
    if (!params.is_object()) {
        throw invalidParams("tools/call needs an object with the tool's name.");
    }
    const auto name = params.find("name");
    if (name == params.end() || !name->is_string()) {
        throw invalidParams("name must be a string.");
    }
    const auto argumentsValue = params.find("arguments");
    if (argumentsValue != params.end() && !argumentsValue->is_object() &&
        !argumentsValue->is_null()) {
        throw invalidParams("arguments must be an object.");
    }
    const std::string toolName = name->get<std::string>();
    const KeltoTool* tool = tools.byName(toolName);
    if (tool == nullptr) {
        return failedResult("Unknown tool " + echoed(toolName) + ".");
    }

    const Arguments arguments = argumentsOf(params, *tool);
    const std::optional<std::filesystem::path> package = packageOf(arguments, context);
    const ToolActivity activity = tool->activity ? tool->activity(arguments) : ToolActivity{};
    ActivityEvent event{.id = makeUUID(),
                        .agent = identity.name(),
                        .tool = tool->name,
                        .summary = activity.summary,
                        .slide = activity.slide,
                        .target = activity.target,
                        .locale = activity.locale};
    const auto stamped = [&event](ActivityEvent::Phase phase) {
        event.phase = phase;
        event.time =
            std::chrono::time_point_cast<ActivityTime::duration>(std::chrono::system_clock::now());
        return event;
    };
    // The wait for its turn, if any, was the call's first step.
    const std::optional<ToolContext> afterWait =
        waitedFor ? std::optional(context.reportingAfter(1)) : std::nullopt;
    record(package, stamped(ActivityEvent::Phase::started));

    std::vector<ContentItem> content;
    std::optional<std::string> outcome;
    try {
        // A render or an export borrows memory for its threads and caches;
        // a server that stays up gives it back once its last call ends.
        const WorkBurst burst;
        content = tool->run(
            arguments,
            (afterWait ? *afterWait : context).recordingOutcome([&outcome](std::string summary) {
                outcome = std::move(summary);
            }));
    } catch (const std::exception& error) {
        ActivityEvent failed = stamped(ActivityEvent::Phase::failed);
        failed.error = error.what();
        record(package, failed);
        return failedResult(error.what());
    }
    // The log's end of the call says what it did, where the call knows better
    // than its arguments.
    if (outcome) {
        event.summary = std::move(*outcome);
    }
    record(package, stamped(ActivityEvent::Phase::finished));
    if (waitedFor) {
        const std::string note = "Waited for another " + *waitedFor + " to finish.";
        if (!content.empty() && std::holds_alternative<TextContent>(content.front())) {
            std::string& text = std::get<TextContent>(content.front()).text;
            text = note + "\n" + text;
        } else {
            content.insert(content.begin(), Content::text(note));
        }
    }
    json items = json::array();
    for (const ContentItem& item : content) {
        items.push_back(protocolJSON(item));
    }
    return {{"content", std::move(items)}, {"isError", false}};
}

// Whether an argument the schema requires is missing or null, or, declared
// a string, anything but a string of at least one character: what the call
// refuses in its own words (Arguments::requireString) after the others.
bool lacksRequired(const Arguments& arguments, const json& inputSchema) {
    const auto required = inputSchema.find("required");
    const auto properties = inputSchema.find("properties");
    if (required == inputSchema.end() || !required->is_array() ||
        properties == inputSchema.end() || !properties->is_object()) {
        return false;
    }
    return std::ranges::any_of(*required, [&](const json& key) {
        if (!key.is_string()) {
            return false;
        }
        const auto value = arguments.values.find(key.get<std::string>());
        if (value == arguments.values.end() || value->second.is_null()) {
            return true;
        }
        const auto declared = properties->find(key.get<std::string>());
        const bool isString = declared != properties->end() && declared->is_object() &&
                              declared->value("type", json()) == "string";
        return isString &&
               (!value->second.is_string() || value->second.get_ref<const std::string&>().empty());
    });
}

// The work of a call that takes turns with the others doing heavy work: an
// export renders on every core and holds an export's worth of pictures and
// pixel buffers while it runs, so two at once peak at twice one and end
// hardly sooner.
std::optional<std::string> heavyWorkOf(const json& params, const ToolTable& tools) {
    if (!params.is_object()) {
        return std::nullopt;
    }
    const auto name = params.find("name");
    if (name == params.end() || !name->is_string()) {
        return std::nullopt;
    }
    const KeltoTool* tool = tools.byName(name->get<std::string>());
    if (tool == nullptr || !tool->heavyWork) {
        return std::nullopt;
    }
    // Arguments its schema refuses are refused at once, beside the call
    // holding the turn: a misspelt key must not wait out an export to be
    // named. The call refuses them again as it runs, and its start and
    // failure are logged as for any refused call.
    const auto values = params.find("arguments");
    if (values != params.end() && !values->is_object() && !values->is_null()) {
        return std::nullopt;
    }
    const Arguments arguments = argumentsOf(params, *tool);
    try {
        arguments.check(tool->inputSchema);
    } catch (const KeltoError&) {
        return std::nullopt;
    }
    if (lacksRequired(arguments, tool->inputSchema)) {
        return std::nullopt;
    }
    return tool->heavyWork;
}

// The token a call asks its progress to be reported under: a string or an
// integer in "_meta"; nothing when it asks for none.
std::optional<json> progressToken(const json& params) {
    if (!params.is_object()) {
        return std::nullopt;
    }
    const auto meta = params.find("_meta");
    if (meta == params.end() || !meta->is_object()) {
        return std::nullopt;
    }
    const auto token = meta->find("progressToken");
    if (token == meta->end() || !(token->is_string() || token->is_number_integer())) {
        return std::nullopt;
    }
    return *token;
}

// Progress goes out while the call runs, through the server's one writer, so
// its lines never interleave with others and all come before the reply. Once
// the client cancels the call, its token means nothing to the client, so
// nothing more goes out under it. Made on the thread that answers the call.
ProgressFunction progressNotifier(rpc::RpcServer& server, json token) {
    return [notify = server.notifierOfThisCall(), token = std::move(token)](
               double done, std::optional<double> total, const std::string& message) {
        json params = {{"progressToken", token}, {"progress", done}, {"message", message}};
        if (total) {
            params["total"] = *total;
        }
        notify("notifications/progress", params);
    };
}

json resourceList() {
    json resources = json::array();
    for (const GuideResource& resource : Guide::resources()) {
        resources.push_back({{"uri", resource.uri},
                             {"name", resource.name},
                             {"description", resource.description},
                             {"mimeType", resource.mimeType}});
    }
    return {{"resources", std::move(resources)}};
}

json readResource(const json& params) {
    const auto uri = params.is_object() ? params.find("uri") : params.end();
    if (!params.is_object() || uri == params.end() || !uri->is_string()) {
        throw invalidParams("uri must be a string.");
    }
    const std::string requested = uri->get<std::string>();
    std::optional<std::string> text = Guide::text(requested);
    if (!text) {
        throw RpcError(RpcError::invalidParams, "Unknown resource " + echoed(requested));
    }
    return {{"contents", {{{"uri", requested}, {"mimeType", "text/markdown"}, {"text", *text}}}}};
}

std::string negotiatedRevision(const json& params) {
    if (params.is_object()) {
        const auto asked = params.find("protocolVersion");
        if (asked != params.end() && asked->is_string()) {
            for (std::string_view revision : protocolRevisions) {
                if (*asked == revision) {
                    return std::string(revision);
                }
            }
        }
    }
    return std::string(protocolRevisions[0]);
}

std::string clientName(const json& params) {
    if (!params.is_object()) {
        return "";
    }
    const auto info = params.find("clientInfo");
    if (info == params.end() || !info->is_object()) {
        return "";
    }
    const auto name = info->find("name");
    return name != info->end() && name->is_string() ? name->get<std::string>() : "";
}

}  // namespace

std::string_view instructions() {
    return instructionText;
}

std::unique_ptr<rpc::RpcServer> make(ToolContext context, int input, int output,
                                     const ToolTable& tools, AgentIdentity& identity,
                                     rpc::RpcServerOptions options) {
    auto server = std::make_unique<rpc::RpcServer>(input, output, options);
    // Only the reading thread answers initialize, so a plain flag serves.
    auto initialized = std::make_shared<bool>(false);
    server->onRequest("initialize", [initialized, &identity](const json& params) -> json {
        if (*initialized) {
            throw RpcError(RpcError::invalidRequest, "Server is already initialized");
        }
        *initialized = true;
        identity.set(clientName(params));
        return {{"protocolVersion", negotiatedRevision(params)},
                {"capabilities",
                 {{"tools", {{"listChanged", false}}},
                  {"resources", {{"subscribe", false}, {"listChanged", false}}}}},
                {"serverInfo",
                 {{"name", "kelto"}, {"title", "Kelto"}, {"version", KeltoInfo::version}}},
                {"instructions", instructionText}};
    });
    server->onNotification("notifications/initialized", [](const json&) {});
    server->onRequest("ping", [](const json&) { return json::object(); });
    server->onRequest("tools/list", [&tools](const json&) -> json {
        json definitions = json::array();
        for (const KeltoTool& tool : tools.tools()) {
            definitions.push_back(tool.definition());
        }
        return {{"tools", std::move(definitions)}};
    });
    // Heavy calls run one at a time while lighter ones go on beside them;
    // one waiting for its turn tells its agent again and again, as an export
    // waiting for its folder does. Progress must grow with every report: the
    // n-th report of the wait goes out as n / (n + 1), below the 1 the
    // call's own reports start from.
    server->takeTurns([&tools](const json& params) { return heavyWorkOf(params, tools); },
                      [](const json& params, const std::string& ahead, std::size_t reportsBefore,
                         const std::function<void(const std::string&, const json&)>& notify) {
                          const std::optional<json> token = progressToken(params);
                          if (!token) {
                              return;
                          }
                          const double done = static_cast<double>(reportsBefore) /
                                              static_cast<double>(reportsBefore + 1);
                          notify("notifications/progress",
                                 {{"progressToken", *token},
                                  {"progress", done},
                                  {"message", "Waiting for another " + ahead + " to finish"}});
                      });
    // A call may block for minutes (a simulator boot): each runs on a worker
    // of the server's pool, so that the reader keeps answering.
    // The handler lives in the server, so the server outlives every call.
    server->onRequest(
        "tools/call",
        [context = std::move(context), &tools, &identity,
         &rpcServer = *server](const json& params) {
            const std::optional<std::string> waitedFor = rpcServer.waitedForOfThisCall();
            if (std::optional<json> token = progressToken(params)) {
                return callTool(params, context.reporting(progressNotifier(rpcServer, *token)),
                                tools, identity, waitedFor);
            }
            return callTool(params, context, tools, identity, waitedFor);
        },
        rpc::Execution::onWorker);
    server->onRequest("resources/list", [](const json&) { return resourceList(); });
    server->onRequest("resources/read", readResource);
    return server;
}

void runStdio() {
    // A client that goes away must not kill the server in the middle of a
    // call: a write to the closed pipe fails with EPIPE instead.
    signal(SIGPIPE, SIG_IGN);
    // A client ending its session closes the input and, soon after, sends
    // SIGTERM; the user may press Ctrl+C. Either way the calls stop as they
    // can (an export records what it wrote) rather than die halfway.
    StopRequest::catchSignals();
    // The protocol gets standard output to itself: anything else that writes
    // to descriptor 1 (a library's stray message) goes to /dev/null.
    const FileDescriptor protocolOutput(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
    if (!protocolOutput.isOpen()) {
        throw std::system_error(errno, std::generic_category(), "standard output");
    }
    {
        const FileDescriptor null(open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (null.isOpen()) {
            dup2(null.get(), STDOUT_FILENO);
        }
    }
    ToolContext context(DeviceCatalog::shared(), FileSystem::standardized("."));
    const std::unique_ptr<rpc::RpcServer> server =
        make(std::move(context), STDIN_FILENO, protocolOutput.get(), ToolRegistry::shared(),
             AgentIdentity::shared(), {.stopDescriptor = StopRequest::descriptor()});
    server->run();
    if (server->callsRunning() && !StopRequest::requested()) {
        // The client is gone and the grace period over: the calls still
        // running are asked to stop as a signal would ask them.
        StopRequest::request();
        server->awaitCalls(stopWait);
    }
    // A program a call started (a device tool that hangs) must not outlive
    // the server that nobody can reach any more.
    ChildProcess::endRunningGroups(childrenWait);
    if (server->callsRunning()) {
        // A call that outlived the client's grace period would hold the
        // process until it ends, and the registry and context it uses would
        // be torn down under it by a normal exit. Files are safe: writes are
        // atomic and the package lock dies with the process.
        const int signal = StopRequest::signal();
        std::_Exit(signal != 0 ? 128 + signal : EXIT_SUCCESS);
    }
}

}  // namespace kelto::mcp::KeltoServer
