// Cases, state cases, the collector and the indexed diverter.
#include "CTessel/Common/TSCommonObjects2/Cases.h"
#include "CTessel/Common/TSCommonObjects2/Collector.h"
#include "CTessel/Common/TSCommonObjects2/StateSwitches.h"

#include "../TSCommonObjects1/LogCapture.h"
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// Routes inputs 7 to 13 through one CaseINT and reads from the signal names which output was
// chosen each time. The probes are set before the reset, and the reset must come before the first
// input, because the description starts the object on case 1 while the expected lines start at
// Signal1.
TEST(Case, SendsEveryInputToTheChosenOutput) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = CaseINT()\nc.Case = 1\n"));
    rig.WatchAll("c");
    rig.ResetLogic(); // output 1, whatever the description chose
    rig.CallInt("c", "input", 7);
    rig.Call("c", "case2");
    rig.CallInt("c", "input", 8);
    // The "case" slot counts from 0 while the numbered slots and the signals count from 1. So 0
    // goes back to Signal1 after "case2" had picked Signal2, and the refused 2 on the next line
    // leaves that choice in place for input 9.
    rig.CallInt("c", "case", 0);
    rig.CallInt("c", "case", 2); // out of range: ignored
    rig.CallInt("c", "input", 9);
    rig.CallInt("c", "case", 1);
    // A negative index is dropped like one that is too large: the 1 set just before stays in
    // force, and 10 leaves by Signal2.
    rig.CallInt("c", "case", -1);
    rig.CallInt("c", "input", 10);
    EXPECT_EQ(rig.TakeLines(), (Lines{"c.Signal1(7)", "c.Signal2(8)", "c.Signal1(9)", "c.Signal2(10)"}));
    // The choice stands at 1 here, so 11 on Signal1 shows that the reset puts it back to 0.
    rig.ResetLogic();
    rig.CallInt("c", "input", 11);
    EXPECT_EQ(rig.TakeLines(), Lines{"c.Signal1(11)"});
    // A choice past the count, or below 0, goes nowhere.
    rig.Get<CaseBase>("c")->SetCase(-4);
    // Unlike the "case" slot, SetCase took the -4, so 12 is lost and has no line in the expected
    // list.
    rig.CallInt("c", "input", 12);
    // The numbered slots are not held to the instance count: "case32" is accepted where "case"
    // refused 2, and 13 comes out of Signal32.
    rig.Call("c", "case32");
    rig.CallInt("c", "input", 13);
    EXPECT_EQ(rig.TakeLines(), Lines{"c.Signal32(13)"});
}

// With no count in the type name the void case reports 0 instances, where the float one falls back
// to 2. It still starts on Signal1, and "case3" moves it to Signal3 although the count is 0.
TEST(Case, WithoutACountTheVoidCaseOnlyFollowsItsNumberedSlots) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = CaseVOID()\nf = CaseFLOAT()\n"));
    EXPECT_EQ(rig.Find("c")->GetInstanceCount(), 0);
    EXPECT_EQ(rig.Find("f")->GetInstanceCount(), 2);
    rig.WatchAll("c");
    rig.Call("c", "input");
    rig.CallInt("c", "case", 0);
    rig.Call("c", "case3");
    rig.Call("c", "input");
    EXPECT_EQ(rig.Lines(), (Lines{"c.Signal1", "c.Signal3"}));
}

// The snapshot holds choice 3 and the object then moves to 1. Loading the snapshot brings 3 back,
// unless SkipHotseat is set, in which case the 1 survives.
TEST(Case, SkipHotseatKeepsTheChoiceAcrossAPlayerChange) {
    for (bool skip : {false, true}) {
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("c = CaseSTRINGX4()\nc.SkipHotseat = ") + (skip ? "True" : "False") + "\n"));
        auto* c = rig.Get<CaseBase>("c");
        rig.CallInt("c", "case", 3);
        const std::vector<u8> player = rig.SaveSnapshot();
        rig.CallInt("c", "case", 1);
        ASSERT_TRUE(rig.LoadSnapshot(player));
        EXPECT_EQ(c->GetCase(), skip ? 1 : 3);
        // An ordinary save keeps the choice either way.
        const std::vector<u8> saved = rig.Save();
        // Moves to 0, a value neither run expects, so only the load can bring back the 1 or the 3.
        rig.CallInt("c", "case", 0);
        ASSERT_TRUE(rig.Load(saved, true));
        EXPECT_EQ(c->GetCase(), skip ? 1 : 3);
    }
}

