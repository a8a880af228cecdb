#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "KeltoRun.hpp"
#include "TestSupport/RunningProgram.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::exitedWith;
using testing::ProgramEnd;
using testing::RunningProgram;
using testing::TemporaryFolder;
using testing::writeText;

// The read end of a FIFO that the programs under test hold open for writing:
// it reads "started" once one of them runs, and comes to its end only when
// every one of them has gone.
class Witness {
public:
    explicit Witness(const fs::path& path) : path_(path) {
        if (mkfifo(path.c_str(), 0600) != 0) {
            throw std::system_error(errno, std::generic_category(), "mkfifo");
        }
        descriptor_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~Witness() { close(descriptor_); }
    Witness(const Witness&) = delete;
    Witness& operator=(const Witness&) = delete;

    const fs::path& path() const { return path_; }

    // Until a writer has come, reading finds the end as well, so the first
    // wait is for what the writer says.
    bool waitForWords(const std::string& words) {
        return testing::waitFor([&] {
            readAvailable();
            return heard_.find(words) != std::string::npos;
        });
    }

    bool waitForEnd() {
        return testing::waitFor([&] { return readAvailable() == 0; }, std::chrono::seconds(60));
    }

private:
    // What read(2) answered last: 0 at the end, -1 when nothing is there yet.
    ssize_t readAvailable() {
        std::array<char, 256> bytes{};
        ssize_t count = 0;
        while ((count = read(descriptor_, bytes.data(), bytes.size())) > 0) {
            heard_.append(bytes.data(), static_cast<std::size_t>(count));
        }
        return count;
    }

    fs::path path_;
    int descriptor_ = -1;
    std::string heard_;
};

std::string message(const std::string& body) {
    return R"({"jsonrpc": "2.0", )" + body + "}\n";
}

// An Android SDK whose adb says it has started and then hangs, with a
// program of its own, until it is ended; both hold the witness open.
fs::path hangingSdk(const fs::path& folder, const Witness& witness) {
    const fs::path sdk = folder / "sdk";
    const fs::path adb = sdk / "platform-tools" / "adb";
    writeText(adb, "#!/bin/sh\nexec 3>'" + witness.path().string() +
                       "'\necho started >&3\nsleep 1000 &\nwait\n");
    fs::permissions(adb, fs::perms::owner_all);
    return sdk;
}

// However the server ends (its client's SIGTERM after closing the input,
// the user's Ctrl+C, or the end of the grace period after the input
// closed), a device tool it is waiting on ends with it, with everything
// that tool started: nothing is left running for nobody.
TEST(MCPCommandTests, TheProgramsACallStartedEndWithTheServer) {
    struct Case {
        const char* name;
        bool closeInput;
        std::optional<int> signal;
        ProgramEnd end;
    };
    for (const Case& each : {Case{"input closed, then SIGTERM", true, SIGTERM, exitedWith(143)},
                             Case{"Ctrl+C", false, SIGINT, exitedWith(130)},
                             Case{"the grace period over", true, std::nullopt, exitedWith(0)}}) {
        SCOPED_TRACE(each.name);
        TemporaryFolder folder;
        Witness witness(folder / "witness");
        fs::create_directories(folder / "home");
        RunningProgram server(testing::keltoProgram(), {"mcp"}, folder.path(),
                              {{"ANDROID_HOME", hangingSdk(folder.path(), witness).string()},
                               {"HOME", (folder / "home").string()},
                               {"XDG_CACHE_HOME", (folder / "cache").string()}});
        server.write(message(
            R"("id": 1, "method": "initialize", "params": {"protocolVersion": "2025-06-18",
            "capabilities": {}, "clientInfo": {"name": "test", "version": "1"}})"));
        server.write(message(R"("method": "notifications/initialized")"));
        server.write(message(
            R"("id": 2, "method": "tools/call", "params": {"name": "devices_list", "arguments": {}})"));
        ASSERT_TRUE(witness.waitForWords("started")) << server.error();

        if (each.closeInput) {
            server.closeInput();
        }
        if (each.signal) {
            server.signal(*each.signal);
        }
        EXPECT_EQ(server.wait(), each.end) << server.error();
        EXPECT_TRUE(witness.waitForEnd());
    }
}

// The environment in which the program logs each time it hands its heap's
// free pages back, as it does when it rests, into `log`.
std::map<std::string, std::string> loggingHeapTrims(const fs::path& folder, const fs::path& log) {
    // A program built with AddressSanitizer wants its runtime loaded first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {
        {"LD_PRELOAD", testing::heapCallLog().string()},
        {"KELTO_TEST_HEAP_LOG", log.string()},
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
        {"HOME", (folder / "home").string()},
        {"XDG_CACHE_HOME", (folder / "cache").string()}};
}

std::size_t trims(const fs::path& log) {
    if (!fs::exists(log)) {
        return 0;
    }
    const std::string logged = testing::contents(log);
    return static_cast<std::size_t>(std::count(logged.begin(), logged.end(), '\n'));
}

void writeSmallPackage(const fs::path& package) {
    writeText(package / "project.json",
              R"({"appName": "Shop", "locales": ["en-US"], "schemaVersion": 5, )" +
                  testing::themeField +
                  R"("slides": [{"archetype": "text-only", "headline": {"en-US": "Plan your day"},
                  "id": "one"}], "targets": ["play.phone"]})");
}

// The server stays up, so it rests once each call has ended, before the
// call's reply; a command that does its work and ends never does, its exit
// handing everything back at once.
TEST(MCPCommandTests, TheServerRestsAfterEachCallAndACommandOnlyByEnding) {
    TemporaryFolder folder;
    writeSmallPackage(folder / "Shop.kelto");
    const fs::path serverLog = folder / "server-trims";
    RunningProgram server(testing::keltoProgram(), {"mcp"}, folder.path(),
                          loggingHeapTrims(folder.path(), serverLog));
    // One message a line: no message's text holds a line break.
    server.write(message(R"("id": 1, "method": "initialize", "params": {"protocolVersion": )"
                         R"("2025-06-18", "capabilities": {}, "clientInfo": {"name": "test"}})"));
    ASSERT_TRUE(testing::waitFor([&] {
        return server.output().find(R"("id":1)") != std::string::npos;
    })) << server.error();
    // It gave up the program's burst as it started, and rested.
    std::size_t before = trims(serverLog);
    EXPECT_EQ(before, 1u);
    for (int id = 2; id <= 4; ++id) {
        SCOPED_TRACE(id);
        server.write(message(R"("id": )" + std::to_string(id) +
                             R"(, "method": "tools/call", "params": {"name": "lint", )"
                             R"("arguments": {"project": "Shop.kelto"}})"));
        ASSERT_TRUE(testing::waitFor([&] {
            return server.output().find(R"("id":)" + std::to_string(id)) != std::string::npos;
        })) << server.error();
        const std::size_t after = trims(serverLog);
        EXPECT_EQ(after, before + 1);
        before = after;
    }
    server.closeInput();
    EXPECT_EQ(server.wait(), exitedWith(0)) << server.error();

    const fs::path commandLog = folder / "command-trims";
    RunningProgram command(testing::keltoProgram(), {"export", "-p", "Shop.kelto"}, folder.path(),
                           loggingHeapTrims(folder.path(), commandLog));
    command.closeInput();
    EXPECT_EQ(command.wait(), exitedWith(0)) << command.error();
    EXPECT_EQ(trims(commandLog), 0u);
}

}  // namespace
}  // namespace kelto
