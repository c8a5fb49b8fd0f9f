/*
 * Checks that ranged numbers stay within two bounds, report sets through signals, draw random
 * values and come through reset and save. A test builds objects from description text, watches
 * them, calls slots by name and compares the journal of signals and the objects' fields. The
 * journal holds only signals watched at the time, so the place of WatchAll decides what a test
 * sees. The random tests seed the rig first, which keeps their draws repeatable.
 */
#include "CTessel/Common/TSCommonObjects1/RangedNumbers.h"
#include "LogCapture.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

std::string ranged(s64 min, s64 max, s64 number) {
    return "r = IntRangedNumber()\nr.Min = " + std::to_string(min) + "\nr.Max = " + std::to_string(max) +
           "\nr.Number = " + std::to_string(number) + "\n";
}

// Each row: bounds and number from the description, one slot call, what
// the number reports.
TEST(IntRangedNumber, ClampsToTheBoundItCrossesAndSaysSo) {
    // A clamped call reports the number's change first and the crossed bound last: 8 + 5 = 13 is
    // above 10, so 10 is stored and "r.overflow" follows. Already at the bound, inc1 changes
    // nothing and reports only the overflow. A bound moved past the other takes it along, as
    // setMinValue 20 turns 0..10 into 20..20. setMax sets the number to the upper bound and leaves
    // the bounds alone. With Min 10 and Max 0, a 7 breaks both bounds and the upper one wins,
    // giving 0.
    struct Case {
        s64 min, max, number;
        const char* slot;
        s64 payload; // ignored by "void" slots
        Lines expected;
        s64 min2, max2, number2; // afterwards
    } const cases[] = {
        {0, 10, 8, "add", 5, {"r.old(8)", "r.setted(10)", "r.changed(10)", "r.overflow"}, 0, 10, 10},
        {0, 10, 10, "inc1", 0, {"r.overflow"}, 0, 10, 10},
        {0, 10, 0, "dec1", 0, {"r.underflow"}, 0, 10, 0},
        {0, 10, 3, "set", 10, {"r.old(3)", "r.setted(10)", "r.changed(10)"}, 0, 10, 10},
        {0, 10, 7, "setMaxValue", 5, {"r.old(7)", "r.setted(5)", "r.changed(5)", "r.overflow"}, 0, 5, 5},
        {0, 10, 3, "setMinValue", 20, {"r.old(3)", "r.setted(20)", "r.changed(20)", "r.underflow"}, 20, 20, 20},
        {0, 10, 4, "setMaxValue", -5, {"r.old(4)", "r.setted(-5)", "r.changed(-5)", "r.overflow"}, -5, -5, -5},
        {0, 10, 4, "setMinValue", 2, {}, 2, 10, 4},
        {0, 10, 4, "setMax", 0, {"r.old(4)", "r.setted(10)", "r.changed(10)"}, 0, 10, 10},
        {0, 10, 4, "div", 0, {}, 0, 10, 4},
        // Bounds in the wrong order from a description: one clamp, no loop.
        {10, 0, 5, "set", 7, {"r.old(5)", "r.setted(0)", "r.changed(0)", "r.overflow"}, 10, 0, 0},
        {10, 0, 0, "set", -3, {"r.old(0)", "r.setted(10)", "r.changed(10)", "r.underflow"}, 10, 0, 10},
    };
    for (const Case& c : cases) {
        LogicRig rig;
        ASSERT_TRUE(rig.Build(ranged(c.min, c.max, c.number)));
        rig.WatchAll("r");
        auto* r = rig.Get<IntRangedNumber>("r");
        // The slot names in the table must exist, because the result of FindSlot indexes the slot
        // list directly. The declared payload type then decides how the slot is called.
        const TSSlotDesc& slot = r->GetDesc()->m_Slots[int(r->FindSlot(c.slot))];
        if (slot.payloadType == "void")
            rig.Call("r", c.slot);
        else
            rig.CallInt("r", c.slot, c.payload);
        EXPECT_EQ(rig.Lines(), c.expected) << c.slot << " " << c.payload;
        EXPECT_EQ(r->m_Min, c.min2) << c.slot;
        EXPECT_EQ(r->m_Max, c.max2) << c.slot;
        EXPECT_EQ(r->m_Number, c.number2) << c.slot;
    }
}

TEST(IntRangedNumber, OutOfOrderBoundsAreReportedOnceAtInitialisation) {
    // The capture has to stand before Build, since the report is written while the description is
    // initialised. "ok" has its bounds in order and must not add a second report.
    LogCapture log;
    LogicRig rig;
    ASSERT_TRUE(rig.Build(ranged(10, 0, 50) + "ok = IntRangedNumber()\nok.Max = 3\n"));
    EXPECT_EQ(log.Count("Min is above Max"), 1);
    // The number is not clamped until its first set.
    EXPECT_EQ(rig.Get<IntRangedNumber>("r")->m_Number, 50);
}

