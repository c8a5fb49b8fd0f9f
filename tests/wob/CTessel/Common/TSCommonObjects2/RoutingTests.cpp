// Constant switches and diverters, state switches and diverters, switches.
#include "CTessel/Common/TSCommonObjects2/ConstSwitches.h"
#include "CTessel/Common/TSCommonObjects2/StateSwitches.h"
#include "CTessel/Common/TSCommonObjects2/Switches.h"

#include "../TSCommonObjects1/LogCapture.h"
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// Sent to a diverter whose limits 2 and 3 are unset, to show that an unset limit does not match
// even the lowest value.
constexpr s64 kLowest = std::numeric_limits<s64>::min();

TEST(ConstSwitch, RoutesTheValueByItsLimits) {
    struct Case {
        const char* object; // type and limits
        s64 input;
        const char* expected;
    };
    // A switch takes the last limit the input has reached, the limit itself included: with 0, 10,
    // 20 the input 15 gives Signal2 and 20 gives Signal3. An unset limit is passed over, so 15
    // against 0, unset, 20 falls back to Signal1. A diverter wants equality, and of two equal
    // limits the later one wins. The numbered signals carry no value; Else carries the input,
    // except on the VOID type.
    const Case cases[] = {
        {"s = ConstSwitchINTX3()\ns.limit_1 = 0\ns.limit_2 = 10\ns.limit_3 = 20\n", 15, "s.Signal2"},
        {"s = ConstSwitchINTX3()\ns.limit_1 = 0\ns.limit_2 = 10\ns.limit_3 = 20\n", 20, "s.Signal3"},
        {"s = ConstSwitchINTX3()\ns.limit_1 = 0\ns.limit_2 = 10\ns.limit_3 = 20\n", 1000, "s.Signal3"},
        {"s = ConstSwitchINTX3()\ns.limit_1 = 0\ns.limit_2 = 10\ns.limit_3 = 20\n", -1, "s.Else(-1)"},
        {"s = ConstSwitchINTX3()\ns.limit_1 = 0\ns.limit_3 = 20\n", 15, "s.Signal1"},
        {"s = ConstSwitchINT()\ns.limit_1 = 0\n", 5, "s.Else(5)"}, // no count: no limit takes part
        {"s = ConstDiverterINTX3()\ns.limit_1 = 7\ns.limit_2 = -3\ns.limit_3 = 7\n", 7, "s.Signal3"},
        {"s = ConstDiverterINTX3()\ns.limit_1 = 7\ns.limit_2 = -3\ns.limit_3 = 7\n", -3, "s.Signal2"},
        {"s = ConstDiverterINTX3()\ns.limit_1 = 7\ns.limit_2 = -3\ns.limit_3 = 7\n", 0, "s.Else(0)"},
        {"s = ConstDiverterINTX3()\ns.limit_1 = 7\n", kLowest, "s.Else(-9223372036854775808)"},
        {"s = ConstDiverterVOIDX3()\ns.limit_1 = 7\ns.limit_2 = -3\ns.limit_3 = 7\n", 0, "s.Else"},
        {"s = ConstDiverterVOIDX3()\ns.limit_1 = 7\ns.limit_2 = -3\ns.limit_3 = 7\n", 7, "s.Signal3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " input " + std::to_string(c.input));
        LogicRig rig;
        ASSERT_TRUE(rig.Build(c.object));
        rig.WatchAll("s");
        rig.CallInt("s", "input", c.input);
        EXPECT_EQ(rig.Lines(), Lines{c.expected});
    }
}

TEST(ConstSwitch, FloatLimitsAtOrBelowTheLowestFloatAndNaNAreUnset) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("s = ConstSwitchFLOATX3()\ns.limit_1 = 0.5\ns.limit_2 = 2.5\n"));
    auto* s = rig.Get<ConstSwitchFLOAT>("s");
    // Setlimit_ counts from 1, so this is limit_3. Taken as a real limit, minus infinity would be
    // reached by 2.5, 0.49 and -1 alike, and each would leave through Signal3.
    s->Setlimit_(3, -std::numeric_limits<f32>::infinity());
    rig.WatchAll("s");
    // 2.5 equals limit_2 and so reaches it. NaN compares false with every limit and ends in Else.
    for (f32 v : {2.5f, 0.49f, std::numeric_limits<f32>::quiet_NaN(), -1.0f}) rig.CallFloat("s", "input", v);
    EXPECT_EQ(rig.TakeLines(), (Lines{"s.Signal2", "s.Else(0.49000001)", "s.Else(nan)", "s.Else(-1)"}));
    s->Setlimit_(3, std::numeric_limits<f32>::quiet_NaN());
    rig.CallFloat("s", "input", 100.0f);
    EXPECT_EQ(rig.TakeLines(), Lines{"s.Signal2"});
}

