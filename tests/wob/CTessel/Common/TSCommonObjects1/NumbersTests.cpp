/*
 * Checks the number objects: which signals a slot emits and in what order, how arithmetic behaves
 * at its limits, how a value reads as a state, and what saves, snapshots and resets bring back.
 * Most tests build objects from a short description, watch their signals, call slots by name and
 * compare the journal with the expected lines. Where only the result of an operation matters, the
 * start value is written straight into m_Number, which emits nothing.
 */
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "LogCapture.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// Also the value an IntNumber holds while it is not set, as the snapshot test at the end relies
// on.
constexpr s64 kMin = std::numeric_limits<s64>::min();
constexpr s64 kMax = std::numeric_limits<s64>::max();

// "setted" goes out on each set, "old" and "changed" only when the value differs, and "old" also
// needs an earlier value to report.
TEST(IntNumber, SetReportsOldSettedAndChanged) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("n = IntNumber()\nn.Number = 3\nu = IntNumber()\n"));
    rig.WatchAll("n");
    rig.WatchAll("u");
    rig.CallInt("n", "set", 7);
    EXPECT_EQ(rig.TakeLines(), (Lines{"n.old(3)", "n.setted(7)", "n.changed(7)"}));
    rig.CallInt("n", "set", 7); // no change
    EXPECT_EQ(rig.TakeLines(), Lines{"n.setted(7)"});
    // Not set before: no "old".
    EXPECT_EQ(rig.Get<IntNumber>("u")->GetState(), 0);
    rig.CallInt("u", "set", 5);
    EXPECT_EQ(rig.TakeLines(), (Lines{"u.setted(5)", "u.changed(5)"}));
    rig.Call("u", "get");
    EXPECT_EQ(rig.TakeLines(), Lines{"u.number(5)"});
}

TEST(IntNumber, TestComparesTheIncomingValue) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("n = IntNumber()\nn.Number = 5\n"));
    rig.WatchAll("n");
    // The payload is compared with the held 5 and both extremes are always reported: 3 gives max 5
    // and min 3, and an equal payload gives 5 twice.
    struct Case {
        s64 n;
        Lines expected;
    } const cases[] = {
        {3, {"n.notEquals", "n.Number_above_N", "n.max(5)", "n.min(3)"}},
        {5, {"n.equals", "n.max(5)", "n.min(5)"}},
        {9, {"n.notEquals", "n.N_above_Number", "n.max(9)", "n.min(5)"}},
    };
    for (const Case& c : cases) {
        rig.CallInt("n", "test", c.n);
        EXPECT_EQ(rig.TakeLines(), c.expected) << c.n;
    }
    EXPECT_EQ(rig.Get<IntNumber>("n")->m_Number, 5);
}

TEST(IntNumber, ASlotOnSettedThatRestoresTheValueSuppressesChanged) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("n = IntNumber()\nn.Number = 3\n"));
    auto* n = rig.Get<IntNumber>("n");
    rig.Watch("n", "old");
    rig.Watch("n", "setted")->onDelivery = [n](const ProbeEntry& e) {
        // The inner set emits "setted" as well, so without this condition the handler would keep
        // calling itself. "changed" is decided only after "setted" returns, when the number is 3
        // again as before the outer set.
        if (e.i != 3) n->Onset(3);
    };
    rig.Watch("n", "changed");
    rig.CallInt("n", "set", 8);
    // The inner set back to 3 reports its change; the outer set of 8 has none.
    EXPECT_EQ(rig.Lines(), (Lines{"n.old(3)", "n.setted(8)", "n.old(8)", "n.setted(3)", "n.changed(3)"}));
}

