#include "KeltoKit/Store/ActivityLog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/Files/PendingFile.hpp"
#include "KeltoKit/Platform/UUID.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace {

// The non-empty pieces between line feeds; a last piece without a line feed
// counts as a line.
std::vector<std::string_view> nonEmptyLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view line = bytes.substr(0, end);
        if (!line.empty()) {
            lines.push_back(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// True when the file is empty or ends in a line feed, so that a new line
// starts on a line of its own; a line torn by an earlier failed write must not
// swallow the next event.
bool endsCleanly(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || info.st_size == 0) {
        return true;
    }
    char last = '\n';
    return pread(descriptor, &last, 1, info.st_size - 1) != 1 || last == '\n';
}

// The byte offset at which code point `index` starts (counting from 0), or
// the text's size when it has no more code points.
std::size_t codePointStart(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        if ((static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80 && seen++ == index) {
            return offset;
        }
    }
    return text.size();
}

// The text cut to `textLimit` code points, the last of them "…". The cut
// falls at the end of a user-perceived character where one ends before it,
// so that an accent or an emoji sequence is not split; a single character
// longer than the limit (a letter under a thousand marks) is cut anyway.
std::string capped(std::string_view text) {
    constexpr std::size_t limit = ActivityLog::textLimit;
    const std::size_t whole = codePointStart(text, limit);
    if (whole == text.size()) {
        return std::string(text);
    }
    // A grapheme break before the cut depends only on what precedes it and
    // the one code point after it, which `whole` still includes.
    const std::size_t cut = codePointStart(text, limit - 1);
    std::size_t kept = 0;
    for (const std::string_view grapheme : Unicode::graphemes(text.substr(0, whole))) {
        const std::size_t end =
            static_cast<std::size_t>(grapheme.data() - text.data()) + grapheme.size();
        if (end > cut) {
            break;
        }
        kept = end;
    }
    return std::string(text.substr(0, kept == 0 ? cut : kept)) + "…";
}

ActivityEvent withCappedTexts(ActivityEvent event) {
    for (std::string* text : {&event.id, &event.agent, &event.tool, &event.summary}) {
        *text = capped(*text);
    }
    for (std::optional<std::string>* text :
         {&event.slide, &event.target, &event.locale, &event.error}) {
        if (*text) {
            **text = capped(**text);
        }
    }
    return event;
}

// The bytes of the file from `begin` to `end`; fewer when reading fails or
// the file ends early.
std::string readRange(int descriptor, std::uint64_t begin, std::uint64_t end) {
    std::string bytes(end - begin, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = pread(descriptor, bytes.data() + filled, bytes.size() - filled,
                                  static_cast<off_t>(begin + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// The bytes from `begin` to `end`, or, when that is more than `tailBound`,
// only the lines that start within the last `tailBound` bytes; `begin` moves
// to where the returned bytes start. So a read of a huge file costs no more
// than one of a compacted one. A failed or short read gives fewer bytes, and
// then `begin` plus their count falls short of `end`.
std::string readTail(int descriptor, std::uint64_t& begin, std::uint64_t end) {
    const bool cut = end - begin > ActivityLog::tailBound;
    if (cut) {
        // One byte more than the tail: a line feed there means the tail's
        // first byte starts a line, which is then kept.
        begin = end - ActivityLog::tailBound - 1;
    }
    std::string bytes = readRange(descriptor, begin, end);
    if (cut) {
        const std::size_t lineFeed = bytes.find('\n');
        const std::size_t partial = lineFeed == std::string::npos ? bytes.size() : lineFeed + 1;
        bytes.erase(0, partial);
        begin += partial;
    }
    return bytes;
}

// The identity of the open file: device, inode and birth time; the offset is
// left at 0. Absent when the file cannot be examined, and when it is no
// regular file: a FIFO would stall the reader, a device might never end.
std::optional<ActivityLog::Cursor> identity(int descriptor, std::uint64_t& size) {
    struct statx info {};
    if (statx(descriptor, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 ||
        !S_ISREG(info.stx_mode)) {
        return std::nullopt;
    }
    size = info.stx_size;
    ActivityLog::Cursor cursor;
    cursor.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    cursor.inode = info.stx_ino;
    if (info.stx_mask & STATX_BTIME) {
        cursor.birthNanoseconds =
            info.stx_btime.tv_sec * std::int64_t{1'000'000'000} + info.stx_btime.tv_nsec;
    }
    return cursor;
}

}  // namespace

void ActivityLog::append(const ActivityEvent& event) const {
    struct stat folder {};
    if (stat(url_.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return;
    }
    std::string line;
    try {
        line = JSONCoding<ActivityEvent>::encodeLine(withCappedTexts(event));
    } catch (const nlohmann::json::type_error&) {
        return;  // text that is not UTF-8 cannot be logged
    } catch (const std::runtime_error&) {
        return;  // ICU could not segment a text to cut it
    }
    line += '\n';

    // A link is never followed: in a package cloned from someone else it
    // could lead to any file of the user's.
    const FileDescriptor file(
        open(url_.c_str(),
             O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0644));
    struct stat opened {};
    if (!file.isOpen() || fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return;  // a FIFO in its place would fill and then stall every writer
    }
    if (!endsCleanly(file.get())) {
        line.insert(line.begin(), '\n');
    }
    if (!writeAll(file.get(), line)) {
        return;
    }
    compactIfNeeded(file.get());
}

// The tail is read through the descriptor the append wrote to, and the
// result renamed over the log's own entry, so that neither follows a link
// put in the log's place meanwhile.
void ActivityLog::compactIfNeeded(int descriptor) const {
    struct stat opened {};
    if (fstat(descriptor, &opened) != 0 ||
        static_cast<std::uint64_t>(opened.st_size) <= sizeBound) {
        return;
    }
    struct stat entry {};
    if (lstat(url_.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode) ||
        entry.st_dev != opened.st_dev || entry.st_ino != opened.st_ino) {
        return;  // a link now, or a file that replaced this one and is compacted by its writer
    }
    const auto size = static_cast<std::uint64_t>(opened.st_size);
    std::uint64_t begin = 0;
    const std::string bytes = readTail(descriptor, begin, size);
    if (begin + bytes.size() != size) {
        return;  // a partial read must not pass for the whole tail
    }
    const std::vector<std::string_view> lines = nonEmptyLines(bytes);
    const std::size_t first = lines.size() > keptLines ? lines.size() - keptLines : 0;
    std::string kept;
    for (std::size_t index = first; index < lines.size(); ++index) {
        kept += lines[index];
        kept += '\n';
    }

    const std::filesystem::path temporary =
        url_.parent_path() / ("." + url_.filename().string() + "." + makeUUID() + ".tmp");
    FileDescriptor replacement(
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!replacement.isOpen()) {
        return;
    }
    PendingFile pending(temporary);
    if (fchmod(replacement.get(), opened.st_mode & 07777) != 0 ||
        !writeAll(replacement.get(), kept) || fsync(replacement.get()) != 0 ||
        replacement.close() != 0) {
        return;  // the old file stays; the next append tries again
    }
    try {
        pending.commit(url_);
    } catch (const std::system_error&) {
        // As above.
    }
}

ActivityLog::ReadResult ActivityLog::read() const {
    return read(Cursor{});
}

ActivityLog::ReadResult ActivityLog::read(const Cursor& from) const {
    const FileDescriptor file(
        open(url_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!file.isOpen()) {
        return {};
    }
    std::uint64_t size = 0;
    const std::optional<Cursor> current = identity(file.get(), size);
    if (!current) {
        return {};
    }
    Cursor start = *current;
    const bool sameFile = from.device == start.device && from.inode == start.inode &&
                          from.birthNanoseconds == start.birthNanoseconds;
    start.offset = sameFile && size >= from.offset ? from.offset : 0;
    if (size <= start.offset) {
        return {{}, start};
    }

    const std::string bytes = readTail(file.get(), start.offset, size);
    const std::size_t lastLineFeed = bytes.rfind('\n');
    if (lastLineFeed == std::string::npos) {
        return {{}, start};
    }

    const std::string_view complete = std::string_view(bytes).substr(0, lastLineFeed + 1);
    ReadResult result{{}, start};
    for (std::string_view line : nonEmptyLines(complete)) {
        try {
            result.events.push_back(decodeJSON<ActivityEvent>(line));
        } catch (const DecodingError&) {
            // Not an event: skipped, but consumed like any other line.
        }
    }
    result.cursor.offset = start.offset + complete.size();
    return result;
}

}  // namespace kelto