// "s.input" with 42, or "hi" for a text input.
void callInput(LogicRig& rig) {
    // Needs a built "s" with an "input" slot, since the slot found is used directly as an index.
    // The slot's declared payload type selects the call; types other than text and float, VOID
    // included, take the integer one.
    const TSTarget* s = rig.Find("s");
    const TSStr& payload = s->GetDesc()->m_Slots[int(s->FindSlot("input"))].payloadType;
    if (payload == "TSUcs2")
        rig.CallText("s", "input", u"hi");
    else if (payload == "float")
        rig.CallFloat("s", "input", 42.0f);
    else
        rig.CallInt("s", "input", 42);
}

// The holder is a float number, so states between integers can be tried.
struct StateCase {
    // Type name and limits without the leading "s = " and without a final newline; runStateCases
    // adds both.
    const char* object;
    f32 state;
    const char* expected; // empty: nothing emitted
};

void runStateCases(const StateCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const StateCase& c = cases[i];
        SCOPED_TRACE(std::string(c.object) + " state " + std::to_string(c.state));
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("h = FloatNumber()\ns = ") + c.object + "\ns.StateHolder = h\n"));
        // The state is set after Build, directly in the member, so the table can hold it as a
        // plain float instead of description text.
        rig.Get<FloatNumber>("h")->m_Number = c.state;
        rig.WatchAll("s");
        callInput(rig);
        // The whole list is compared, so a second signal beside the expected one fails the case
        // too.
        EXPECT_EQ(rig.Lines(), *c.expected ? Lines{c.expected} : Lines{});
    }
}

TEST(StateSwitch, RoutesByTheStateAgainstTheHighestReachedLimit) {
    const char* const limits = "StateSwitchINTX3()\ns.limit_1 = 0\ns.limit_2 = 10\ns.limit_3 = 20";
    // The payload 42 is only passed on; the holder's number chooses the output. What counts is the
    // last limit reached by position, not by size: limits 20 and 10 with state 25 give Signal2.
    // Negative limits work here, as -10 with state -5 shows. A type name without a count has no
    // limit taking part, so the input goes to Else.
    const StateCase cases[] = {
        {limits, 15, "s.Signal2(42)"},
        {limits, 20, "s.Signal3(42)"},
        {limits, 25, "s.Signal3(42)"},
        {limits, -5, "s.Else(42)"},
        {"StateSwitchINTX3()\ns.limit_1 = 20\ns.limit_2 = 10", 25, "s.Signal2(42)"},
        {"StateSwitchINTX1()\ns.limit_1 = -10", -5, "s.Signal1(42)"},
        {"StateSwitchINT()\ns.limit_1 = 0", 5, "s.Else(42)"},
        {"StateSwitchVOIDX2()\ns.limit_1 = 0", 1, "s.Signal1"},
        {"StateSwitchSTRINGX2()\ns.limit_2 = 1", 1, "s.Signal2(\"hi\")"},
        {"StateSwitchInt3()\ns.limit_2 = 1", 1, "s.Signal2(42)"},
        {"StateSwitchX5INT()\ns.limit_5 = 1", 1, "s.Signal5(42)"},
        {"StateSwitchINTX5()\ns.limit_5 = 1", 1, "s.Signal5(42)"},
    };
    runStateCases(cases, std::size(cases));
}

TEST(StateDiverter, RoutesByAStateEqualToANonNegativeLimit) {
    const char* const limits = "StateDiverterINTX3()\ns.limit_1 = 0\ns.limit_2 = 1\ns.limit_3 = 2";
    // The comparison is exact: 1.5 is not cut to 1 and goes to Else. Unlike in the switch, a
    // negative limit counts as unset, so limit -1 does not catch state -1. With 5 in both limit_1
    // and limit_3 the later one wins.
    const StateCase cases[] = {
        {limits, 1, "s.Signal2(42)"},
        {limits, 1.5f, "s.Else(42)"},
        {limits, 3, "s.Else(42)"},
        {"StateDiverterINTX3()\ns.limit_1 = -1", -1, "s.Else(42)"},
        {"StateDiverterINTX3()\ns.limit_1 = 5\ns.limit_3 = 5", 5, "s.Signal3(42)"},
        {"StateDiverterVOIDX3()\ns.limit_1 = 0", 0, "s.Signal1"},
        {"StateDiverterFLOATX3()\ns.limit_1 = 0", 0, "s.Signal1(42)"},
        {"StateDiverterInt3()\ns.limit_2 = 4", 4, "s.Signal2(42)"},
        {"StateDiverterINT()\ns.limit_1 = 0", 0, "s.Else(42)"},
    };
    runStateCases(cases, std::size(cases));
}

