/*
 * Checks arrays whose items are written and read at a moving pointer, and state arrays whose item
 * is picked by the number in another object. In the plain arrays the row is a ring: "set" writes
 * at the pointer and moves on, "pop" steps back and reads, and crossing an end wraps the pointer
 * with an "overflow" or "underflow" signal. Reading an unset item is reported as "noItem". The
 * tests also cover shifts, saves, conversions between item types and localised text.
 */
#include "CTessel/Common/TSCommonObjects2/Arrays.h"

#include "../TSCommonObjects1/LogCapture.h"
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSEngine.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// Every signal of "a" watched; each step is a slot and its payload ("get",
// "set 5", "setPointer -3").
Lines play(LogicRig& rig, const std::vector<std::pair<const char*, s64>>& steps) {
    // Clearing first makes the result hold only the lines of these steps; state such as the
    // pointer carries over from one call to the next.
    rig.Journal().clear();
    for (const auto& [slot, value] : steps) {
        const TSTarget* a = rig.Find("a");
        const TSStr& payload = a->GetDesc()->m_Slots[int(a->FindSlot(slot))].payloadType;
        if (payload == "float")
            rig.CallFloat("a", slot, f32(value));
        else
            rig.CallInt("a", slot, value);
    }
    return rig.Lines();
}

TEST(Array, SetGetAndPopWalkTheRing) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("a = ArrayINT()\n"));
    EXPECT_EQ(rig.Find("a")->GetInstanceCount(), 8);
    rig.WatchAll("a");
    // Even an empty item moves the pointer on, from 0 to 1.
    EXPECT_EQ(play(rig, {{"get", 0}}), (Lines{"a.noItem", "a.pointer(1)"}));
    // The two sets leave the pointer at 2; the pops read 6 at 1 and 5 at 0, and the third wraps to
    // 7, where nothing was written.
    EXPECT_EQ(play(rig, {{"setPointer", 0}, {"set", 5}, {"set", 6}, {"pop", 0}, {"pop", 0}, {"pop", 0}}),
              (Lines{"a.pointer(0)", "a.pointer(1)", "a.pointer(2)", "a.pointer(1)", "a.item(6)", "a.pointer(0)",
                     "a.item(5)", "a.pointer(7)", "a.underflow", "a.noItem"}));
    // Eight writes from 0: the eighth wraps; a ninth overwrites item 0.
    std::vector<std::pair<const char*, s64>> eight;
    for (int i = 0; i < 8; ++i) eight.push_back({"set", 10 + i});
    play(rig, {{"setPointer", 0}});
    const Lines wrote = play(rig, eight);
    EXPECT_EQ(Lines(wrote.end() - 2, wrote.end()), (Lines{"a.pointer(0)", "a.overflow"}));
    EXPECT_EQ(play(rig, {{"set", 99}, {"idx", 0}, {"idx", 7}, {"idx", 8}, {"idx", -1}}),
              (Lines{"a.pointer(1)", "a.item(99)", "a.item(17)", "a.outOfRange", "a.outOfRange"}));
    // 10 wraps to 10 - 8 = 2 and -3 to -3 + 8 = 5. Deleting item 3 is silent and shows only in the
    // "noItem" after it; deleting index 8, past the row, sends nothing either.
    EXPECT_EQ(play(rig, {{"setPointer", 10}, {"setPointer", -3}, {"deleteItem", 3}, {"idx", 3}, {"deleteItem", 8}}),
              (Lines{"a.pointer(2)", "a.overflow", "a.pointer(5)", "a.underflow", "a.noItem"}));
}

TEST(Array, ShiftsResetAndSavedItems) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("a = ArrayINTX4()\na.Item0 = 1\na.Item1 = 2\na.Item2 = 3\na.Item3 = 4\na.Pointer = 3\n"));
    auto* a = rig.Get<ArrayINT>("a");
    EXPECT_EQ(a->GetPointer(), 0); // initialisation starts at 0
    auto items = [&] { return std::vector<s64>(a->m_Items, a->m_Items + 4); };
    // shiftUp moves items one index higher and brings the last to the front; shiftDown does the
    // opposite, so its first call undoes shiftUp and its second gives 2, 3, 4, 1.
    rig.Call("a", "shiftUp");
    EXPECT_EQ(items(), (std::vector<s64>{4, 1, 2, 3}));
    rig.Call("a", "shiftDown");
    rig.Call("a", "shiftDown");
    EXPECT_EQ(items(), (std::vector<s64>{2, 3, 4, 1}));
    rig.CallInt("a", "set", 50);
    rig.ResetLogic();
    EXPECT_EQ(items(), (std::vector<s64>{1, 2, 3, 4}));
    EXPECT_EQ(a->GetPointer(), 0);

    // Items go into saves from version 8 on; the pointer always.
    rig.CallInt("a", "set", 70);
    for (unsigned version : {7u, 8u}) {
        SCOPED_TRACE(version);
        rig.Engine().SetSaveVersion(version);
        // At this point the pointer is 1 and item 0 is 70. Both are changed before the load, so
        // after it an item of 5 means that the save did not carry the items.
        const std::vector<u8> state = rig.Save();
        rig.CallInt("a", "setPointer", 3);
        rig.CallInt("a", "idx", 0);
        a->m_Items[0] = 5;
        ASSERT_TRUE(rig.Load(state, true));
        EXPECT_EQ(a->GetPointer(), 1);
        EXPECT_EQ(a->m_Items[0], version >= 8 ? 70 : 5);
        // Puts back what the version 7 round left as 5, so the next save holds 70 again.
        a->m_Items[0] = 70;
    }
    rig.Engine().SetSaveVersion(0xFFFFFFFFu);
}

