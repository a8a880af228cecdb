#include "KeltoKit/Platform/Process/FreedMemory.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "KeltoKit/Platform/Files/FileDescriptor.hpp"

namespace kelto {
namespace {

// Blocks up to this size come from the heap and return to it; larger ones
// are mapped on their own and go back to the system as they are freed.
// Fixed from the start instead of glibc's own threshold, which grows to the
// largest block freed so far, up to 32 MiB. A thread's heap spans at most
// 64 MiB and, with `mostKeptFree` above that, never gives back its top
// while work runs: each thread that had decoded a camera photo kept the
// decoder's arrays in its heap (a 48 MP photo's two colour planes of
// coefficients are 24 MB each), and an export on eight threads held
// hundreds of megabytes it no longer used. Pixel buffers never come from
// the heap (LargeBlockPool.hpp), so the blocks mapped here are the few
// large ones of decoders and encoders, whose pages they fill anyway.
constexpr int largestHeapBlock = 4 << 20;
// What the heap keeps free at its top before it gives any of it back: about
// what an export's threads free between two jobs. More keeps the peak of a
// whole export higher for no speed.
constexpr int mostKeptFree = 128 << 20;
// glibc's own starting values of both. Once set by mallopt, glibc no longer
// raises them as large blocks are freed, and no call turns that back on:
// at rest, a block above 128 KiB is mapped and unmapped on its own and the
// heap's top is trimmed as soon as it passes 128 KiB, which is what a
// program at rest wants.
constexpr int startingThreshold = 128 << 10;

// glibc reserves each thread's heap as a span of this size aligned on it:
// twice the largest mmap threshold, on 64-bit systems.
constexpr std::uintptr_t threadHeapSpan = std::uintptr_t{64} << 20;

struct Mapping {
    AddressRange range;
    bool writable = false;
    bool anonymous = false;
    std::string_view name;
};

std::uintptr_t hexadecimal(std::string_view text) {
    std::uintptr_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

std::string_view nextField(std::string_view& line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const std::size_t end = std::min(line.find(' '), line.size());
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

// One line of /proc/PID/maps: "start-end perms offset dev inode   name".
std::optional<Mapping> parsedMapping(std::string_view line) {
    const std::string_view addresses = nextField(line);
    const std::string_view permissions = nextField(line);
    nextField(line);  // offset
    nextField(line);  // device
    const std::string_view inode = nextField(line);
    const std::size_t dash = addresses.find('-');
    if (dash == std::string_view::npos || permissions.size() < 2 || inode.empty()) {
        return std::nullopt;
    }
    const std::size_t nameStart = line.find_first_not_of(' ');
    const std::string_view name =
        nameStart == std::string_view::npos ? std::string_view{} : line.substr(nameStart);
    const AddressRange range{hexadecimal(addresses.substr(0, dash)),
                             hexadecimal(addresses.substr(dash + 1))};
    if (range.end <= range.start) {
        return std::nullopt;
    }
    return Mapping{.range = range,
                   .writable = permissions[0] == 'r' && permissions[1] == 'w',
                   .anonymous = inode == "0",
                   .name = name};
}

// The process's own mappings, or nothing where /proc is not there.
std::string processMaps() {
    const FileDescriptor file(open("/proc/self/maps", O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!file.isOpen()) {
        return text;
    }
    char chunk[16384];
    for (;;) {
        const ssize_t count = read(file.get(), chunk, sizeof chunk);
        if (count > 0) {
            text.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            return text;
        }
    }
}

class GlibcHeap final : public HeapControl {
public:
    void keepFreedMemory() override {
        mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
        mallopt(M_TRIM_THRESHOLD, mostKeptFree);
    }

    void restoreDefaults() override {
        mallopt(M_MMAP_THRESHOLD, startingThreshold);
        mallopt(M_TRIM_THRESHOLD, startingThreshold);
    }

    // Also the pages free inside each thread's heap, not only at its top:
    // an export's threads leave most of what they freed below live blocks.
    //
    // First the heaps stop asking for huge pages. A library may ask for them
    // for the blocks it takes from the heap (x264 does for each of its
    // buffers of 2 MB and more), and the request stays with those addresses
    // once the block is freed: the kernel then fills each 2 MB around any
    // page still in use back up to a whole huge page, taking back, a few
    // seconds later, most of what the trim handed back.
    void giveBackFreePages() override {
        try {
            for (const AddressRange& range : heapMappings(processMaps())) {
                // Only a hint: a mapping gone meanwhile is nothing to undo.
                madvise(reinterpret_cast<void*>(range.start), range.end - range.start,
                        MADV_NOHUGEPAGE);
            }
        } catch (const std::bad_alloc&) {
            // Without the listing the trim still hands back what it can.
        }
        malloc_trim(0);
    }
};

}  // namespace

std::vector<AddressRange> heapMappings(std::string_view processMaps) {
    std::vector<Mapping> mappings;
    std::set<std::uintptr_t> threadHeapStarts;
    while (!processMaps.empty()) {
        const std::size_t end = std::min(processMaps.find('\n'), processMaps.size());
        if (const std::optional<Mapping> mapping = parsedMapping(processMaps.substr(0, end))) {
            mappings.push_back(*mapping);
            if (mapping->anonymous && mapping->writable && mapping->name.empty() &&
                mapping->range.start % threadHeapSpan == 0) {
                threadHeapStarts.insert(mapping->range.start);
            }
        }
        processMaps.remove_prefix(std::min(end + 1, processMaps.size()));
    }
    std::vector<AddressRange> heaps;
    for (const Mapping& mapping : mappings) {
        if (!mapping.anonymous || !mapping.writable) {
            continue;
        }
        const std::uintptr_t spanStart = mapping.range.start - mapping.range.start % threadHeapSpan;
        const bool inThreadHeap = mapping.name.empty() && threadHeapStarts.contains(spanStart) &&
                                  mapping.range.end - spanStart <= threadHeapSpan;
        if (mapping.name == "[heap]" || inThreadHeap) {
            heaps.push_back(mapping.range);
        }
    }
    return heaps;
}

void limitThreadHeaps() {
    mallopt(M_ARENA_MAX, threadHeapLimit);
}

HeapControl& glibcHeap() {
    // Never destroyed: a burst may end while the program ends.
    static GlibcHeap* const heap = std::make_unique<GlibcHeap>().release();
    return *heap;
}

}  // namespace kelto
