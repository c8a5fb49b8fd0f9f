#include "CTessel/Common/FunctionCall/FunctionCall.h"
#include "CTessel/Common/TSEngine.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// One payload kind as the tests send and read it.
struct Kind {
    const char* word;
    const char* typeText;
    std::string shown; // what a probe prints after the label
    bool (*send)(LogicRig& rig, const char* object, const char* slot);
};

const Kind kKinds[] = {
    {"VOID", "void", "", [](LogicRig& rig, const char* o, const char* s) { return rig.Call(o, s); }},
    {"BOOL", "bool", "(true)", [](LogicRig& rig, const char* o, const char* s) { return rig.CallBool(o, s, true); }},
    {"INT", "Qe::s64", "(-5)", [](LogicRig& rig, const char* o, const char* s) { return rig.CallInt(o, s, -5); }},
    {"FLOAT", "float", "(2.25)",
     [](LogicRig& rig, const char* o, const char* s) { return rig.CallFloat(o, s, 2.25f); }},
    {"STRING", "TSUcs2", "(\"ab\")",
     [](LogicRig& rig, const char* o, const char* s) { return rig.CallText(o, s, u"ab"); }},
};

// A function "f" of INT to INT and callers c1, c2 tied to it, plus `extra`.
std::string IntFunction(const std::string& extra = "") {
    return "f = FunctionCall_INT_INT()\nc1 = FunctionCaller_INT_INT()\nc1.Function = f\n"
           "c2 = FunctionCaller_INT_INT()\nc2.Function = f\n" +
           extra;
}

s64 Called(LogicRig& rig, const char* caller) { return rig.Get<FunctionCallerBase>(caller)->m_Called; }

FunctionCall_INT_INT* F(LogicRig& rig) { return rig.Get<FunctionCall_INT_INT>("f"); }

// The arguments of the waiting calls, first index first.
std::vector<s64> Waiting(LogicRig& rig) {
    std::vector<s64> arguments;
    const auto& queue = F(rig)->m_Queue;
    for (int i = 0; i < queue.count; ++i) arguments.push_back(queue[i].argument);
    return arguments;
}

// Every pair carries the argument of its kind to the function and the result
// of its kind back to the caller, with the members where tables find them.
TEST(FunctionCallPairs, EveryPairCarriesArgumentAndResult) {
    for (const Kind& a : kKinds) {
        for (const Kind& r : kKinds) {
            const std::string pair = std::string(a.word) + "_" + r.word;
            SCOPED_TRACE(pair);
            LogicRig rig;
            ASSERT_TRUE(rig.Build("f = FunctionCall_" + pair + "()\nc = FunctionCaller_" + pair + "()\nc.Function = f\n"));
            TSTarget* f = rig.Find("f");
            TSTarget* c = rig.Find("c");
            EXPECT_EQ(c->FindProperty("Function"), 3u);
            EXPECT_EQ(c->FindSignal("Return"), 2u);
            EXPECT_EQ(f->FindSlot("Return"), 0u);
            EXPECT_EQ(f->FindSignal("Called"), 1u);
            EXPECT_EQ(c->GetDesc()->m_Properties[3].typeText, TSStr(("FunctionCall_" + pair).c_str()));
            EXPECT_EQ(f->GetDesc()->m_Slots[0].payloadType, TSStr(r.typeText));
            EXPECT_EQ(c->GetDesc()->m_Signals[2].payloadType, TSStr(r.typeText));
            EXPECT_EQ(f->GetDesc()->m_Signals[1].payloadType, TSStr(a.typeText));
            EXPECT_EQ(c->GetDesc()->m_Slots[2].payloadType, TSStr(a.typeText));

            rig.Watch("c", "calling");
            rig.Watch("f", "Called");
            rig.Watch("c", "Return");
            ASSERT_TRUE(a.send(rig, "c", "Call"));
            EXPECT_EQ(rig.TakeLines(), (Lines{"c.calling" + a.shown, "f.Called" + a.shown}));
            EXPECT_EQ(Called(rig, "c"), 1);
            ASSERT_TRUE(r.send(rig, "f", "Return"));
            EXPECT_EQ(rig.TakeLines(), (Lines{"c.Return" + r.shown}));
            EXPECT_EQ(Called(rig, "c"), 0);

            // A waiting call keeps its own copy of the argument it was sent.
            a.send(rig, "c", "Call");
            a.send(rig, "c", "Call");
            rig.TakeLines();
            r.send(rig, "f", "Return");
            EXPECT_EQ(rig.TakeLines(), (Lines{"c.Return" + r.shown, "c.calling" + a.shown, "f.Called" + a.shown}));
            EXPECT_EQ(Called(rig, "c"), 1);
        }
    }
}