TEST(StateRouting, NamesAndAWrongHolder) {
    // The type lookups below come before this test builds a rig, so the types are set up by hand.
    TSTypeInitializer::InitializeTypes();
    TSTargetDesc* desc = nullptr;
    int count = 0;
    // The count is taken out of the name wherever it stands: "X5INT" leads to the plain INT type
    // and a count of 5.
    ASSERT_TRUE(TSTarget::FindType("StateSwitchX5INT", desc, count));
    EXPECT_EQ(desc, StateSwitchINT::GetDescStatic());
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(StateSwitchInt::GetDescStatic()->IsA("StateSwitchINT"));
    EXPECT_TRUE(StateDiverterInt::GetDescStatic()->IsA("StateDiverterINT"));
    // The room is the cap: a description cannot ask for more outputs.
    EXPECT_FALSE(TSTarget::FindType("StateSwitchINTX17", desc, count));
    // The diverter accepts 32 outputs although 17 are already too many for the switch, so the two
    // caps differ.
    EXPECT_TRUE(TSTarget::FindType("StateDiverterINTX32", desc, count));
    EXPECT_FALSE(TSTarget::FindType("StateDiverterINTX33", desc, count));

    LogicRig rig;
    LogCapture log;
    ASSERT_TRUE(rig.Build("s = StateSwitchINTX2()\ns.limit_1 = 0\nd = StateDiverterVOIDX2()\n"));
    EXPECT_EQ(log.Count("names no state holder"), 2);
    rig.WatchAll("s");
    rig.WatchAll("d");
    rig.CallInt("s", "input", 1);
    rig.Call("d", "input");
    // Without a holder there is no state to compare, and not even Else is sent. Nor do the calls
    // log again: the count stays at the two reports from Build.
    EXPECT_TRUE(rig.Lines().empty());
    EXPECT_EQ(log.Count("names no state holder"), 2);
}

TEST(Switch, RoutesByItsValueAndDropsWhatReachesNoLimit) {
    struct Case {
        const char* object;
        const char* actions; // done before the input, in the description
        const char* expected;
    };
    const char* const limits = "SwitchIntX3()\ns.limit_1 = 0\ns.limit_2 = 10\ns.limit_3 = 20\n";
    // This switch compares its own Value, and has no Else: -5 is below the three limits and the
    // input is dropped. The cases without an action rely on Value starting at 0, which reaches
    // limit 0.
    const Case cases[] = {
        {limits, "s.Value = 15\n", "s.Signal2(42)"},
        {limits, "s.Value = 20\n", "s.Signal3(42)"},
        {limits, "s.Value = 25\n", "s.Signal3(42)"},
        {limits, "s.Value = -5\n", ""},
        {"SwitchINTX3()\ns.limit_1 = 20\ns.limit_2 = 10\n", "s.Value = 25\n", "s.Signal2(42)"},
        {"SwitchInt()\ns.limit_1 = 0\n", "s.Value = 5\n", ""},
        {"SwitchVOIDX1()\ns.limit_1 = 0\n", "", "s.Signal1"},
        {"SwitchFloatX1()\ns.limit_1 = 0\n", "", "s.Signal1(42)"},
        {"SwitchSTRINGX1()\ns.limit_1 = 0\n", "", "s.Signal1(\"hi\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + c.actions);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("s = ") + c.object + c.actions));
        rig.WatchAll("s");
        callInput(rig);
        EXPECT_EQ(rig.Lines(), *c.expected ? Lines{c.expected} : Lines{});
    }
}

TEST(Switch, ValueSlotsTheResetAndWhatOthersRead) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("s = SwitchIntX2()\ns.limit_1 = -2\ns.Value = 7\n"));
    auto* s = rig.Get<SwitchBase>("s");
    // GetLimit counts from 0 while the description counts from 1, so index 0 is limit_1 and index
    // 1 is the unset limit_2.
    EXPECT_EQ(s->GetLimit(0), -2.0f);
    EXPECT_LT(s->GetLimit(1), SwitchBase::kUnsetBelow);
    rig.CallInt("s", "intSetValue", 16777217);
    // The value is held as a float. 16777217 is 2^24 + 1, which a float cannot represent, so it
    // becomes 16777216.
    EXPECT_EQ(s->GetValue(), 16777216.0f);
    rig.CallFloat("s", "setValue", -1.0f);
    rig.Watch("s", "Signal1");
    rig.CallInt("s", "input", 3);
    // The value is now -1, which is at or above limit_1 = -2, so the input 3 passes through
    // Signal1.
    EXPECT_EQ(rig.Lines(), Lines{"s.Signal1(3)"});
    rig.ResetLogic();
    // A reset brings back the 7 from the description, not 0 and not the -1 set last.
    EXPECT_EQ(s->GetValue(), 7.0f);
    EXPECT_TRUE(SwitchSTRING::GetDescStatic()->IsA("SwitchString"));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
