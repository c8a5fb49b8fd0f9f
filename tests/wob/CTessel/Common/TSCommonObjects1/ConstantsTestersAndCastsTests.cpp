/*
 * Runs small logic objects that hold a constant, compare a number with a limit or turn one payload
 * type into another. Each test builds them from a text description in a LogicRig, watches their
 * signals, calls their slots and compares the journal, whose lines read "id.signal(value)" in the
 * order of sending. Signals have to be watched before the call that should send them. Saving,
 * loading and resetting are checked as well, since the objects differ in what survives these.
 */
#include "CTessel/Common/TSCommonObjects1/Casts.h"
#include "CTessel/Common/TSCommonObjects1/Constants.h"
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSCommonObjects1/VariableTesters.h"
#include "LogCapture.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

TEST(Constants, EmitTheirValueOnEveryGet) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("b = ConstBOOL()\nb.Const = True\ni = ConstINT()\ni.Const = 12\nn = IntConst()\n"
                          "n.Number = 12\nf = ConstFLOAT()\nf.Const = 1.5\ns = ConstSTRING()\ns.Const = \"hi there\"\n"
                          "zero = ConstINT()\nempty = ConstSTRING()\n"));
    // "zero" and "empty" never get a Const, so they show the defaults 0 and "".
    for (const char* id : {"b", "i", "n", "f", "s", "zero", "empty"}) rig.WatchAll(id);
    for (const char* id : {"b", "i", "n", "f", "s", "zero", "empty"}) rig.Call(id, "get");
    // A second get sends the same value again: a constant does not suppress repeats.
    rig.Call("i", "get");
    // TakeLines also empties the journal, which the check for no lines after the load and reset
    // depends on.
    EXPECT_EQ(rig.TakeLines(), (Lines{"b.number(true)", "i.number(12)", "n.number(12)", "f.number(1.5)",
                                      "s.number(\"hi there\")", "zero.number(0)", "empty.number(\"\")",
                                      "i.number(12)"}));
    // Each family member has its own property name only.
    EXPECT_EQ(rig.Find("n")->FindProperty("Const"), TSTarget::kNotFound);
    EXPECT_EQ(rig.Find("i")->FindProperty("Number"), TSTarget::kNotFound);
    // Values survive a save and a reset, and neither emits.
    const std::vector<u8> state = rig.Save();
    // Clears the text after the save, so the final "hi there" can only come from the loaded state.
    rig.Get<ConstSTRING>("s")->SetConst(TSUcs2());
    ASSERT_TRUE(rig.Load(state, false));
    // The reset runs after the load and must not clear Const either.
    rig.ResetLogic();
    EXPECT_TRUE(rig.Lines().empty());
    rig.Call("s", "get");
    EXPECT_EQ(rig.Lines(), Lines{"s.number(\"hi there\")"});
}

TEST(VariableTesters, CompareTheHoldersStateWithTheLimit) {
    // The limit is 10 in each row. The first type in a tester's name is the one it compares in,
    // the second the one it sends: VariableTesterFLOAT_INT finds 10.5 over 10 but sends the cut
    // 10, and 1e30 is sent as the largest 64-bit integer. A VOID tester sends no value. The under
    // or over signal comes before notEquals.
    struct Case {
        const char* tester;
        const char* number; // the tested holder's description
        Lines expected;
    } const cases[] = {
        {"VariableTesterINT_INT", "IntNumber()\nn.Number = 7", {"t.under(7)", "t.notEquals(7)"}},
        {"VariableTesterINT_INT", "IntNumber()\nn.Number = 10", {"t.equals(10)"}},
        {"VariableTesterINT_INT", "IntNumber()\nn.Number = 12", {"t.over(12)", "t.notEquals(12)"}},
        // The low 32 bits of 2^32 + 3, and a float number's rounded state.
        {"VariableTesterINT_INT", "IntNumber()\nn.Number = 4294967299", {"t.under(3)", "t.notEquals(3)"}},
        {"VariableTesterINT_INT", "FloatNumber()\nn.Number = 2.5", {"t.under(3)", "t.notEquals(3)"}},
        {"VariableTesterINT_VOID", "IntNumber()\nn.Number = 12", {"t.over", "t.notEquals"}},
        {"VariableTesterFLOAT_INT", "FloatNumber()\nn.Number = 10.5", {"t.over(10)", "t.notEquals(10)"}},
        {"VariableTesterFLOAT_INT", "FloatNumber()\nn.Number = 1e30", {"t.over(9223372036854775807)",
                                                                       "t.notEquals(9223372036854775807)"}},
        {"VariableTesterFLOAT_VOID", "IntNumber()\nn.Number = 10", {"t.equals"}},
    };
    for (const Case& c : cases) {
        // A new rig for each row keeps the objects and journal lines of one row out of the next.
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("n = ") + c.number + "\nt = " + c.tester + "()\nt.Number = n\n" +
                              "t.limit = 10\n"));
        rig.WatchAll("t");
        rig.Call("t", "test");
        EXPECT_EQ(rig.Lines(), c.expected) << c.tester << " on " << c.number;
    }
}

