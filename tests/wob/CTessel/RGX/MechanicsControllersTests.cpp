// Mechanism controllers on the rig: requests carried out while the game
// mode runs, arrivals heard through the table's finished-clip
// notifications, the pending request, the stack and the pause.
#include "CTessel/RGX/Mechanics.h"
#include "CTessel/RGX/RGXLight.h"
#include "LogCapture.h"
#include "MechanicsRig.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

// Mechanism "m" (a 1 s, b 1 s, c 2 s, d 1 s) under controller "c" of the
// game mode, each answer on a probe of its own.
const char* const kController =
    "m = MechanicsBaseX4()\nm.Animation = \"arm\"\nm.clip0 = \"a\"\nm.clip1 = \"b\"\nm.clip2 = \"c\"\n"
    "m.clip3 = \"d\"\nen = SignalProbe()\nconnect(m.enteringState, en.int)\n"
    "c = MechanicsController()\nc.Owner = mode\nc.Resource = m\n"
    "rch = SignalProbe()\nrdy = SignalProbe()\nn3 = SignalProbe()\nrep = SignalProbe()\nct = SignalProbe()\n"
    "playing = SignalProbe()\nstopped = SignalProbe()\n"
    "connect(c.stateReached, rch.int)\nconnect(c.stateReady, rdy.int)\nconnect(c.stateReached_03, n3.void)\n"
    "connect(c.reportedState, rep.int)\nconnect(c.clipTime, ct.float)\nconnect(c.isPlaying, playing.void)\n"
    "connect(c.isStopped, stopped.void)\n";

// Adds the controller "c" to the mechanism rig and starts each test with an empty journal. With
// `activate` false the game mode stays inactive, so that a test can move the mechanism before the
// controller gets hold of it.
struct ControllerRig : MechanismRig {
    explicit ControllerRig(const std::string& more = "", bool activate = true)
        : MechanismRig(std::string(kController) + more) {
        c = rig.Get<MechanicsController>("c");
        if (activate) Call(Mode(), "activate");
        Take();
    }
    // Take returns everything noted since the last Take, not just the answer. Entries left from
    // earlier calls come first, as in "en.int(3)" before "playing.void".
    MechJournal Status() {
        Call(c, "getAnimationStatus");
        return Take();
    }
    MechanicsController* c = nullptr;
};

TEST(MechanismController, AnArrivalIsReportedGenerallyThenByNumber) {
    ControllerRig t;
    // The mechanism rests in state 0, so nothing starts and nothing arrives: only stateReady
    // answers, without enteringState or stateReached.
    CallInt(t.c, "enterState", 0);  // idle there already
    EXPECT_EQ(t.Take(), MechJournal{"rdy.int(0)"});
    CallInt(t.c, "enterState", 3);
    EXPECT_EQ(t.Take(), MechJournal{"en.int(3)"});
    EXPECT_TRUE(t.c->NeedAnimNotification());
    t.Run(1.0f);
    EXPECT_EQ(t.Take(), (MechJournal{"rch.int(3)", "rdy.int(3)", "n3.void"}));
    // The controller asks for finished-clip notifications only while it travels. If this stayed
    // true after the arrival, clips that are not its own could be taken for one.
    EXPECT_FALSE(t.c->NeedAnimNotification());
}