// Without RangeCheck a state outside the outputs is pulled to the nearest one: with three outputs
// -2 gives Signal1 and 9 gives Signal3. With RangeCheck the same states raise outOfRange and no
// Signal goes out. The void type without a count has a single output, so only state 0 is in range
// there.
TEST(StateCase, TheClampedStateChoosesTheOutput) {
    struct Case {
        const char* object;
        std::vector<s32> states;
        Lines expected;
    };
    const Case cases[] = {
        {"StateCaseINTX3()", {-2, 0, 1, 2, 9}, {"s.Signal1(5)", "s.Signal1(5)", "s.Signal2(5)", "s.Signal3(5)", "s.Signal3(5)"}},
        {"StateCaseINTX3()\ns.RangeCheck = True", {-2, 0, 1, 2, 9},
         {"s.outOfRange", "s.Signal1(5)", "s.Signal2(5)", "s.Signal3(5)", "s.outOfRange"}},
        {"StateCaseVOID()", {-1, 0, 4}, {"s.Signal1", "s.Signal1", "s.Signal1"}},
        {"StateCaseVOID()\ns.RangeCheck = True", {-1, 0, 4}, {"s.outOfRange", "s.Signal1", "s.outOfRange"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("h = IntNumber()\ns = ") + c.object + "\ns.StateHolder = h\n"));
        rig.WatchAll("s");
        for (s32 state : c.states) {
            // The state is written straight into the holder and the next input must already follow
            // it, so the output is worked out for each input and not remembered.
            rig.Get<IntNumber>("h")->m_Number = state;
            rig.CallInt("s", "input", 5);
        }
        EXPECT_EQ(rig.Lines(), c.expected);
    }
    LogicRig rig;
    // The capture has to exist before Build, since the missing state holder is reported while the
    // description is built.
    LogCapture log;
    ASSERT_TRUE(rig.Build("s = StateCaseFLOATX2()\n"));
    EXPECT_EQ(log.Count("names no state holder"), 1);
    rig.WatchAll("s");
    rig.CallFloat("s", "input", 1.0f);
    // With no holder there is no state to choose by, and the input ends without a Signal or an
    // outOfRange.
    EXPECT_TRUE(rig.Lines().empty());
}

// The collector turns a numbered slot into a number, Select_1 into Output(1), and the diverter
// turns a number back into a numbered signal, select(7) into Value_7. Both count from 0, so the
// last output of an eight-way diverter is Value_7, and 8 or -1 goes to Else.
TEST(Collector, NumbersInAndOut) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = Collector()\nd = DiverterX()\nd8 = DiverterX8()\nconnect(c.Output, d8.select)\n"));
    EXPECT_EQ(rig.Find("c")->GetInstanceCount(), 2);
    EXPECT_EQ(rig.Find("d8")->GetInstanceCount(), 8);
    rig.WatchAll("d");
    rig.WatchAll("d8");
    rig.CallInt("d", "select", 1);
    rig.CallInt("d", "select", 2);
    rig.CallInt("d", "select", -1);
    rig.CallInt("d8", "select", 7);
    rig.CallInt("d8", "select", 8);
    rig.Call("c", "Select_1");
    rig.Call("c", "Select_0");
    rig.Call("c", "Select_9"); // past the collector's count, still its number
    EXPECT_EQ(rig.TakeLines(), (Lines{"d.Value_1", "d.Else", "d.Else", "d8.Value_7", "d8.Else", "d8.Value_1",
                                      "d8.Value_0", "d8.Else"}));
    // The probe takes the place of the connection to d8. That is why d8, though still watched,
    // adds no line for this call.
    rig.Watch("c", "Output");
    rig.Call("c", "Select_1");
    EXPECT_EQ(rig.Lines(), Lines{"c.Output(1)"});
}

