// Assert boxes and variable interfaces.
#include "CTessel/Common/TSCommonObjects3/AssertBoxes.h"
#include "CTessel/Common/TSCommonObjects3/VariableInterfaces.h"

#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// One int goes to three outputs: two end in assert boxes of different payload types, the void box
// included, and the third is watched. The text of a box is then taken through a save and a load.
TEST(AssertBox, AcceptsEveryPayloadWithNoEffectAndKeepsItsText) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("r = ReplicatorINT()\na = AssertBoxINT()\nv = AssertBoxVOID()\nf = AssertBoxFLOAT()\n"
                          "s = AssertBoxSTRING()\nconnect(r.Signal1, a.input)\nconnect(r.Signal2, v.input)\n"
                          "a.ifFalse_thenStop = \"score < 10\"\n"));
    rig.Watch("r", "Signal3");
    EXPECT_TRUE(rig.CallInt("r", "input", 4));
    EXPECT_TRUE(rig.Call("v", "input"));
    EXPECT_TRUE(rig.CallFloat("f", "input", 1.5f));
    EXPECT_TRUE(rig.CallText("s", "input", u"x"));
    EXPECT_EQ(rig.Lines(), (Lines{"r.Signal3(4)"})); // delivery goes on past the boxes

    auto* a = rig.Get<AssertBoxINT>("a");
    // Narrows each text unit to a char, which is enough for the ASCII text compared here.
    auto text = [](const TSUcs2& t) { return std::string(t.GetData(), t.GetData() + t.GetLength()); };
    EXPECT_EQ(text(a->GetifFalse_thenStop()), "score < 10");
    const std::vector<u8> state = rig.Save();
    // Emptied between save and load: without this the last check would pass even if the state left
    // the text out.
    a->SetifFalse_thenStop(TSUcs2());
    ASSERT_TRUE(rig.Load(state, true));
    EXPECT_EQ(text(a->GetifFalse_thenStop()), "score < 10");
}

// The interface's own signals (and the number's "setted", which proves the
// change went through the number) for one slot call on a number holding
// `start`.
struct InterfaceCase {
    // Value put straight into the number before the call.
    s64 start;
    const char* slot;
    // Not passed on for "get", "inc1" and "dec1", which are called without a payload.
    s64 payload;
    s64 end;
    // Compared in full and in order; an empty list means that no watched signal may fire.
    Lines lines;
};

// "setted" comes with every write, "changed" only when the value differs from the one before.
// Setting 5 over 5 gives the first alone, and dividing by 0 writes nothing. Division truncates
// toward zero, so 7 / -2 is -3. Overflow wraps: the lowest s64 divided by -1 stays itself and so
// is not "changed", while the highest plus 1 becomes the lowest. For "test" the payload is N, so 3
// against 5 answers "N_above_Number".
TEST(VariableInterface, SlotsActThroughTheNumber) {
    const InterfaceCase cases[] = {
        {5, "set", 5, 5, {"n.setted(5)", "v.setted(5)"}},
        {5, "set", 8, 8, {"n.setted(8)", "v.setted(8)", "v.changed(8)"}},
        {7, "div", 0, 7, {}},
        {7, "div", -2, -3, {"n.setted(-3)", "v.setted(-3)", "v.changed(-3)"}},
        {-7, "div", -2, 3, {"n.setted(3)", "v.setted(3)", "v.changed(3)"}},
        {-9223372036854775807LL - 1, "div", -1, -9223372036854775807LL - 1,
         {"n.setted(-9223372036854775808)", "v.setted(-9223372036854775808)"}},
        {9223372036854775807LL, "add", 1, -9223372036854775807LL - 1,
         {"n.setted(-9223372036854775808)", "v.setted(-9223372036854775808)", "v.changed(-9223372036854775808)"}},
        {5, "sub", 7, -2, {"n.setted(-2)", "v.setted(-2)", "v.changed(-2)"}},
        {5, "mul", 3, 15, {"n.setted(15)", "v.setted(15)", "v.changed(15)"}},
        {5, "test", 5, 5, {"v.equals"}},
        {3, "test", 5, 3, {"v.N_above_Number"}},
        {9, "test", 5, 9, {"v.Number_above_N"}},
        {5, "get", 0, 5, {"v.number(5)"}},
        {5, "inc1", 0, 6, {"n.setted(6)", "v.setted(6)", "v.changed(6)"}},
        {5, "dec1", 0, 4, {"n.setted(4)", "v.setted(4)", "v.changed(4)"}},
    };
    // "VariableInterface" is the same type under a second name.
    for (const char* type : {"VariableInterfaceInt", "VariableInterface"}) {
        for (const InterfaceCase& c : cases) {
            SCOPED_TRACE(std::string(type) + " " + c.slot + " " + std::to_string(c.payload));
            // A new rig for each case, so neither the number nor the journal carries over.
            LogicRig rig;
            ASSERT_TRUE(rig.Build("n = IntNumber()\nv = " + std::string(type) + "()\nv.Number = n\n"));
            auto* n = rig.Get<IntNumber>("n");
            // Written to the field before the watches are attached, so the setup leaves no lines
            // in the journal.
            n->m_Number = c.start;
            rig.WatchAll("v");
            rig.Watch("n", "setted");
            const std::string slot = c.slot;
            // Compared through std::string, since == on the raw slot pointers would compare
            // addresses.
            if (slot == "inc1" || slot == "dec1" || slot == "get")
                rig.Call("v", c.slot);
            else
                rig.CallInt("v", c.slot, c.payload);
            EXPECT_EQ(rig.Lines(), c.lines);
            EXPECT_EQ(n->m_Number, c.end);
        }
    }
}