TEST(Array, AnArrayWithoutItemsReadsNothingAndMovesNowhere) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("a = ArrayINTX0()\n"));
    rig.WatchAll("a");
    // Only three of the eight steps answer: "get" and "pop" with "noItem", "idx" with
    // "outOfRange". Writes, moves, deletes and shifts stay silent.
    EXPECT_EQ(play(rig, {{"set", 5}, {"get", 0}, {"pop", 0}, {"setPointer", 3}, {"idx", 0}, {"deleteItem", 0},
                         {"shiftUp", 0}, {"shiftDown", 0}}),
              (Lines{"a.noItem", "a.noItem", "a.outOfRange"}));
    auto* a = rig.Get<ArrayINT>("a");
    EXPECT_EQ(a->GetPointer(), 0);
    EXPECT_EQ(a->m_Items[0], TSPayloadINT::kNotSet);
    EXPECT_EQ(a->GetItemAsInt(0), TSPayloadINT::kNotSet);
    a->SetItemAsInt(0, 3);
    EXPECT_EQ(a->m_Items[0], TSPayloadINT::kNotSet);
}

TEST(Array, APointerLoadedOutsideTheRowComesIntoIt) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("a = ArrayINT()\na.Item5 = 55\na.Item2 = 22\n"));
    auto* a = rig.Get<ArrayINT>("a");
    for (s64 outside : {13, -6}) {
        SCOPED_TRACE(outside);
        a->SetPointer(outside);
        const std::vector<u8> state = rig.Save();
        ASSERT_TRUE(rig.Load(state, true));
        // The load wraps the pointer by the row length of 8: 13 - 8 = 5 and -6 + 8 = 2.
        EXPECT_EQ(a->GetPointer(), outside > 0 ? 5 : 2);
    }
    // Even unloaded, a stray pointer reads and writes inside the row.
    a->SetPointer(1000005);
    rig.Watch("a", "item");
    rig.Call("a", "get");
    // 1000005 is 125000 * 8 + 5, so item 5 is read.
    EXPECT_EQ(rig.Lines(), Lines{"a.item(55)"});
}

TEST(Array, FloatItemsAreEmptyBelowTheLimitAndPopAlsoAtIt) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("a = ArrayFLOATX2()\n"));
    auto* a = rig.Get<ArrayFLOAT>("a");
    a->m_Items[0] = -1.7014117e38f;
    rig.Watch("a", "item");
    rig.Watch("a", "noItem");
    rig.Call("a", "get");  // kept by get
    rig.CallInt("a", "idx", 1); // exactly the lowest float: empty
    // From 1, pop steps back to item 0, the same value that "get" has just delivered.
    rig.CallInt("a", "setPointer", 1);
    rig.Call("a", "pop"); // at the limit: empty for pop
    EXPECT_EQ(rig.Lines(), (Lines{"a.item(-1.70141173e+38)", "a.noItem", "a.noItem"}));
}