// ---- the bases' contracts, as another subsystem's classes use them --------------------
// A payload type of this test's own, a sink that records it, and one
// subclass of each base, written as the dot-matrix display and the operator
// menu write theirs.

struct Token {
    int id = 0;
};
// One log for all sinks. It outlives each rig, so a test has to clear it before reading it.
std::vector<std::string>& tokenLog() {
    static std::vector<std::string> log;
    return log;
}

// Records deliveries as "name.inK(id)". The k handed to the slot is the number in the slot's name,
// so a token with id 4 sent to in2 of k is logged as "k.in2(4)".
class TokenSink : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic() { return TSDescribeClassOnce<TokenSink>(TSTarget::GetDescStatic(), "TestTokenSink"); }
    static void Describe(TSTargetDesc& desc) {
        desc.AddSlotRun("in", 1, 4, TSBindSlot<&TokenSink::Onin>(), "TestToken");
    }
    void Onin(unsigned k, const Token& t) {
        tokenLog().push_back(std::string(m_Name.GetData(), m_Name.GetLength()) + ".in" + std::to_string(k) + "(" +
                             std::to_string(t.id) + ")");
    }
};

// The base decides and this class only supplies the typed ends. Oninput passes the token to
// HandleInput as an untyped pointer, and the base answers through one of the two overrides with
// the data to emit. The const_cast is there for HandleInput's signature; the overrides just pass
// the pointer on.
class TokenStateDiverter : public StateDiverterBase {
public:
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<TokenStateDiverter>(*StateDiverterBase::GetDescStatic(), "TestTokenStateDiverter");
    }
    static void Describe(TSTargetDesc& desc) {
        desc.AddSlot("input", TSBindSlot<&TokenStateDiverter::Oninput>(), "TestToken");
        // Else is added before the run, so the positions are kept as they are returned. The
        // override adds its index to the start of the run: index 0 is Signal1, index 1 is Signal2.
        elseIndex = unsigned(desc.AddSignal("Else", "TestToken"));
        signalsIndex = unsigned(desc.AddSignalRun("Signal", 1, 32, "TestToken"));
    }
    void Oninput(const Token& t) { HandleInput(const_cast<Token*>(&t)); }
    void CallSignalSignals(int index, void* data) override { GetConnection(signalsIndex + unsigned(index))._Call(this, data); }
    void CallElseSignal(void* data) override { GetConnection(elseIndex)._Call(this, data); }
    static inline unsigned elseIndex = 0, signalsIndex = 0;
};

// Same arrangement as the diverter, but this base calls its hooks CallSignal and CallElse, and the
// run has 16 outputs.
class TokenStateSwitch : public StateSwitchBase {
public:
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<TokenStateSwitch>(*StateSwitchBase::GetDescStatic(), "TestTokenStateSwitch");
    }
    static void Describe(TSTargetDesc& desc) {
        desc.AddSlot("input", TSBindSlot<&TokenStateSwitch::Oninput>(), "TestToken");
        elseIndex = unsigned(desc.AddSignal("Else", "TestToken"));
        signalsIndex = unsigned(desc.AddSignalRun("Signal", 1, 16, "TestToken"));
    }
    void Oninput(const Token& t) { HandleInput(const_cast<Token*>(&t)); }
    void CallSignal(int index, void* data) override { GetConnection(signalsIndex + unsigned(index))._Call(this, data); }
    void CallElse(void* data) override { GetConnection(elseIndex)._Call(this, data); }
    static inline unsigned elseIndex = 0, signalsIndex = 0;
};

// Has no hook for the base to call: the choice itself serves as the connection index. This holds
// only while Signal1 is connection 0, so a signal added ahead of the run would shift every output.
class TokenCase : public CaseBase {
public:
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<TokenCase>(*CaseBase::GetDescStatic(), "TestTokenCase");
    }
    static void Describe(TSTargetDesc& desc) {
        desc.SetMultiSizes({2, 4, 8, 16, 24, 32});
        desc.AddSlot("input", TSBindSlot<&TokenCase::Oninput>(), "TestToken");
        desc.AddSlotRun("case", 1, 32, TSBindSlot<&CaseBase::SlotHandlercases>(), "void");
        desc.AddSignalRun("Signal", 1, 32, "TestToken");
    }
    void Oninput(const Token& t) { GetConnection(unsigned(m_Case))._Call(this, &t); }
};

