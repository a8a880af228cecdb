// What an agent waits for when it looks at a slide: `kelto mcp` started as
// an agent starts it, on a copy of the sample, and render_slide called for
// the sample's first slide at the 6.9-inch iPhone size, each call timed from
// writing its request line to reading its whole reply line (the PNG written,
// the preview encoded, the report serialised). The first call finds nothing
// cached; the median of the next 20 is what an agent meets while it works.
// Beside them, the median of each step of a warm call made in this process,
// to show where the time goes.
//
//   build/bench/McpRoundTripBenchmark
//
// The last two lines are "cold_s <seconds>" and "median_warm_s <seconds>".
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "BenchTiming.hpp"
#include "KeltoMCP/Kit/Content.hpp"
#include "KeltoMCP/Kit/ToolContext.hpp"
#include "KeltoMCP/Tools/RenderTools.hpp"
#include "ScratchFolder.hpp"

extern char** environ;

namespace {

using namespace kelto;
using kelto::bench::median;
using kelto::bench::millisecondsOf;
using kelto::bench::ScratchFolder;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr int warmCalls = 20;

[[noreturn]] void failWith(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// `kelto mcp` in `folder`, its standard input and output on two pipes and
// its standard error on ours; HOME and the caches folder are `home`.
class ServerProcess {
public:
    ServerProcess(const fs::path& folder, const fs::path& home) {
        std::array<int, 2> requests{-1, -1};
        std::array<int, 2> replies{-1, -1};
        if (pipe2(requests.data(), O_CLOEXEC) != 0 || pipe2(replies.data(), O_CLOEXEC) != 0) {
            failWith("pipe2");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, requests[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, replies[1], STDOUT_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

        std::vector<std::string> variables = {"HOME=" + home.string(),
                                              "XDG_CACHE_HOME=" + (home / "cache").string()};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view variable(*entry);
            if (!variable.starts_with("HOME=") && !variable.starts_with("XDG_CACHE_HOME=")) {
                variables.emplace_back(variable);
            }
        }
        std::vector<char*> environment;
        for (std::string& variable : variables) {
            environment.push_back(variable.data());
        }
        environment.push_back(nullptr);
        std::string program = KELTO_PROGRAM;
        std::string command = "mcp";
        std::array<char*, 3> arguments = {program.data(), command.data(), nullptr};
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments.data(),
                                        environment.data());
        posix_spawn_file_actions_destroy(&actions);
        close(requests[0]);
        close(replies[1]);
        input_ = requests[1];
        output_ = replies[0];
        if (spawned != 0) {
            errno = spawned;
            failWith("Couldn't run " KELTO_PROGRAM);
        }
    }
    ~ServerProcess() {
        close(input_);  // the end of input ends the server
        close(output_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    void send(const json& message) const {
        const std::string line = message.dump() + "\n";
        std::size_t done = 0;
        while (done < line.size()) {
            const ssize_t written = write(input_, line.data() + done, line.size() - done);
            if (written <= 0) {
                failWith("The request could not be written");
            }
            done += static_cast<std::size_t>(written);
        }
    }

    std::string readLine() {
        std::array<char, 1 << 16> chunk{};
        std::size_t end = 0;
        while ((end = pending_.find('\n')) == std::string::npos) {
            const ssize_t count = read(output_, chunk.data(), chunk.size());
            if (count <= 0) {
                throw std::runtime_error("The server's output ended.");
            }
            pending_.append(chunk.data(), static_cast<std::size_t>(count));
        }
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

json request(int id, const std::string& method, const json& params) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

std::string seconds(double milliseconds) {
    return fixed(milliseconds / 1000, 3);
}

// The steps of one warm render_slide, each timed on its own in this process.
void printStepMedians(const fs::path& package, const std::string& slideID) {
    const mcp::ToolContext context(DeviceCatalog::shared(), package.parent_path());
    const FileProjectStore store = context.store(package.string());
    const Project project = store.load();
    const Slide slide = *project.slide(slideID);
    const StoreTarget& target = StoreTarget::iphone69();
    const std::string locale = project.locales.empty() ? "en-US" : project.locales.front();
    const fs::path file = package / "renders" / "bench-steps.png";

    std::vector<double> render, write, preview, report, whole, freshThread;
    RenderOutput output =
        context.renderer().render(project, store.root(), slide, target, locale, 1);
    for (int run = 0; run < warmCalls; ++run) {
        render.push_back(millisecondsOf([&] {
            output = context.renderer().render(project, store.root(), slide, target, locale, 1);
        }));
        write.push_back(
            millisecondsOf([&] { Images::write(output.image, file, ImageType::png()); }));
        preview.push_back(millisecondsOf([&] { mcp::previewItem(output.image, 1200); }));
        report.push_back(millisecondsOf([&] {
            mcp::Content::json(
                json{{"file", file.string()}, {"report", encodeJSON(output.report)}});
        }));
    }
    // The same call through the tool, without the server around it.
    const mcp::KeltoTool tool = mcp::renderSlideTool();
    const mcp::Arguments arguments{
        .values = {{"project", package.string()}, {"slide", slideID}, {"target", target.id}},
        .tool = tool.name};
    for (int run = 0; run < warmCalls; ++run) {
        whole.push_back(millisecondsOf([&] { tool.call(arguments, context); }));
        // The server runs each call on a thread of its own, and a thread
        // starts without the text engine's per-thread state.
        freshThread.push_back(
            millisecondsOf([&] { std::thread([&] { tool.call(arguments, context); }).join(); }));
    }
    std::cout << "in-process medians of a warm call (s):\n"
              << "  render " << seconds(median(render)) << "\n"
              << "  png_write " << seconds(median(write)) << "\n"
              << "  preview_item " << seconds(median(preview)) << "\n"
              << "  content_json " << seconds(median(report)) << "\n"
              << "  render+png_write " << seconds(median(render) + median(write)) << "\n"
              << "  whole tool call " << seconds(median(whole)) << "\n"
              << "  whole tool call on a new thread " << seconds(median(freshThread)) << "\n";
}

}  // namespace

int main() {
    try {
        const ScratchFolder folder("kelto-mcp-round-trip-");
        const ScratchFolder home("kelto-mcp-round-trip-home-");
        const fs::path package = folder.path() / "Sample.kelto";
        fs::copy(KELTO_SAMPLE_PACKAGE, package, fs::copy_options::recursive);
        const Project project = FileProjectStore(package).load();
        if (project.slides.empty()) {
            std::cerr << "The sample has no slides.\n";
            return 1;
        }
        const std::string slideID = project.slides.front().id;

        std::vector<double> calls;
        {
            ServerProcess server(folder.path(), home.path());
            server.send(request(0, "initialize",
                                {{"protocolVersion", "2025-06-18"},
                                 {"capabilities", json::object()},
                                 {"clientInfo", {{"name", "bench"}, {"version", "1"}}}}));
            server.readLine();
            server.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});

            const json arguments = {
                {"project", package.string()}, {"slide", slideID}, {"target", "ios.iphone-6.9"}};
            for (int call = 1; call <= warmCalls + 1; ++call) {
                json reply;
                calls.push_back(millisecondsOf([&] {
                    server.send(request(call, "tools/call",
                                        {{"name", "render_slide"}, {"arguments", arguments}}));
                    reply = json::parse(server.readLine());
                }));
                const json& result = reply.at("result");
                if (result.value("isError", false)) {
                    std::cerr << result.at("content").at(0).value("text", "") << "\n";
                    return 1;
                }
            }
        }
        const double cold = calls.front();
        const double warm = median(std::vector<double>(calls.begin() + 1, calls.end()));
        std::cout << "render_slide over the protocol, " << slideID << " at ios.iphone-6.9:\n"
                  << "  first call (cold) " << seconds(cold) << " s\n"
                  << "  median of the next " << warmCalls << " (warm) " << seconds(warm) << " s\n";
        printStepMedians(package, slideID);
        std::cout << "cold_s " << seconds(cold) << "\n"
                  << "median_warm_s " << seconds(warm) << "\n";
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