TEST(MechanismController, RequestsWhileItMovesLeaveOnlyTheLastPending) {
    ControllerRig t;
    CallInt(t.c, "enterState", 1);
    // Each request replaces the one before it, so 2 and 0 are never entered. State 1 is still
    // reached and reported in full before the movement to 3 begins.
    for (s64 s : {2, 0, 3}) CallInt(t.c, "enterState", s);
    EXPECT_EQ(t.c->m_Next, 3);
    EXPECT_EQ(t.Take(), MechJournal{"en.int(1)"});
    t.Run(1.0f);
    EXPECT_EQ(t.Take(), (MechJournal{"rch.int(1)", "rdy.int(1)", "en.int(3)"}));
    t.Run(1.0f);
    EXPECT_EQ(t.Take(), (MechJournal{"rch.int(3)", "rdy.int(3)", "n3.void"}));
    // Asking for the goal it travels to drops what was pending.
    CallInt(t.c, "enterState", 2);
    CallInt(t.c, "enterState", 0);
    CallInt(t.c, "enterState", 2);
    // A negative m_Next means that nothing is pending. The second request for 2 matches the goal
    // under way and clears the 0, so the journal ends with the arrival in 2.
    EXPECT_LT(t.c->m_Next, 0);
    t.Run(2.0f);
    EXPECT_EQ(t.Take(), (MechJournal{"en.int(2)", "rch.int(2)", "rdy.int(2)"}));
}

TEST(MechanismController, TheStackKeepsTheTenNewestAndPopsOnlyWhileTheModeRuns) {
    ControllerRig t;
    Call(t.c, "popState");  // empty: nothing
    // The state is written directly, so the pushes 0 to 10 need no movement. The eleventh push
    // drops the oldest entry, leaving 1 at the bottom and 10 on top.
    for (int i = 0; i < 11; ++i) {
        t.Mech()->m_State = i;
        Call(t.c, "pushState");
    }
    ASSERT_EQ(t.c->m_Stack.count, 10);
    EXPECT_EQ(t.c->m_Stack[0], 1);
    EXPECT_EQ(t.c->m_Stack[9], 10);
    // Puts the mechanism back into a state it has, and the next line does the same for the top of
    // the stack: 10 is no state of this mechanism and could not be entered by the pop.
    t.Mech()->GotoState(0);
    t.c->m_Stack[9] = 2;
    Call(t.c, "popState");
    EXPECT_EQ(t.Take(), MechJournal{"en.int(2)"});
    EXPECT_EQ(t.c->m_Stack.count, 9);
    // Lets the 2 s clip finish before the pause, so that a movement seen after the next pop could
    // only come from that pop.
    t.Run(2.0f);
    t.Mode()->Pause(false);
    t.Take();
    Call(t.c, "popState");
    // The entry is used up even though the paused mode keeps the mechanism from moving. A pop
    // during a pause therefore loses that state; it is not carried out later.
    EXPECT_EQ(t.c->m_Stack.count, 8);
    EXPECT_FALSE(t.Mech()->Changeing());
    EXPECT_EQ(t.Take(), MechJournal{});
}

