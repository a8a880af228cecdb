#include "KeltoKit/Store/ActivityLog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "KeltoKit/Platform/AtomicFile.hpp"
#include "KeltoKit/Platform/FileDescriptor.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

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
        line = JSONCoding<ActivityEvent>::encodeLine(event);
    } catch (const nlohmann::json::type_error&) {
        return;  // text that is not UTF-8 cannot be logged
    }
    line += '\n';

    const FileDescriptor file(
        open(url_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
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
    compactIfNeeded();
}

void ActivityLog::compactIfNeeded() const {
    struct stat info {};
    if (stat(url_.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) <= sizeBound) {
        return;
    }
    try {
        const std::string bytes = AtomicFile::read(url_);
        const std::vector<std::string_view> lines = nonEmptyLines(bytes);
        const std::size_t first = lines.size() > keptLines ? lines.size() - keptLines : 0;
        std::string kept;
        for (std::size_t index = first; index < lines.size(); ++index) {
            kept += lines[index];
            kept += '\n';
        }
        AtomicFile::write(url_, kept);
    } catch (const std::system_error&) {
        // The old file stays; the next append tries again.
    } catch (const KeltoError&) {
        // Not a file that can be read whole; it stays as it is.
    }
}

ActivityLog::ReadResult ActivityLog::read() const {
    return read(Cursor{});
}

ActivityLog::ReadResult ActivityLog::read(const Cursor& from) const {
    const FileDescriptor file(open(url_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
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
    // Appends keep the file near `sizeBound`; anything vastly larger was not
    // written by Kelto, and reading it whole could exhaust memory.
    if (size - start.offset > AtomicFile::defaultReadLimit) {
        return {};
    }

    std::string bytes(size - start.offset, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = pread(file.get(), bytes.data() + filled, bytes.size() - filled,
                                  static_cast<off_t>(start.offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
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
