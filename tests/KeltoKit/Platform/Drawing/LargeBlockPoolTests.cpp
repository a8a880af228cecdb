#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Drawing/LargeBlockPool.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {
namespace {

constexpr std::size_t megabyte = std::size_t{1} << 20;

bool zeroed(const LargeBlockPool::Block& block, std::size_t bytes) {
    return std::all_of(block.bytes, block.bytes + bytes, [](std::uint8_t byte) { return byte == 0; });
}

// A kept block serves a request of its size, or of one it is at most a
// quarter larger than, and comes back with the bytes asked for zeroed; other
// sizes get a block of their own.
TEST(LargeBlockPool, AKeptBlockServesRequestsOfAboutItsSizeZeroed) {
    struct Case {
        std::size_t asked;
        bool reused;
    };
    const std::size_t size = 8 * megabyte;
    const std::vector<Case> cases = {
        {size, true},
        {size - 100, true},
        {size - size / 5, true},
        {size - size / 4, false},
        {size + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        LargeBlockPool pool(64 * megabyte);
        const LargeBlockPool::Block first = pool.take(size);
        EXPECT_EQ(first.size, size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.bytes) % 4096, 0U);
        std::memset(first.bytes, 0xAB, first.size);
        pool.give(first);
        EXPECT_EQ(pool.keptBytes(), size);

        const LargeBlockPool::Block second = pool.take(c.asked);
        EXPECT_EQ(second.bytes == first.bytes, c.reused);
        EXPECT_GE(second.size, c.asked);
        EXPECT_TRUE(zeroed(second, c.asked));
        EXPECT_EQ(pool.keptBytes(), c.reused ? 0 : size);
        pool.give(second);
    }
}

// A burst of work may fill the process's pool to its whole budget; once the
// last burst ends the pool keeps its budget at rest, and blocks freed at rest
// never raise it past that.
TEST(LargeBlockPool, TheSharedPoolKeepsItsRestingBudgetOnceTheWorkEnds) {
    LargeBlockPool& pool = LargeBlockPool::shared();
    const std::size_t block = 24 * megabyte;
    const auto takeAndGive = [&](int count) {
        std::vector<LargeBlockPool::Block> taken;
        for (int index = 0; index < count; ++index) {
            // Sizes far apart, so that none is served by another's block.
            taken.push_back(pool.take(block + static_cast<std::size_t>(index) * block / 2));
        }
        for (const LargeBlockPool::Block& each : taken) {
            pool.give(each);
        }
    };
    {
        const WorkBurst burst;
        takeAndGive(3);
        EXPECT_GT(pool.keptBytes(), LargeBlockPool::sharedRestingLimit);
    }
    EXPECT_LE(pool.keptBytes(), LargeBlockPool::sharedRestingLimit);
    takeAndGive(3);
    EXPECT_LE(pool.keptBytes(), LargeBlockPool::sharedRestingLimit);
}

// The kept blocks stay within the budget: the block freed longest ago
// leaves first, and one larger than the budget is never kept.
TEST(LargeBlockPool, KeptBlocksStayWithinTheBudgetOldestLeavingFirst) {
    LargeBlockPool pool(10 * megabyte);
    const LargeBlockPool::Block a = pool.take(4 * megabyte);
    const LargeBlockPool::Block b = pool.take(4 * megabyte);
    const LargeBlockPool::Block c = pool.take(3 * megabyte);
    const LargeBlockPool::Block huge = pool.take(11 * megabyte);
    pool.give(a);
    pool.give(b);
    EXPECT_EQ(pool.keptBytes(), 8 * megabyte);
    pool.give(c);  // a leaves
    EXPECT_EQ(pool.keptBytes(), 7 * megabyte);
    pool.give(huge);
    EXPECT_EQ(pool.keptBytes(), 7 * megabyte);

    const LargeBlockPool::Block again = pool.take(4 * megabyte);
    EXPECT_EQ(again.bytes, b.bytes);
    pool.give(again);
}

// Threads take and give at once: no block is handed to two of them, and the
// budget holds.
TEST(LargeBlockPool, ThreadsNeverShareABlock) {
    LargeBlockPool pool(24 * megabyte);
    std::vector<std::thread> threads;
    std::vector<int> clashes(8, 0);
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&, thread] {
            const auto mark = static_cast<std::uint8_t>(thread + 1);
            for (int round = 0; round < 200; ++round) {
                const std::size_t bytes = (1 + static_cast<std::size_t>(round % 3)) * megabyte;
                const LargeBlockPool::Block block = pool.take(bytes);
                if (!zeroed(block, bytes)) {
                    ++clashes[static_cast<std::size_t>(thread)];
                }
                std::memset(block.bytes, mark, bytes);
                std::this_thread::yield();
                if (std::any_of(block.bytes, block.bytes + bytes,
                                [mark](std::uint8_t byte) { return byte != mark; })) {
                    ++clashes[static_cast<std::size_t>(thread)];
                }
                pool.give(block);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(clashes, std::vector<int>(8, 0));
    EXPECT_LE(pool.keptBytes(), 24 * megabyte);
}

// Pixel buffers of a megabyte and more go back to the shared pool when
// freed, and the next buffer of their size reuses the block, zeroed.
TEST(LargeBlockPool, LargePixelBuffersAreReusedZeroed) {
    LargeBlockPool& pool = LargeBlockPool::shared();
    const std::uint8_t* first = nullptr;
    {
        PixelBuffer buffer(1000, 700, PixelFormat::argb32);
        first = buffer.data();
        std::memset(buffer.data(), 0x5C, buffer.stride() * 700);
        const std::size_t before = pool.keptBytes();
        {
            const PixelBuffer gone = std::move(buffer);
        }
        EXPECT_GT(pool.keptBytes(), before);
    }
    const PixelBuffer again(1000, 700, PixelFormat::argb32);
    EXPECT_EQ(again.data(), first);
    for (int y : {0, 350, 699}) {
        const std::uint8_t* row = again.row(y);
        EXPECT_TRUE(std::all_of(row, row + again.stride(), [](std::uint8_t b) { return b == 0; }))
            << y;
    }
}

// The flags the kernel lists for the mapping that holds `address`.
std::string mappingFlags(const void* address) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= wanted && wanted < end;
        } else if (inside && line.starts_with("VmFlags:")) {
            return line + " ";
        }
    }
    return {};
}

