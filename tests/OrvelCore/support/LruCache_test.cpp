#include "OrvelCore/support/LruCache.h"

#include <gtest/gtest.h>
#include <string>

TEST(LruCache, EvictsTheLeastRecentlyUsedByCountAndCost)
{
    orvel::LruCache<std::string, int> cache(3, 100);
    cache.insert("a", 1, 10);
    cache.insert("b", 2, 10);
    cache.insert("c", 3, 10);
    EXPECT_EQ(cache.find("a"), 1); // now the most recent
    cache.insert("d", 4, 10);
    EXPECT_FALSE(cache.find("b"));
    EXPECT_EQ(cache.count(), 3u);
    cache.insert("e", 5, 85); // over the cost: c and a go (d stays, 95 in all)
    EXPECT_FALSE(cache.find("c"));
    EXPECT_FALSE(cache.find("a"));
    EXPECT_EQ(cache.find("d"), 4);
    EXPECT_EQ(cache.totalCost(), 95u);
    cache.insert("huge", 6, 1000); // dearer than the limit alone: kept, all else goes
    EXPECT_EQ(cache.find("huge"), 6);
    EXPECT_EQ(cache.count(), 1u);
    cache.insert("huge", 7, 5); // replacing keeps one item and its new cost
    EXPECT_EQ(cache.totalCost(), 5u);
    cache.clear();
    EXPECT_FALSE(cache.find("huge"));
}
