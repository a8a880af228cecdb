#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "KeltoKit/Platform/Process/ChildProcess.hpp"
#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/Shell.hpp"
#include "KeltoKit/Platform/Process/StopRequest.hpp"

#include "TestSupport/StubTools.hpp"
#include "TestSupport/ScopeExit.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using testing::StubTools;
using testing::TemporaryFolder;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits up to `seconds` for the file a background program writes last.
std::optional<std::string> awaitFile(const std::filesystem::path& path, double seconds) {
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) {
        if (std::filesystem::exists(path)) {
            return readFile(path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// A process is gone once nothing answers to its pid; one left as a zombie
// still answers. `orphan` also takes a zombie that only the system's own
// reaper could collect (a grandchild; some containers never reap).
bool isGone(pid_t pid, bool orphan = false) {
    if (kill(pid, 0) != 0) {
        return true;
    }
    if (!orphan) {
        return false;
    }
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

// A guard against a hang, not a measure: a process that is to go is gone
// long before any load of the machine makes this wait pass.
bool becomesGone(pid_t pid, bool orphan = false) {
    const auto start = Clock::now();
    while (secondsSince(start) < 120) {
        if (isGone(pid, orphan)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1;  // the iterator's own
}

struct RunCase {
    std::string name;
    std::string script;  // the body of a /bin/sh program
    std::vector<std::string> arguments;
    std::variant<std::string, KeltoError> expected;  // standard output, or the error
};

TEST(Shell, RunsProgramsToTheirEndAndWordsTheirFailures) {
    const std::string big(300 * 1024, 'x');
    const std::vector<RunCase> cases = {
        {"standard error only, exit 0", "echo oops >&2", {}, std::string()},
        {"first three arguments and the trimmed error",
         "printf ' word \\n' >&2; exit 3",
         {"a", "b", "c", "d", "e"},
         KeltoError::io("a b c failed: word")},
        {"only white space on standard error",
         "printf ' \\n\\t ' >&2; exit 1",
         {"a", "b"},
         KeltoError::io("a b failed: exit 1")},
        {"ill-formed UTF-8, final line break kept",
         "printf '\\377\\n'",
         {},
         std::string("\uFFFD\n")},
        {"standard input is the null device", "cat", {}, std::string()},
        {"300 KB on each stream",
         "head -c 307200 /dev/zero | tr '\\0' x; head -c 307200 /dev/zero >&2",
         {},
         big},
        {"a child killed by a signal", "kill -9 $$", {"x"}, KeltoError::io("x failed: exit 9")},
        {"arguments reach the child one by one",
         "printf '[%s]' \"$@\"",
         {"a b", "", "'c'"},
         std::string("[a b][]['c']")},
    };
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const RunCase& item = cases[index];
        SCOPED_TRACE(item.name);
        const auto program = stubs.writeScript("case" + std::to_string(index), item.script);
        if (const auto* output = std::get_if<std::string>(&item.expected)) {
            EXPECT_EQ(Shell::run(program, item.arguments, 600), *output);
        } else {
            try {
                Shell::run(program, item.arguments, 600);
                ADD_FAILURE() << "no error";
            } catch (const KeltoError& error) {
                EXPECT_EQ(error, std::get<KeltoError>(item.expected)) << error.what();
            }
        }
    }
}

TEST(Shell, ATimeOutStopsTheWholeGroupAndNamesTheCommand) {
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    // The shell waits on a program of its own, as xcrun waits on simctl.
    const auto program = stubs.writeScript(
        "sleeper", "sleep \"$1\" & echo $$ $! > " + StubTools::quoted(stubs.path("pids").string()) +
                       "\nwait\n");
    // The sleep outlasts the test: only the time-out ends it, however long a
    // busy machine takes to.
    const auto start = Clock::now();
    try {
        Shell::runData(program, {"1000"}, 1.5);
        FAIL() << "no time-out";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error, KeltoError::io(program.string() + " 1000 timed out after 1s."));
    }
    EXPECT_GE(secondsSince(start), 1.5);
    pid_t child = 0;
    pid_t grandchild = 0;
    std::istringstream(readFile(stubs.path("pids"))) >> child >> grandchild;
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(becomesGone(child));
    EXPECT_TRUE(becomesGone(grandchild, true));
}

// The pids of a shell and of the program it waits on, once it has written
// them.
std::pair<pid_t, pid_t> awaitPids(const std::filesystem::path& file) {
    std::pair<pid_t, pid_t> pids{0, 0};
    if (const std::optional<std::string> text = awaitFile(file, 60)) {
        std::istringstream(*text) >> pids.first >> pids.second;
    }
    return pids;
}

// A shell that starts a long sleep and waits on it, as xcrun waits on
// simctl; it writes both pids to the file named by its first argument.
const std::string waitingShell =
    "sleep 1000 & echo $$ $! > \"$1.part\"; mv \"$1.part\" \"$1\"; wait\n";

// Forgets the stop a test requested, however the test ends.
struct StopForgotten {
    ~StopForgotten() { StopRequest::clear(); }
};

TEST(Shell, AStopEndsTheProgramWaitedOnWithItsGroupAtOnce) {
    const StopForgotten forgotten;
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    const auto program = stubs.writeScript("waiting", waitingShell);
    const auto pidFile = folder / "pids";
    auto call =
        std::async(std::launch::async, [&] { Shell::runData(program, {pidFile.string()}, 3600); });
    const auto [child, grandchild] = awaitPids(pidFile);
    ASSERT_GT(child, 0);
    StopRequest::request();
    try {
        call.get();
        ADD_FAILURE() << "the call did not stop";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error, StopRequest::stopped());
    }
    EXPECT_TRUE(becomesGone(child));
    EXPECT_TRUE(becomesGone(grandchild, true));
}

// Before a process exits, every program it started is ended with what that
// program started, also one that ignores SIGTERM or whose handle is gone;
// one started in a session of its own is meant to outlive it.
TEST(ChildProcess, EndingTheRunningGroupsLeavesOnlyTheSessionsOfTheirOwn) {
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    const auto plain = stubs.writeScript("plain", waitingShell);
    const auto stubborn = stubs.writeScript("stubborn", "trap '' TERM\n" + waitingShell);
    ChildProcess kept(plain.string(), {(folder / "kept").string()}, {});
    ChildProcess ignoring(stubborn.string(), {(folder / "ignoring").string()}, {});
    {
        const ChildProcess dropped(plain.string(), {(folder / "dropped").string()}, {});
        ASSERT_GT(awaitPids(folder / "dropped").first, 0);
    }
    Shell::spawn(plain.string(), {(folder / "session").string()});
    std::vector<std::pair<pid_t, pid_t>> ended;
    for (const char* name : {"kept", "ignoring", "dropped"}) {
        ended.push_back(awaitPids(folder / name));
        ASSERT_GT(ended.back().first, 0) << name;
    }
    const pid_t session = awaitPids(folder / "session").first;
    ASSERT_GT(session, 0);

    ChildProcess::endRunningGroups(std::chrono::milliseconds(200));

    for (const auto& [child, grandchild] : ended) {
        EXPECT_TRUE(becomesGone(child, true)) << child;
        EXPECT_TRUE(becomesGone(grandchild, true)) << grandchild;
    }
    EXPECT_EQ(kept.poll(), std::optional<int>(SIGTERM));
    EXPECT_EQ(ignoring.poll(), std::optional<int>(SIGKILL));
    // Signalled with the others, it would be gone by now.
    EXPECT_FALSE(isGone(session, true));
    kill(-session, SIGKILL);
    EXPECT_TRUE(becomesGone(session));
}

TEST(Shell, AnEmptyArgumentShowsAsTwoSpacesInTheTimeOut) {
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    const auto program = stubs.writeScript("sleeper", "exec sleep 1000");
    try {
        Shell::run(program, {"a", "", "b"}, 0.3);
        FAIL() << "no time-out";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error, KeltoError::io(program.string() + " a  b timed out after 0s."));
    }
}

// At once: a wait for the time-out would end in its own error instead.
TEST(Shell, AMissingProgramFailsAtOnceWithThePlatformsError) {
    try {
        Shell::run("/nonexistent/xcrun", {"simctl"}, 60);
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_STREQ(error.what(), "Couldn't run /nonexistent/xcrun: No such file or directory");
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_THROW(Shell::spawn("/nonexistent/emulator", {}), std::system_error);
}

TEST(Shell, RefusesATimeOutThatIsNotAboveZeroBeforeStarting) {
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    const auto program = stubs.writeScript("tool", "exit 0");
    for (const double timeout : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(timeout);
        try {
            Shell::run(program, {}, timeout);
            ADD_FAILURE() << "accepted";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
        }
    }
    EXPECT_TRUE(stubs.calls("tool").empty());
}

// The output is read for a moment after the program ends, not until a
// program it left behind closes it: that one outlives the time-out, which a
// call waiting for it would meet instead of answering.
TEST(Shell, AProgramLeftHoldingTheOutputDoesNotHoldTheCall) {
    TemporaryFolder folder;
    const std::string pidFile = (folder / "pid").string();
    EXPECT_EQ(Shell::run("/bin/sh", {"-c", "sleep 1000 & echo $! > \"$0\"; echo done", pidFile}, 20),
              "done\n");
    pid_t left = 0;
    std::istringstream(readFile(pidFile)) >> left;
    if (left > 0) {
        kill(left, SIGKILL);
    }
}

TEST(Shell, NoDescriptorReachesAChild) {
    TemporaryFolder folder;
    // Opened without close-on-exec on purpose, as a careless library would.
    const FileDescriptor file(::open("/proc/self/stat", O_RDONLY));
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    const FileDescriptor readEnd(ends[0]);
    const FileDescriptor writeEnd(ends[1]);
    ASSERT_TRUE(file.isOpen());

    // 0, 1 and 2, and the listing's own.
    const auto count = [](const std::string& listing) {
        std::istringstream lines(listing);
        std::string line;
        int lineCount = 0;
        while (std::getline(lines, line)) {
            ++lineCount;
        }
        return lineCount;
    };
    EXPECT_EQ(count(Shell::run("/bin/ls", {"/proc/self/fd"}, 600)), 4);

    const auto listing = folder / "spawned";
    Shell::spawn("/bin/sh", {"-c", "ls /proc/self/fd > \"$0.part\" && mv \"$0.part\" \"$0\"",
                             listing.string()});
    const auto spawned = awaitFile(listing, 120);
    ASSERT_TRUE(spawned);
    EXPECT_EQ(count(*spawned), 4) << *spawned;
}

// The MCP server ignores SIGPIPE for itself; its children must not inherit
// that, or a program writing into a closed pipe would run on.
TEST(Shell, AChildGetsTheDefaultActionOfSIGPIPEBack) {
    TemporaryFolder folder;
    StubTools stubs(folder.path());
    const auto program = stubs.writeScript("mask", "grep '^SigIgn:' /proc/self/status");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    const std::string line = [&] {
        const testing::ScopeExit restored([&] { sigaction(SIGPIPE, &previous, nullptr); });
        return Shell::run(program.string(), {}, 600);
    }();

    // SigIgn is a hexadecimal mask in which signal n is bit n − 1.
    const unsigned long long ignored = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0U) << line;
}

TEST(Shell, SpawnReturnsWhileTheChildRunsInASessionOfItsOwnAndReapsIt) {
    TemporaryFolder folder;
    const auto pidFile = folder / "pid";
    const auto release = folder / "release";
    Shell::spawn("/bin/sh", {"-c",
                             "echo $$ > \"$0.part\"; mv \"$0.part\" \"$0\"; "
                             "while [ ! -e \"$1\" ]; do sleep 0.02; done",
                             pidFile.string(), release.string()});
    const auto written = awaitFile(pidFile, 120);
    ASSERT_TRUE(written);
    const pid_t child = std::stoi(*written);
    EXPECT_FALSE(isGone(child));
    EXPECT_EQ(getsid(child), child);
    EXPECT_NE(getsid(child), getsid(0));
    testing::writeWholeFile(release, "");
    EXPECT_TRUE(becomesGone(child));
}

TEST(Shell, ManyCallsAtOnceKeepTheirOwnOutputAndLeakNothing) {
    const int before = openDescriptorCount();
    std::vector<std::thread> threads;
    std::array<int, 8> wrong{};
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([thread, &wrong] {
            for (int call = 0; call < 20; ++call) {
                const std::string token = std::to_string(thread) + "-" + std::to_string(call);
                if (Shell::run("/bin/echo", {token}, 600) != token + "\n") {
                    ++wrong[static_cast<std::size_t>(thread)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, (std::array<int, 8>{}));
    EXPECT_EQ(openDescriptorCount(), before);
}

}  // namespace
}  // namespace kelto