TEST(IntRangedNumber, RandomValuesAreUniformOverTheRange) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(ranged(1, 6, 1) + "one = IntRangedNumber()\none.Min = 3\none.Max = 3\n"));
    rig.Seed(12345);
    auto* r = rig.Get<IntRangedNumber>("r");
    int counts[7] = {};
    constexpr int kDraws = 60000;
    for (int i = 0; i < kDraws; ++i) {
        rig.Call("r", "setRandom");
        ASSERT_GE(r->m_Number, 1);
        ASSERT_LE(r->m_Number, 6);
        ++counts[r->m_Number];
    }
    // 60000 / 6 = 10000 hits are expected per value, with a tolerance of 10000 / 20 = 500, or 5
    // percent.
    for (int v = 1; v <= 6; ++v) EXPECT_NEAR(counts[v], kDraws / 6, kDraws / 6 / 20) << v;
    rig.Call("one", "setRandom");
    EXPECT_EQ(rig.Get<IntRangedNumber>("one")->m_Number, 3);
}

TEST(IntRangedNumber, DifferentRandomNeverRepeatsAndGivesUpOnOneValue) {
    LogicRig rig;
    // The range of "full" holds 2^64 values, a count that does not fit in 64 bits.
    ASSERT_TRUE(rig.Build(ranged(1, 2, 1) + "one = IntRangedNumber()\none.Min = 4\none.Max = 4\none.Number = 4\n" +
                          "full = IntRangedNumber()\nfull.Min = -9223372036854775808\n"
                          "full.Max = 9223372036854775807\nfull.Number = 0\n"));
    rig.Seed(7);
    auto* r = rig.Get<IntRangedNumber>("r");
    for (int i = 0; i < 20; ++i) {
        const s64 before = r->m_Number;
        rig.Call("r", "setDifferentRandom");
        // In 1..2 the only other value is 3 - before: 1 gives 2 and 2 gives 1.
        EXPECT_EQ(r->m_Number, 3 - before);
    }
    rig.WatchAll("one");
    rig.Call("one", "setDifferentRandom");
    // In 4..4 no other value exists, so not even "old" or "setted" may be reported.
    EXPECT_TRUE(rig.Lines().empty());
    // The full 64-bit range draws without overflow.
    rig.Call("full", "setDifferentRandom");
    EXPECT_NE(rig.Get<IntRangedNumber>("full")->m_Number, 0);
}

TEST(FloatRangedNumber, DrawsBelowMaxAndClampsAbove) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("f = FloatRangedNumber()\nf.Min = 0.0\nf.Max = 1.0\nf.Number = 0.5\n"
                          "tiny = FloatRangedNumber()\ntiny.Min = 1.0\ntiny.Max = 1.0000001\ntiny.Number = 1.0\n"));
    rig.Seed(99);
    auto* f = rig.Get<FloatRangedNumber>("f");
    for (int i = 0; i < 1000; ++i) {
        rig.Call("f", "setRandom");
        ASSERT_GE(f->m_Number, 0.0f);
        // The upper bound is left out of a float draw, whereas the integer draw above must also
        // reach its Max of 6.
        ASSERT_LT(f->m_Number, 1.0f);
    }
    rig.WatchAll("f");
    rig.CallFloat("f", "set", 1.5f);
    EXPECT_EQ(rig.TakeLines().back(), "f.overflow");
    EXPECT_EQ(f->m_Number, 1.0f);
    rig.CallFloat("f", "set", std::numeric_limits<f32>::quiet_NaN()); // neither above nor below
    EXPECT_EQ(rig.TakeLines(), (Lines{"f.old(1)", "f.setted(nan)", "f.changed(nan)"}));
    // Two floats in the range: the draws mostly repeat the number; the slot
    // stops after its 64 tries instead of looping.
    rig.Call("tiny", "setDifferentRandom");
    const f32 number = rig.Get<FloatRangedNumber>("tiny")->m_Number;
    EXPECT_GE(number, 1.0f);
    EXPECT_LE(number, 1.0000001f);
}

TEST(IntRangedNumber, ResetBringsBackBoundsAndNumberSilently) {
    LogicRig rig;
    // 50 lies outside 0..10, and the reset must bring it back as it is, without clamping it to 10.
    ASSERT_TRUE(rig.Build(ranged(0, 10, 50)));
    rig.CallInt("r", "setMinValue", -3);
    rig.CallInt("r", "setMaxValue", 4);
    rig.WatchAll("r");
    rig.ResetLogic();
    auto* r = rig.Get<IntRangedNumber>("r");
    EXPECT_EQ(r->m_Min, 0);
    EXPECT_EQ(r->m_Max, 10);
    EXPECT_EQ(r->m_Number, 50);
    EXPECT_TRUE(rig.Lines().empty());
    // Bounds take part in saves.
    r->m_Min = 2;
    const std::vector<u8> state = rig.Save();
    // Changed between save and load, so that the 2 below can only come from the saved state.
    r->m_Min = 0;
    ASSERT_TRUE(rig.Load(state, false));
    EXPECT_EQ(r->m_Min, 2);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
