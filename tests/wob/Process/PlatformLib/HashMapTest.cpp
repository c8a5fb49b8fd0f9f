/*
 * Checks the hash map from the outside: how buckets, index and entry storage grow, the hash
 * values, lookup by content, iteration, union and deletion. Buckets are split one at a time while
 * index and entries grow in larger steps, so the three capacities start equal and then drift
 * apart. The growth test depends on its exact insertion counts, because each threshold is checked
 * just before and just after it is crossed.
 */
#include "Process/PlatformLib/HashMap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

TEST(HashMap, InitRoundsTheBucketCountUpToAPowerOfTwoOfAtLeast32) {
    struct Case {
        int n;
        u32 buckets;
    };
    for (const Case c : {Case{0, 32}, Case{1, 32}, Case{32, 32}, Case{33, 64}, Case{100, 128}}) {
        HashMap<u32, int> map(c.n);
        EXPECT_EQ(map.GetBucketCount(), c.buckets) << c.n;
        EXPECT_EQ(map.GetIndexCapacity(), c.buckets) << c.n;
        EXPECT_EQ(map.GetEntryCapacity(), c.buckets) << c.n;
    }
}

TEST(HashMap, GrowsOneBucketAtATimeAndTheEntriesByHalf) {
    HashMap<u32, u32> map;
    // 25 entries stay below 0.8 x 32 = 25.6, so nothing is split yet.
    for (u32 i = 0; i < 25; ++i) map[i] = i;
    EXPECT_EQ(map.GetBucketCount(), 32u);
    EXPECT_EQ(map.GetIndexCapacity(), 32u);
    map[25] = 25; // 26 > 0.8 x 32: the first split doubles the index
    EXPECT_EQ(map.GetBucketCount(), 33u);
    EXPECT_EQ(map.GetIndexCapacity(), 64u);
    for (u32 i = 26; i < 32; ++i) map[i] = i;
    EXPECT_EQ(map.GetEntryCapacity(), 32u);
    // The 32 entry slots are full, and growing by half gives 32 + 16 = 48.
    map[32] = 32; // the 33rd entry
    EXPECT_EQ(map.GetEntryCapacity(), 48u);
    // Splits moved entries between buckets; every key is still found.
    for (u32 i = 0; i < 2000; ++i) map[i] = i * 3;
    for (u32 i = 0; i < 2000; ++i) ASSERT_EQ(*map.Find(i), i * 3) << i;
    // Keys 0 to 32 were already there; storing them again overwrote their values and added no
    // entries.
    EXPECT_EQ(map.GetSize(), 2000u);
    EXPECT_EQ(map.Find(5000), nullptr);
}

TEST(HashMap, HashIsJenkinsOneAtATime) {
    // The hash starts at 0 and mixing zero leaves zero, so an empty text and a null one agree.
    EXPECT_EQ(DefaultHasher::GetHash(Qe::PureString("")), 0u);
    EXPECT_EQ(DefaultHasher::GetHash(Qe::PureString()), 0u);
    // Published values of the one-at-a-time hash.
    EXPECT_EQ(DefaultHasher::GetHash(Qe::PureString("a")), 0xCA2E9442u);
    EXPECT_EQ(DefaultHasher::GetHash(Qe::PureString("The quick brown fox jumps over the lazy dog")), 0x519E91F5u);
}

TEST(HashMap, IndexingAnExistingKeyKeepsTheSize) {
    HashMap<Qe::String, Qe::String> map;
    map[Qe::String("k")] = Qe::String("v");
    Qe::String& again = map[Qe::String("k")];
    EXPECT_EQ(again, Qe::PureString("v"));
    EXPECT_EQ(map.GetSize(), 1u);
    // Texts compare by content, whatever their storage.
    HashMap<Qe::ConstString, int> views;
    views[Qe::ConstString("abc")] = 7;
    const char buffer[] = {'x', 'a', 'b', 'c'};
    // The key lies inside another array at a different address and without a closing zero, so only
    // its three characters can match.
    EXPECT_EQ(*views.Find(Qe::ConstString(buffer + 1, 3)), 7);
}

TEST(HashMap, IterationVisitsEveryEntryAndUnionKeepsDuplicates) {
    HashMap<Qe::String, Qe::String> empty;
    EXPECT_FALSE(empty.GetIterator().IsValid());

    HashMap<Qe::String, Qe::String> a, b;
    a[Qe::String("one")] = Qe::String("1");
    a[Qe::String("both")] = Qe::String("a");
    b[Qe::String("both")] = Qe::String("b");
    b[Qe::String("two")] = Qe::String("2");
    // Union does not look for existing keys: 2 + 2 entries give 4, with "both" present twice. A
    // multimap is needed to see that.
    a.Union(b);
    std::multimap<std::string, std::string> seen;
    for (auto it = a.GetIterator(); it.IsValid(); it.Next())
        seen.emplace(std::string(it.Key().data(), it.Key().length()), std::string(it.Value().data(), it.Value().length()));
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.count("both"), 2u);

    HashMap<Qe::String, Qe::String> copy(a);
    // Walked side by side, since a copy must keep the order as well as the contents.
    auto x = a.GetIterator(), y = copy.GetIterator();
    for (; x.IsValid(); x.Next(), y.Next()) {
        ASSERT_TRUE(y.IsValid());
        EXPECT_EQ(x.Key(), y.Key());
    }
    EXPECT_FALSE(y.IsValid());
}

TEST(HashMap, DeleteAllDeletesThePointedValuesAndStartsOver) {
    // Static because a member function of a local class cannot use the automatic variables around
    // it.
    static int deaths;
    deaths = 0;  // counted afresh when the case runs again in one process
    struct Value {
        virtual ~Value() { ++deaths; }
    };
    HashMap<int, Value*> map;
    map[1] = new Value;
    map[2] = nullptr;
    map[3] = new Value;
    map.DeleteAll();
    // Three entries but two objects; the null value is passed over.
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(map.GetSize(), 0u);
    EXPECT_EQ(map.GetBucketCount(), 32u);
    // The map must stay usable after it has been emptied.
    map[4] = nullptr;
    EXPECT_EQ(map.GetSize(), 1u);
}

} }  // namespace QE_TEST_FILE_SCOPE
