#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {

// A cache bounded by its number of items and by the sum of their costs, which
// evicts the least recently used items first. Unless told otherwise it never
// evicts its last item: what was just stored survives its own insertion, even
// when its cost alone exceeds the limit, since whoever stored it is about to
// use it again.
//
// Recency is kept without searching: every store or hit appends a stamped
// entry to a log, eviction walks the log from its oldest end and passes over
// entries that a later use or a removal made stale, and the log is compacted
// now and then.
//
// Not thread-safe, and a lookup changes the cache: owners guard it with their
// own lock around every call, reads included.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LRUCache {
public:
    // Whether the cost limit spares the item used last when its cost alone
    // passes the limit.
    enum class LastItem { kept, dropped };

    LRUCache(std::int64_t countLimit, std::int64_t costLimit)
        : countLimit_(std::max<std::int64_t>(countLimit, 1)),
          costLimit_(std::max<std::int64_t>(costLimit, 0)) {}

    std::optional<Value> value(const Key& key) {
        const auto found = items_.find(key);
        if (found == items_.end()) {
            return std::nullopt;
        }
        found->second.stamp = ++clock_;
        queue_.push_back({key, clock_});
        compactIfNeeded();
        return found->second.value;
    }

    void setValue(Value value, const Key& key, std::int64_t cost) {
        if (const auto found = items_.find(key); found != items_.end()) {
            totalCost_ -= found->second.cost;
        }
        ++clock_;
        const std::int64_t itemCost = std::max<std::int64_t>(cost, 0);
        items_.insert_or_assign(key, Item{std::move(value), itemCost, clock_});
        queue_.push_back({key, clock_});
        totalCost_ += itemCost;
        evict();
        compactIfNeeded();
    }

    void removeValue(const Key& key) {
        if (const auto found = items_.find(key); found != items_.end()) {
            totalCost_ -= found->second.cost;
            items_.erase(found);
        }
    }

    // A new cost limit, evicting at once down to it, and whether it spares
    // the last item; both hold for every later store until the next call.
    void setCostLimit(std::int64_t costLimit, LastItem last = LastItem::kept) {
        costLimit_ = std::max<std::int64_t>(costLimit, 0);
        last_ = last;
        evict();
        compactIfNeeded();
    }

    // The limit of the budget's moment. While heavy work runs the item just
    // stored stays whatever its cost, as the work goes on drawing it; at rest
    // nothing over the resting budget stays, however large the one item: a
    // photo kept for a next call that may never come would hold the
    // process's memory for good.
    void setCostLimit(const ByteBudget& budget) {
        if (WorkBurst::active()) {
            setCostLimit(budget.duringWork, LastItem::kept);
        } else {
            setCostLimit(budget.atRest, LastItem::dropped);
        }
    }

    // Removes items that `removable(value)` allows, least recently used
    // first, until the costs of those left come to at most `cost` or none is
    // left that may go; the others keep their places.
    template <typename Removable>
    void removeOldestUntil(std::int64_t cost, Removable removable) {
        for (std::size_t at = head_; at < queue_.size() && totalCost_ > cost; ++at) {
            const auto found = items_.find(queue_[at].key);
            if (found != items_.end() && found->second.stamp == queue_[at].stamp &&
                removable(std::as_const(found->second.value))) {
                totalCost_ -= found->second.cost;
                items_.erase(found);
            }
        }
        compactIfNeeded();
    }

    void removeAll() {
        items_ = {};
        queue_ = {};
        head_ = 0;
        totalCost_ = 0;
    }

    std::int64_t count() const { return static_cast<std::int64_t>(items_.size()); }
    std::int64_t countLimit() const { return countLimit_; }
    std::int64_t costLimit() const { return costLimit_; }
    std::int64_t totalCost() const { return totalCost_; }

    // The length of the recency log, stale entries included: bounded by a
    // constant factor of `count()` however the cache is used.
    std::size_t logLength() const { return queue_.size(); }

private:
    struct Item {
        Value value;
        std::int64_t cost;
        std::uint64_t stamp;
    };

    struct Entry {
        Key key;
        std::uint64_t stamp;
    };

    void evict() {
        const std::size_t spared = last_ == LastItem::kept ? 1 : 0;
        while (items_.size() > spared) {
            if (count() <= countLimit_ && totalCost_ <= costLimit_) {
                return;
            }
            if (head_ >= queue_.size()) {
                return;
            }
            const Entry& entry = queue_[head_++];
            const auto found = items_.find(entry.key);
            if (found != items_.end() && found->second.stamp == entry.stamp) {
                totalCost_ -= found->second.cost;
                items_.erase(found);
            }
        }
    }

    void compactIfNeeded() {
        const std::size_t pending = queue_.size() - head_;
        if (head_ <= 4096 && pending <= 4 * items_.size() + 64) {
            return;
        }
        if (pending <= 2 * items_.size()) {
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
        } else {
            std::vector<Entry> rebuilt;
            rebuilt.reserve(items_.size());
            for (const auto& [key, item] : items_) {
                rebuilt.push_back({key, item.stamp});
            }
            std::sort(rebuilt.begin(), rebuilt.end(),
                      [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
            queue_ = std::move(rebuilt);
        }
        head_ = 0;
    }

    std::unordered_map<Key, Item, Hash> items_;
    std::vector<Entry> queue_;
    std::size_t head_ = 0;
    std::uint64_t clock_ = 0;
    std::int64_t countLimit_;
    std::int64_t costLimit_;
    LastItem last_ = LastItem::kept;
    std::int64_t totalCost_ = 0;
};

}  // namespace kelto
