/*
 * Checks the cache's limits, eviction order, cost accounting and log length through small caches
 * whose contents can be followed by hand. Stores pass the value first, then the key and the cost,
 * and a lookup of an absent key reads as false. A hit also makes its key the most recent, so
 * lookups placed between stores change what is evicted next.
 */
#include "KeltoKit/Cache/LRUCache.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelto {
namespace {

using Cache = LRUCache<std::string, int>;

TEST(LRUCache, LimitsAreRaisedToTheirMinimum) {
    const Cache cache(0, -5);
    EXPECT_EQ(cache.countLimit(), 1);
    EXPECT_EQ(cache.costLimit(), 0);
}

TEST(LRUCache, EvictsTheOldestByCount) {
    Cache single(1, 1000);
    single.setValue(1, "A", 0);
    single.setValue(2, "B", 0);
    EXPECT_EQ(single.count(), 1);
    EXPECT_FALSE(single.value("A"));
    EXPECT_EQ(single.value("B"), 2);

    Cache cache(3, 1000);
    cache.setValue(1, "A", 0);
    cache.setValue(2, "B", 0);
    cache.setValue(3, "C", 0);
    ASSERT_EQ(cache.value("A"), 1);  // A is now the most recent
    cache.setValue(4, "D", 0);
    // The hit on A left B as the oldest, so D pushed out B although A was stored first.
    EXPECT_FALSE(cache.value("B"));
    EXPECT_TRUE(cache.value("A"));
    EXPECT_TRUE(cache.value("C"));
    EXPECT_TRUE(cache.value("D"));
}

TEST(LRUCache, EvictsTheOldestByCost) {
    Cache cache(100, 100);
    cache.setValue(1, "sixty", 60);
    cache.setValue(2, "thirty", 30);
    cache.setValue(3, "fifty", 50);
    // 60 + 30 + 50 = 140 passes the limit of 100; dropping the oldest, 60, leaves 80, so eviction
    // stops there.
    EXPECT_FALSE(cache.value("sixty"));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.totalCost(), 80);
}

TEST(LRUCache, NeverEvictsTheItemJustStored) {
    Cache cache(100, 100);
    cache.setValue(0, "huge", 500);  // an empty cache never evicts
    EXPECT_EQ(cache.count(), 1);
    // 500 + 10 is over the limit, so "huge" goes now that a newer item exists.
    cache.setValue(1, "a", 10);
    cache.setValue(2, "b", 10);
    cache.setValue(3, "c", 10);
    cache.setValue(4, "big", 500);
    // "big" brings the total to 530; a, b and c all go, and the 500 that remains stays over the
    // limit because only the new item is left.
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.value("big"), 4);
    EXPECT_EQ(cache.totalCost(), 500);
}

TEST(LRUCache, ReplacingAKeyReplacesItsCost) {
    Cache cache(10, 1000);
    cache.setValue(1, "K", 40);
    cache.setValue(2, "K", 10);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.totalCost(), 10);
    EXPECT_EQ(cache.value("K"), 2);

    // A negative cost counts as 0, so the total stays 10 instead of falling to 3.
    cache.setValue(3, "negative", -7);
    EXPECT_EQ(cache.totalCost(), 10);
}

TEST(LRUCache, ZeroCostItemsLeaveOnlyByCount) {
    Cache cache(2, 0);
    cache.setValue(1, "a", 0);
    cache.setValue(2, "b", 0);
    EXPECT_EQ(cache.count(), 2);
    cache.setValue(3, "c", 0);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_FALSE(cache.value("a"));
}

TEST(LRUCache, RemovalsLeaveStaleLogEntriesThatEvictionPassesOver) {
    Cache cache(2, 1000);
    cache.removeValue("absent");
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.logLength(), 0u);  // a miss or a removal appends nothing

    cache.setValue(1, "a", 5);
    cache.setValue(2, "b", 7);
    cache.removeValue("a");
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.totalCost(), 7);
    cache.setValue(3, "c", 1);
    cache.setValue(4, "d", 1);  // passes over the stale "a" and evicts "b"
    EXPECT_FALSE(cache.value("b"));
    EXPECT_EQ(cache.value("c"), 3);
    EXPECT_EQ(cache.value("d"), 4);
}

TEST(LRUCache, RemoveAllKeepsLimitsAndStampsKeepGrowing) {
    Cache cache(2, 1000);
    cache.setValue(1, "a", 5);
    cache.setValue(2, "b", 5);
    cache.removeAll();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalCost(), 0);
    EXPECT_EQ(cache.countLimit(), 2);
    EXPECT_EQ(cache.costLimit(), 1000);
    cache.setValue(3, "c", 1);
    cache.setValue(4, "d", 1);
    // Read only for its effect on the order: c becomes newer than d, so storing e evicts d. Stamps
    // that restarted after removeAll could upset this order.
    cache.value("c");
    cache.setValue(5, "e", 1);
    EXPECT_FALSE(cache.value("d"));
    EXPECT_TRUE(cache.value("c"));
}

TEST(LRUCache, RepeatedHitsKeepTheLogShort) {
    Cache cache(10, 1000);
    cache.setValue(1, "only", 1);
    std::size_t longest = 0;
    for (int hit = 0; hit < 5000; ++hit) {
        ASSERT_EQ(cache.value("only"), 1);
        longest = std::max(longest, cache.logLength());
    }
    EXPECT_LE(longest, 69u);
}

TEST(LRUCache, ManyStoresKeepTheLogBounded) {
    Cache cache(100, 1'000'000);
    for (int index = 0; index < 50'000; ++index) {
        cache.setValue(index, std::to_string(index), 1);
        ASSERT_LE(cache.logLength(), 4u * 100 + 64 + 4097);
    }
    EXPECT_EQ(cache.count(), 100);
    EXPECT_TRUE(cache.value("49999"));
    // Keys 49900 to 49999 are the 100 that remain, so 49899 is the last one evicted.
    EXPECT_FALSE(cache.value("49899"));
}

}  // namespace
}  // namespace kelto
