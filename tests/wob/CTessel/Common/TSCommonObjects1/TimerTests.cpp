#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "LogCapture.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

const char* const kTimer = "t = Timer()\n";

TEST(Timer, AlarmsInTheFirstStepPastItsTimeThenNotifiesCallbacksInOrder) {
    LogicRig rig;
    LogCapture log;
    // The number cannot be alarmed and None names nothing: both are skipped,
    // reported once when the timer is initialised.
    ASSERT_TRUE(rig.Build("t = Timer()\np1 = SignalProbe()\np2 = SignalProbe()\nn = IntNumber()\n"
                          "t.Callbacks = { p1 , n , None , p2 }\n"));
    EXPECT_EQ(log.Count("cannot be alarmed"), 2);
    rig.WatchAll("t");
    rig.CallFloat("t", "setAlarmDelta", 1.0f);
    auto* timer = rig.Get<Timer>("t");
    rig.StepLogic(0.25f, 4); // t = 1.0: equal is not past
    EXPECT_TRUE(rig.Lines().empty());
    rig.StepLogic(0.25f);
    ASSERT_EQ(rig.Lines(), (Lines{"t.alarm", "p1.Alarmed", "p2.Alarmed"}));
    EXPECT_FLOAT_EQ(rig.Journal()[0].time, 1.25f);
    EXPECT_EQ(rig.Journal()[1].sender, timer);
    EXPECT_TRUE(timer->IsAlarmed());
    EXPECT_TRUE(timer->IsRunning());
    rig.StepLogic(0.25f);
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_FALSE(timer->IsAlarmed());
    EXPECT_EQ(rig.Lines().size(), 3u);
    EXPECT_EQ(log.Count("cannot be alarmed"), 2);
}

TEST(Timer, RemovingACallbackKeepsTheOthersInOrder) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("t = Timer()\np1 = SignalProbe()\np2 = SignalProbe()\nt.Callbacks = { p1 , p2 , p1 }\n"));
    auto* timer = rig.Get<Timer>("t");
    // Removing every p1 keeps the others in order.
    TSTarget* p1 = rig.Find("p1");
    timer->RemoveFromCallbacks(p1);
    ASSERT_EQ(timer->GetCallbacks().count, 1);
    timer->GetCallbacks().add(p1);
    timer->OnsetAlarmDelta(0.1f);
    rig.Watch("t", "alarm");
    rig.StepLogic(0.2f);
    EXPECT_EQ(rig.Lines(), (Lines{"t.alarm", "p2.Alarmed", "p1.Alarmed"}));
}

TEST(Timer, StatusSaysPausedBeforeOrAfterTheAlarm) {
    LogicRig rig;
    // Asking from "alarm" itself shows the firing pass.
    ASSERT_TRUE(rig.Build("t = Timer()\nconnect(t.alarm, t.alarmStatus)\n"));
    rig.Watch("t", "pausedAlarm");
    rig.Watch("t", "beforeAlarm");
    rig.Watch("t", "afterAlarm");
    rig.Call("t", "alarmStatus"); // new: paused with nothing left
    rig.CallFloat("t", "setAlarmDelta", 0.5f);
    rig.Call("t", "alarmStatus");
    rig.StepLogic(1.0f); // fires: the status comes from within the pass
    rig.StepLogic(1.0f);
    rig.Call("t", "alarmStatus"); // idle
    EXPECT_EQ(rig.TakeLines(), (Lines{"t.pausedAlarm", "t.beforeAlarm", "t.afterAlarm", "t.afterAlarm"}));

    // A new timer's "cont" starts it for the shortest delay.
    LogicRig fresh;
    ASSERT_TRUE(fresh.Build(kTimer));
    fresh.Watch("t", "alarm");
    fresh.Call("t", "cont");
    EXPECT_TRUE(fresh.Get<Timer>("t")->IsRunning());
    fresh.StepLogic(0.01f);
    EXPECT_EQ(fresh.Lines(), Lines{"t.alarm"});
}

TEST(Timer, ArmedWithNoDelayDuringAPassWaitsForTheNextStep) {
    LogicRig rig;
    // a's alarm arms b with a delay of 0 from within the timer pass.
    ASSERT_TRUE(rig.Build("a = Timer()\nb = Timer()\nzero = ConstFLOAT()\n"
                          "connect(a.alarm, zero.get)\nconnect(zero.number, b.setAlarmDelta)\n"));
    rig.Watch("b", "alarm");
    auto* a = rig.Get<Timer>("a");
    auto* b = rig.Get<Timer>("b");
    a->OnsetAlarmDelta(0.0f);
    rig.StepLogic(0.0f); // the time has not moved: nothing fires
    EXPECT_FALSE(a->IsAlarmed());
    rig.StepLogic(0.1f);
    EXPECT_TRUE(a->IsAlarmed());
    EXPECT_TRUE(b->IsRunning());
    EXPECT_TRUE(rig.Lines().empty());
    rig.StepLogic(0.1f);
    EXPECT_EQ(rig.Lines(), Lines{"b.alarm"});
}

TEST(Timer, StretchesOnlyARunningTimerWhoseAlarmIsAhead) {
    struct Case {
        const char* what;
        f32 factor;
        const char* before; // slot called after arming with 2 s
        f32 expected;
    } const cases[] = {
        {"factor 1 doubles", 1.0f, nullptr, 4.0f},
        {"factor 0", 0.0f, nullptr, 2.0f},
        {"negative factor", -1.0f, nullptr, 2.0f},
        {"paused", 1.0f, "pause", 2.0f},
        {"idle", 1.0f, "cancel", 0.0f},
    };
    for (const Case& c : cases) {
        LogicRig rig;
        ASSERT_TRUE(rig.Build(kTimer));
        auto* timer = rig.Get<Timer>("t");
        timer->OnsetAlarmDelta(2.0f);
        if (c.before) rig.Call("t", c.before);
        timer->MulRemainingTime(c.factor);
        EXPECT_FLOAT_EQ(timer->Remaining(), c.expected) << c.what;
    }
}

