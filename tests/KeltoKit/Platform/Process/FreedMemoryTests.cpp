#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "KeltoKit/Platform/Process/ParallelLoop.hpp"

namespace kelto {
namespace {

// glibc maps every block above its threshold afresh and unmaps it when
// freed; the threshold starts at 128 KiB and rises only as such blocks are
// freed. Once a process has run a parallel loop, a block of 24 MiB comes from
// the heap and stays with it.
TEST(FreedMemory, AfterAParallelLoopLargeBlocksComeFromTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer has an allocator of its own.";
#else
    forEachInParallel(1, [](std::size_t) {});
    constexpr std::size_t size = std::size_t{24} << 20;
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    void* block = std::malloc(size);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 4096);
    const std::size_t mappedWhileHeld = mallinfo2().hblkhd;
    std::free(block);
    EXPECT_LT(mappedWhileHeld - mappedBefore, size);
#endif
}

}  // namespace
}  // namespace kelto