// A fresh block of a huge page or more starts on a huge page's edge and
// asks the kernel for huge pages, so that writing it faults once a huge
// page instead of once every 4 KB; a smaller block is mapped as it was.
TEST(LargeBlockPool, FreshBlocksOfAHugePageOrMoreAskForHugePages) {
    std::ifstream hugePageSize("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    std::size_t huge = 0;
    if (!(hugePageSize >> huge) || huge == 0) {
        GTEST_SKIP() << "This kernel has no transparent huge pages.";
    }
    struct Case {
        std::size_t bytes;
        bool asks;
    };
    const std::vector<Case> cases = {
        {huge - 4096, false},
        {huge, true},
        {std::size_t{1290} * 2796 * 4, true},  // a phone slide, not a whole number of huge pages
        {7 * huge + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        LargeBlockPool pool(64 * megabyte);
        const LargeBlockPool::Block block = pool.take(c.bytes);
        const std::string flags = mappingFlags(block.bytes);
        ASSERT_FALSE(flags.empty());
        EXPECT_EQ(flags.find(" hg ") != std::string::npos, c.asks) << flags;
        if (c.asks) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % huge, 0U);
        }
        EXPECT_TRUE(zeroed(block, c.bytes));
        std::memset(block.bytes, 0x7F, block.size);
        pool.give(block);
    }
}

}  // namespace
}  // namespace kelto
