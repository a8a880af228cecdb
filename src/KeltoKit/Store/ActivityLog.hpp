#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "KeltoKit/Store/ActivityEvent.hpp"

namespace kelto {

// The package's `.activity.jsonl`: one event per line, appended by the MCP
// server and read by the editor, the only way the two programs talk. Both
// sides are best effort: a tool call never fails because its activity was not
// recorded, and a reader takes what it can.
class ActivityLog {
public:
    // Where a reader stopped. The file's identity is part of it: compaction
    // replaces the file, and an offset into the old one means nothing in the
    // new one even after it has grown past that offset. File systems reuse the
    // inode number of a deleted file at once, so the file's birth time (where
    // the file system records one) tells the new file from the old one.
    struct Cursor {
        std::uint64_t offset = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t birthNanoseconds = 0;

        bool operator==(const Cursor&) const = default;
    };

    struct ReadResult {
        std::vector<ActivityEvent> events;
        Cursor cursor;
    };

    // The file grows to this many bytes before the next append cuts it to
    // its last `keptLines` lines.
    static constexpr std::uint64_t sizeBound = 262'144;
    static constexpr std::size_t keptLines = 200;
    // Compaction keeps, and a read takes, at most this many bytes from the
    // end of the file, so a log that has somehow grown huge still shrinks
    // and still shows its newest events; a line that starts before them is
    // left out.
    static constexpr std::uint64_t tailBound = 4 * sizeBound;
    // Each text of an event is cut to this many characters, "…" included,
    // so that a call's line stays small however long its arguments are.
    static constexpr std::size_t textLimit = 256;

    // The log's name in the package's folder.
    static constexpr std::string_view fileName = ".activity.jsonl";

    explicit ActivityLog(const std::filesystem::path& root) : url_(root / fileName) {}

    const std::filesystem::path& url() const { return url_; }

    // Adds the event as one line at the end, then compacts the file when it
    // has grown past the bound. Anything but a regular file at `url`, a
    // symbolic link included, is left alone and the event dropped: a package
    // from someone else may link its log to a file of the user's. Never fails
    // towards the caller.
    void append(const ActivityEvent& event) const;

    // The events of the complete lines after the cursor, and the cursor just
    // past the last complete line. A default cursor reads from the start.
    // Lines that do not decode are skipped, and a link at `url` reads as no
    // file. Never fails towards the caller.
    ReadResult read(const Cursor& from) const;
    ReadResult read() const;

private:
    void compactIfNeeded(int descriptor) const;

    std::filesystem::path url_;
};

}  // namespace kelto