TEST(VariableTesters, NaNAndMovedLimitsAndMissingHolders) {
    LogCapture log;
    LogicRig rig;
    ASSERT_TRUE(rig.Build("n = FloatNumber()\nf = VariableTesterFLOAT_INT()\nf.Number = n\nf.limit = 2.0\n"
                          "i = VariableTesterINT_INT()\ni.Number = n\ni.limit = 10\nnone = VariableTesterINT_VOID()\n"));
    // Only "none" was given no Number, so the build reports exactly one tester.
    EXPECT_EQ(log.Count("names no state holder"), 1);
    auto* n = rig.Get<FloatNumber>("n");
    rig.WatchAll("f");
    rig.WatchAll("none");
    // Sets the member directly to give the tester a new state without calling a slot of the
    // number.
    n->m_Number = 2.5f;
    rig.Call("f", "test");
    n->m_Number = std::numeric_limits<f32>::quiet_NaN();
    rig.Call("f", "test");
    rig.Call("none", "test");
    // 2.5 is over the limit 2 and sends the cut 2. NaN is neither under, over nor equal, so only
    // notEquals is sent, with 0 as its value. The tester without a holder sends nothing.
    EXPECT_EQ(rig.TakeLines(), (Lines{"f.over(2)", "f.notEquals(2)", "f.notEquals(0)"}));

    // A slot on "under" moving the limit to the state makes the test end equal.
    n->m_Number = 4.0f;
    auto* i = rig.Get<VariableTesterINT_INT>("i");
    // Runs while "under" is being delivered, before the test for equality. The state 4 is under
    // 10, then the limit becomes 4, and so "equals" follows. A tester that kept the limit in a
    // local would send notEquals here.
    rig.Watch("i", "under")->onDelivery = [i](const ProbeEntry& e) { i->OnsetLimit(e.i); };
    rig.Watch("i", "equals");
    rig.Call("i", "test");
    EXPECT_EQ(rig.TakeLines(), (Lines{"i.under(4)", "i.equals(4)"}));
    // The limit set by the slot is only current state, and a reset brings back the 10 of the
    // description.
    rig.ResetLogic();
    EXPECT_EQ(i->m_Limit, 10);
}

