/*
 * Checks objects that hold a call back until the end of the logic step and then emit it in a pass
 * of their own. A call puts an entry in a list shared by all engines, StepLogic runs the pass for
 * its engine, and a reset or the end of an engine removes entries still waiting. Two flags decide
 * how many calls of a step are accepted and which payload survives. The tests drive this through
 * LogicRig and compare the emitted lines step by step.
 */
#include "CTessel/Common/TSCommonObjects2/DelayedCalls.h"

#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

TEST(DelayedCall, TheFlagsDecideHowManyCallsOfAStepGoOutAndWithWhichPayload) {
    struct Case {
        const char* settings;
        Lines expected;
    };
    // Calls 1, 2 and 3 arrive in one step. By default they merge into one emission with the newest
    // payload, 3. With maxOncePerFrame the first call wins and the others are refused, whatever
    // maxOncePerTime says. With maxOncePerTime off there are three emissions, but the object keeps
    // a single payload, so each carries 3.
    const Case cases[] = {
        {"", {"c.delayedCall(3)"}},
        {"c.maxOncePerFrame = True\n", {"c.delayedCall(1)"}},
        {"c.maxOncePerFrame = True\nc.maxOncePerTime = False\n", {"c.delayedCall(1)"}},
        {"c.maxOncePerTime = False\n", {"c.delayedCall(3)", "c.delayedCall(3)", "c.delayedCall(3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("c = DelayedCallINT()\n") + c.settings));
        rig.Watch("c", "delayedCall");
        for (s64 v : {1, 2, 3}) rig.CallInt("c", "call", v);
        EXPECT_TRUE(rig.Lines().empty());
        rig.StepLogic(0.1f);
        EXPECT_EQ(rig.TakeLines(), c.expected);
        // The next step accepts calls again.
        rig.CallInt("c", "call", 4);
        rig.StepLogic(0.1f);
        EXPECT_EQ(rig.TakeLines(), Lines{"c.delayedCall(4)"});
        EXPECT_EQ(DelayedCallBase::GetPendingCount(), 0);
    }
}

TEST(DelayedCall, ThePassRunsAfterEveryQueueAndTakesCallsItsEmissionsMake) {
    LogicRig rig;
    // The timer fires in queue 7 and calls a; a's emission calls b in the pass.
    ASSERT_TRUE(rig.Build("t = Timer()\na = DelayedCallVOID()\nb = DelayedCallVOID()\n"
                          "connect(t.alarm, a.call)\nconnect(a.delayedCall, b.call)\n"));
    rig.Watch("b", "delayedCall");
    rig.CallFloat("t", "setAlarmDelta", 0.05f);
    rig.StepLogic(0.1f);
    EXPECT_EQ(rig.Lines(), Lines{"b.delayedCall"});
    // The alarm set for 0.05 falls inside the first step of 0.1. A journal time of 0.1 shows that
    // both delayed calls, a and then b, went out in that same step.
    EXPECT_FLOAT_EQ(rig.Journal()[0].time, 0.1f);
}

// a and b call each other from their emissions, or a calls itself: each goes
// out once per step, never in a pass that does not end.
TEST(DelayedCall, ACallThatFeedsItselfGoesOutOncePerStep) {
    struct Case {
        const char* text;
        Lines perStep;
    };
    const Case cases[] = {
        {"a = DelayedCallINT()\na.maxOncePerTime = False\n", {"a.delayedCall(1)"}},
        {"a = DelayedCallINT()\n", {"a.delayedCall(1)"}},
        {"a = DelayedCallINT()\nb = DelayedCallINT()\nb.maxOncePerTime = False\nconnect(b.delayedCall, a.call)\n",
         {"a.delayedCall(1)", "b.delayedCall(1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(c.text));
        const bool ring = rig.Engine().FindObjectByShortID(TSStr("b")) != nullptr;
        // The probe stands in for the connection a's emission would make.
        rig.Watch("a", "delayedCall")->onDelivery = [&](const ProbeEntry& e) {
            rig.CallInt(ring ? "b" : "a", "call", e.i);
        };
        // The probe on b replaces the connection written in the description, so the callback has
        // to make the call to a itself.
        if (ring) rig.Watch("b", "delayedCall")->onDelivery = [&](const ProbeEntry& e) { rig.CallInt("a", "call", e.i); };
        rig.CallInt("a", "call", 1);
        for (int step = 0; step < 3; ++step) {
            rig.StepLogic(0.1f);
            EXPECT_EQ(rig.TakeLines(), c.perStep) << "step " << step;
        }
        // After the third step the ring has already queued its next call. The reset must drop it,
        // or the ring would go on.
        rig.ResetLogic();
        rig.StepLogic(0.1f);
        EXPECT_TRUE(rig.Lines().empty());
    }
}

// a emits 1, b passes it on in the same pass, and b's emission calls a with 2. a still counts as
// called, so the 2 is refused and not kept for later: the second step is silent.
TEST(DelayedCall, OnceAFrameRefusesACallBackFromThePass) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("a = DelayedCallINT()\na.maxOncePerFrame = True\nb = DelayedCallINT()\n"
                          "connect(a.delayedCall, b.call)\n"));
    rig.Watch("b", "delayedCall")->onDelivery = [&](const ProbeEntry& e) { rig.CallInt("a", "call", e.i + 1); };
    rig.CallInt("a", "call", 1);
    rig.StepLogic(0.1f);
    EXPECT_EQ(rig.TakeLines(), Lines{"b.delayedCall(1)"});
    rig.StepLogic(0.1f);
    EXPECT_TRUE(rig.Lines().empty());
}

TEST(DelayedCall, AResetBetweenCallAndPassDropsTheCall) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = DelayedCallINT()\nc.maxOncePerFrame = True\n"));
    rig.Watch("c", "delayedCall");
    rig.CallInt("c", "call", 5);
    rig.ResetLogic();
    rig.StepLogic(0.1f);
    EXPECT_TRUE(rig.Lines().empty());
    rig.CallInt("c", "call", 6); // the reset cleared "called" too
    rig.StepLogic(0.1f);
    EXPECT_EQ(rig.Lines(), Lines{"c.delayedCall(6)"});
}

TEST(DelayedCall, TwoEnginesShareTheListAndEachPassTakesOnlyItsOwn) {
    // The pending count is static and spans all engines, so the checks compare with what was there
    // at the start.
    const int before = DelayedCallBase::GetPendingCount();
    LogicRig one;
    ASSERT_TRUE(one.Build("a = DelayedCallINT()\na.maxOncePerTime = False\n"));
    {
        LogicRig two;
        ASSERT_TRUE(two.Build("b1 = DelayedCallINT()\nb2 = DelayedCallINT()\n"));
        one.Watch("a", "delayedCall");
        two.Watch("b1", "delayedCall");
        two.Watch("b2", "delayedCall");
        one.CallInt("a", "call", 1);
        // b2 is called before b1, against the order of the description, to show that entries go
        // out in the order of the calls.
        two.CallInt("b2", "call", 20);
        two.CallInt("b1", "call", 10);
        one.CallInt("a", "call", 2);
        one.StepLogic(0.1f);
        EXPECT_EQ(one.TakeLines(), (Lines{"a.delayedCall(2)", "a.delayedCall(2)"}));
        EXPECT_EQ(DelayedCallBase::GetPendingCount(), before + 2);
        two.StepLogic(0.1f);
        EXPECT_EQ(two.TakeLines(), (Lines{"b2.delayedCall(20)", "b1.delayedCall(10)"}));
        // Leaves one entry waiting in each engine just before the inner one is destroyed.
        two.CallInt("b1", "call", 11);
        one.CallInt("a", "call", 3);
    }
    // The engine that went took its entries with it; the other's still go out.
    EXPECT_EQ(DelayedCallBase::GetPendingCount(), before + 1);
    one.StepLogic(0.1f);
    EXPECT_EQ(one.TakeLines(), Lines{"a.delayedCall(3)"});
    EXPECT_EQ(DelayedCallBase::GetPendingCount(), before);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
