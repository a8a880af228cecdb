#include "KeltoKit/Platform/Drawing/LargeBlockPool.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>

#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {
namespace {

std::size_t pageBytes() {
    static const std::size_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
    }();
    return page;
}

void unmap(const LargeBlockPool::Block& block) {
    munmap(block.bytes, block.size);
}

// The size of the kernel's transparent huge pages, or 0 where it has none.
std::size_t hugePageBytes() {
    static const std::size_t huge = [] {
        std::ifstream file("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
        std::size_t size = 0;
        return file >> size && size > pageBytes() && size % pageBytes() == 0 ? size : 0;
    }();
    return huge;
}

// Zero until written. A pixel buffer is written from end to end, page after
// page: with pages of 4 KB a slide's 14 MB cost 3,500 faults the first time,
// each taking the process's memory map while the other threads of an export
// fault their own buffers. A block of a huge page or more starts on a huge
// page's edge and asks for them, so that it costs a fault every huge page
// (2 MB on x86-64), and
// painting misses the TLB less; where the kernel keeps huge pages only for
// those who ask and has none free, it gives small ones as before. The end of
// the block short of a whole huge page stays in small pages, so nothing past
// the block is ever made resident.
void* mapFresh(std::size_t size) {
    const std::size_t huge = hugePageBytes();
    if (huge == 0 || size < huge || size > std::numeric_limits<std::size_t>::max() - huge) {
        return mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    const std::size_t span = size + huge - pageBytes();
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return MAP_FAILED;
    }
    auto* const first = static_cast<std::uint8_t*>(mapped);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(first);
    const std::size_t head = (huge - address % huge) % huge;
    std::uint8_t* const start = first + head;
    if (head > 0) {
        munmap(first, head);
    }
    if (span - head > size) {
        munmap(start + size, span - head - size);
    }
    // Only a hint: without huge pages the block is as good.
    madvise(start, size, MADV_HUGEPAGE);
    return start;
}

}  // namespace

LargeBlockPool& LargeBlockPool::shared() {
    static LargeBlockPool* const pool = [] {
        LargeBlockPool* const made =
            std::make_unique<LargeBlockPool>(sharedByteLimit, sharedRestingLimit).release();
        WorkBurst::atEnd([made] { made->keepAtMost(sharedRestingLimit); });
        return made;
    }();
    return *pool;
}

LargeBlockPool::LargeBlockPool(std::size_t byteLimit) : LargeBlockPool(byteLimit, byteLimit) {}

LargeBlockPool::LargeBlockPool(std::size_t byteLimit, std::size_t restingLimit)
    : byteLimit_(byteLimit), restingLimit_(std::min(restingLimit, byteLimit)) {}

LargeBlockPool::~LargeBlockPool() {
    for (const Block& block : takeAll()) {
        unmap(block);
    }
}

LargeBlockPool::Block LargeBlockPool::take(std::size_t bytes) {
    const std::size_t page = pageBytes();
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() - page) {
        throw std::bad_alloc();
    }
    const std::size_t size = (bytes + page - 1) / page * page;
    {
        std::unique_lock guard(lock_);
        const auto found = bySize_.lower_bound(size);
        if (found != bySize_.end() && found->first - size <= size / 4) {
            const Block block = *found->second;
            order_.erase(found->second);
            bySize_.erase(found);
            kept_ -= block.size;
            guard.unlock();
            std::memset(block.bytes, 0, bytes);
            return block;
        }
    }
    void* mapped = mapFresh(size);
    if (mapped == MAP_FAILED) {
        // The kept blocks may be what stands in the way.
        for (const Block& block : takeAll()) {
            unmap(block);
        }
        mapped = mapFresh(size);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
    }
    return {static_cast<std::uint8_t*>(mapped), size};
}

void LargeBlockPool::give(Block block) {
    const std::size_t limit = WorkBurst::active() ? byteLimit_ : restingLimit_;
    if (block.size > limit) {
        unmap(block);
        return;
    }
    Order leaving;
    {
        const std::lock_guard guard(lock_);
        leaving = oldestBeyond(limit - block.size);
        order_.push_back(block);
        bySize_.emplace(block.size, std::prev(order_.end()));
        kept_ += block.size;
    }
    // Unmapped outside the lock: the kernel's work holds up no other thread.
    for (const Block& old : leaving) {
        unmap(old);
    }
}

void LargeBlockPool::keepAtMost(std::size_t bytes) {
    Order leaving;
    {
        const std::lock_guard guard(lock_);
        leaving = oldestBeyond(bytes);
    }
    for (const Block& old : leaving) {
        unmap(old);
    }
}

LargeBlockPool::Order LargeBlockPool::oldestBeyond(std::size_t bytes) {
    Order leaving;
    while (kept_ > bytes) {
        const Block oldest = order_.front();
        const auto [first, last] = bySize_.equal_range(oldest.size);
        for (auto entry = first; entry != last; ++entry) {
            if (entry->second == order_.begin()) {
                bySize_.erase(entry);
                break;
            }
        }
        leaving.splice(leaving.end(), order_, order_.begin());
        kept_ -= oldest.size;
    }
    return leaving;
}

std::size_t LargeBlockPool::keptBytes() const {
    const std::lock_guard guard(lock_);
    return kept_;
}

LargeBlockPool::Order LargeBlockPool::takeAll() {
    const std::lock_guard guard(lock_);
    Order all;
    all.swap(order_);
    bySize_.clear();
    kept_ = 0;
    return all;
}

}  // namespace kelto
