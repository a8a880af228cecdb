#include "KeltoKit/Platform/Process/FreedMemory.hpp"

#include <malloc.h>

#include <mutex>

namespace kelto {
namespace {

// Blocks up to this size come from the heap and return to it; only larger
// ones, rare, are mapped and unmapped each time. glibc's own threshold
// follows the largest block freed so far, up to 32 MiB, and unmaps every
// block above it.
constexpr int largestHeapBlock = 256 << 20;
// What the heap keeps free at its top before it gives any of it back: about
// what an export's threads free between two jobs, well below the program's
// peak.
constexpr int mostKeptFree = 512 << 20;

}  // namespace

void keepFreedMemoryForReuse() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
        mallopt(M_TRIM_THRESHOLD, mostKeptFree);
    });
}

}  // namespace kelto
