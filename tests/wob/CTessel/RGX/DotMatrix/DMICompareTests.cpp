// Display channels by priority: higher first, and exact finds among equals.
#include "CTessel/RGX/DotMatrix/DMICompare.h"

#include <gtest/gtest.h>

#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Offers GetPriority() and nothing else, so the order can be tested without an engine or a real
// channel.
struct Channel {
    int priority;
    int GetPriority() const { return priority; }
};

std::vector<int> priorities(const TSSortedArray<Channel*, DMICompare>& list) {
    std::vector<int> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list[i]->priority);
    return out;
}

TEST(DMICompare, ChannelsListHighestPriorityFirstAndAreFoundExactly) {
    // seven and otherSeven tie on priority, so a lookup that compared priorities alone could not
    // tell one from the other.
    Channel five{5}, nine{9}, seven{7}, otherSeven{7};
    TSSortedArray<Channel*, DMICompare> list;
    EXPECT_EQ(ExactFind(list, &five), -1);
    list.Insert(&five);
    list.Insert(&nine);
    list.Insert(&seven);
    EXPECT_EQ(priorities(list), (std::vector<int>{9, 7, 5}));
    EXPECT_EQ(ExactFind(list, &seven), 1);
    // Never inserted, though a channel of its priority is.
    EXPECT_EQ(ExactFind(list, &otherSeven), -1);
    ExactRemove(list, &otherSeven);
    EXPECT_EQ(list.GetCount(), 3);
    list.Insert(&otherSeven);
    // An equal channel takes the place of the removed one, so the priorities read 9, 7, 5 as
    // before; only the lookup of otherSeven at index 1 shows which of the two is left.
    ExactRemove(list, &seven);
    EXPECT_EQ(priorities(list), (std::vector<int>{9, 7, 5}));
    EXPECT_EQ(ExactFind(list, &otherSeven), 1);
    ExactRemove(list, &otherSeven);
    EXPECT_EQ(priorities(list), (std::vector<int>{9, 5}));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