TEST(Casts, ConvertBetweenPayloads) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // The payload picks which call the loop makes; i carries both integers and bools, f the
    // floats. The two float casts treat negative halves differently: FLOAT2INT adds 0.5 and cuts,
    // so -2.5 gives -2, while Cast_FLOAT_INT goes away from zero to -3. FLOAT2INT clamps 3.0e9 to
    // the largest 32-bit integer, and NaN becomes 0 in both. 16777217 has no exact float and
    // arrives as 16777216.
    struct Case {
        const char* type;
        const char* slot;
        enum { kVoid, kBool, kInt, kFloat, kText } payload;
        s64 i;
        f32 f;
        Lines expected;
    } const cases[] = {
        {"FLOAT2INT", "input", Case::kFloat, 0, 2.5f, {"c.trunc(2)", "c.round(3)"}},
        {"FLOAT2INT", "input", Case::kFloat, 0, -2.5f, {"c.trunc(-2)", "c.round(-2)"}},
        {"FLOAT2INT", "input", Case::kFloat, 0, -1.7f, {"c.trunc(-1)", "c.round(-1)"}},
        {"FLOAT2INT", "input", Case::kFloat, 0, 3.0e9f, {"c.trunc(2147483647)", "c.round(2147483647)"}},
        {"FLOAT2INT", "input", Case::kFloat, 0, nan, {"c.trunc(0)", "c.round(0)"}},
        {"Cast_FLOAT_INT", "cast", Case::kFloat, 0, -2.5f, {"c.signal(-3)"}},
        {"Cast_FLOAT_INT", "cast", Case::kFloat, 0, 2.5f, {"c.signal(3)"}},
        {"Cast_FLOAT_INT", "cast", Case::kFloat, 0, -0.4f, {"c.signal(0)"}},
        {"Cast_FLOAT_INT", "cast", Case::kFloat, 0, nan, {"c.signal(0)"}},
        {"Cast_INT_FLOAT", "cast", Case::kInt, 16777217, 0, {"c.signal(16777216)"}},
        {"BOOL2VOID", "boolean", Case::kBool, 1, 0, {"c.true"}},
        {"BOOL2VOID", "boolean", Case::kBool, 0, 0, {"c.false"}},
        {"VOID2BOOL", "false", Case::kVoid, 0, 0, {"c.out(false)"}},
        {"VOID2BOOL", "true", Case::kVoid, 0, 0, {"c.out(true)"}},
        {"Cast_BOOL_VOID", "cast", Case::kBool, 0, 0, {"c.signal"}},
        {"Cast_INT_VOID", "cast", Case::kInt, 5, 0, {"c.signal"}},
        {"Cast_FLOAT_VOID", "cast", Case::kFloat, 0, nan, {"c.signal"}},
        {"Cast_STRING_VOID", "cast", Case::kText, 0, 0, {"c.signal"}},
        {"Cast_VOID_BOOL", "cast", Case::kVoid, 0, 0, {"c.signal(false)"}},
    };
    for (const Case& c : cases) {
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("c = ") + c.type + "()\n"));
        rig.WatchAll("c");
        // The slot must be called with the payload type it takes; a cast to VOID then drops the
        // value and keeps only the event.
        switch (c.payload) {
        case Case::kVoid: rig.Call("c", c.slot); break;
        case Case::kBool: rig.CallBool("c", c.slot, c.i != 0); break;
        case Case::kInt: rig.CallInt("c", c.slot, c.i); break;
        case Case::kFloat: rig.CallFloat("c", c.slot, c.f); break;
        case Case::kText: rig.CallText("c", c.slot, u"x"); break;
        }
        EXPECT_EQ(rig.Lines(), c.expected) << c.type << " " << c.i << " " << c.f;
    }
}

TEST(Casts, UnsetValueCastsFollowTheLogicVersion) {
    // Up to version 6 an unset cast sends 0; with version 7 it sends the lowest 64-bit integer or
    // the lowest finite float. Data given in the description, here 4, is sent unchanged by both
    // versions.
    struct Case {
        int version;
        Lines expected;
    } const cases[] = {
        {6, {"i.signal(0)", "f.signal(0)", "set.signal(4)"}},
        {7, {"i.signal(-9223372036854775808)", "f.signal(-3.40282347e+38)", "set.signal(4)"}},
    };
    for (const Case& c : cases) {
        // The version is fixed when the rig is made, before the objects are built.
        LogicRig rig(c.version);
        ASSERT_TRUE(rig.Build("i = Cast_VOID_INT()\nf = Cast_VOID_FLOAT()\nset = Cast_VOID_INT()\nset.data = 4\n"));
        for (const char* id : {"i", "f", "set"}) {
            rig.WatchAll(id);
            rig.Call(id, "cast");
        }
        EXPECT_EQ(rig.Lines(), c.expected) << c.version;
    }
}

TEST(Casts, OnlyTheTextCastSavesItsData) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("i = Cast_VOID_INT()\ni.data = 4\ns = Cast_VOID_STRING()\ns.data = \"KEY\"\n"));
    const std::vector<u8> state = rig.Save();
    // Both values are changed after the save, so the load shows which of them it writes back. The
    // integer keeps its 9, while the text returns to "KEY".
    rig.Get<Cast_VOID_INT>("i")->Setdata(9);
    rig.Get<Cast_VOID_STRING>("s")->Setdata(TSUcs2());
    ASSERT_TRUE(rig.Load(state, false));
    EXPECT_EQ(rig.Get<Cast_VOID_INT>("i")->m_Data, 9);
    // Without a host a text cast sends its key.
    rig.WatchAll("s");
    rig.Call("s", "cast");
    EXPECT_EQ(rig.Lines(), Lines{"s.signal(\"KEY\")"});
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