TEST(MechanismController, APauseKeepsTheGoalAndAContinueResumesIt) {
    struct Case {
        const char* name;
        const char* more;
        MechJournal onContinue;
        s64 remembered;
    } cases[] = {
        {"resumes", "", {"en.int(3)"}, INT64_MIN},
        {"stays remembered", "c.pauseAutoCountinue = False\n", {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerRig t(c.more);
        CallInt(t.c, "enterState", 1);
        CallInt(t.c, "enterState", 3);
        t.Mode()->Pause(false);
        // The pending 3 is remembered and not the 1 under way, as 3 is where the mechanism was
        // finally meant to go. It leaves m_Next, so the arrival in 1 during the pause does not
        // start it.
        EXPECT_EQ(t.c->m_PausedStateRemembered, 3);
        EXPECT_LT(t.c->m_Next, 0);
        CallInt(t.c, "enterState", 2);  // dropped
        t.Run(1.0f);
        EXPECT_EQ(t.Take(), (MechJournal{"en.int(1)", "rch.int(1)", "rdy.int(1)"}));
        t.Mode()->Continue();
        EXPECT_EQ(t.Take(), c.onContinue);
        // INT64_MIN stands for "nothing remembered". Resuming uses the goal up, while with the
        // automatic continue turned off it stays at 3.
        EXPECT_EQ(t.c->m_PausedStateRemembered, c.remembered);
    }
}

TEST(MechanismController, APausedStateParksTheMechanismAndSpeedWaitsForTheMode) {
    ControllerRig t("c.pausedState = 2\n");
    t.Mode()->Pause(false);
    EXPECT_EQ(t.Take(), MechJournal{"en.int(2)"});
    CallFloat(t.c, "setSpeed", 2.0f);
    // The new speed is held by the controller alone during the pause, so the way to the paused
    // state still takes its 2 s at speed 1. Continue passes the speed on to the mechanism.
    EXPECT_EQ(t.c->m_Speed, 2.0f);
    EXPECT_EQ(t.Mech()->m_Speed, 1.0f);
    t.Run(2.0f);
    t.Mode()->Continue();  // back to state 0, at the new speed
    EXPECT_EQ(t.Take(), MechJournal{"en.int(0)"});
    EXPECT_EQ(t.Mech()->m_Speed, 2.0f);
}

TEST(MechanismController, TheStatusAnswersPlayingWhileActiveMovingOrPending) {
    ControllerRig t("m.clip2 = \"\"\n");
    CallInt(t.c, "gotoState", 1);
    EXPECT_EQ(t.Status(), MechJournal{"stopped.void"});
    CallInt(t.c, "enterState", 3);
    EXPECT_EQ(t.Status(), (MechJournal{"en.int(3)", "playing.void"}));
    t.Run(1.0f);
    t.Take();
    // A state without a clip: taken at once, no arrival, active until gotoState.
    CallInt(t.c, "enterState", 2);
    EXPECT_EQ(t.Mech()->m_State, 2);
    EXPECT_FALSE(t.Mech()->Changeing());
    t.Run(1.0f);
    // Nothing moves and nothing is pending, yet the answer is "playing": without a clip no
    // finished-clip notification comes to end the request. Code that polls the status must not
    // take "playing" to mean that the mechanism moves.
    EXPECT_EQ(t.Status(), MechJournal{"playing.void"});
    CallInt(t.c, "gotoState", 0);
    EXPECT_EQ(t.Status(), MechJournal{"stopped.void"});
    // The owner's release clears it too.
    CallInt(t.c, "enterState", 2);
    Call(t.Mode(), "deactivate");
    EXPECT_EQ(t.Status(), MechJournal{"stopped.void"});
}

TEST(MechanismController, RewindsPlayFromTheStartWithTheirFades) {
    struct Case {
        const char* slot;
        s64 state;
        f32 rate;
    } cases[] = {
        {"rewind", 1, 0.0f},
        {"rewind_withBlend", 1, 4.0f},  // the array's item: 0.25 s
        {"rewind_withBlend", 3, 2.0f},  // beyond the array: the mechanism's 0.5 s
        {"rewind_03", 3, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        ControllerRig t("m.blendTime = 0.5\nb = ArrayFLOATX2()\nb.Item0 = 1.0\nb.Item1 = 0.25\nc.customBlend = b\n");
        CallInt(t.c, c.slot, c.state);
        EXPECT_EQ(t.Take(), MechJournal{"en.int(" + std::to_string(c.state) + ")"});
        // The rate is 1 / blend time: 1 / 0.25 = 4 from the array and 1 / 0.5 = 2 from the
        // mechanism. The array is indexed by the state, so taking Item0 for state 1 would show up
        // as a rate of 1. A rewind without a blend has rate 0.
        EXPECT_FLOAT_EQ(t.Player().m_BlendRate, c.rate);
        EXPECT_TRUE(t.c->NeedAnimNotification());
    }
}

TEST(MechanismController, ReportsTheStateAndTheTimeInTheCurrentClip) {
    ControllerRig t;
    t.Mech()->GotoBegin(2);  // a pose: no current clip
    Call(t.c, "getClipTime");
    EXPECT_EQ(t.Take(), MechJournal{"ct.float(0)"});
    CallInt(t.c, "enterState", 1);
    t.Run(0.5f);
    Call(t.c, "getClipTime");
    Call(t.c, "reportState");
    // Half way through the 1 s clip the report already names state 1, the goal, and not the state
    // the mechanism came from.
    EXPECT_EQ(t.Take(), (MechJournal{"en.int(1)", "ct.float(0.5)", "rep.int(1)"}));
}

TEST(MechanismController, AMovementCaughtAtAllocationIsReported) {
    struct Case {
        const char* more;
        MechJournal heard;
    } cases[] = {{"", {"rch.int(3)", "rdy.int(3)", "n3.void"}}, {"c.allocateTimeAnimDetection = False\n", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more);
        ControllerRig t(c.more, false);
        // Started on the mechanism itself while the mode is inactive, so the controller has no
        // request of its own. It can only learn of the movement when the activation allocates the
        // mechanism to it.
        t.Mech()->EnterState(3);
        Call(t.Mode(), "activate");
        t.Take();
        t.Run(1.0f);
        EXPECT_EQ(t.Take(), c.heard);
    }
}

TEST(MechanismController, NumberedSlotsAndSignalsExistAtEverySize) {
    ControllerRig t("small = MechanicsControllerX2()\nsmall.Resource = m\n");
    TSTarget* small = t.rig.Find("small");
    for (const char* slot : {"enterState_00", "enterState_07", "enterState_149", "rewind_100"})
        EXPECT_NE(small->FindSlot(TSStr(slot)), TSTarget::kNotFound) << slot;
    // The numbers have at least two digits, so "_7" is no short form of "_07". The names reach 149
    // even on the X2 type; its size does not limit them.
    EXPECT_EQ(small->FindSlot(TSStr("enterState_7")), TSTarget::kNotFound);
    EXPECT_NE(small->FindSignal(TSStr("stateReached_07")), TSTarget::kNotFound);
    EXPECT_NE(small->FindSignal(TSStr("stateReached_149")), TSTarget::kNotFound);
    // Without an owner it runs.
    Call(small, "enterState_02");
    EXPECT_EQ(t.Take(), MechJournal{"en.int(2)"});
}

TEST(MechanismController, AStackSavedBeforeVersionElevenIsNotRead) {
    struct Case {
        unsigned version;
        int count;
    } cases[] = {{10, 2}, {TSTarget::kAllVersions, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ControllerRig t;
        // Adds to the array directly, past the limit of ten that pushState keeps. Loading then has
        // to cut the 12 entries to the newest ten, 2 to 11, which is why the first one is 2.
        for (int i = 0; i < 12; ++i) t.c->m_Stack.add(i);
        t.c->m_Next = 3;
        // The version stays set through the load as well and is put back afterwards. With version
        // 10 the stack set before the load, 7 and 8, survives, while m_Next is restored with both
        // versions.
        t.rig.Table().SetSaveVersion(c.version);
        const std::vector<u8> saved = SaveLogic(t.rig);
        t.c->m_Stack.removeAll();
        t.c->m_Stack.add(7);
        t.c->m_Stack.add(8);
        t.c->m_Next = INT64_MIN;
        ASSERT_TRUE(LoadLogic(t.rig, saved));
        t.rig.Table().SetSaveVersion(TSTarget::kAllVersions);
        EXPECT_EQ(t.c->m_Next, 3);
        ASSERT_EQ(t.c->m_Stack.count, c.count);
        // A longer saved stack keeps its ten newest entries.
        EXPECT_EQ(t.c->m_Stack[0], c.count == 10 ? 2 : 7);
    }
}

TEST(MechanismController, ASnapshotRestoreResumesThePendingRequestAfterTheMechanism) {
    ControllerRig t("lh = LampHandler()\n");
    EXPECT_EQ(t.rig.Find("lh")->GetPostLoadOrder(), 42);
    EXPECT_EQ(t.Mech()->GetPostLoadOrder(), 100);
    // The lower order runs first. If the controller came before the mechanism, the mechanism's
    // jump to rest in 1 would follow the start of the movement to 2 and undo it.
    EXPECT_EQ(t.c->GetPostLoadOrder(), 110);
    CallInt(t.c, "enterState", 1);
    CallInt(t.c, "enterState", 2);
    t.SaveSnapshot();
    t.Run(1.0f);
    t.Run(2.0f);
    // Moves to a state that the snapshot does not contain, so that the entries after the restore
    // can't be left over from the run before it.
    CallInt(t.c, "gotoState", 3);
    t.Take();
    // Loaded as moving, the mechanism starts its clip; its post-load jump
    // puts it at rest in 1, and only then does the controller carry out
    // the pending 2.
    t.RestoreSnapshot();
    EXPECT_EQ(t.Take(), (MechJournal{"en.int(1)", "en.int(2)"}));
    EXPECT_TRUE(t.Mech()->Changeing());
    EXPECT_LT(t.c->m_Next, 0);
}

TEST(MechanismController, AMechanismKeptOutOfSnapshotsKeepsItsControllerOut) {
    ControllerRig t("m.skipHotseat = True\n");
    t.c->m_Next = 3;
    t.SaveSnapshot();
    t.c->m_Next = 1;
    t.RestoreSnapshot();
    // The controller's request only makes sense together with the mechanism's state. As "m" is
    // left out of the snapshot, the value set after saving stays and the saved 3 is not brought
    // back.
    EXPECT_EQ(t.c->m_Next, 1);
}

TEST(MechanismController, WithoutAMechanismItReportsAndDoesNothing) {
    QeTest::LogCapture log(Qe::WARNING);
    ControllerRig t("bare = MechanicsController()\nbare.Owner = mode\ni = MechanicsControllerInterface()\n");
    // Only "bare" gives this warning: "c" has its mechanism, and the interface "i" without a
    // controller is not counted here.
    EXPECT_EQ(LinesWith(log, "no mechanism"), 1);
    TSTarget* bare = t.rig.Find("bare");
    for (const char* slot : {"enterState", "rewind", "rewind_withBlend", "gotoState", "enterState_01"})
        CallInt(bare, slot, 1);
    for (const char* slot : {"pushState", "popState", "reportState", "getClipTime", "getAnimationStatus"})
        Call(bare, slot);
    CallFloat(bare, "setSpeed", 2.0f);
    TSTarget* lonely = t.rig.Find("i");
    CallInt(lonely, "enterState", 1);
    Call(lonely, "getAnimationStatus");
    // The probes listen to "m" and "c", so the empty journal shows that none of these calls
    // reached the other controller or its mechanism.
    EXPECT_EQ(t.Take(), MechJournal{});
}

TEST(MechanismController, TheInterfaceForwardsAndAnswersOnItsOwnSignals) {
    ControllerRig t("i = MechanicsControllerInterface()\ni.controller = c\nirep = SignalProbe()\n"
                    "iplay = SignalProbe()\nict = SignalProbe()\nconnect(i.reportedState, irep.int)\n"
                    "connect(i.isPlaying, iplay.void)\nconnect(i.clipTime, ict.float)\n");
    TSTarget* i = t.rig.Find("i");
    CallInt(i, "enterState", 3);
    Call(i, "reportState");
    Call(i, "getAnimationStatus");
    t.Run(0.5f);
    Call(i, "getClipTime");
    // The answers come on the interface's signals alone: "rep", "playing" and "ct", which listen
    // to the controller itself, note nothing although the controller did the work.
    EXPECT_EQ(t.Take(), (MechJournal{"en.int(3)", "irep.int(3)", "iplay.void", "ict.float(0.5)"}));
    t.Mode()->Pause(false);
    CallInt(i, "rewind", 1);  // the controller's gate applies
    EXPECT_EQ(t.Take(), MechJournal{});
}

} }  // namespace QE_TEST_FILE_SCOPE