TEST(FunctionCall, FreshObjectsHoldTheirDefaults) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(IntFunction()));
    EXPECT_EQ(F(rig)->m_queueSize, 42);
    EXPECT_EQ(F(rig)->m_queueType, FunctionCallBase::kQueue);
    EXPECT_FALSE(F(rig)->m_SkipHotseat);
    auto* c = rig.Get<FunctionCaller_INT_INT>("c1");
    EXPECT_EQ(c->m_Called, 0);
    EXPECT_EQ(c->m_maxConcurrency, 1);
    EXPECT_EQ(c->m_Function, F(rig));

    // The vocabulary enters the type and save-game hashes: names, type texts
    // and flags as registered, inherited members first.
    struct Property {
        const char* name;
        const char* typeText;
        int flags;
    };
    auto expectProperties = [](TSTarget* object, std::vector<Property> expected) {
        const auto& properties = object->GetDesc()->m_Properties;
        ASSERT_EQ(properties.count, int(expected.size()));
        for (int i = 0; i < properties.count; ++i) {
            EXPECT_EQ(properties[i].name, TSStr(expected[size_t(i)].name)) << i;
            EXPECT_EQ(properties[i].typeText, TSStr(expected[size_t(i)].typeText)) << i;
            EXPECT_EQ(properties[i].flags, expected[size_t(i)].flags) << i;
        }
    };
    expectProperties(F(rig), {{"SkipHotseat", "bool", 2},
                              {"queueSize", "s64", 2},
                              {"queueType", "int", 2},
                              {"CallInProgress", "FCStackEntry", 3},
                              {"Queue", "[FCStackEntry]", 3}});
    expectProperties(c, {{"Called", "s64", 3},
                         {"SkipHotseat", "bool", 2},
                         {"maxConcurrency", "s64", 2},
                         {"Function", "FunctionCall_INT_INT", 2}});
    const auto& slots = c->GetDesc()->m_Slots;
    ASSERT_EQ(slots.count, 3);
    EXPECT_EQ(slots[0].name, TSStr("cancelIfNotStarted"));
    EXPECT_EQ(slots[1].name, TSStr("cancel"));
    EXPECT_EQ(slots[0].payloadType, TSStr("void"));
    EXPECT_EQ(c->FindSignal("maxConcurrencyReached"), 0u);
    EXPECT_EQ(c->FindSignal("calling"), 1u);
    EXPECT_EQ(F(rig)->FindSignal("return_without_call"), 0u);
    EXPECT_TRUE(c->IsInstanceOf(TSStr("FunctionCaller_INT_Base")));
    EXPECT_TRUE(c->IsInstanceOf(TSStr("FunctionCallerBase")));
    EXPECT_TRUE(F(rig)->IsInstanceOf(TSStr("FunctionCall_INT_Base")));
}

