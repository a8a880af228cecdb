#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {

// glibc's heap as bursts of work set it. While a burst runs, the heap keeps
// the memory the process frees for its next allocations instead of handing
// it back to the system at once: in one address space shared by many
// threads, each page handed back and taken again stalls the other threads'
// page faults and flushes their TLBs, a cost that eight threads of one export
// pay and eight single-threaded processes do not. Once the last burst ends,
// glibc's starting settings come back and every free page is handed back.
HeapControl& glibcHeap();

// At most this many heaps serve all the process's threads.
constexpr int threadHeapLimit = 2;

// Has glibc share its heaps among the threads, `threadHeapLimit` at most,
// instead of one per thread that ever contended (up to eight per core). A
// thread's heap keeps what its thread freed last at its top until that
// thread frees again, and malloc_trim hands back only the main heap's top:
// the idle threads of a finished export kept a heap each, most of a server's
// memory at rest. Pixel buffers, the large blocks, do not come from the heap
// (LargeBlockPool.hpp), so the threads seldom wait for a shared one. Called
// first thing in main, before any thread is started: the heaps made before
// stay.
void limitThreadHeaps();

// A span of the process's addresses, [start, end).
struct AddressRange {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;

    bool operator==(const AddressRange&) const = default;
};

// The writable mappings of glibc's heaps in a listing of /proc/PID/maps: the
// main heap ("[heap]") and those inside the span of each thread's heap, which
// glibc reserves whole and aligns on its size (64 MiB), its first mapping
// starting the span.
std::vector<AddressRange> heapMappings(std::string_view processMaps);

}  // namespace kelto
