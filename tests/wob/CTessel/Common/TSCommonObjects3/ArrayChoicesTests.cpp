// The looter set-up (switch limits into an array) and the weighted choice.
#include "CTessel/Common/TSCommonObjects3/ArrayChoices.h"

#include "../TSCommonObjects1/LogCapture.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// Four distinct limits in rising order, so an item that was skipped or copied to the wrong place
// shows in the comparison.
const char* const kSwitch = "w = SwitchFLOATX4()\nw.limit_1 = 1.0\nw.limit_2 = 2.0\nw.limit_3 = 3.0\nw.limit_4 = 4.0\n";

// Copies the first n items out for comparison. The caller passes the array's own count as n,
// because nothing here checks it against the room in m_Items.
std::vector<f32> items(LogicRig& rig, const char* id, int n) {
    auto* a = rig.Get<ArrayFLOAT>(id);
    return std::vector<f32>(a->m_Items, a->m_Items + n);
}

TEST(SetupArrayFromSwitchForLooter, CopiesLimitsIntoTheItemsThereAre) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(std::string(kSwitch) + "a = ArrayFLOATX4()\nb = ArrayFLOATX2()\n"
                                                 "l = SetupArrayFromSwitchForLooter()\nl.switch = w\nl.array = a\n"
                                                 "s = SetupArrayFromSwitchForLooter()\ns.switch = w\ns.array = b\n"));
    rig.Call("l", "copy");
    // The second array has two items for four limits, so the copy has to stop at the shorter side.
    rig.Call("s", "copy");
    EXPECT_EQ(items(rig, "a", 4), (std::vector<f32>{1, 2, 3, 4}));
    auto* b = rig.Get<ArrayFLOAT>("b");
    EXPECT_EQ(items(rig, "b", 2), (std::vector<f32>{1, 2}));
    EXPECT_EQ(b->m_Items[2], TSPayloadFLOAT::kNotSet); // never written past the array's items
}

TEST(SetupArrayFromSwitchForLooter, AutoCopyRefillsAtEveryResetWhateverTheObjectOrder) {
    const std::string looter = "l = SetupArrayFromSwitchForLooter()\nl.switch = w\nl.array = a\nl.autoCopy = True\n";
    // Item0 = 9 differs from limit_1 = 1: if the array went back to its description after the
    // copy, the first item would read 9.
    const std::string array = "a = ArrayFLOATX4()\na.Item0 = 9.0\n";
    // Both object orders are tried because the copy has to land after the array's own reset,
    // whichever of the two was created first.
    for (bool looterFirst : {true, false}) {
        SCOPED_TRACE(looterFirst);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string(kSwitch) + (looterFirst ? looter + array : array + looter)));
        rig.CallFloat("a", "set", 7.0f);
        rig.ResetLogic();
        EXPECT_EQ(items(rig, "a", 4), (std::vector<f32>{1, 2, 3, 4}));
        // A second reset shows that the copy is repeated and not done once.
        rig.ResetLogic();
        EXPECT_EQ(items(rig, "a", 4), (std::vector<f32>{1, 2, 3, 4}));
    }
}

TEST(SetupArrayFromSwitchForLooter, WithoutSwitchOrArrayIsReportedAndDoesNothing) {
    LogCapture log;
    LogicRig rig;
    ASSERT_TRUE(rig.Build("l = SetupArrayFromSwitchForLooter()\nl.autoCopy = True\n"));
    // One report for the missing switch and one for the missing array, both made during Build. The
    // copy and the reset after it only have to return.
    EXPECT_EQ(log.Count("names no"), 2);
    rig.Call("l", "copy");
    rig.ResetLogic();
}

// A choice "c" over the weights, watched; `calls` draws.
Lines choose(LogicRig& rig, const std::string& weights, int calls, const std::string& more = "") {
    // `weights` starts with the item count, as in "3()", which completes the type name, and must
    // end with a newline because the next object follows directly. A failed build gives an empty
    // list, which matches none of the callers' expectations.
    if (!rig.Build("f = ArrayFLOATX" + weights + "c = WeightedChoice()\nc.field = f\n" + more)) return {};
    rig.WatchAll("c");
    rig.Seed(21);
    for (int i = 0; i < calls; ++i) rig.Call("c", "setDifferentRandom");
    return rig.TakeLines();
}

TEST(WeightedChoice, DrawsByWeight) {
    LogicRig rig;
    // Weights 1, 0 and 3 add up to 4, so option 0 should get 40000 * 1 / 4 = 10000 draws. The
    // standard deviation is about 87, which leaves the margin of 500 nearly six times as wide.
    const Lines lines = choose(rig, "3()\nf.Item0 = 1.0\nf.Item1 = 0.0\nf.Item2 = 3.0\n", 40000);
    int counts[3] = {};
    for (const std::string& line : lines) {
        if (line == "c.option(0)") ++counts[0];
        if (line == "c.option(1)") ++counts[1];
        if (line == "c.option(2)") ++counts[2];
    }
    EXPECT_NEAR(counts[0], 10000, 500);
    EXPECT_EQ(counts[1], 0);
    // The sum accounts for each of the 40000 calls, so no draw ended in noOtherOption.
    EXPECT_EQ(counts[0] + counts[2], 40000);
}

