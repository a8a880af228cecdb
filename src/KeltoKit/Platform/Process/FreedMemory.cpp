#include "KeltoKit/Platform/Process/FreedMemory.hpp"

#include <malloc.h>

#include <memory>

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
// glibc's own starting values of both. Once set by mallopt, glibc no longer
// raises them as large blocks are freed, and no call turns that back on:
// at rest, a block above 128 KiB is mapped and unmapped on its own and the
// heap's top is trimmed as soon as it passes 128 KiB, which is what a
// program at rest wants.
constexpr int startingThreshold = 128 << 10;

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
    void giveBackFreePages() override { malloc_trim(0); }
};

}  // namespace

HeapControl& glibcHeap() {
    // Never destroyed: a burst may end while the program ends.
    static GlibcHeap* const heap = std::make_unique<GlibcHeap>().release();
    return *heap;
}

}  // namespace kelto
