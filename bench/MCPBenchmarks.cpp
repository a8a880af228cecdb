// What the MCP server adds to every call, over a pipe: one tools/call from
// the request written to its reply read back, with a tool that does nothing
// (framing, dispatch, a worker for the call, two appends to the package's
// activity log); and the reading of one long line, whose time should grow in
// proportion to its length.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Rpc/RpcServer.hpp"
#include "KeltoMCP/Server/KeltoServer.hpp"

namespace {

using namespace kelto;

// write may take fewer bytes than it is offered, so the loop goes on from `done`. A pipe holds far
// less than one of LongLineRead's lines: the call blocks until the server's thread drains it, so
// that thread must already be running.
void writeAll(int descriptor, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            throw std::runtime_error("The request could not be written.");
        }
        done += static_cast<std::size_t>(written);
    }
}

// Waits for one whole line and drops it, newline included, keeping in `pending` what was read
// beyond it for the next call: "ab\ncd" has its newline at 2, loses 3 characters and leaves "cd".
void readLine(int descriptor, std::string& pending) {
    std::array<char, 4096> chunk{};
    std::size_t end = 0;
    while ((end = pending.find('\n')) == std::string::npos) {
        const ssize_t count = read(descriptor, chunk.data(), chunk.size());
        if (count <= 0) {
            throw std::runtime_error("The server's output ended.");
        }
        pending.append(chunk.data(), static_cast<std::size_t>(count));
    }
    pending.erase(0, end + 1);
}

void ToolCallRoundTrip(benchmark::State& state) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelto-mcp-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    // mkdtemp has filled in the X's in place, so `pattern` now names the folder it created.
    const std::filesystem::path folder = pattern;
    std::filesystem::create_directories(folder / "Bench.kelto");
    std::ofstream(folder / "Bench.kelto/project.json") << "{}";

    const mcp::ToolTable tools({mcp::KeltoTool{
        .name = "nothing",
        .description = "Does nothing.",
        .inputSchema = mcp::Schema::object({{"project", mcp::Schema::project()}}),
        .call = [](const mcp::Arguments&,
                   const mcp::ToolContext&) { return std::vector<mcp::ContentItem>{}; },
        .activity = [](const mcp::Arguments&) { return mcp::ToolActivity{.summary = "Nothing"}; },
    }});
    mcp::AgentIdentity identity;
    std::array<int, 2> requests{};
    std::array<int, 2> replies{};
    if (pipe2(requests.data(), O_CLOEXEC) != 0 || pipe2(replies.data(), O_CLOEXEC) != 0) {
        state.SkipWithError("pipe2 failed");
        return;
    }
    {
        // The inner scope destroys the server before the descriptors it was given are closed
        // below.
        auto server = mcp::KeltoServer::make(mcp::ToolContext(DeviceCatalog{}, folder), requests[0],
                                             replies[1], tools, identity);
        std::thread loop([&server] { server->run(); });

        // The id can stay 1 throughout, since each reply is read before the next request is
        // written.
        const std::string request =
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nothing",)"
            R"("arguments":{"project":"Bench.kelto"}}})"
            "\n";
        std::string pending;
        for (auto _ : state) {
            writeAll(requests[1], request);
            readLine(replies[0], pending);
        }
        // Closing the write end ends the server's input, which lets run() return; joining first
        // would wait forever. This end is therefore absent from the loop below.
        close(requests[1]);
        loop.join();
    }
    for (int end : {requests[0], replies[0], replies[1]}) {
        close(end);
    }
    std::filesystem::remove_all(folder);
}
// Real time, because the work happens on the server's threads and the CPU time of the benchmark's
// own thread would miss it.
BENCHMARK(ToolCallRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// One request of range(0) MiB (an inline image, say) to a method that answers
// with its length: read, parsed and answered.
void LongLineRead(benchmark::State& state) {
    const std::size_t length = static_cast<std::size_t>(state.range(0)) << 20;
    std::string line = R"({"jsonrpc":"2.0","id":1,"method":"length","params":[""]})";
    // The insertion point, 3 from the end, lies between the two quotes. The count leaves room for
    // the newline, so the line is exactly `length` bytes: for 8 MiB, 56 of template, 8,388,551 of
    // x and 1 newline make 8,388,608.
    line.insert(line.size() - 3, length - line.size() - 1, 'x');
    line += '\n';
    std::array<int, 2> requests{};
    std::array<int, 2> replies{};
    if (pipe2(requests.data(), O_CLOEXEC) != 0 || pipe2(replies.data(), O_CLOEXEC) != 0) {
        state.SkipWithError("pipe2 failed");
        return;
    }
    {
        rpc::RpcServer server(requests[0], replies[1]);
        // Takes the string by reference, so the handler adds no copy of the megabytes to the time,
        // and the reply stays a few bytes long.
        server.onRequest("length", [](const nlohmann::json& params) -> nlohmann::json {
            return params.at(0).get_ref<const std::string&>().size();
        });
        std::thread loop([&server] { server.run(); });
        std::string pending;
        for (auto _ : state) {
            writeAll(requests[1], line);
            readLine(replies[0], pending);
        }
        close(requests[1]);
        loop.join();
    }
    for (int end : {requests[0], replies[0], replies[1]}) {
        close(end);
    }
    // N is in MiB, so the fitted coefficient reads as time per MiB.
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
// Runs 8, 16, 32 and 64 MiB and fits the times to a linear cost; a large RMS in the report means
// that they do not follow it.
BENCHMARK(LongLineRead)
    ->RangeMultiplier(2)
    ->Range(8, 64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