// maxConcurrency admits one call more than its value; a reset lets a caller
// that was refusing admit again.
TEST(FunctionCall, AdmissionAllowsMaxConcurrencyPlusOne) {
    struct Case {
        s64 maxConcurrency;
        s64 admitted;
    } const cases[] = {{1, 2}, {0, 1}, {-1, 0}, {3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxConcurrency);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(IntFunction("c1.maxConcurrency = " + std::to_string(c.maxConcurrency) + "\n")));
        rig.Watch("c1", "calling");
        rig.Watch("c1", "maxConcurrencyReached");
        for (s64 i = 0; i < c.admitted; ++i) rig.CallInt("c1", "Call", i);
        EXPECT_EQ(Called(rig, "c1"), c.admitted);
        rig.TakeLines();
        const std::vector<s64> waiting = Waiting(rig);
        rig.CallInt("c1", "Call", 99);
        EXPECT_EQ(rig.TakeLines(), Lines{"c1.maxConcurrencyReached"});
        EXPECT_EQ(Called(rig, "c1"), c.admitted);
        EXPECT_EQ(Waiting(rig), waiting);

        rig.ResetLogic();
        EXPECT_EQ(Called(rig, "c1"), 0);
        EXPECT_EQ(F(rig)->m_CallInProgress.caller, nullptr);
        EXPECT_TRUE(Waiting(rig).empty());
        rig.CallInt("c1", "Call", 7);
        EXPECT_EQ(rig.TakeLines(), c.admitted > 0 ? Lines{"c1.calling(7)"} : Lines{"c1.maxConcurrencyReached"});
    }
}

// Calls made while the function runs start on the next returns: the latest
// first with STACK, the earliest first with QUEUE.
TEST(FunctionCall, WaitingCallsStartInQueueTypeOrder) {
    struct Case {
        const char* queueType;
        std::vector<s64> started;
    } const cases[] = {{"QUEUE", {1, 2, 3}}, {"STACK", {1, 3, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queueType);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(IntFunction(std::string("f.queueType = \"") + c.queueType +
                                          "\"\nc1.maxConcurrency = 5\n")));
        rig.Watch("f", "Called");
        rig.Watch("c1", "Return");
        for (s64 i = 1; i <= 3; ++i) rig.CallInt("c1", "Call", i);
        EXPECT_EQ(Called(rig, "c1"), 3);
        for (int i = 0; i < 3; ++i) rig.CallInt("f", "Return", 10 * (i + 1));
        const Lines expected = {"f.Called(" + std::to_string(c.started[0]) + ")", "c1.Return(10)",
                                "f.Called(" + std::to_string(c.started[1]) + ")", "c1.Return(20)",
                                "f.Called(" + std::to_string(c.started[2]) + ")", "c1.Return(30)"};
        EXPECT_EQ(rig.TakeLines(), expected);
        EXPECT_EQ(Called(rig, "c1"), 0);
    }
}

// A busy function drops a call its queue has no room for (or cannot place)
// silently, and the call no longer counts for its caller.
TEST(FunctionCall, FullQueueDropsTheCallAndRestoresCalled) {
    struct Case {
        const char* settings;
        int queued; // calls that find room while the first runs
    } const cases[] = {{"f.queueSize = 1\n", 1}, {"f.queueSize = 0\n", 0}, {"f.queueSize = -3\n", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(IntFunction(std::string(c.settings) + "c1.maxConcurrency = 9\n")));
        rig.WatchAll("c1");
        rig.WatchAll("f");
        rig.CallInt("c1", "Call", 1);
        rig.TakeLines();
        for (s64 i = 2; i <= 4; ++i) rig.CallInt("c1", "Call", i);
        EXPECT_TRUE(rig.TakeLines().empty());
        EXPECT_EQ(Called(rig, "c1"), 1 + c.queued);
        EXPECT_EQ(int(Waiting(rig).size()), c.queued);
    }
    // A queue type that is neither label places nothing.
    LogicRig rig;
    ASSERT_TRUE(rig.Build(IntFunction()));
    F(rig)->m_queueType = INT_MIN;
    rig.CallInt("c1", "Call", 1);
    rig.CallInt("c1", "Call", 2);
    EXPECT_EQ(Called(rig, "c1"), 1);
    EXPECT_TRUE(Waiting(rig).empty());
}

TEST(FunctionCall, CancelFromCallingEndsTheCallBeforeItStarts) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(IntFunction()));
    auto* c1 = rig.Get<FunctionCaller_INT_INT>("c1");
    rig.Watch("c1", "calling")->onDelivery = [c1](const ProbeEntry&) { c1->Oncancel(); };
    rig.Watch("f", "Called");
    rig.CallInt("c1", "Call", 4);
    EXPECT_EQ(rig.TakeLines(), Lines{"c1.calling(4)"});
    EXPECT_EQ(c1->m_Called, 0);
    EXPECT_EQ(F(rig)->m_CallInProgress.caller, nullptr);
}