TEST(WeightedChoice, UnavailableAndZeroWeights) {
    {
        LogicRig rig;
        // A negative weight makes an option unavailable. With both unavailable, each call answers
        // noOtherOption.
        EXPECT_EQ(choose(rig, "2()\nf.Item0 = -1.0\nf.Item1 = -2.0\n", 2), (Lines{"c.noOtherOption", "c.noOtherOption"}));
    }
    {
        LogicRig rig;
        // Zero is still available: with a total of 0, the first available option answers.
        EXPECT_EQ(choose(rig, "2()\nf.Item0 = 0.0\nf.Item1 = 0.0\n", 3), (Lines{"c.option(0)", "c.option(0)", "c.option(0)"}));
    }
    {
        // All available weights 0 and option 0 unavailable: every draw is 0,
        // which must not fall to option 0.
        LogicRig rig;
        EXPECT_EQ(choose(rig, "2()\nf.Item0 = -1.0\nf.Item1 = 0.0\n", 2), (Lines{"c.option(1)", "c.option(1)"}));
    }
    {
        // A NaN or infinite weight is not available; a lone finite weight
        // of 0 then answers every draw.
        LogicRig rig;
        ASSERT_TRUE(rig.Build("f = ArrayFLOATX3()\nf.Item2 = 0.0\nc = WeightedChoice()\nc.field = f\n"));
        auto* f = rig.Get<ArrayFLOAT>("f");
        // Written into the built array, so the description text does not have to spell NaN or
        // infinity.
        f->m_Items[0] = std::numeric_limits<f32>::quiet_NaN();
        f->m_Items[1] = std::numeric_limits<f32>::infinity();
        rig.WatchAll("c");
        for (int i = 0; i < 3; ++i) rig.Call("c", "setDifferentRandom");
        EXPECT_EQ(rig.TakeLines(), (Lines{"c.option(2)", "c.option(2)", "c.option(2)"}));
        // The last usable weight is taken away on the same objects, and the next draw sees it at
        // once: weights are read at each draw.
        f->m_Items[2] = std::numeric_limits<f32>::quiet_NaN();
        rig.Call("c", "setDifferentRandom");
        EXPECT_EQ(rig.TakeLines(), (Lines{"c.noOtherOption"}));
    }
}

TEST(WeightedChoice, MemoryHoldsTheLastChoicesBack) {
    {
        LogicRig rig;
        const Lines lines = choose(rig, "3()\nf.Item0 = 1.0\nf.Item1 = 1.0\nf.Item2 = 1.0\n", 4,
                                   "m = ArrayINTX3()\nc.memory = m\nc.memoryLength = 2\n");
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_NE(lines[0], lines[1]);
        EXPECT_NE(lines[1], lines[2]);
        EXPECT_NE(lines[0], lines[2]);
        // The second and third options are held back by now, which leaves the first draw's option
        // as the only one free.
        EXPECT_EQ(lines[3], lines[0]);
    }
    {
        // memoryLength 2 in a memory of 8: both options held, then none.
        LogicRig rig;
        ASSERT_TRUE(rig.Build("f = ArrayFLOATX2()\nf.Item0 = 1.0\nf.Item1 = 1.0\nm = ArrayINT()\n"
                              "c = WeightedChoice()\nc.field = f\nc.memory = m\nc.memoryLength = 2\n"));
        rig.WatchAll("c");
        rig.Call("c", "setDifferentRandom");
        rig.Call("c", "setDifferentRandom");
        const Lines two = rig.TakeLines();
        ASSERT_EQ(two.size(), 2u);
        EXPECT_NE(two[0], two[1]);
        auto* m = rig.Get<ArrayINT>("m");
        // The memory is copied before the failing draw, to show that a draw without a choice
        // leaves it untouched.
        const std::vector<s64> before(m->m_Items, m->m_Items + 8);
        rig.Call("c", "setDifferentRandom");
        EXPECT_EQ(rig.TakeLines(), (Lines{"c.noOtherOption"}));
        EXPECT_EQ(std::vector<s64>(m->m_Items, m->m_Items + 8), before);
    }
    // A memoryLength that is negative or not below the memory's items skips
    // the clear: the memory fills up and nothing is written past it.
    for (s64 length : {-1, 2, 5}) {
        // For a memory of two items, -1 is the negative length, 2 equals the item count and 5
        // exceeds it.
        SCOPED_TRACE(length);
        LogicRig rig;
        ASSERT_TRUE(rig.Build("f = ArrayFLOATX3()\nf.Item0 = 1.0\nf.Item1 = 1.0\nf.Item2 = 1.0\nm = ArrayINTX2()\n"
                              "c = WeightedChoice()\nc.field = f\nc.memory = m\nc.memoryLength = " +
                              std::to_string(length) + "\n"));
        rig.Seed(4);
        for (int i = 0; i < 4; ++i) rig.Call("c", "setDifferentRandom");
        auto* m = rig.Get<ArrayINT>("m");
        // Different entries show that the second draw avoided the first. By the third draw both
        // items are taken, so a further write would land in item 2, which must still hold the
        // unset marker.
        EXPECT_NE(m->m_Items[0], m->m_Items[1]);
        EXPECT_EQ(m->m_Items[2], TSPayloadINT::kNotSet);
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
