#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>

#include <barrier>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/Process/FreedMemory.hpp"
#include "KeltoKit/Platform/Process/ParallelLoop.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {
namespace {

// AddressSanitizer has an allocator of its own, which these settings do not
// reach.
#if !defined(__SANITIZE_ADDRESS__)
// A buffer of a few megabytes: a decoder's rows, an encoder's tables.
constexpr std::size_t middleBlock = std::size_t{2} << 20;
// One of a decoder's arrays for a camera photo: the coefficients of one
// colour plane of a 48 MP JPEG.
constexpr std::size_t decoderBlock = std::size_t{24} << 20;

std::string processFile(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// How many heaps glibc has made: the main one and one per arena of threads.
int heapCount() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    malloc_info(0, stream);
    std::fclose(stream);
    const std::string report(text, size);
    std::free(text);
    int count = 0;
    for (std::size_t at = report.find("<heap nr="); at != std::string::npos;
         at = report.find("<heap nr=", at + 1)) {
        ++count;
    }
    return count;
}

// Whether a mapping of the heap asks the kernel for huge pages.
bool heapAsksForHugePages() {
    const std::vector<AddressRange> heaps = heapMappings(processFile("/proc/self/maps"));
    std::istringstream smaps(processFile("/proc/self/smaps"));
    std::uintptr_t start = 0;
    for (std::string line; std::getline(smaps, line);) {
        if (const std::size_t dash = line.find('-');
            dash != std::string::npos && line.find(' ') > dash && std::isxdigit(line[0])) {
            start = std::stoull(line.substr(0, dash), nullptr, 16);
        } else if (line.starts_with("VmFlags:") && line.find(" hg") != std::string::npos) {
            for (const AddressRange& heap : heaps) {
                if (start >= heap.start && start < heap.end) {
                    return true;
                }
            }
        }
    }
    return false;
}

// How many bytes of a block of `size` glibc maps on its own rather than
// taking from the heap.
std::size_t mappedFor(std::size_t size) {
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    void* block = std::malloc(size);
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
// of a few megabytes comes from the heap and stays with it, while one the
// size of a decoder's arrays is still mapped on its own, so that freeing it
// hands it back instead of leaving it in that thread's heap; once the burst
// is over, both are mapped on their own.
TEST(FreedMemory, BlocksOfAFewMegabytesComeFromTheHeapOnlyWhileABurstOfWorkRuns) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer has an allocator of its own.";
#else
    const auto duringWork = [] {
        EXPECT_LT(mappedFor(middleBlock), middleBlock);
        EXPECT_GE(mappedFor(decoderBlock), decoderBlock);
    };
    {
        const WorkBurst burst;
        forEachInParallel(1, [&](std::size_t) { duringWork(); });
        duringWork();
    }
    EXPECT_GE(mappedFor(middleBlock), middleBlock);
    EXPECT_GE(mappedFor(decoderBlock), decoderBlock);
#endif
}

// Threads started once the limit is set share its few heaps, instead of one
// each; run in a process of its own, whose heaps are all made after the call.
TEST(FreedMemory, ThreadsStartedAfterTheLimitShareItsFewHeaps) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer has an allocator of its own.";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            limitThreadHeaps();
            constexpr int threadCount = 8;
            // All hold a block at once, so that none can take another's heap.
            std::barrier allHolding(threadCount);
            std::vector<std::thread> threads;
            for (int index = 0; index < threadCount; ++index) {
                threads.emplace_back([&allHolding] {
                    void* block = std::malloc(4096);
                    allHolding.arrive_and_wait();
                    std::free(block);
                });
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
            std::exit(heapCount() <= threadHeapLimit ? 0 : heapCount());
        },
        testing::ExitedWithCode(0), "");
#endif
}

// A library may ask for huge pages for a block it takes from the heap, as
// x264 does for its buffers. The request outlives the block, and the kernel
// would fill the trimmed pages around the heap's live ones back up; the end
// of the work takes it back from the whole heap.
TEST(FreedMemory, TheHeapAsksForNoHugePagesOnceABurstOfWorkEnds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer has an allocator of its own.";
#else
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    bool asked = false;
    {
        const WorkBurst burst;
        std::thread([&asked] {
            void* block = memalign(hugePage, 2 * hugePage);
            ASSERT_NE(block, nullptr);
            asked = madvise(block, 2 * hugePage, MADV_HUGEPAGE) == 0;
            std::memset(block, 1, 2 * hugePage);
            std::free(block);
        }).join();
        if (!asked || !heapAsksForHugePages()) {
            GTEST_SKIP() << "This kernel keeps no huge pages.";
        }
    }
    EXPECT_FALSE(heapAsksForHugePages());
#endif
}

// The main heap and every mapping inside a thread's heap's span are the
// heap's; a block mapped on its own, a file, a stack and what is not
// writable are not.
TEST(FreedMemory, TheHeapsMappingsAreTheMainHeapAndThoseInsideAThreadHeapsSpan) {
    const std::string maps =
        "55d0a0000000-55d0a0400000 r-xp 00000000 08:01 1234   /usr/bin/kelto\n"
        "55d0a2000000-55d0a2800000 rw-p 00000000 00:00 0      [heap]\n"
        "7f0004000000-7f0004200000 rw-p 00000000 00:00 0 \n"
        "7f0004200000-7f0004600000 rw-p 00000000 00:00 0 \n"
        "7f0004600000-7f0008000000 ---p 00000000 00:00 0 \n"
        "7f0008200000-7f0009000000 rw-p 00000000 00:00 0 \n"
        "7f000c000000-7f000c100000 rw-p 00000000 08:01 99     /tmp/mapped.bin\n"
        "7f0010000000-7f0014400000 rw-p 00000000 00:00 0 \n"
        "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0      [stack]\n"
        "not a mapping\n";
    const std::vector<AddressRange> expected = {
        {0x55d0a2000000, 0x55d0a2800000},
        {0x7f0004000000, 0x7f0004200000},
        {0x7f0004200000, 0x7f0004600000},
    };
    EXPECT_EQ(heapMappings(maps), expected);
    EXPECT_TRUE(heapMappings("").empty());
}

}  // namespace
}  // namespace kelto