// The caller in progress cancels: it never hears the result, the function is
// idle again, and the next return goes to the next call.
TEST(FunctionCall, CancelInProgressHandsTheNextReturnToANewCall) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(IntFunction()));
    rig.Watch("c1", "Return");
    rig.Watch("c2", "Return");
    rig.Watch("f", "Called");
    rig.CallInt("c1", "Call", 1);
    rig.Call("c1", "cancel");
    EXPECT_EQ(Called(rig, "c1"), 0);
    rig.CallInt("c2", "Call", 2);
    rig.CallInt("f", "Return", 50);
    EXPECT_EQ(rig.TakeLines(), (Lines{"f.Called(1)", "f.Called(2)", "c2.Return(50)"}));
    EXPECT_EQ(Called(rig, "c2"), 0);
}

// Of a caller's waiting calls, cancelIfNotStarted removes the one that would
// start last: the older under STACK, the newer under QUEUE.
TEST(FunctionCall, CancelIfNotStartedRemovesTheCallThatWouldStartLast) {
    struct Case {
        const char* queueType;
        s64 kept;
    } const cases[] = {{"STACK", 3}, {"QUEUE", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queueType);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(IntFunction(std::string("f.queueType = \"") + c.queueType + "\"\n")));
        rig.CallInt("c2", "Call", 1); // runs
        rig.CallInt("c1", "Call", 2);
        rig.CallInt("c1", "Call", 3);
        EXPECT_EQ(Called(rig, "c1"), 2);
        rig.Call("c1", "cancelIfNotStarted");
        EXPECT_EQ(Called(rig, "c1"), 1);
        EXPECT_EQ(Waiting(rig), std::vector<s64>{c.kept});
        EXPECT_EQ(F(rig)->m_CallInProgress.caller, rig.Find("c2"));
        rig.Call("c1", "cancelIfNotStarted");
        rig.Call("c1", "cancelIfNotStarted"); // nothing left: no effect
        EXPECT_EQ(Called(rig, "c1"), 0);
        EXPECT_TRUE(Waiting(rig).empty());
    }
}

// With the function idle and a call waiting, a return has no caller, and
// the waiting call starts after it. A reset mid-call does the same.
TEST(FunctionCall, ReturnWithoutCallStillStartsTheWaitingCall) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(IntFunction()));
    rig.CallInt("c1", "Call", 1);
    rig.CallInt("c2", "Call", 2);
    rig.Call("c1", "cancel");
    rig.Watch("f", "return_without_call");
    rig.Watch("c2", "calling");
    rig.Watch("f", "Called");
    rig.Watch("c1", "Return");
    rig.CallInt("f", "Return", 5);
    EXPECT_EQ(rig.TakeLines(), (Lines{"f.return_without_call", "c2.calling(2)", "f.Called(2)"}));

    rig.ResetLogic();
    rig.CallInt("f", "Return", 6);
    EXPECT_EQ(rig.TakeLines(), Lines{"f.return_without_call"});
    EXPECT_EQ(Called(rig, "c2"), 0);
}

// A call made from a caller's "Return" handler while another call waits is
// answered, and the waiting call runs after it; every count ends at 0.
TEST(FunctionCall, CallFromAReturnHandlerIsAnswered) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(IntFunction()));
    auto* c1 = rig.Get<FunctionCaller_INT_INT>("c1");
    bool again = true;
    rig.Watch("c1", "Return")->onDelivery = [&](const ProbeEntry&) {
        if (again) {
            again = false;
            c1->OnCall(8);
        }
    };
    rig.Watch("c2", "Return");
    rig.Watch("f", "Called");
    rig.CallInt("c1", "Call", 1);
    rig.CallInt("c2", "Call", 2);
    rig.CallInt("f", "Return", 10);
    rig.CallInt("f", "Return", 20);
    rig.CallInt("f", "Return", 30);
    EXPECT_EQ(rig.TakeLines(), (Lines{"f.Called(1)", "c1.Return(10)", "f.Called(8)", "c1.Return(20)", "f.Called(2)",
                                      "c2.Return(30)"}));
    EXPECT_EQ(Called(rig, "c1"), 0);
    EXPECT_EQ(Called(rig, "c2"), 0);
    EXPECT_EQ(F(rig)->m_CallInProgress.caller, nullptr);
}