// Each row: the number, the slot and its payload, the number afterwards;
// nullopt-like "unchanged" rows expect no signal at all.
TEST(IntNumber, ArithmeticWrapsAndNeverFaults) {
    // Division truncates towards zero, so 7 / -2 is -3, but "mod" takes the sign of the divisor:
    // -7 mod 3 leaves -1, and adding 3 gives 2. Adding, subtracting and multiplying wrap at 64
    // bits, whereas "pow" stops at kMax for 3^64 and for 0^-1. (-2)^63 is exactly kMin and needs
    // no limit.
    struct Case {
        s64 start;
        const char* slot;
        s64 n;
        s64 expected;
        // False only for a zero divisor, which leaves the number alone. kMin / -1 also ends where
        // it began but still counts as a set, which is why "setted" is watched here and not
        // "changed".
        bool emits;
    } const cases[] = {
        {5, "add", 3, 8, true},
        {kMax, "add", 1, kMin, true},
        {5, "sub", 7, -2, true},
        {kMin, "sub", 1, kMax, true},
        {kMax, "mul", 2, -2, true},
        {7, "div", -2, -3, true},
        {kMin, "div", -1, kMin, true},
        {7, "div", 0, 7, false},
        {-7, "mod", 3, 2, true},
        {7, "mod", -3, -2, true},
        {kMin, "mod", -1, 0, true},
        {7, "mod", 0, 7, false},
        {3, "pow", 2, 9, true},
        {2, "pow", -1, 0, true},
        {0, "pow", -1, kMax, true},
        {-2, "pow", 63, kMin, true},
        {3, "pow", 64, kMax, true},
    };
    for (const Case& c : cases) {
        LogicRig rig;
        ASSERT_TRUE(rig.Build("n = IntNumber()\n"));
        rig.Get<IntNumber>("n")->m_Number = c.start;
        rig.Watch("n", "setted");
        rig.CallInt("n", c.slot, c.n);
        EXPECT_EQ(rig.Get<IntNumber>("n")->m_Number, c.expected) << c.start << " " << c.slot << " " << c.n;
        EXPECT_EQ(rig.Lines().size(), c.emits ? 1u : 0u) << c.slot;
    }
    LogicRig rig;
    ASSERT_TRUE(rig.Build("n = IntNumber()\n"));
    rig.Get<IntNumber>("n")->m_Number = kMax;
    rig.Call("n", "inc1");
    EXPECT_EQ(rig.Get<IntNumber>("n")->m_Number, kMin);
    rig.Call("n", "dec1");
    EXPECT_EQ(rig.Get<IntNumber>("n")->m_Number, kMax);
}

TEST(FloatNumber, ArithmeticInSinglePrecision) {
    // The remainder follows the divisor's sign here too: -7.5 mod 3 leaves -1.5, and adding 3
    // gives 1.5. Minus zero compares equal to zero, so dividing by it keeps the 1.
    struct Case {
        f32 start;
        const char* slot;
        f32 n;
        f32 expected;
    } const cases[] = {
        {-7.5f, "mod", 3.0f, 1.5f}, {7.5f, "mod", -3.0f, -1.5f}, {7.5f, "mod", 3.0f, 1.5f},
        {1.0f, "div", 4.0f, 0.25f}, {1.0f, "div", -0.0f, 1.0f},  {2.0f, "pow", 0.5f, std::sqrt(2.0f)},
        {0.1f, "add", 0.2f, 0.1f + 0.2f},
    };
    for (const Case& c : cases) {
        LogicRig rig;
        ASSERT_TRUE(rig.Build("n = FloatNumber()\n"));
        rig.Get<FloatNumber>("n")->m_Number = c.start;
        rig.CallFloat("n", c.slot, c.n);
        // An exact comparison works because the expected values are computed in f32 as well; 0.1 +
        // 0.2 in double precision would differ.
        EXPECT_EQ(rig.Get<FloatNumber>("n")->m_Number, c.expected) << c.start << " " << c.slot << " " << c.n;
    }
}

TEST(FloatNumber, NaNEqualsNothing) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("n = FloatNumber()\nn.Number = 2.0\n"));
    rig.WatchAll("n");
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Every ordered comparison with NaN is false, so neither "above" signal goes out, and max and
    // min both fall back to the held 2.
    rig.CallFloat("n", "test", nan);
    EXPECT_EQ(rig.TakeLines(), (Lines{"n.notEquals", "n.max(2)", "n.min(2)"}));
    rig.CallFloat("n", "set", nan);
    rig.CallFloat("n", "set", nan); // NaN over NaN is a change again
    EXPECT_EQ(rig.TakeLines(), (Lines{"n.old(2)", "n.setted(nan)", "n.changed(nan)", "n.old(nan)", "n.setted(nan)",
                                      "n.changed(nan)"}));
    // NaN has no integer value, so the state reads 0.
    EXPECT_EQ(rig.Get<FloatNumber>("n")->GetState(), 0);
}

