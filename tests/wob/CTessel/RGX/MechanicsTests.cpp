// The mechanism element and the animation objects on the rig: clips of the
// in-memory animation "arm" played by the table's players, their ends
// reported through the table's finished-clip notifications.
#include "CTessel/RGX/Mechanics.h"
#include "LogCapture.h"
#include "MechanicsRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace { namespace QE_TEST_FILE_SCOPE {

// States are limited to 0 to 3 wherever they come in: 9 and 7 become 3, and -2 becomes 0. The
// signals carry the limited number, not the one asked for.
TEST(Mechanism, EveryStateUsedAsAnIndexStaysInsideTheRange) {
    MechanismRig t(std::string(ArmMechanism()) + "m.state = 9\n");
    MechanicsBase* m = t.Mech();
    // A description's state beyond the four states rests in the last one.
    EXPECT_EQ(m->GetState(), 3);
    // Resting in a state means that the player counts the state's clip as finished; clip "d" is
    // number 3 in the animation.
    EXPECT_EQ(t.Player().m_FinishedClip, 3);
    EXPECT_TRUE(m->EnterState(-2));
    EXPECT_EQ(m->m_State, 0);
    t.Run(1.0f);
    EXPECT_TRUE(m->EnterState(7));
    EXPECT_EQ(m->m_State, 3);
    EXPECT_EQ(t.Take(), (MechJournal{"en.int(0)", "fin.int(0)", "en.int(3)"}));
    // Lets the clip of state 3 finish, so that the next part starts from rest.
    t.Run(1.0f);

    // A state read from a saved logic state: loaded as moving towards 1000,
    // the mechanism plays the last state's clip.
    m->GotoState(0);
    // Written straight into the fields, since the methods would limit the number before it could
    // get into the saved state.
    m->m_State = 1000;
    m->m_ProcessEnabled = true;
    const std::vector<u8> saved = SaveLogic(t.rig);
    // Puts the mechanism somewhere else and empties the journal, so that what follows can only
    // come from the load.
    m->GotoState(0);
    t.Take();
    ASSERT_TRUE(LoadLogic(t.rig, saved));
    EXPECT_EQ(t.Take(), MechJournal{"en.int(3)"});
    EXPECT_EQ(t.Player().m_CurrentClip, 3);
}

TEST(Mechanism, EnterStateAnswersFalseWhereItRestsAndPlaysNothing) {
    MechanismRig t(ArmMechanism());
    MechanicsBase* m = t.Mech();
    m->GotoState(1);
    EXPECT_FALSE(m->EnterState(1));
    // The player rests at the end of state 2's clip although `state` says 0.
    m->GotoState(2);
    // Makes the field and the player disagree. The player's finished clip decides, so asking for 2
    // is still answered with false.
    m->m_State = 0;
    EXPECT_FALSE(m->EnterState(2));
    EXPECT_FALSE(t.Player().m_Playing);
    EXPECT_FALSE(m->Changeing());
    // Runs frames as well, to catch a clip or a notification that would only start later.
    t.Run(1.0f);
    EXPECT_EQ(t.Take(), MechJournal{});
}

TEST(Mechanism, AStateAskedForWhileAClipRunsFollowsWithoutCrossFadeAtItsEnd) {
    MechanismRig t(std::string(ArmMechanism()) + "m.blendTime = 0.5\n");
    MechanicsBase* m = t.Mech();
    EXPECT_TRUE(m->EnterState(1));
    EXPECT_TRUE(m->Changeing());
    t.Run(0.5f);
    // True because the state is accepted, but it only waits: nothing is announced until the
    // running clip ends.
    EXPECT_TRUE(m->EnterState(2));
    EXPECT_EQ(t.Take(), MechJournal{"en.int(1)"});
    t.Run(0.5f);
    EXPECT_EQ(t.Take(), (MechJournal{"fin.int(1)", "en.int(2)"}));
    // The follow-up clip begins where the last one ended, so its fade is 0 although the
    // mechanism's blendTime is 0.5.
    EXPECT_EQ(t.Player().m_BlendRate, 0.0f);
    t.Run(2.0f);
    EXPECT_EQ(t.Take(), MechJournal{"fin.int(2)"});
    EXPECT_FALSE(m->Changeing());
    // With no move left, the mechanism no longer asks for notifications of finished clips.
    EXPECT_FALSE(m->NeedAnimNotification());
}