// "changed" is decided by reading the number again once "setted" has been delivered, not from the
// payload. Adding 5 to 100 is clamped back to 100, so only "setted(100)" is sent.
TEST(VariableInterface, ChangedFollowsTheNumberAfterTheSettedChain) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("n = IntRangedNumber()\nn.Min = 0\nn.Max = 100\nn.Number = 100\n"
                          "v = VariableInterfaceInt()\nv.Number = n\nm = IntNumber()\nm.Number = 5\n"
                          "w = VariableInterfaceInt()\nw.Number = m\n"));
    rig.WatchAll("v");
    rig.CallInt("v", "add", 5); // clamped back to 100
    EXPECT_EQ(rig.TakeLines(), (Lines{"v.setted(100)"}));

    // A receiver of "setted" that puts the old value back: no "changed".
    rig.WatchAll("w");
    // Runs while "setted" is being delivered: m holds 9, the callback restores 5, and the
    // comparison with the old 5 then finds no difference. The signal is already watched by
    // WatchAll, yet one line is expected.
    rig.Watch("w", "setted")->onDelivery = [&](const ProbeEntry&) { rig.Get<IntNumber>("m")->m_Number = 5; };
    rig.CallInt("w", "set", 9);
    EXPECT_EQ(rig.TakeLines(), (Lines{"w.setted(9)"}));
    EXPECT_EQ(rig.Get<IntNumber>("m")->m_Number, 5);
}

TEST(VariableInterface, FloatComparesAsFloats) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("n = FloatNumber()\nn.Number = 2.0\nv = VariableInterfaceFloat()\nv.Number = n\n"));
    rig.WatchAll("v");
    // Leaves no line, like the integer division by zero.
    rig.CallFloat("v", "div", -0.0f); // -0 is zero too
    rig.CallFloat("v", "set", -0.0f);
    rig.CallFloat("v", "set", 0.0f); // 0 and -0 are equal
    EXPECT_EQ(rig.TakeLines(), (Lines{"v.setted(-0)", "v.changed(-0)", "v.setted(0)"}));
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    rig.CallFloat("v", "set", nan);
    rig.CallFloat("v", "set", nan); // a NaN always counts as changed
    // Neither "less" nor "greater" holds against a NaN, so the comparison falls through to
    // "equals".
    rig.CallFloat("v", "test", 1.0f); // unordered: equals
    EXPECT_EQ(rig.TakeLines(),
              (Lines{"v.setted(nan)", "v.changed(nan)", "v.setted(nan)", "v.changed(nan)", "v.equals"}));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
