#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "KeltoKit/Platform/Process/ParallelLoop.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {
namespace {

// AddressSanitizer has an allocator of its own, which these settings do not
// reach.
#if !defined(__SANITIZE_ADDRESS__)
constexpr std::size_t largeBlock = std::size_t{24} << 20;

// How many bytes of a large block glibc maps on its own rather than taking
// from the heap.
std::size_t mappedForALargeBlock() {
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    void* block = std::malloc(largeBlock);
    EXPECT_NE(block, nullptr);
    std::memset(block, 1, 4096);
    const std::size_t mappedWhileHeld = mallinfo2().hblkhd;
    std::free(block);
    return mappedWhileHeld - mappedBefore;
}
#endif

// glibc maps every block above its threshold afresh and unmaps it when
// freed; the threshold starts at 128 KiB and rises only as such blocks are
// freed. While a burst of work runs, on any of its loop's threads, a block
// of 24 MiB comes from the heap and stays with it; once the burst is over,
// such a block is mapped on its own again, so that freeing it hands it back.
TEST(FreedMemory, LargeBlocksComeFromTheHeapOnlyWhileABurstOfWorkRuns) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer has an allocator of its own.";
#else
    {
        const WorkBurst burst;
        forEachInParallel(1, [](std::size_t) { EXPECT_LT(mappedForALargeBlock(), largeBlock); });
        EXPECT_LT(mappedForALargeBlock(), largeBlock);
    }
    EXPECT_GE(mappedForALargeBlock(), largeBlock);
#endif
}

}  // namespace
}  // namespace kelto
