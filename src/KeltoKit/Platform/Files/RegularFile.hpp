#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"

namespace kelto {

// A regular file open for reading at any position. Opening never blocks and
// never reads from anything else: a folder opens fine on Linux and fails only
// on read, and a FIFO without a writer would stall the thread forever, so both
// are refused, like devices and sockets, before a byte is read.
class RegularFile {
public:
    enum class OpenFailure {
        missing,     // nothing at the path
        notRegular,  // a folder, FIFO, device or socket
        unreadable,  // there, but it cannot be opened (permissions, say)
    };

    static std::variant<RegularFile, OpenFailure> open(const std::filesystem::path& path);

    // The size when the file was opened.
    std::uint64_t size() const { return size_; }

    // Reads up to `buffer.size()` bytes from `offset`. Returns how many were
    // read: fewer only at the end of the file or when reading fails, which
    // the decoders treat alike (the data ends early).
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> buffer) const noexcept;

    // The whole file, or absent when it is larger than `limit` or cannot be
    // read whole.
    std::optional<std::vector<std::uint8_t>> readAll(std::uint64_t limit) const;

private:
    RegularFile(FileDescriptor descriptor, std::uint64_t size)
        : descriptor_(std::move(descriptor)), size_(size) {}

    FileDescriptor descriptor_;
    std::uint64_t size_ = 0;
};

}  // namespace kelto