TEST(Timer, ASavedAlarmResumesAsTimeLeftAfterTheLoad) {
    const std::string text = "t = Timer()\nu = Timer()\n";
    std::vector<u8> state;
    {
        LogicRig rig;
        ASSERT_TRUE(rig.Build(text));
        rig.StepLogic(1.0f);
        rig.CallFloat("t", "setAlarmDelta", 3.5f); // u stays idle
        state = rig.Save();
    }
    LogicRig rig;
    ASSERT_TRUE(rig.Build(text));
    rig.Engine().SetLogicTime(100.0f);
    ASSERT_TRUE(rig.Load(state, false));
    rig.WatchAll("t");
    rig.WatchAll("u");
    EXPECT_FLOAT_EQ(rig.Get<Timer>("t")->Remaining(), 3.5f);
    rig.StepLogic(0.25f, 14); // 103.5: not past
    EXPECT_TRUE(rig.Lines().empty());
    rig.StepLogic(0.25f);
    ASSERT_EQ(rig.Lines(), Lines{"t.alarm"});
    EXPECT_FLOAT_EQ(rig.Journal()[0].time, 103.75f);
    EXPECT_FALSE(rig.Get<Timer>("u")->IsRunning());
}

TEST(Timer, PausedInItsAlarmPassItKeepsNothingAndFiresAgainOnCont) {
    LogicRig rig;
    // Every alarm pauses the timer from within its firing pass.
    ASSERT_TRUE(rig.Build("t = Timer()\np = SignalProbe()\nt.Callbacks = { p }\nconnect(t.alarm, t.pause)\n"));
    auto* timer = rig.Get<Timer>("t");
    timer->OnsetAlarmDelta(0.5f);
    rig.StepLogic(1.0f);
    EXPECT_TRUE(timer->IsPaused());
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_EQ(timer->Remaining(), 0.0f);
    rig.StepLogic(1.0f);
    EXPECT_EQ(rig.TakeLines(), Lines{"p.Alarmed"});
    rig.Call("t", "cont");
    rig.StepLogic(0.01f);
    EXPECT_EQ(rig.Lines(), Lines{"p.Alarmed"});
    EXPECT_TRUE(timer->IsPaused());
}

TEST(Timer, ResetIdlesItAndStartsOnlyAConfiguredOne) {
    LogicRig rig;
    // processEnabled in a description configures the timer; it still starts idle.
    ASSERT_TRUE(rig.Build("on = Timer()\non.processEnabled = True\noff = Timer()\n"));
    rig.Watch("on", "alarm");
    rig.Watch("off", "alarm");
    auto* on = rig.Get<Timer>("on");
    auto* off = rig.Get<Timer>("off");
    EXPECT_FALSE(on->IsRunning());
    off->OnsetAlarmDelta(5.0f);
    rig.StepLogic(1.0f);
    rig.ResetLogic();
    EXPECT_FALSE(off->IsRunning());
    EXPECT_FALSE(off->IsPaused());
    EXPECT_TRUE(on->IsRunning());
    // Alarm time 0 after the reset: the first pass fires it.
    rig.StepLogic(0.1f);
    EXPECT_EQ(rig.Lines(), Lines{"on.alarm"});
}

TEST(Timer, StaysOutOfTheTypeIndexAndOfSkippedSnapshots) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("kept = Timer()\nkept.skipHotseat = True\nshared = Timer()\n"));
    TSTarget* found = nullptr;
    EXPECT_FALSE(rig.Engine().GetIterator("Timer").GetNext(found));

    auto* kept = rig.Get<Timer>("kept");
    auto* shared = rig.Get<Timer>("shared");
    kept->OnsetAlarmDelta(2.0f);
    shared->OnsetAlarmDelta(2.0f);
    const std::vector<u8> snapshot = rig.SaveSnapshot();
    kept->Oncancel();
    shared->Oncancel();
    rig.StepLogic(1.0f);
    ASSERT_TRUE(rig.LoadSnapshot(snapshot));
    // The shared timer is the player's again, its 2 s counted from now.
    EXPECT_TRUE(shared->IsRunning());
    EXPECT_FLOAT_EQ(shared->Remaining(), 2.0f);
    EXPECT_FALSE(kept->IsRunning());
    // An ordinary save includes it.
    kept->OnsetAlarmDelta(3.0f);
    const std::vector<u8> state = rig.Save();
    kept->Oncancel();
    ASSERT_TRUE(rig.Load(state, false));
    EXPECT_FLOAT_EQ(kept->Remaining(), 3.0f);
}

TEST(Stopper, ReportsTheTimeSinceStartOrItsFixedReading) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("s = Stopper()\nfixed = Stopper()\nfixed.Paused = 2.0\n"));
    rig.Watch("s", "time");
    rig.Watch("fixed", "time");
    rig.Call("s", "getTime");   // never started
    rig.Call("s", "start");     // at logic time 0: counts as never started
    rig.Call("s", "getTime");
    rig.StepLogic(1.0f);
    rig.Call("s", "start");
    rig.StepLogic(1.5f);
    rig.Call("s", "getTime");
    rig.Call("fixed", "start");
    rig.Call("fixed", "getTime");
    EXPECT_EQ(rig.TakeLines(), (Lines{"s.time(0)", "s.time(0)", "s.time(1.5)", "fixed.time(2)"}));
    rig.ResetLogic();
    rig.Call("fixed", "getTime");
    EXPECT_EQ(rig.Lines(), Lines{"fixed.time(0)"});
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
