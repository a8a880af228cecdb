#include "KeltoKit/Platform/Drawing/LargeBlockPool.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <memory>
#include <new>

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

}  // namespace

LargeBlockPool& LargeBlockPool::shared() {
    static LargeBlockPool* const pool = std::make_unique<LargeBlockPool>(sharedByteLimit).release();
    return *pool;
}

LargeBlockPool::LargeBlockPool(std::size_t byteLimit) : byteLimit_(byteLimit) {}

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
    // Zero until written.
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        // The kept blocks may be what stands in the way.
        for (const Block& block : takeAll()) {
            unmap(block);
        }
        mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
    }
    return {static_cast<std::uint8_t*>(mapped), size};
}

void LargeBlockPool::give(Block block) {
    if (block.size > byteLimit_) {
        unmap(block);
        return;
    }
    Order leaving;
    {
        const std::lock_guard guard(lock_);
        while (kept_ + block.size > byteLimit_) {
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
        order_.push_back(block);
        bySize_.emplace(block.size, std::prev(order_.end()));
        kept_ += block.size;
    }
    // Unmapped outside the lock: the kernel's work holds up no other thread.
    for (const Block& old : leaving) {
        unmap(old);
    }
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