// A negative blend or one that is no number means the mechanism's own blendTime, while 0 is a real
// request for no fade. So 0.5 gives a rate of 1 / 0.5 = 2 whatever blendTime says, and NaN with
// 0.25 gives 4.
TEST(Mechanism, PlayClipFadesOverWhatItIsAskedOrItsOwnBlendTime) {
    struct Case {
        f32 blend;
        const char* blendTime;
        f32 rate;  // 1 / seconds of the fade, 0 for none
    } cases[] = {
        {-1.0f, "0.3", 1.0f / 0.3f},
        {-1.0f, "0.0", 0.0f},
        {std::numeric_limits<f32>::quiet_NaN(), "0.25", 4.0f},
        {0.5f, "0.3", 2.0f},
        {0.0f, "0.3", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        MechanismRig t(std::string(ArmMechanism()) + "m.blendTime = " + c.blendTime + "\n");
        t.Mech()->PlayClip(2, c.blend);
        EXPECT_EQ(t.Take(), MechJournal{"en.int(2)"});
        EXPECT_TRUE(t.Player().m_Playing);
        EXPECT_FLOAT_EQ(t.Player().m_BlendRate, c.rate);
    }
}

// State 2 is asked for while clip 1 runs. In manual mode the end of clip 1 is still reported, but
// the waiting state is not started.
TEST(Mechanism, TotalManualReportsTheEndAndStartsNothingMore) {
    MechanismRig t(std::string(ArmMechanism()) + "m.totalManual = True\n");
    MechanicsBase* m = t.Mech();
    m->PlayClip(1, 0.0f);
    m->EnterState(2);
    t.Run(1.0f);
    EXPECT_EQ(t.Take(), (MechJournal{"en.int(1)", "fin.int(1)"}));
    EXPECT_FALSE(t.Player().m_Playing);
    // Still true with the player stopped, because the move to state 2 is outstanding.
    EXPECT_TRUE(m->Changeing());
}

// The player reports a clip, which has to be turned back into a state. States 0 and 2 both use
// "a", so the end of what began as state 0 comes back as 2.
TEST(Mechanism, TwoStatesOnOneClipReportItsEndAsTheHigherState) {
    MechanismRig t(std::string(ArmMechanism()) + "m.clip2 = \"a\"\n");
    t.Mech()->PlayClip(0, 0.0f);
    t.Run(1.0f);
    EXPECT_EQ(t.Take(), (MechJournal{"en.int(0)", "fin.int(2)"}));
}

TEST(Mechanism, ClipLessStatesAndMissingClipNames) {
    MechanismRig t(std::string(ArmMechanism()) + "m.clip1 = \"\"\nm.clip3 = \"nosuchclip\"\n");
    MechanicsBase* m = t.Mech();
    // An empty name and a name the animation lacks both give -1, so callers need only one test for
    // a state without a clip.
    EXPECT_EQ(m->ClipOf(1), -1);
    EXPECT_EQ(m->ClipOf(3), -1);
    EXPECT_FLOAT_EQ(m->ClipTimeByIndex(2), 2.0f);
    EXPECT_EQ(m->ClipTimeByIndex(3), 0.0f);
    // An index beyond the states gives a length of 0, just like a state without a clip.
    EXPECT_EQ(m->ClipTimeByIndex(40), 0.0f);
    // PlayClip keeps the state, EnterState takes it and stops moving,
    // GotoState takes it and leaves the pose.
    m->PlayClip(1, 0.0f);
    EXPECT_EQ(m->m_State, 0);
    EXPECT_TRUE(m->EnterState(3));
    EXPECT_EQ(m->m_State, 3);
    EXPECT_FALSE(m->Changeing());
    m->GotoState(1);
    EXPECT_EQ(m->m_State, 1);
    // None of the three calls announces a state, since no clip was started.
    EXPECT_EQ(t.Take(), MechJournal{});
}

TEST(Mechanism, SpeedIsAnnouncedOnlyWhenItChanges) {
    MechanismRig t(std::string(ArmMechanism()) + "sp = SignalProbe()\nconnect(m.SpeedSetted, sp.float)\n");
    MechanicsBase* m = t.Mech();
    // A speed that is no number or infinite is no speed (the clock would
    // stop for good, or no saved state would hold it): kept as it was.
    m->SetSpeed(1.0f);
    for (const f32 bad : {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                          -std::numeric_limits<f32>::infinity()}) {
        // A NaN compares unequal to everything, so a plain test for a changed speed would let it
        // through; it has to be refused on its own.
        m->SetSpeed(bad);
        m->SetOrigSpeed(bad);
    }
    EXPECT_EQ(t.Take(), MechJournal{});
    EXPECT_EQ(m->m_Speed, 1.0f);
    EXPECT_EQ(m->m_OrigSpeed, 1.0f);
    m->SetSpeed(2.0f);
    EXPECT_EQ(t.Take(), MechJournal{"sp.float(2)"});
    // The player takes the new speed along with the mechanism, without waiting for a frame.
    EXPECT_EQ(t.Player().m_Speed, 2.0f);
    // A reset puts the initial speed back without a word.
    m->Reset();
    EXPECT_EQ(m->m_Speed, 1.0f);
    EXPECT_EQ(t.Take(), MechJournal{});
}

// Clip "c" runs from 2 s to 4 s, so after half a second the player stands at 2.5. Asked for a
// state without a clip, logic version 1 starts "c" again at 2.0 and announces it, while version 2
// lets it run on undisturbed.
TEST(Mechanism, OlderTablesRestartTheRunningClipOnAClipLessState) {
    struct Case {
        int version;
        MechJournal heard;
        f32 time;
    } cases[] = {{1, {"en.int(2)"}, 2.0f}, {2, {}, 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MechanismRig t(std::string(ArmMechanism()) + "m.clip1 = \"\"\n", c.version);
        t.Mech()->PlayClip(2, 0.0f);
        t.Run(0.5f);
        t.Take();
        t.Mech()->PlayClip(1, 0.0f);
        EXPECT_EQ(t.Take(), c.heard);
        EXPECT_FLOAT_EQ(t.Player().m_Time, c.time);
        EXPECT_TRUE(t.Player().m_Playing);
    }
}

TEST(Mechanism, ASnapshotRestoreJumpsReplaysOrKeepsTheState) {
    struct Case {
        const char* name;
        const char* flags;
        int before;     // where the other player left it
        int after;      // state after the restore
        MechJournal heard;
        bool playing;
    } cases[] = {
        {"jump", "", 3, 1, {}, false},
        {"replay when it differs", "m.hotseatRestoreWithAnim = True\n", 3, 1, {"en.int(1)"}, true},
        {"no replay when equal", "m.hotseatRestoreWithAnim = True\n", 1, 1, {}, false},
        {"kept out of snapshots", "m.skipHotseat = True\n", 3, 3, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fade is switched on in every case, but only the case that replays a clip can show
        // it.
        MechanismRig t(std::string(ArmMechanism()) + c.flags + "m.blendTime = 0.5\nm.hotseatRestoreWithBlend = True\n");
        MechanicsBase* m = t.Mech();
        m->GotoState(1);
        t.SaveSnapshot();
        // Plays the part of the other player's turn: the snapshot holds 1, and the mechanism is
        // moved after it was taken.
        m->GotoState(c.before);
        t.Take();
        t.RestoreSnapshot();
        EXPECT_EQ(m->GetState(), c.after);
        EXPECT_EQ(t.Take(), c.heard);
        EXPECT_EQ(t.Player().m_Playing, c.playing);
        if (c.playing) {
            // 1 / 0.5 s of blendTime.
            EXPECT_FLOAT_EQ(t.Player().m_BlendRate, 2.0f);
        }
    }
}

TEST(Mechanism, WithoutAPlayerItReportsOnceAndStaysStill) {
    QeTest::LogCapture log(Qe::WARNING);
    // The name holds a path, so it is refused and no player is made. Both reports have to come
    // once and not again for the calls below.
    MechanismRig t("m = MechanicsBase()\nm.Animation = \"../arm\"\nm.clip0 = \"a\"\n");
    EXPECT_EQ(LinesWith(log, "not a file name"), 1);
    EXPECT_EQ(LinesWith(log, "no animation player"), 1);
    MechanicsBase* m = t.Mech();
    EXPECT_EQ(m->GetPlayer(), nullptr);
    m->EnterState(1);
    // With no clip to wait for, the state is taken at once.
    EXPECT_EQ(m->m_State, 1);
    // These would all reach for the player, so each has to cope with there being none.
    m->PlayClip(0, -1.0f);
    m->GotoBegin(0);
    m->SeekPercent(0.5f);
    EXPECT_FALSE(m->Changeing());
}

TEST(Mechanism, APlainBaseObjectDrivesNothing) {
    MechanismRig t("mb = MechanicsBaseBase()\nc = MechanicsController()\nc.Resource = mb\n");
    EXPECT_EQ(MechanicsBase::From(t.rig.Get<MechanicsBaseBase>("mb")), nullptr);
    // Nothing is checked after the call: the controller finds no mechanism behind its resource,
    // and the call only has to return.
    CallInt(t.rig.Find("c"), "enterState", 1);
}

// A ball index out of range, such as 40, gives the same plain player with index -1 as no index at
// all.
TEST(AnimationObject, MakesAPlainPlayerOrOneThatCarriesItsBall) {
    struct Case {
        const char* ball;
        int index;
    } cases[] = {
        {"", -1},
        {"a.ball_idx = 1\n", 1},
        {"a.ball_idx = 40\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ball);
        // Built on the table rig directly, because the mechanism rig only supplies the animation
        // "arm".
        TableRig rig(WithMode(std::string("a = Animation()\na.Animation = \"col_plunger\"\n") + c.ball),
                     ElementOptions({ClipFile("col_plunger", {{"a", 0, 30}})}));
        rig.Start();
        AnimationPlayer* player = rig.Get<TSAnimation>("a")->GetPlayer();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->m_BallIndex, c.index);
    }
}

TEST(AnimationObject, AnUnsafeNameGetsNoPlayerAndOneReport) {
    for (const char* name : {"../arm", "a\\\\arm"}) {
        SCOPED_TRACE(name);
        QeTest::LogCapture log(Qe::WARNING);
        // The ball index is set so that the name is also refused where a player carrying a ball
        // would be made.
        MechanismRig t(std::string("a = Animation()\na.ball_idx = 1\na.Animation = \"") + name + "\"\n");
        EXPECT_EQ(t.rig.Get<TSAnimation>("a")->GetPlayer(), nullptr);
        EXPECT_EQ(LinesWith(log, "not a file name"), 1);
    }
}

// ---- the manual controller ----------------------------------------------------------------------

const std::string kManual = std::string(ArmMechanism()) + "h = ManualAnimationController()\nh.Owner = mode\n"
                                                           "h.Resource = m\n";

struct ManualRig : MechanismRig {
    ManualRig() : MechanismRig(kManual) {
        hand = rig.Get<ManualAnimationController>("h");
        Call(Mode(), "activate");
        Take();
    }
    ManualAnimationController* hand = nullptr;
};

// The fraction is limited to 0 to 1 and then spread over the clip: 0.25 of the 2 s from 2 s on
// gives 2.5. A value that is no number counts as 0.
TEST(ManualAnimation, SeekShowsAFractionOfTheStatesClipAndLimitsIt) {
    struct Case {
        f32 seek;
        f32 pos;
        f32 time;  // state 2's clip runs from 2 s to 4 s
    } cases[] = {
        {1.5f, 1.0f, 4.0f},
        {-0.2f, 0.0f, 2.0f},
        {0.25f, 0.25f, 2.5f},
        {std::numeric_limits<f32>::quiet_NaN(), 0.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seek);
        ManualRig t;
        t.Mech()->GotoState(2);
        CallFloat(t.hand, "seek", c.seek);
        EXPECT_EQ(t.hand->m_Pos, c.pos);
        EXPECT_FLOAT_EQ(t.Player().m_Time, c.time);
        // A sought pose belongs to no clip, neither running nor finished, even at fraction 1 where
        // the time equals the clip's end.
        EXPECT_EQ(t.Player().m_CurrentClip, -1);
        EXPECT_EQ(t.Player().m_FinishedClip, -1);
        EXPECT_FALSE(t.Player().m_Playing);
    }
}

TEST(ManualAnimation, APauseAndContinueShowTheLastSeekOrTheStateAgain) {
    struct Case {
        const char* name;
        bool seek;
        f32 time;
    } cases[] = {{"seek 0.5", true, 3.0f}, {"gotoState 2", false, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualRig t;
        CallInt(t.hand, "gotoState", 2);
        if (c.seek) CallFloat(t.hand, "seek", 0.5f);
        t.Mode()->Pause(false);
        EXPECT_EQ(t.hand->m_SavedState, 2);
        // Moves the pose away, so that the time checked below can only come from Continue.
        t.Player().setTime(0.0f);  // posed elsewhere meanwhile
        t.Mode()->Continue();
        // -1 means that no seek is in force. Continue then shows state 2 at its clip's end, 4 s,
        // where a seek of 0.5 shows 3 s.
        EXPECT_EQ(t.hand->m_Pos, c.seek ? 0.5f : -1.0f);
        EXPECT_FLOAT_EQ(t.Player().m_Time, c.time);
    }
}

TEST(ManualAnimation, PlayRunsFreeAndStopKeepsThePoseReached) {
    ManualRig t;
    CallInt(t.hand, "gotoBegin", 2);
    EXPECT_FLOAT_EQ(t.Player().m_Time, 2.0f);
    CallFloat(t.hand, "setSpeed", 2.0f);
    Call(t.hand, "play");
    t.Run(1.0f);
    // One second at speed 2 moves the pose 2 s on, from 2 to 4.
    EXPECT_FLOAT_EQ(t.Player().m_Time, 4.0f);
    Call(t.hand, "stop");
    t.Run(1.0f);
    EXPECT_FLOAT_EQ(t.Player().m_Time, 4.0f);
    EXPECT_FALSE(t.Player().m_Playing);
}

TEST(ManualAnimation, ClipsPlayWithoutOrWithTheMechanismsFade) {
    struct Case {
        const char* slot;
        f32 rate;
    } cases[] = {{"playClip", 0.0f}, {"rewind", 0.0f}, {"rewind_withBlend", 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        ManualRig t;
        t.Mech()->m_BlendTime = 0.25f;
        // Were this one used, the blended rewind would show a rate of 1 and not the 1 / 0.25 = 4
        // expected.
        t.hand->m_BlendTime = 1.0f;  // not read
        // Leaves a seek in force, so that the check for -1 proves that starting a clip clears it.
        CallFloat(t.hand, "seek", 0.5f);
        CallInt(t.hand, c.slot, 3);
        EXPECT_EQ(t.hand->m_Pos, -1.0f);
        EXPECT_EQ(t.Take(), MechJournal{"en.int(3)"});
        EXPECT_FLOAT_EQ(t.Player().m_BlendRate, c.rate);
    }
}

TEST(ManualAnimation, WhileTheOwnerIsPausedOnlyTheSpeedIsStored) {
    ManualRig t;
    CallInt(t.hand, "gotoState", 1);
    t.Mode()->Pause(false);
    const f32 time = t.Player().m_Time;
    // State 3 differs from the resting state 1, so any request that got through would show in the
    // state, the time or the journal.
    for (const char* slot : {"playClip", "gotoState", "gotoBegin", "rewind", "rewind_withBlend"})
        CallInt(t.hand, slot, 3);
    CallFloat(t.hand, "seek", 0.5f);
    Call(t.hand, "play");
    CallFloat(t.hand, "setSpeed", 3.0f);
    EXPECT_EQ(t.hand->m_Speed, 3.0f);
    // The controller keeps the new speed to itself during the pause and hands it to the mechanism
    // on Continue.
    EXPECT_EQ(t.Mech()->m_Speed, 1.0f);
    EXPECT_EQ(t.Mech()->m_State, 1);
    EXPECT_EQ(t.Player().m_Time, time);
    EXPECT_FALSE(t.Player().m_Playing);
    EXPECT_EQ(t.Take(), MechJournal{});
    t.Mode()->Continue();
    EXPECT_EQ(t.Mech()->m_Speed, 3.0f);
}

TEST(ManualAnimation, WithoutAMechanismItReportsAndWithoutAnOwnerItRuns) {
    QeTest::LogCapture log(Qe::WARNING);
    MechanismRig t(std::string(ArmMechanism()) + "h = ManualAnimationController()\nfree = "
                                                 "ManualAnimationController()\nfree.Resource = m\n");
    // Only "h" lacks a mechanism. "free" lacks just an owner, which is no fault and is not
    // reported.
    EXPECT_EQ(LinesWith(log, "no mechanism"), 1);
    for (const char* slot : {"playClip", "gotoState", "rewind"}) CallInt(t.rig.Find("h"), slot, 2);
    // Without an owner there is no pause to hold it back, and it needs no activation either.
    CallInt(t.rig.Find("free"), "gotoState", 2);
    EXPECT_EQ(t.Mech()->GetState(), 2);
}

} }  // namespace QE_TEST_FILE_SCOPE
