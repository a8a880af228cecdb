/*
 * Exercises an on-disk log of JSON lines through its two operations, appending an event and
 * reading events back from a cursor. Most tests build a log in a temporary folder, append through
 * the class or write raw bytes beside it, then check the decoded events, the cursor and the bytes
 * on disk. Raw writes stand in for damage and for sizes that would be slow to reach by appending.
 * An append past the size bound compacts the log to its last lines, so the expected ids and counts
 * depend on which lines survive and in what order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "KeltoKit/Store/ActivityLog.hpp"

#include "TestSupport/ChildProcesses.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/ScopeExit.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryFolder;

// The quarter second has an exact binary form, so the time survives the trip through JSON and
// whole events can be compared for equality. The optional fields stay unset, which the exact line
// in the first test relies on.
ActivityEvent event(const std::string& id, const std::string& summary = "Rendered the hero") {
    return ActivityEvent{.id = id,
                         .time = ActivityTime(std::chrono::duration<double>(1765650000.25)),
                         .agent = "Claude",
                         .tool = "render_slide",
                         .phase = ActivityEvent::Phase::started,
                         .summary = summary};
}

using testing::contents;

// Bypasses the log to plant damaged or oversized content. Append mode creates a missing file, and
// the temporary stream closes at the end of the statement, so the bytes are on disk before the
// caller goes on.
void appendRaw(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

std::vector<std::string> ids(const std::vector<ActivityEvent>& events) {
    std::vector<std::string> result;
    for (const ActivityEvent& each : events) {
        result.push_back(each.id);
    }
    return result;
}

TEST(ActivityLog, FirstAppendCreatesOneLineAndReadsBack) {
    TemporaryFolder folder;
    const ActivityLog log(folder.path());
    ActivityEvent full = event("A");
    full.phase = ActivityEvent::Phase::failed;
    full.slide = "hero";
    full.target = "ios.iphone-6.9";
    full.locale = "de-DE";
    full.error = "Image not found: x.png";

    {
        // Permission bits of a new file depend on the process umask. Fixing it at 022 makes the
        // 0644 below predictable, and the inner block restores the old mask before the rest of the
        // test runs.
        const testing::ScopeExit restored([previous = umask(022)] { umask(previous); });
        log.append(event("plain"));
    }
    log.append(full);

    struct stat info {};
    ASSERT_EQ(stat(log.url().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    const std::string bytes = contents(log.url());
    // Pins the key order and shows that unset optional fields are left out of the line instead of
    // being written as null.
    const std::string firstLine = bytes.substr(0, bytes.find('\n'));
    EXPECT_EQ(firstLine,
              R"({"id":"plain","time":1765650000.25,"agent":"Claude","tool":"render_slide",)"
              R"("phase":"started","summary":"Rendered the hero"})");

    const ActivityLog::ReadResult result = log.read();
    ASSERT_EQ(result.events.size(), 2u);
    EXPECT_EQ(result.events[0], event("plain"));
    EXPECT_EQ(result.events[1], full);
    // The last line is complete, so the cursor stands at the end of the file and a read from there
    // finds nothing and returns the same cursor.
    EXPECT_EQ(result.cursor.offset, bytes.size());

    const ActivityLog::ReadResult again = log.read(result.cursor);
    EXPECT_TRUE(again.events.empty());
    EXPECT_EQ(again.cursor, result.cursor);
}

TEST(ActivityLog, NothingIsWrittenWhereItCannotBe) {
    TemporaryFolder folder;
    // The package folder itself does not exist. An append must not create it, and a read reports
    // an empty log at offset 0 instead of failing.
    const ActivityLog missing(folder / "Gone.kelto");
    missing.append(event("A"));
    EXPECT_FALSE(fs::exists(folder / "Gone.kelto"));
    EXPECT_TRUE(missing.read().events.empty());
    EXPECT_EQ(missing.read().cursor.offset, 0u);

    const ActivityLog log(folder.path());
    // The byte C3 opens a two-byte UTF-8 sequence, but a space follows it, so the text is not
    // valid UTF-8. The event is dropped without an exception, and before any file is created.
    EXPECT_NO_THROW(log.append(event("A", "bad \xC3 text")));
    EXPECT_FALSE(fs::exists(log.url()));
}

TEST(ActivityLog, AFIFOOrDeviceInItsPlaceIsNeitherReadNorWritten) {
    TemporaryFolder fifoPackage;
    const ActivityLog fifoLog(fifoPackage.path());
    // Reading a FIFO that has no writer can block, and /dev/zero never reaches an end, so a log
    // that opened either as plain data would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifoLog.url().c_str(), 0600), 0);
    TemporaryFolder devicePackage;
    const ActivityLog deviceLog(devicePackage.path());
    fs::create_symlink("/dev/zero", deviceLog.url());

    for (const ActivityLog* log : {&fifoLog, &deviceLog}) {
        const ActivityLog::ReadResult result = log->read();
        EXPECT_TRUE(result.events.empty());
        EXPECT_EQ(result.cursor, ActivityLog::Cursor{});
        // A FIFO would take appends until its buffer filled, then stall.
        for (int count = 0; count < 2000; ++count) {
            // Each line is 119 bytes with its line feed, so 2000 of them come to 238,000 bytes,
            // well past the 64 KiB a Linux pipe holds by default.
            log->append(event("A"));
        }
    }
    // The FIFO must still be one: an append that put a regular file in its place would also have
    // avoided the stall.
    EXPECT_EQ(fs::status(fifoLog.url()).type(), fs::file_type::fifo);
}

TEST(ActivityLog, ALinkInItsPlaceIsNeitherFollowedNorCompacted) {
    // A log past the bound, where an append would compact what it finds.
    TemporaryFolder outside;
    std::string lines;
    // Adds whole lines until the total first exceeds the bound, so the linked file is valid log
    // content that a read would return and an append would cut down.
    for (int index = 0; lines.size() <= ActivityLog::sizeBound; ++index) {
        lines += JSONCoding<ActivityEvent>::encodeLine(event("secret-" + std::to_string(index)));
        lines += '\n';
    }
    testing::writeText(outside / "profile", lines);

    // The second target does not exist. Opening a dangling link with create permission would make
    // the file it points to, so both an existing and a missing target are tried.
    for (const fs::path& target : {outside / "profile", outside / "missing"}) {
        SCOPED_TRACE(target);
        TemporaryFolder package;
        const ActivityLog log(package.path());
        fs::create_symlink(target, log.url());
        for (int count = 0; count < 3; ++count) {
            log.append(event("A"));
        }
        EXPECT_TRUE(log.read().events.empty());
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two texts
        // larger than the size bound.
        EXPECT_TRUE(contents(outside / "profile") == lines) << "the linked file changed";
        EXPECT_FALSE(fs::exists(outside / "missing"));
        EXPECT_TRUE(fs::is_symlink(log.url()));
        // One entry, the link itself, may remain in the package: no temporary file from a
        // compaction and no second log beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(package.path()), {}), 1);
    }
}

// The limit of 256 counts code points, not bytes: 300 two-byte or four-byte letters both keep 255
// and gain an ellipsis, which makes 256 again. The cut then moves back so that it does not split a
// visible character.
TEST(ActivityLog, EachTextIsCutToTheLimitOnACharacterBoundary) {
    const auto repeated = [](const std::string& piece, std::size_t count) {
        std::string text;
        for (std::size_t index = 0; index < count; ++index) {
            text += piece;
        }
        return text;
    };
    // One visible character made of seven code points: four people and three zero-width joiners.
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    struct Case {
        std::string name;
        std::string text;
        std::string logged;
    };
    // With 254 letters before e and its accent, keeping 255 code points would part the two, so the
    // e goes as well. After 250 letters the same cut would fall inside the family, so all of it
    // goes. A single letter with 1000 accents has no earlier boundary to fall back to; it is cut
    // inside the character, at the letter and 254 accents, instead of leaving nothing.
    const std::vector<Case> cases = {
        {"at the limit", repeated("a", 256), repeated("a", 256)},
        {"one over", repeated("a", 257), repeated("a", 255) + "…"},
        {"two-byte letters", repeated("é", 300), repeated("é", 255) + "…"},
        {"four-byte letters", repeated("\U0001F600", 300), repeated("\U0001F600", 255) + "…"},
        {"accent across the cut", repeated("a", 254) + "e\u0301zzz", repeated("a", 254) + "…"},
        {"emoji sequence across the cut", repeated("a", 250) + family + "bbbbb",
         repeated("a", 250) + "…"},
        {"one character longer than the limit", "a" + repeated("\u0301", 1000),
         "a" + repeated("\u0301", 254) + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const ActivityLog log(folder.path());
        ActivityEvent logged = event("A", c.text);
        // The same text goes into a required and an optional field, since both have to be cut
        // alike.
        logged.error = c.text;
        log.append(logged);
        const std::vector<ActivityEvent> events = log.read().events;
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].summary, c.logged);
        EXPECT_EQ(events[0].error, c.logged);
    }
}

TEST(ActivityLog, HugeArgumentsMakeASmallLine) {
    TemporaryFolder folder;
    const ActivityLog log(folder.path());
    const std::string huge(64 * 1024, 'x');
    const ActivityEvent sent{.id = huge,
                             .agent = huge,
                             .tool = huge,
                             .summary = huge,
                             .slide = huge,
                             .target = huge,
                             .locale = huge,
                             .error = huge};
    log.append(sent);
    // Each cut text is textLimit - 1 one-byte letters and a three-byte ellipsis. With the limit at
    // 256 that is 258 bytes, or 2064 for eight texts, against an allowance of 8 * 272 + 200 =
    // 2376. The slack covers keys, quotes, the time and the phase.
    EXPECT_LT(fs::file_size(log.url()), 8u * (ActivityLog::textLimit + 16) + 200);
    const std::vector<ActivityEvent> events = log.read().events;
    ASSERT_EQ(events.size(), 1u);
    const std::string logged = std::string(ActivityLog::textLimit - 1, 'x') + "…";
    for (const std::string& text :
         {events[0].id, events[0].agent, events[0].tool, events[0].summary, *events[0].slide,
          *events[0].target, *events[0].locale, *events[0].error}) {
        EXPECT_EQ(text, logged);
    }
}

// A log far past any size Kelto lets it reach (a sparse file, so cheap to
// make): a reader still gets its newest events and the next append still cuts
// it down. The padded first line starts exactly where the readable tail does.
TEST(ActivityLog, AHugeLogIsStillReadAndCompactedFromItsTail) {
    TemporaryFolder folder;
    const ActivityLog log(folder.path());
    std::vector<std::string> lines;
    std::size_t tailSize = 0;
    for (int index = 0; index < 300; ++index) {
        lines.push_back(
            JSONCoding<ActivityEvent>::encodeLine(event("line-" + std::to_string(index))));
        // The extra byte is the line feed that is added when the lines are joined.
        tailSize += lines.back().size() + 1;
    }
    // Guards the unsigned subtraction below, which would wrap to a huge padding if the lines were
    // already larger than the tail.
    ASSERT_LT(tailSize, ActivityLog::tailBound);
    // Spaces after the closing brace are legal JSON whitespace, so the first line still decodes
    // while the tail grows to exactly tailBound bytes.
    lines.front() += std::string(ActivityLog::tailBound - tailSize, ' ');
    std::string tail;
    for (const std::string& line : lines) {
        tail += line + "\n";
    }
    ASSERT_EQ(tail.size(), ActivityLog::tailBound);
    const std::uintmax_t gap = std::uintmax_t{512} << 20;
    appendRaw(log.url(), "partial line");
    // Growing the file to 512 MiB fills the space after the partial line with zeros. The line feed
    // written next ends that junk line, so the byte just before the tail is a line feed and line-0
    // counts as whole, not as the remains of a cut line.
    fs::resize_file(log.url(), gap);
    appendRaw(log.url(), "\n" + tail);

    const ActivityLog::ReadResult read = log.read();
    ASSERT_EQ(read.events.size(), 300u);
    EXPECT_EQ(read.events.front().id, "line-0");
    EXPECT_EQ(read.events.back().id, "line-299");
    // The cursor is an offset in the whole file, not in the tail that was read, so it can be
    // passed straight back.
    EXPECT_EQ(read.cursor.offset, fs::file_size(log.url()));
    EXPECT_TRUE(log.read(read.cursor).events.empty());

    log.append(event("new"));
    EXPECT_LT(fs::file_size(log.url()), ActivityLog::sizeBound);
    const std::vector<ActivityEvent> kept = log.read().events;
    ASSERT_EQ(kept.size(), ActivityLog::keptLines);
    // The tail holds 300 lines and the append makes 301. The last 200 are line-101 to line-299,
    // which is 199 lines, and the new one.
    EXPECT_EQ(kept.front().id, "line-101");
    EXPECT_EQ(kept.back().id, "new");
}

TEST(ActivityLog, IncompleteAndInvalidLines) {
    TemporaryFolder folder;
    const ActivityLog log(folder.path());
    log.append(event("A"));
    // Three lines to skip: text that is not JSON, a blank line and an object without most of its
    // fields. The next one is complete but carries an unknown phase. None of them may hide event B
    // behind them.
    appendRaw(log.url(), "not json\n\n{\"id\":\"x\"}\n");
    appendRaw(log.url(),
              R"({"id":"p","time":1,"agent":"a","tool":"t","phase":"paused","summary":"s"})"
              "\n");
    log.append(event("B"));
    const std::string partial = R"({"id":"C","time":1,"agent":"a","tool":"t",)";
    appendRaw(log.url(), partial);

    const ActivityLog::ReadResult first = log.read();
    EXPECT_EQ(ids(first.events), (std::vector<std::string>{"A", "B"}));
    // The cursor stops at the start of the unfinished line. Had it moved to the end of the file,
    // the next read would see just the second half of C and lose the event.
    EXPECT_EQ(first.cursor.offset, contents(log.url()).size() - partial.size());

    appendRaw(log.url(), R"("phase":"finished","summary":"s"})"
                         "\n");
    EXPECT_EQ(ids(log.read(first.cursor).events), std::vector<std::string>{"C"});
}

TEST(ActivityLog, ATornLastLineDoesNotSwallowTheNextEvent) {
    TemporaryFolder folder;
    const ActivityLog log(folder.path());
    log.append(event("A"));
    // Ends without a line feed, as after a write that was cut short. The next append has to start
    // a fresh line; otherwise B would be glued to the fragment and neither would decode.
    appendRaw(log.url(), R"({"id":"torn","ti)");
    log.append(event("B"));
    EXPECT_EQ(ids(log.read().events), (std::vector<std::string>{"A", "B"}));
}

TEST(ActivityLog, CompactsPastTheBoundToTheLastLines) {
    TemporaryFolder folder;
    const ActivityLog log(folder.path());
    const std::string line = JSONCoding<ActivityEvent>::encodeLine(event("P")) + "\n";
    const std::string last = JSONCoding<ActivityEvent>::encodeLine(event("Z")) + "\n";
    // Swapping one event for another must not change the file size, or the arithmetic for the
    // exact bound would be off.
    ASSERT_EQ(line.size(), last.size());

    // Exactly at the bound after the append: left alone.
    const std::size_t lines = ActivityLog::sizeBound / line.size();
    std::string filler;
    for (std::size_t index = 0; index + 1 < lines; ++index) {
        filler += line;
    }
    // A line of spaces fills what remains, less the size of the coming line for Z and this line's
    // own line feed, so filler and Z together are exactly sizeBound bytes.
    filler += std::string(ActivityLog::sizeBound - filler.size() - last.size() - 1, ' ') + "\n";
    appendRaw(log.url(), filler);
    log.append(event("Z"));
    EXPECT_EQ(fs::file_size(log.url()), ActivityLog::sizeBound);

    // The bound is now exceeded. Of the 200 lines kept, the last three are the padding, Z and Y,
    // and the 197 before them are copies of P.
    log.append(event("Y"));
    const std::string bytes = contents(log.url());
    EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')),
              ActivityLog::keptLines);
    const ActivityLog::ReadResult result = log.read();
    EXPECT_EQ(result.events.size(), ActivityLog::keptLines - 1);  // one kept line is the padding
    EXPECT_EQ(result.events.back().id, "Y");
    EXPECT_EQ(result.events[result.events.size() - 2].id, "Z");
}

TEST(ActivityLog, FewLinesOverTheBoundAreKeptWithoutBlanks) {
    TemporaryFolder folder;
    const ActivityLog log(folder.path());
    // One line of x longer than the whole bound, with blank lines around it. Compaction counts
    // lines, not bytes, so it keeps this line even though the file stays over the bound, and drops
    // the empty ones.
    appendRaw(log.url(), "\n\n" + std::string(ActivityLog::sizeBound, 'x') + "\n\n");
    log.append(event("A"));
    const std::string bytes = contents(log.url());
    EXPECT_EQ(bytes.substr(0, 3), "xxx");
    // Two line feeds: one for the x line and one for A.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
}

// About 1.4 kB a line with every text just under the cut.
ActivityEvent bulky(const std::string& id) {
    // Used for the summary and four optional fields, so 1250 bytes of each line are these texts.
    // Staying below 256 keeps them from being shortened, and large lines reach the size bound with
    // few appends.
    const std::string text(250, 'x');
    ActivityEvent result = event(id, text);
    result.slide = result.target = result.locale = result.error = text;
    return result;
}

TEST(ActivityLog, AReaderAfterACompactionMissesNothing) {
    TemporaryFolder folder;
    const ActivityLog log(folder.path());
    for (int index = 0; index < 140; ++index) {
        log.append(bulky("old-" + std::to_string(index)));
    }
    const ActivityLog::ReadResult before = log.read();
    // Fewer than the 200 lines a compaction keeps, so every old event is still there when the
    // cursor is taken.
    ASSERT_EQ(before.events.size(), 140u);

    // Past the bound: the next append compacts to the last 200 lines, a new file.
    for (int index = 0; index < 100; ++index) {
        log.append(bulky("new-" + std::to_string(index)));
    }
    // The replaced file has grown past the old offset again. A reader that looked at the size
    // alone would take the cursor for valid and start in the middle of different content, so this
    // condition makes the test meaningful.
    ASSERT_GT(fs::file_size(log.url()), before.cursor.offset);

    const ActivityLog::ReadResult after = log.read(before.cursor);
    ASSERT_FALSE(after.events.empty());
    EXPECT_EQ(after.events.back().id, "new-99");
    int fresh = 0;
    for (const ActivityEvent& each : after.events) {
        // Old events may be delivered a second time after a compaction, so they are not counted.
        // What must hold is that all 100 new ones arrive.
        fresh += each.id.starts_with("new-");
    }
    EXPECT_EQ(fresh, 100);
}

TEST(ActivityLog, ConcurrentAppendsFromProcessesAllDecode) {
    TemporaryFolder folder;
    const ActivityLog log(folder.path());
    // Six times 50 gives 300 events, more than the 200 lines a compaction keeps, so the total has
    // to stay below the size bound for the counts to hold.
    constexpr int processes = 6;
    constexpr int events = 50;
    testing::runInChildren(processes, [&](int index) {
        for (int count = 0; count < events; ++count) {
            log.append(event(std::to_string(index) + "-" + std::to_string(count)));
        }
    });
    // A writer may see another's line half copied and start its own on a
    // fresh line; the blank line that leaves is harmless, a lost event is not.
    std::istringstream lines(contents(log.url()));
    int nonBlank = 0;
    for (std::string line; std::getline(lines, line);) {
        nonBlank += !line.empty();
    }
    EXPECT_EQ(nonBlank, processes * events);
    // The line count above shows that nothing was lost or joined; this shows that each line is
    // also intact JSON.
    EXPECT_EQ(log.read().events.size(), static_cast<std::size_t>(processes * events));
}

}  // namespace
}  // namespace kelto
