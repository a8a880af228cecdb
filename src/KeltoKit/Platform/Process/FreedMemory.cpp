#include "KeltoKit/Platform/Process/FreedMemory.hpp"

#include <malloc.h>

#include <mutex>

namespace kelto {
namespace {

// Blocks up to this size come from the heap and return to it: the largest
// glibc itself would come to, fixed from the start instead of unmapping
// every block above the largest one freed so far.
constexpr int largestHeapBlock = 32 << 20;
// What the heap keeps free at its top before it gives any of it back: about
// what an export's threads free between two jobs. More keeps the peak of a
// whole export higher for no speed.
constexpr int mostKeptFree = 128 << 20;

}  // namespace

void keepFreedMemoryForReuse() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
        mallopt(M_TRIM_THRESHOLD, mostKeptFree);
    });
}

}  // namespace kelto