// A caller without a function, or tied to an object of another class (the
// description is refused, the lenient read leaves no function), changes
// nothing; base-class objects are inert.
TEST(FunctionCall, CallersWithoutTheirFunctionDoNothing) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = FunctionCaller_INT_INT()\nb = FunctionCaller_INT_Base()\nfb = FunctionCall_INT_Base()\n"
                          "cb = FunctionCallerBase()\n"));
    for (const char* caller : {"c", "b"}) {
        rig.WatchAll(caller);
        rig.CallInt(caller, "Call", 1);
        rig.Call(caller, "cancel");
        rig.Call(caller, "cancelIfNotStarted");
        EXPECT_EQ(Called(rig, caller), 0);
    }
    EXPECT_TRUE(rig.TakeLines().empty());
    rig.SetUserFlag("HotseatSaveMode", true);
    const std::vector<u8> state = rig.Save();
    EXPECT_TRUE(rig.Load(state, false));

    const std::string wrong = "g = FunctionCall_INT_STRING()\nc = FunctionCaller_INT_INT()\nc.Function = g\n";
    LogicRig strict;
    Qe::MemoryInputStream in(wrong.data(), int(wrong.size()));
    EXPECT_FALSE(strict.Engine().ParseTxt(in, true));
    LogicRig lenient;
    Qe::MemoryInputStream again(wrong.data(), int(wrong.size()));
    lenient.Engine().ParseTxt(again, false);
    auto* c = lenient.Get<FunctionCaller_INT_INT>("c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_Function, nullptr);
    lenient.CallInt("c", "Call", 1);
    EXPECT_EQ(c->m_Called, 0);
}

// Counts come from saved states too: at their limits they neither overflow
// nor admit a call.
TEST(FunctionCall, CountsAtTheirLimitsNeverOverflow) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(IntFunction("c1.Called = 9223372036854775807\nc1.maxConcurrency = 9223372036854775807\n")));
    rig.Watch("c1", "maxConcurrencyReached");
    rig.CallInt("c1", "Call", 1);
    EXPECT_EQ(rig.TakeLines(), Lines{"c1.maxConcurrencyReached"});
    EXPECT_EQ(Called(rig, "c1"), LLONG_MAX);

    rig.CallInt("c2", "Call", 1);
    rig.CallInt("c2", "Call", 2);
    rig.Get<FunctionCallerBase>("c2")->m_Called = LLONG_MIN;
    rig.Call("c2", "cancel"); // the running call and the waiting one
    EXPECT_EQ(Called(rig, "c2"), LLONG_MAX - 1);
    EXPECT_TRUE(Waiting(rig).empty());
}

// A save and load mid-call keeps the counts, the call in progress and the
// waiting calls, and the restored calls start in order.
TEST(FunctionCall, CallStateSurvivesSaveAndLoad) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(IntFunction("c1.maxConcurrency = 4\n")));
    rig.CallInt("c1", "Call", 1);
    rig.CallInt("c2", "Call", 2);
    rig.CallInt("c1", "Call", 3);
    const std::vector<u8> state = rig.Save();
    rig.ResetLogic();
    rig.Watch("f", "Called");
    rig.Watch("c1", "Return");
    rig.Watch("c2", "Return");
    ASSERT_TRUE(rig.Load(state, true));
    EXPECT_TRUE(rig.TakeLines().empty());
    EXPECT_EQ(Called(rig, "c1"), 2);
    EXPECT_EQ(Called(rig, "c2"), 1);
    EXPECT_EQ(F(rig)->m_CallInProgress.caller, rig.Find("c1"));
    EXPECT_EQ(Waiting(rig), (std::vector<s64>{3, 2}));
    for (s64 r = 1; r <= 3; ++r) rig.CallInt("f", "Return", r);
    EXPECT_EQ(rig.TakeLines(),
              (Lines{"c1.Return(1)", "f.Called(2)", "c2.Return(2)", "f.Called(3)", "c1.Return(3)"}));
}

