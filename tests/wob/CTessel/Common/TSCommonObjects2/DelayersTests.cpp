#include "CTessel/Common/TSCommonObjects2/Delayers.h"

#include "../TSCommonObjects1/LogCapture.h"
#include "CTessel/Common/TSEngine.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// The journal as "line@time", so the step that emitted is part of the answer.
Lines timed(LogicRig& rig) {
    Lines lines;
    for (const ProbeEntry& entry : rig.Journal()) {
        char at[32];
        std::snprintf(at, sizeof at, "@%g", double(entry.time));
        lines.push_back(entry.Text() + at);
    }
    return lines;
}

// Timeout 2.0 (unless the settings say otherwise), dt 0.5: input 1 at t = 0
// and input 2 at t = 1.0, then steps up to t = 5.0.
TEST(Delayer, NewInputFlagsDecideWhichPayloadGoesOutAndWhen) {
    struct Case {
        const char* settings;
        Lines expected;
        Lines insideSecondInput; // emitted within the second input's call
    };
    const Case cases[] = {
        {"", {"d.output(2)@3.5"}, {}},
        {"d.new_input_ignored = True\n", {"d.output(1)@2.5"}, {}},
        {"d.new_input_ignored = True\nd.send_out_if_a_new_input_comming = True\n", {"d.output(1)@2.5"}, {}},
        {"d.send_out_if_a_new_input_comming = True\n", {"d.output(1)@1", "d.output(2)@3.5"}, {"d.output(1)@1"}},
        {"d.timeout = -1.0\n", {}, {}},
        {"d.timeout = 0.0\n", {"d.output(1)@0.5", "d.output(2)@1.5"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("d = DelayerINT()\nd.timeout = 2.0\n") + c.settings));
        rig.ResetLogic();
        rig.Watch("d", "output");
        rig.CallInt("d", "input", 1);
        EXPECT_TRUE(rig.Lines().empty()) << "never inside the input's call";
        rig.StepLogic(0.5f, 2);
        const size_t before = rig.Journal().size();
        rig.CallInt("d", "input", 2);
        const Lines afterCall = timed(rig);
        EXPECT_EQ(Lines(afterCall.begin() + long(before), afterCall.end()), c.insideSecondInput);
        rig.StepLogic(0.5f, 8);
        EXPECT_EQ(timed(rig), c.expected);
    }
}

// A 2.0 s delay paused 0.5 s in (t = 0.5) and continued at t = 1.5.
TEST(Delayer, PauseModesDecideWhatAPauseAndTheContinueDo) {
    struct Case {
        const char* mode;
        s32 pausedState;
        Lines expected;
    };
    const Case cases[] = {
        {"\"Restart\"", 2, {"d.output(7)@4"}}, // alarm at 1.5 + 2.0, past it at 4.0
        {"\"Pause\"", 2, {"d.output(7)@3.5"}}, // 1.5 left: alarm at 3.0
        {"\"Cancel\"", 0, {}},
        {"\"Force\"", 0, {"d.output(7)@0.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("d = DelayerINT()\nd.timeout = 2.0\nd.PauseMode = ") + c.mode + "\n"));
        rig.ResetLogic();
        auto* d = rig.Get<DelayerINT>("d");
        rig.Watch("d", "output");
        rig.CallInt("d", "input", 7);
        rig.StepLogic(0.5f);
        rig.Call("d", "pause");
        EXPECT_EQ(d->GetState(), c.pausedState);
        rig.Call("d", "force"); // a paused delay is not forced
        rig.StepLogic(0.5f, 2);
        rig.Call("d", "cont");
        rig.StepLogic(0.5f, 8);
        EXPECT_EQ(timed(rig), c.expected);
        EXPECT_EQ(d->GetState(), 0);
    }
}

TEST(Delayer, UltraForceSendsAPausedDelayAtOnce) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("d = DelayerFLOAT()\nd.PauseMode = \"Pause\"\n"));
    rig.ResetLogic();
    rig.Watch("d", "output");
    rig.Call("d", "ultraForce"); // idle: nothing to send
    rig.CallFloat("d", "input", 2.5f);
    rig.Call("d", "pause");
    rig.Call("d", "ultraForce");
    EXPECT_EQ(rig.TakeLines(), Lines{"d.output(2.5)"});
    rig.StepLogic(0.5f, 4);
    EXPECT_TRUE(rig.Lines().empty());
}

