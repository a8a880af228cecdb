#include "KeltoKit/Cache/DecodingBudget.hpp"

#include <algorithm>
#include <memory>

namespace kelto {
namespace {

// The shares this thread holds, in any budget.
thread_local int sharesHeld = 0;

}  // namespace

DecodingBudget& DecodingBudget::shared() {
    // Never destroyed: a decode still running as the program ends may give
    // back its share after the statics are gone.
    static DecodingBudget* const instance = std::make_unique<DecodingBudget>(sharedLimit).release();
    return *instance;
}

DecodingBudget::DecodingBudget(std::int64_t limit) : limit_(std::max<std::int64_t>(limit, 0)) {}

DecodingBudget::Share::Share(DecodingBudget& budget, std::int64_t bytes)
    : budget_(budget), bytes_(std::max<std::int64_t>(bytes, 0)), nested_(sharesHeld > 0) {
    std::unique_lock lock(budget_.lock_);
    if (nested_) {
        budget_.held_ += bytes_;
    } else {
        const std::uint64_t ticket = budget_.nextTicket_++;
        budget_.changed_.wait(lock, [&] {
            return ticket == budget_.serving_ &&
                   (budget_.held_ == 0 || budget_.held_ + bytes_ <= budget_.limit_);
        });
        budget_.held_ += bytes_;
        ++budget_.serving_;
    }
    ++sharesHeld;
    lock.unlock();
    // The next in line may fit beside this one.
    budget_.changed_.notify_all();
}

DecodingBudget::Share::~Share() {
    {
        const std::lock_guard lock(budget_.lock_);
        budget_.held_ -= bytes_;
    }
    --sharesHeld;
    budget_.changed_.notify_all();
}

std::int64_t DecodingBudget::heldBytes() {
    const std::lock_guard lock(lock_);
    return held_;
}

std::int64_t DecodingBudget::waitingDecodes() {
    const std::lock_guard lock(lock_);
    return static_cast<std::int64_t>(nextTicket_ - serving_);
}

}  // namespace kelto
