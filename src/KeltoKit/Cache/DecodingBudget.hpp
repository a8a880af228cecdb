#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kelto {

// The bytes of pictures being decoded at once in the process, bounded as a
// whole: a slide, an export or a few calls at once that each decode large
// pictures take turns instead of each adding a photo's worth of memory. A
// decode asks for the bytes its decoder will hold at its peak, as its
// header tells them (ImageHeader::peakBytes), and waits until they fit
// beside those of the decodes already running; waiters go in the order they came, so that a large picture is
// not passed over for ever by small ones. A picture larger than the whole
// budget decodes alone.
//
// Deadlock-free as long as a decode waits for nothing while it holds its
// share: no other picture, no cache, no parallel loop that could take on
// work that asks for pictures. A thread that asks again while it holds a
// share is let through at once, since it could otherwise wait for itself.
// Any thread may use it at any time.
class DecodingBudget {
public:
    // Room for two 48-megapixel camera photos decoding whole, three drawn
    // at half their size even when progressive, or dozens of store
    // screenshots, at once: an export on every core keeps its covers and
    // screenshots beside them and stays within a gigabyte, while pictures
    // whose decoders hold more decode one by one.
    static constexpr std::int64_t sharedLimit = std::int64_t{384} << 20;

    static DecodingBudget& shared();

    explicit DecodingBudget(std::int64_t limit);
    DecodingBudget(const DecodingBudget&) = delete;
    DecodingBudget& operator=(const DecodingBudget&) = delete;

    // The bytes of one decode, held from construction, which waits for
    // them, until destruction.
    class Share {
    public:
        Share(DecodingBudget& budget, std::int64_t bytes);
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

    private:
        DecodingBudget& budget_;
        std::int64_t bytes_;
        bool nested_;
    };

    // The bytes held now, and the decodes waiting for their turn.
    std::int64_t heldBytes();
    std::int64_t waitingDecodes();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    const std::int64_t limit_;
    // All guarded by lock_.
    std::int64_t held_ = 0;
    std::uint64_t nextTicket_ = 0;  // the ticket the next caller takes
    std::uint64_t serving_ = 0;     // the ticket whose turn it is
};

}  // namespace kelto