TEST(Delayer, StatesDataTimeoutAndTheReset) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("d = DelayerINT()\nd.timeout = 1.0\nd.PauseMode = \"Pause\"\n"));
    auto* d = rig.Get<DelayerINT>("d");
    rig.Watch("d", "output");
    rig.Watch("d", "remainingTime");
    // Never reset: the private Timer counts as paused with nothing left, so
    // a continue in "Pause" mode sends the empty payload.
    EXPECT_EQ(d->GetState(), 2);
    EXPECT_FLOAT_EQ(d->GetStateF(), 2.0f);
    rig.Call("d", "cont");
    rig.StepLogic(0.1f);
    EXPECT_EQ(rig.TakeLines(), Lines{"d.output(0)"});

    rig.ResetLogic();
    EXPECT_EQ(d->GetState(), 0);
    rig.CallInt("d", "input", 9);
    EXPECT_EQ(d->GetState(), 1);
    EXPECT_EQ(d->m_Data, 9);
    rig.CallFloat("d", "setTimeout", 5.0f); // the running delay keeps its 1.0
    rig.StepLogic(0.25f);
    rig.Call("d", "getRemainingTime");
    rig.CallFloat("d", "multiplyRemainingTime", 1.0f); // 0.75 left becomes 1.5
    rig.Call("d", "getRemainingTime");
    EXPECT_EQ(rig.TakeLines(), (Lines{"d.remainingTime(0.75)", "d.remainingTime(1.5)"}));
    rig.StepLogic(0.5f, 4);
    EXPECT_EQ(timed(rig), Lines{"d.output(9)@2.25"}); // alarm at 1.75: past it one step later
    EXPECT_EQ(d->m_Data, 0);
    EXPECT_EQ(d->GetState(), 0);
    EXPECT_FLOAT_EQ(d->m_Timeout, 5.0f);
    rig.ResetLogic();
    EXPECT_FLOAT_EQ(d->m_Timeout, 1.0f);

    // "cancel" drops a running delay without a word.
    rig.Journal().clear();
    rig.CallInt("d", "input", 3);
    rig.Call("d", "cancel");
    rig.StepLogic(0.5f, 4);
    EXPECT_TRUE(rig.Lines().empty());
    EXPECT_EQ(d->GetState(), 0);

    // A NaN timeout (a saved state may bring one) ignores input like a
    // negative one, instead of arming a delay that never ends.
    d->Settimeout(std::numeric_limits<f32>::quiet_NaN());
    rig.CallInt("d", "input", 4);
    EXPECT_EQ(d->GetState(), 0);
}

TEST(Delayer, ItsTimerIsPrivateAndOutOfTheTypeIndex) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("d = DelayerVOID()\nd.skipHotseat = True\n"));
    auto* timer = dynamic_cast<Timer*>(rig.Find("d._Timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(rig.Get<DelayerVOID>("d")->GetTimer(), timer);
    EXPECT_TRUE(timer->m_SkipHotseat);
    TSTarget* found = nullptr;
    TSTypeManager::Iterator timers = rig.Engine().GetIterator(TSStr("Timer"));
    EXPECT_FALSE(timers.GetNext(found));
    TSTypeManager::Iterator delayers = rig.Engine().GetIterator(TSStr("DelayerBase"));
    EXPECT_TRUE(delayers.GetNext(found));
    EXPECT_EQ(found, rig.Find("d"));
}

TEST(Delayer, AnOwnerThatDoesNotRunDropsInputAndPassesOnItsPauseAndContinue) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("o = ResourceOwner()\nd = DelayerINT()\nd.Owner = o\nd.timeout = 2.0\n"
                          "d.PauseMode = \"Pause\"\n"));
    rig.ResetLogic();
    auto* owner = rig.Get<TSResourceOwner>("o");
    auto* d = rig.Get<DelayerINT>("d");
    ASSERT_EQ(owner->GetEntries().count, 1);
    rig.Watch("d", "output");
    rig.CallInt("d", "input", 1); // the owner is not active
    EXPECT_EQ(d->GetState(), 0);
    rig.Call("o", "activate");
    rig.CallInt("d", "input", 2);
    rig.StepLogic(0.5f);
    owner->Pause(false);
    EXPECT_EQ(d->GetState(), 2);
    rig.CallInt("d", "input", 3); // a paused owner does not run
    rig.StepLogic(0.5f, 2);
    owner->Continue();
    EXPECT_EQ(d->GetState(), 1);
    rig.StepLogic(0.5f, 6);
    EXPECT_EQ(timed(rig), Lines{"d.output(2)@3.5"});
}

TEST(Delayer, ASavedDelayGoesOutOnTimeAfterTheLoad) {
    const char* text = "d = DelayerINT()\nd.timeout = 2.0\n";
    LogicRig rig;
    ASSERT_TRUE(rig.Build(text));
    rig.ResetLogic();
    rig.CallInt("d", "input", 42);
    rig.StepLogic(0.5f);
    const std::vector<u8> state = rig.Save();

    LogicRig restored;
    ASSERT_TRUE(restored.Build(text));
    restored.ResetLogic();
    ASSERT_TRUE(restored.Load(state, true));
    restored.Watch("d", "output");
    EXPECT_EQ(restored.Get<DelayerINT>("d")->GetState(), 1);
    restored.StepLogic(0.5f, 4);
    EXPECT_EQ(timed(restored), Lines{"d.output(42)@2.5"});
}

// A player's snapshot taken while idle, restored while a delay runs: with
// skipHotseat the delayer and its Timer keep the delay across the change.
TEST(Delayer, SkipHotseatCarriesADelayAcrossAPlayerChange) {
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("d = DelayerINT()\nd.timeout = 1.0\nd.skipHotseat = ") +
                              (skip ? "True" : "False") + "\n"));
        rig.ResetLogic();
        const std::vector<u8> idle = rig.SaveSnapshot();
        rig.Watch("d", "output");
        rig.CallInt("d", "input", 5);
        rig.StepLogic(0.5f);
        ASSERT_TRUE(rig.LoadSnapshot(idle));
        rig.StepLogic(0.5f, 3);
        EXPECT_EQ(rig.Lines(), skip ? Lines{"d.output(5)"} : Lines{});
        EXPECT_EQ(rig.Get<DelayerINT>("d")->GetState(), 0);
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
