#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>

namespace kelto {

// Blocks of pixel memory of a megabyte and more, mapped from the kernel and,
// once freed, kept for the next buffer of about their size. A render
// allocates and frees the same few sizes over and over (the slide, its
// layers, a video's frames). A block fresh from the kernel costs a fault and
// a zeroed page for every 4 KB of it, and mapping and unmapping take the
// process's memory map in turn, so the threads of an export wait on each
// other; through malloc instead, freed blocks stayed in the arena of the
// thread that freed them, and an export held hundreds of megabytes it no
// longer used. The kept blocks of the whole process stay within a byte
// budget, the one freed longest ago leaving first: a larger one while heavy
// work runs (WorkBurst.hpp), a smaller one at rest, to which the pool
// shrinks when the work ends.
//
// Any thread may use it at any time.
class LargeBlockPool {
public:
    // Buffers from this size up come from a pool.
    static constexpr std::size_t smallestBlock = std::size_t{1} << 20;
    // What the shared pool keeps at most while heavy work runs: a few
    // slides' worth of layers.
    static constexpr std::size_t sharedByteLimit = std::size_t{128} << 20;
    // What it keeps at rest, for the next call of a warm server or editor:
    // a store slide and a layer or two, so that rendering one slide again
    // maps nothing.
    static constexpr std::size_t sharedRestingLimit = std::size_t{32} << 20;

    struct Block {
        std::uint8_t* bytes = nullptr;  // page aligned
        std::size_t size = 0;           // of the mapping
    };

    // The pool of the process, made on first use and never destroyed, so
    // that buffers freed by other objects as the program ends find it.
    static LargeBlockPool& shared();

    explicit LargeBlockPool(std::size_t byteLimit);
    // Keeps at most `restingLimit` bytes while no WorkBurst is open.
    LargeBlockPool(std::size_t byteLimit, std::size_t restingLimit);
    // Unmaps the kept blocks; the blocks taken must have been given back.
    ~LargeBlockPool();
    LargeBlockPool(const LargeBlockPool&) = delete;
    LargeBlockPool& operator=(const LargeBlockPool&) = delete;

    // A block of at least `bytes`, its first `bytes` zero: a kept block of
    // that many bytes (rounded up to whole pages) up to a quarter more, else
    // a fresh mapping, which asks for huge pages when it is large enough to
    // hold one. Throws std::bad_alloc when nothing can be mapped, even
    // once every kept block is unmapped.
    Block take(std::size_t bytes);

    // Keeps a block that `take` gave, unmapping those freed longest ago to
    // make room; a block larger than the whole budget of the moment is
    // unmapped at once.
    void give(Block block);

    // Unmaps the blocks freed longest ago until at most `bytes` are kept.
    void keepAtMost(std::size_t bytes);

    // The bytes of the blocks kept now.
    std::size_t keptBytes() const;

private:
    using Order = std::list<Block>;

    // Removes every kept block from the lists and answers them.
    Order takeAll();
    // Removes the blocks freed longest ago from the lists until at most
    // `bytes` are kept, and answers them. Called with lock_ held.
    Order oldestBeyond(std::size_t bytes);

    const std::size_t byteLimit_;
    const std::size_t restingLimit_;
    mutable std::mutex lock_;
    // All guarded by lock_: the kept blocks in the order they were given,
    // oldest first, and found by size.
    Order order_;
    std::multimap<std::size_t, Order::iterator> bySize_;
    std::size_t kept_ = 0;
};

}  // namespace kelto