// In a hot-seat snapshot a function whose SkipHotseat is set, and its
// callers, write nothing and keep their state; a caller's own SkipHotseat
// does not count. Outside snapshots everything is saved.
TEST(FunctionCall, HotseatSnapshotsLeaveSkippedFunctionsOut) {
    const std::string text = "f = FunctionCall_INT_INT()\nf.SkipHotseat = True\nc1 = FunctionCaller_INT_INT()\n"
                             "c1.Function = f\ng = FunctionCall_INT_INT()\nd = FunctionCaller_INT_INT()\n"
                             "d.Function = g\nd.SkipHotseat = True\n";
    LogicRig rig;
    ASSERT_TRUE(rig.Build(text));
    auto* g = rig.Get<FunctionCall_INT_INT>("g");
    const std::vector<u8> idle = rig.SaveSnapshot();
    rig.CallInt("c1", "Call", 1);
    rig.CallInt("c1", "Call", 2);
    rig.CallInt("d", "Call", 3);
    // The skipped pair adds nothing to the snapshot; the other one does.
    LogicRig skippedOnly;
    ASSERT_TRUE(skippedOnly.Build(text));
    skippedOnly.CallInt("c1", "Call", 1);
    EXPECT_EQ(skippedOnly.SaveSnapshot(), idle);

    ASSERT_TRUE(rig.LoadSnapshot(idle));
    EXPECT_EQ(Called(rig, "c1"), 2);
    EXPECT_EQ(F(rig)->m_CallInProgress.caller, rig.Find("c1"));
    EXPECT_EQ(Waiting(rig), std::vector<s64>{2});
    EXPECT_EQ(Called(rig, "d"), 0);
    EXPECT_EQ(g->m_CallInProgress.caller, nullptr);

    // Without the flag the skipped function's state travels too.
    const std::vector<u8> full = rig.Save();
    rig.ResetLogic();
    ASSERT_TRUE(rig.Load(full, false));
    EXPECT_EQ(Called(rig, "c1"), 2);
    EXPECT_EQ(Waiting(rig), std::vector<s64>{2});
}

// A saved state names callers by index: one that names a caller of another
// function (or no caller object at all) gives a function nothing to answer.
TEST(FunctionCall, LoadedRecordsOfForeignCallersAreDropped) {
    const std::string text = IntFunction("g = FunctionCall_INT_STRING()\nd = FunctionCaller_INT_STRING()\n"
                                         "d.Function = g\n");
    LogicRig rig;
    ASSERT_TRUE(rig.Build(text));
    rig.CallInt("d", "Call", 1);
    rig.CallInt("d", "Call", 2);
    rig.CallInt("c1", "Call", 3);
    // Swap the two functions' call state in the saved bytes: g's records
    // land in f's properties and the other way round.
    auto* f = F(rig);
    auto* g = rig.Get<FunctionCall_INT_STRING>("g");
    std::swap(f->m_CallInProgress.caller, g->m_CallInProgress.caller);
    f->m_Queue.add(FCStackEntry<s64>(rig.Get<FunctionCallerBase>("d"), 9));
    const std::vector<u8> state = rig.Save();
    ASSERT_TRUE(rig.Load(state, false));
    EXPECT_EQ(f->m_CallInProgress.caller, nullptr);
    EXPECT_EQ(g->m_CallInProgress.caller, nullptr);
    EXPECT_TRUE(Waiting(rig).empty());
    EXPECT_EQ(g->m_Queue.count, 1);
    rig.Watch("d", "Return");
    rig.CallText("g", "Return", u"x");
    rig.CallInt("f", "Return", 4);
    EXPECT_EQ(rig.TakeLines(), Lines{});
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
