/*
 * Pins down the order and lookup rules of the sorted map, the sorted array and the default
 * comparison. The map takes entries as they come and sorts when a lookup needs it, while the array
 * puts each entry in place on Insert and returns its index. Both answer -1 for an absent key.
 * Equal keys differ: the map keeps them oldest first, the array puts the newest first.
 */
#include "CTessel/Common/TSContainers.h"
#include "CTessel/Common/TSString.h"

#include <gtest/gtest.h>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

TEST(TSMap, SortsLazilyAndFindsReplacesRemoves) {
    TSMap<TSStr, int> map;
    map.Add("b", 2);
    map.Add("a", 1);
    EXPECT_FALSE(map.IsSorted());
    EXPECT_EQ(map.Find("a"), 0); // sorted on demand
    EXPECT_TRUE(map.IsSorted());
    EXPECT_EQ(map.Find("b"), 1);
    EXPECT_EQ(map.Find("zz"), -1);

    map.Replace("b", 20);
    EXPECT_EQ(map.GetValue(map.Find("b")), 20);
    map.Replace("c", 3); // absent: appended
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_EQ(map.GetValue(map.Find("c")), 3);

    EXPECT_TRUE(map.Remove("a"));
    EXPECT_EQ(map.Find("a"), -1);
    EXPECT_FALSE(map.Remove("a"));
    EXPECT_EQ(map.GetCount(), 2);
}

TEST(TSMap, EqualKeysKeepTheirOrder) {
    TSMap<int, int> map;
    for (int i = 0; i < 40; ++i) map.Add(i % 3, i); // enough to need a real sort
    const int first = map.Find(1);
    ASSERT_GE(first, 0);
    // The lookup must land on the first of the equal keys, or the walk below would miss some.
    EXPECT_EQ(map.GetValue(first), 1);
    std::vector<int> ones;
    for (int i = first; i < map.GetCount() && map.GetKey(i) == 1; ++i) ones.push_back(map.GetValue(i));
    for (size_t i = 1; i < ones.size(); ++i) EXPECT_LT(ones[i - 1], ones[i]);
    // 1, 4, ... 37 are the 13 values below 40 that leave 1.
    EXPECT_EQ(ones.size(), 13u);
}

TEST(TSSortedArray, InsertsBeforeEqualsAndAnswersThePosition) {
    TSSortedArray<int> array;
    std::vector<int> positions;
    // The second 5 goes in before the first, at 1 in {1, 5}; 3 then also lands at 1.
    for (int v : {5, 1, 5, 3}) positions.push_back(array.Insert(v));
    EXPECT_EQ(positions, (std::vector<int>{0, 0, 1, 1}));
    std::vector<int> held(array.begin(), array.end());
    EXPECT_EQ(held, (std::vector<int>{1, 3, 5, 5}));
    EXPECT_EQ(array.Find(3), 1);
    EXPECT_EQ(array.Find(4), -1);
}

TEST(TSSortedArray, ComparesEntriesByTheirKeyOnly) {
    struct Entry {
        int priority;
        int id;
    };
    struct ByPriority {
        int operator()(const Entry& a, const Entry& b) const { return a.priority - b.priority; }
    };
    TSSortedArray<Entry, ByPriority> array;
    array.Insert({2, 1});
    array.Insert({1, 2});
    EXPECT_EQ(array.Insert({2, 3}), 1); // the newest of equal priority comes first
    EXPECT_EQ(array[1].id, 3);
    EXPECT_EQ(array[2].id, 1);
}

TEST(TSDefaultCompare, PointersOrderByAddress) {
    // Elements of one array, so their address order is defined.
    int values[2];
    TSDefaultCompare<int*> compare;
    EXPECT_LT(compare(&values[0], &values[1]), 0);
    EXPECT_GT(compare(&values[1], &values[0]), 0);
    EXPECT_EQ(compare(&values[1], &values[1]), 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