// Has a hook for the chosen output but none for a miss, because outOfRange belongs to the base,
// which raises it by itself.
class TokenStateCase : public StateCaseBase {
public:
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<TokenStateCase>(*StateCaseBase::GetDescStatic(), "TestTokenStateCase");
    }
    static void Describe(TSTargetDesc& desc) {
        desc.AddSlot("input", TSBindSlot<&TokenStateCase::Oninput>(), "TestToken");
        signalsIndex = unsigned(desc.AddSignalRun("Signal", 1, 256, "TestToken"));
    }
    void Oninput(const Token& t) { HandleInput(t); }
    void CallSignalSignals(int index, void* data) override { GetConnection(signalsIndex + unsigned(index))._Call(this, data); }
    static inline unsigned signalsIndex = 0;
};

// Runs during static initialization, before a test can build a description that names these types.
// The chain stops at the first Add that fails, and the test asserts the result.
const bool tokenTypesRegistered = TSTypeInitializer::Get().Add(&TokenSink::GetDescStatic) &&
                                  TSTypeInitializer::Get().Add(&TokenStateDiverter::GetDescStatic) &&
                                  TSTypeInitializer::Get().Add(&TokenStateSwitch::GetDescStatic) &&
                                  TSTypeInitializer::Get().Add(&TokenCase::GetDescStatic) &&
                                  TSTypeInitializer::Get().Add(&TokenStateCase::GetDescStatic);

// With h at 1, tokens 1 to 5 take dv.Signal2, sw.Signal1, cs.Signal1, cs.Signal2 after "case2",
// and sc.Signal2. With h at -1, tokens 6 and 7 leave through the Else outputs and 8 is out of
// range, so it never reaches the sink.
TEST(FlowBases, SubclassesWithAPayloadOfTheirOwnRouteByTheBasesRules) {
    ASSERT_TRUE(tokenTypesRegistered);
    tokenLog().clear();
    LogicRig rig;
    ASSERT_TRUE(rig.Build("h = IntNumber()\nh.Number = 1\nk = TestTokenSink()\n"
                          "dv = TestTokenStateDiverterX3()\ndv.StateHolder = h\ndv.limit_2 = 1\n"
                          "sw = TestTokenStateSwitchX3()\nsw.StateHolder = h\nsw.limit_1 = 0\nsw.limit_3 = 5\n"
                          "cs = TestTokenCase()\n"
                          "sc = TestTokenStateCaseX3()\nsc.StateHolder = h\nsc.RangeCheck = True\n"
                          "connect(dv.Signal2, k.in1)\nconnect(dv.Else, k.in2)\n"
                          "connect(sw.Signal1, k.in1)\nconnect(sw.Else, k.in2)\n"
                          "connect(cs.Signal1, k.in1)\nconnect(cs.Signal2, k.in2)\n"
                          "connect(sc.Signal2, k.in1)\n"));
    rig.Watch("sc", "outOfRange");
    EXPECT_EQ(rig.Find("cs")->GetInstanceCount(), 2);
    // The slots take a Token, so the call goes through a connector made by hand for the "input"
    // slot, with null where a sender would stand. The token lives only until the lambda returns.
    auto send = [&](const char* object, int id) {
        const Token t{id};
        TSTarget* o = rig.Find(object);
        TSConnector(o, int(o->FindSlot("input")))._Call(nullptr, &t);
    };
    send("dv", 1);
    send("sw", 2);
    send("cs", 3);
    rig.Call("cs", "case2");
    send("cs", 4);
    send("sc", 5);
    // All three state objects share h, so this one write moves them together; cs keeps its own
    // choice.
    rig.Get<IntNumber>("h")->m_Number = -1;
    send("dv", 6);
    send("sw", 7);
    send("sc", 8);
    EXPECT_EQ(tokenLog(), (Lines{"k.in1(1)", "k.in1(2)", "k.in1(3)", "k.in2(4)", "k.in1(5)", "k.in2(6)", "k.in2(7)"}));
    EXPECT_EQ(rig.Lines(), Lines{"sc.outOfRange"});
    tokenLog().clear();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
