/*
 * Checks ProjectLock, which runs a body while holding a lock tied to a package folder, against
 * rival threads and forked processes. Each test gets its own home and cache through IsolatedHome,
 * so its lock files are its own. Tests that need a busy lock start a holder first, wait for its
 * signal from inside the lock, and only then try to take it themselves; without that order the
 * outcome would depend on timing. Results come back through exit codes, atomics or a counter file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/ProjectLock.hpp"

#include "TestSupport/ChildProcesses.hpp"
#include "TestSupport/ScopeExit.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {
namespace fs = std::filesystem;
using testing::IsolatedHome;

// A missing or empty file reads as 0, the starting value.
int readCounter(const fs::path& file) {
    std::ifstream in(file);
    int value = 0;
    in >> value;
    return value;
}

// Opening the file empties it before the number is written, so a reader that is not kept out can
// see 0 in between.
void writeCounter(const fs::path& file, int value) {
    std::ofstream(file) << value;
}

// A read-change-write that loses updates unless the lock serialises it.
void incrementUnderLock(const fs::path& package, const fs::path& counter) {
    ProjectLock::withLock(package, [&] {
        const int value = readCounter(counter);
        // Yielding here widens the gap between read and write. Without exclusion, two callers
        // could both read 5 and both write 6, and one increment would be gone.
        std::this_thread::yield();
        writeCounter(counter, value + 1);
    });
}

// Forks a process that takes the package's lock and runs `whileHolding`
// before letting go; returns the child's id once it holds the lock.
pid_t holdLockInChild(const fs::path& package, const std::function<void()>& whileHolding) {
    int ready[2];
    if (pipe(ready) != 0) {
        ADD_FAILURE() << "pipe failed";
        return -1;
    }
    const pid_t holder = fork();
    if (holder == 0) {
        try {
            ProjectLock::withLock(package, [&] {
                (void)!write(ready[1], "x", 1);
                whileHolding();
            });
            _exit(0);
        } catch (...) {
            _exit(1);
        }
    }
    char byte = 0;
    // The read blocks until the child's byte arrives. A failed fork is reported here and still
    // returns -1, which is why callers assert that the id is above zero.
    if (holder < 0 || read(ready[0], &byte, 1) != 1) {
        ADD_FAILURE() << "the lock holder did not start";
    }
    close(ready[0]);
    close(ready[1]);
    return holder;
}

TEST(ProjectLock, OneLockFilePerResolvedFolder) {
    IsolatedHome home;
    const fs::path real = home.path() / "Real.kelto";
    const fs::path other = home.path() / "Other.kelto";
    fs::create_directories(real);
    fs::create_directories(other);
    fs::create_directory_symlink(real, home.path() / "Link.kelto");

    const fs::path lock = ProjectLock::lockFile(real);
    EXPECT_EQ(lock.parent_path(), home.cache() / "kelto" / "locks");
    // The name is 32 characters followed by the five of ".lock".
    EXPECT_EQ(lock.filename().string().size(), 32u + 5u);
    EXPECT_EQ(lock.extension(), ".lock");
    // A link, a detour through a folder that does not exist and a trailing slash must all lead to
    // the same lock file. Otherwise two programs that spell one package differently would hold two
    // locks and not exclude each other.
    EXPECT_EQ(ProjectLock::lockFile(home.path() / "Link.kelto"), lock);
    EXPECT_EQ(ProjectLock::lockFile(home.path() / "x" / ".." / "Real.kelto/"), lock);
    EXPECT_NE(ProjectLock::lockFile(other), lock);
}

TEST(ProjectLock, SymlinkedParentGivesOneLockBeforeAndAfterCreation) {
    IsolatedHome home;
    fs::create_directories(home.path() / "projects");
    fs::create_directory_symlink(home.path() / "projects", home.path() / "shortcut");
    const fs::path package = home.path() / "shortcut" / "New.kelto";

    // The package does not exist yet, but the link in its parent must be resolved already. If it
    // were not, the lock held while creating the package would differ from the one used
    // afterwards.
    const fs::path before = ProjectLock::lockFile(package);
    fs::create_directories(package);
    EXPECT_EQ(ProjectLock::lockFile(package), before);
    EXPECT_EQ(ProjectLock::lockFile(home.path() / "projects" / "New.kelto"), before);
}

TEST(ProjectLock, CreatesMissingCacheFoldersPrivately) {
    IsolatedHome home;
    const fs::path package = home.path() / "A.kelto";
    ProjectLock::withLock(package, [] {});
    // Each level is checked by itself, because limiting only the last folder would leave the ones
    // above it with whatever rights the umask allows.
    for (const fs::path& folder :
         {home.cache(), home.cache() / "kelto", home.cache() / "kelto" / "locks"}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // The lock file is still there after the lock has been released, so its presence alone does
    // not mean that somebody holds the lock.
    EXPECT_TRUE(fs::is_regular_file(ProjectLock::lockFile(package)));
}

TEST(ProjectLock, PlantedSymlinkIsRefusedAndItsTargetUntouched) {
    IsolatedHome home;
    const fs::path package = home.path() / "A.kelto";
    const fs::path lock = ProjectLock::lockFile(package);
    // The folders are made by hand so that the link can stand exactly where the lock file would be
    // created.
    fs::create_directories(lock.parent_path());
    const fs::path victim = home.path() / "victim";
    writeCounter(victim, 42);
    fs::create_symlink(victim, lock);

    try {
        ProjectLock::withLock(package, [] {});
        FAIL() << "locked through a symlink";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::io);
        // This is the system's text for ELOOP, the error that open gives for a link in the last
        // component when told not to follow it.
        EXPECT_EQ(std::string(error.what()),
                  "Couldn't open " + lock.string() + ": Too many levels of symbolic links.");
    }
    // Had the lock file been opened through the link and emptied, the counter would now read 0.
    EXPECT_EQ(readCounter(victim), 42);
}

TEST(ProjectLock, ThrowingBodyReleasesTheLock) {
    IsolatedHome home;
    const fs::path package = home.path() / "A.kelto";
    // The body's own exception must reach the caller unchanged, not wrapped in a KeltoError.
    EXPECT_THROW(ProjectLock::withLock(package, []() -> int { throw std::runtime_error("boom"); }),
                 std::runtime_error);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            // The body's result travels as the exit code: 7 shows both that the lock could be
            // taken again and that withLock returns what the body returns, while 1 stands for an
            // exception.
            _exit(ProjectLock::withLock(package, [] { return 7; }));
        } catch (...) {
            _exit(1);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(ProjectLock, ThreadsExcludeEachOther) {
    IsolatedHome home;
    const fs::path package = home.path() / "A.kelto";
    std::atomic<int> inside = 0;
    std::atomic<int> overlaps = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                ProjectLock::withLock(package, [&] {
                    // fetch_add gives the value before the addition, so anything but 0 means that
                    // another thread is inside the body at this moment. The yield below invites
                    // the other threads to try.
                    if (inside.fetch_add(1) != 0) {
                        ++overlaps;
                    }
                    std::this_thread::yield();
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(overlaps, 0);
}

TEST(ProjectLock, ProcessesLoseNoUpdate) {
    IsolatedHome home;
    const fs::path package = home.path() / "A.kelto";
    const fs::path counter = home.path() / "counter";
    writeCounter(counter, 0);
    constexpr int processes = 6;
    constexpr int rounds = 40;

    // Six children adding 40 each must end at 240; a lower number means an update was lost. The
    // count of successful children is checked separately, so a crashed child is not mistaken for a
    // lost update.
    const int succeeded = testing::runInChildren(processes, [&](int) {
        for (int round = 0; round < rounds; ++round) {
            incrementUnderLock(package, counter);
        }
    });
    EXPECT_EQ(succeeded, processes);
    EXPECT_EQ(readCounter(counter), processes * rounds);
}

TEST(ProjectLock, DeadlinePassesWhileAnotherProcessHoldsTheLock) {
    IsolatedHome home;
    const fs::path package = home.path() / "Busy.kelto";
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    // The child keeps the lock until a byte arrives on the release pipe, so it outlasts the 100 ms
    // deadline however slow the machine is.
    const pid_t holder = holdLockInChild(package, [&] {
        char byte = 0;
        (void)!read(release[0], &byte, 1);
    });
    ASSERT_GT(holder, 0);

    bool ran = false;
    try {
        ProjectLock::withLock(package,
                              std::chrono::steady_clock::now() + std::chrono::milliseconds(100),
                              [&] { ran = true; });
        ADD_FAILURE() << "the lock was taken while another process held it";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::io);
        // The message gives the package's folder name only, not its full path.
        EXPECT_STREQ(error.what(), "Busy.kelto is locked by another program.");
    }
    EXPECT_FALSE(ran);

    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    // Waiting for the child to end makes certain that the lock is free before the next attempt.
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Released, the lock is taken well before a generous deadline.
    EXPECT_NO_THROW(ProjectLock::withLock(
        package, std::chrono::steady_clock::now() + std::chrono::seconds(30), [&] { ran = true; }));
    EXPECT_TRUE(ran);
    close(release[0]);
    close(release[1]);
}

TEST(ProjectLock, DeadlinePassesWhileAnotherThreadHoldsTheLock) {
    IsolatedHome home;
    const fs::path package = home.path() / "Busy.kelto";
    std::atomic<bool> holding = false;
    std::atomic<bool> release = false;
    std::thread holder([&] {
        ProjectLock::withLock(package, [&] {
            holding = true;
            while (!release) {
                std::this_thread::yield();
            }
        });
    });
    // Until this flag is set the holder may not have the lock yet, and the attempt below could
    // succeed.
    while (!holding) {
        std::this_thread::yield();
    }
    // The holder is in the same process this time, so the deadline must also bound a wait between
    // threads. The check is not fatal, so the holder is still released and joined; destroying a
    // thread that is still joinable ends the program.
    EXPECT_THROW(
        ProjectLock::withLock(
            package, std::chrono::steady_clock::now() + std::chrono::milliseconds(50), [] {}),
        KeltoError);
    release = true;
    holder.join();
}

TEST(ProjectLock, AFreeLockIsTakenEvenWithADeadlineAlreadyPast) {
    IsolatedHome home;
    const fs::path package = home.path() / "Free.kelto";
    // The deadline has passed by the time the lock is tried, so at least one attempt must come
    // before the clock is allowed to refuse.
    EXPECT_EQ(ProjectLock::withLock(package, std::chrono::steady_clock::now(), [] { return 5; }),
              5);
}

// The handler does nothing but has to exist: an ignored signal would not interrupt the wait, and
// the default action would end the process.
void ignoreAlarm(int) {}

TEST(ProjectLock, ASignalDoesNotEndTheWait) {
    IsolatedHome home;
    const fs::path package = home.path() / "A.kelto";
    // The child holds the lock for 400 ms and the alarm is set for 100 ms, so it normally rings in
    // the middle of the wait.
    const pid_t holder = holdLockInChild(package, [] { usleep(400'000); });
    ASSERT_GT(holder, 0);

    struct sigaction action {};
    action.sa_handler = ignoreAlarm;
    action.sa_flags = 0;  // no SA_RESTART: flock returns EINTR
    struct sigaction previous {};
    sigaction(SIGALRM, &action, &previous);
    // The timer is stopped before the action comes back: on a busy machine
    // the lock may be had before it rings, and SIGALRM's own action would
    // end the test program.
    const testing::ScopeExit restored([&] {
        const itimerval stopped{};
        setitimer(ITIMER_REAL, &stopped, nullptr);
        sigaction(SIGALRM, &previous, nullptr);
    });
    // The interval stays zero, so the timer rings once and does not repeat.
    itimerval timer{};
    timer.it_value.tv_usec = 100'000;
    setitimer(ITIMER_REAL, &timer, nullptr);

    bool ran = false;
    // The interrupted wait must be taken up again: the body runs once the child lets go, and no
    // error comes out.
    EXPECT_NO_THROW(ProjectLock::withLock(package, [&] { ran = true; }));
    EXPECT_TRUE(ran);

    int status = 0;
    waitpid(holder, &status, 0);
}

}  // namespace
}  // namespace kelto