TEST(Array, ItemConversions) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("i = ArrayINTX2()\ni.Item0 = 7\nf = ArrayFLOATX2()\nf.Item0 = 2.5\n"
                          "s = ArraySTRINGX2()\ns.Item0 = \"-12\"\n"));
    auto* i = rig.Get<ArrayBase>("i");
    auto* f = rig.Get<ArrayBase>("f");
    auto* s = rig.Get<ArrayBase>("s");
    auto text = [](const TSUcs2& t) { return std::string(t.GetData(), t.GetData() + t.GetLength()); };
    EXPECT_EQ(i->GetItemAsFloat(0), 7.0f);
    EXPECT_EQ(text(i->GetItemAsStr(0)), "7");
    // 2.5 rounds up to 3; cutting off the fraction, or rounding halves to even, would give 2.
    EXPECT_EQ(f->GetItemAsInt(0), 3);
    EXPECT_EQ(text(f->GetItemAsStr(0)), "2.500000");
    EXPECT_EQ(s->GetItemAsInt(0), -12);
    EXPECT_EQ(s->GetItemAsFloat(0), -12.0f);
    i->SetItemAsFloat(1, 2.5f);
    EXPECT_EQ(i->GetItemAsInt(1), 3);
    f->SetItemAsStr(1, s->GetItemAsStr(0));
    EXPECT_EQ(f->GetItemAsFloat(1), -12.0f);
    s->SetItemAsFloat(1, 0.25f);
    EXPECT_EQ(text(s->GetItemAsStr(1)), "0.250000");
    s->SetItemAsInt(1, 42);
    EXPECT_EQ(text(s->GetItemAsStr(1)), "42");
    EXPECT_EQ(i->GetItemAsInt(5), TSPayloadINT::kNotSet); // past the row: the empty item

    // A weighted choice converts at every step: nothing comes out of the
    // engine's allocator for it.
    const size_t before = rig.Engine().GetAllocator().GetBytesAllocated();
    for (int n = 0; n < 1000; ++n) {
        s->SetItemAsInt(1, n);
        s->SetItemAsFloat(0, f32(n));
        (void)s->GetItemAsStr(1);
        (void)i->GetItemAsStr(0);
    }
    EXPECT_EQ(rig.Engine().GetAllocator().GetBytesAllocated(), before);
}

TEST(Array, TextItemsComeOutLocalised) {
    LogicRig rig;
    RigHost& host = rig.Host();
    host.english["Jackpot"] = u"Jackpot";
    host.current["Jackpot"] = u"Gewinn";
    ASSERT_TRUE(rig.Build("a = ArraySTRINGX2()\na.Item0 = \"Jackpot\"\n"
                          "h = IntNumber()\nh.Number = 0\nsa = StateArraySTRINGX2()\nsa.StateHolder = h\n"
                          "sa.Item0 = \"Jackpot\"\n"));
    EXPECT_GE(host.registered, 1);
    rig.Watch("a", "item");
    rig.Watch("sa", "item");
    rig.CallInt("a", "idx", 0);
    rig.Call("sa", "get");
    // With localisation off the same item comes out as "Jackpot", so the translation is made on
    // reading and is not stored in the item.
    rig.Engine().SetDotmatrixLocalisation(false);
    rig.CallInt("a", "idx", 0);
    EXPECT_EQ(rig.Lines(), (Lines{"a.item(\"Gewinn\")", "sa.item(\"Gewinn\")", "a.item(\"Jackpot\")"}));
}

TEST(StateArray, TheStateSelectsTheItem) {
    struct Case {
        const char* object;
        s64 state;
        const char* expected;
    };
    // An integer state array without a size suffix has no items, so even state 0 is out of range.
    // An integer array of four calls state 5 out of range, while a float array of four answers
    // "noItem" for 5 and "outOfRange" for 32.
    const Case cases[] = {
        {"StateArrayINTX4()\nsa.Item2 = 9", 2, "sa.item(9)"},
        {"StateArrayINTX4()\nsa.Item2 = 9", 1, "sa.noItem"},
        {"StateArrayINTX4()", 5, "sa.outOfRange"},
        {"StateArrayINTX4()", -1, "sa.outOfRange"},
        {"StateArrayINT()\nsa.Item0 = 1", 0, "sa.outOfRange"},
        {"StateArrayFLOATX4()", 5, "sa.noItem"},
        {"StateArrayFLOATX8()\nsa.Item5 = 1.5", 5, "sa.item(1.5)"},
        {"StateArrayFLOATX4()", 32, "sa.outOfRange"},
        {"StateArraySTRINGX4()", 32, "sa.outOfRange"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        LogicRig rig;
        // c.object may bring item lines of its own for "sa", so StateHolder goes after it.
        ASSERT_TRUE(rig.Build(std::string("h = IntNumber()\nsa = ") + c.object + "\nsa.StateHolder = h\n"));
        // Set only after Build, which shows that the state is read from the holder when "get" is
        // called.
        rig.Get<IntNumber>("h")->m_Number = c.state;
        rig.WatchAll("sa");
        rig.Call("sa", "get");
        EXPECT_EQ(rig.Lines(), Lines{c.expected});
    }
    LogicRig rig;
    LogCapture log;
    ASSERT_TRUE(rig.Build("sa = StateArrayINTX2()\n"));
    EXPECT_EQ(log.Count("names no state holder"), 1);
    rig.WatchAll("sa");
    rig.Call("sa", "get");
    // Without a holder "get" sends nothing at all, not even "outOfRange".
    EXPECT_TRUE(rig.Lines().empty());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