TEST(StateHolder, NumbersReportTheirStateBothWays) {
    // Float states round halves away from zero, 2.5 to 3 and -2.5 to -3, and 1e30 is held at the
    // largest s32. An IntNumber that is not set has state 0, yet its float state is the raw kMin.
    struct Case {
        const char* description;
        s32 state;
        f32 stateF;
    } const cases[] = {
        {"n = IntNumber()\nn.Number = 4294967301\n", 5, 4294967301.0f}, // 2^32 + 5: the low 32 bits
        {"n = IntNumber()\nn.Number = -1\n", -1, -1.0f},
        {"n = IntNumber()\n", 0, f32(kMin)},
        {"n = FloatNumber()\nn.Number = 2.5\n", 3, 2.5f},
        {"n = FloatNumber()\nn.Number = -2.5\n", -3, -2.5f},
        {"n = FloatNumber()\nn.Number = 1e30\n", 2147483647, 1e30f},
        {"n = NumberBaseINT()\n", 0, 0.0f},
        {"n = NumberBaseFLOAT()\n", 0, 0.0f},
        {"n = StateHolder()\n", 0, 0.0f},
    };
    for (const Case& c : cases) {
        LogicRig rig;
        ASSERT_TRUE(rig.Build(c.description));
        // The rows build different types, so each object is reached through the base they share.
        auto* holder = rig.Get<StateHolder>("n");
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->GetState(), c.state) << c.description;
        EXPECT_EQ(holder->GetStateF(), c.stateF) << c.description;
    }
}

TEST(StateGetter, EmitsTheHoldersStateWithItsSign) {
    LogicRig rig;
    // Has to exist before Build, since the warning it counts is logged during initialisation.
    LogCapture log;
    ASSERT_TRUE(rig.Build("n = IntNumber()\nn.Number = -5\ng = StateGetter()\ng.stateHolder = n\n"
                          "none = StateGetter()\n"));
    // The getter without a holder is reported once, at initialisation.
    EXPECT_EQ(log.Count("names no state holder"), 1);
    rig.WatchAll("g");
    rig.WatchAll("none");
    rig.Call("g", "getState");
    rig.Call("none", "getState");
    EXPECT_EQ(rig.Lines(), Lines{"g.state(-5)"});
    // A reference to an object that holds no state is refused by the reader.
    LogicRig wrong;
    const std::string text = "c = ConstINT()\ng = StateGetter()\ng.stateHolder = c\n";
    Qe::MemoryInputStream in(text.data(), int(text.size()));
    EXPECT_FALSE(wrong.Engine().ParseTxt(in, true));
}

TEST(IntNumber, SnapshotsSkipNumbersThatAskAndResetRestoresTheDescription) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("kept = IntNumber()\nkept.Number = 1\nkept.skipHotseat = True\n"
                          "mine = IntNumber()\nmine.Number = 1\nunset = IntNumber()\n"));
    auto* kept = rig.Get<IntNumber>("kept");
    auto* mine = rig.Get<IntNumber>("mine");
    auto* unset = rig.Get<IntNumber>("unset");
    const std::vector<u8> snapshot = rig.SaveSnapshot();
    kept->Onset(10);
    mine->Onset(10);
    unset->Onset(10);
    // Watched only after the sets above, so the journal stays empty unless a load or the reset
    // emits something.
    rig.WatchAll("mine");
    ASSERT_TRUE(rig.LoadSnapshot(snapshot));
    // kept asked to be skipped, so it holds the 10 set after the snapshot, while mine returns to
    // 1.
    EXPECT_EQ(kept->m_Number, 10);
    EXPECT_EQ(mine->m_Number, 1);
    EXPECT_EQ(unset->m_Number, kMin); // back to not set
    EXPECT_TRUE(rig.Lines().empty()); // a load emits nothing
    // An ordinary save includes the skipping number.
    const std::vector<u8> state = rig.Save();
    // Moves the number off 10, so that finding 10 again can only come from the saved state.
    kept->Onset(20);
    ASSERT_TRUE(rig.Load(state, true));
    EXPECT_EQ(kept->m_Number, 10);
    // The reset goes back to the described value of 1, not to the 10 that was just loaded.
    rig.ResetLogic();
    EXPECT_EQ(kept->m_Number, 1);
    EXPECT_EQ(unset->m_Number, kMin);
    EXPECT_TRUE(rig.Lines().empty());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
