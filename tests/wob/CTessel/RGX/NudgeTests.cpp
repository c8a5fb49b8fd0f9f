// Nudge and tilt on the rig: the captured nudge set by the test, a flipper
// as the tiltable, a tilt box, the launcher's saver, logic time advanced
// frame by frame.
#include "BallTableRig.h"
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/RGX/Arm/TSArm.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/RGXController/TSController.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

// Length of one simulated frame in seconds. The timing checks below bracket a timeout by about one
// frame on each side, for instance 6.9 s and then 0.2 s more around 7 s, so a longer frame would
// blur them.
constexpr f32 kFrame = 0.1f;

// Wires a probe to each signal of the nudge manager nm and of the tilt box, so that Take() gives
// back the signals in the order they were sent. The settings text is appended last and can set
// properties of nm, such as its tilt limit.
struct NudgeTable : BallTable {
    explicit NudgeTable(const std::string& settings = "")
        : BallTable(Balls(1, "arm = Arm()\narm.geometry = \"col_flipper_l\"\n"
                             "l = PlungerLauncher()\nsaver = BallSaver()\n"
                             "tb = TiltBox()\ntilted = SignalProbe()\nconnect(tb.tiltActivated, tilted.void)\n"
                             "lifted = SignalProbe()\nconnect(tb.tiltReseted, lifted.void)\n"
                             "warn = SignalProbe()\nconnect(nm.tiltWarn, warn.int)\n"
                             "reached = SignalProbe()\nconnect(nm.tiltReached, reached.void)\n"
                             "reseted = SignalProbe()\nconnect(nm.reseted, reseted.void)\n"
                             "connect(nm.Nudge, p.float)\n" +
                             settings)) {
        // A game runs with its ball in play.
        Manager()->m_Run = true;
        // Throws away the signals and play calls left from start-up, so that each test sees only
        // what it causes itself.
        Take();
        rig.Play().calls.clear();
    }
    NudgeManager* Nudger() { return rig.Table().m_NudgeManager; }
    BallManager* Manager() { return rig.Table().m_BallManager; }
    TSController* Controller() { return rig.Table().m_Controller; }
    // One captured nudge of that vector and strength.
    void Nudge(f32 strength, f32 x = 50.0f, f32 y = 30.0f) {
        // Fills in the controller's captured values by hand and then calls the manager directly,
        // so no input has to be simulated. The values stay in the controller until the next call
        // overwrites them.
        Controller()->m_NudgeX = x;
        Controller()->m_NudgeY = y;
        Controller()->m_NudgeStrength = strength;
        Nudger()->Nudge();
    }
    void Run(f32 seconds) {
        // The small slack stops a rounding error in the summed float from adding a frame.
        // Run(0.2f) gives two frames, at t = 0 and 0.1; at 0.2 the test against 0.1999 ends the
        // loop.
        for (f32 t = 0.0f; t < seconds - 1e-4f; t += kFrame) rig.Frame(kFrame);
    }
    // The table pushes since the last call.
    Lines Pushes() {
        Lines pushes = rig.Play().Calls("nudge(");
        // Clears the whole call record and not only the nudges, so other play calls made up to
        // here are lost to later checks as well.
        rig.Play().calls.clear();
        return pushes;
    }
    bool ArmEnabled() { return Get<TSArm>("arm")->m_Enabled; }
};

// With a limit of 2 the first hard nudge only warns and the second one tilts. The saver is
// switched on first so that the test can show the tilt ending it.
TEST(Nudge, WarningsUpToTheLimitTiltTheTable) {
    NudgeTable r("nm.tiltLimit = 2\n");
    BallSaverBase* saver = r.Get<BallSaverBase>("saver");
    saver->SaveBall(10.0f);
    ASSERT_TRUE(saver->BallSaverIsOn());
    r.Nudge(1.0f);
    EXPECT_EQ(r.Take(), (Lines{"warn.int(1)", "p.float(1)"}));
    EXPECT_FALSE(r.Nudger()->IsTilted());
    r.Manager()->m_BalloutAt = -1;  // the ball in play still counts as alive
    r.Nudge(1.0f);
    // The nudge that reaches the limit sends reached in place of a second warning. The tilt box
    // follows, and the Nudge signal still comes last.
    EXPECT_EQ(r.Take(), (Lines{"reached.void", "tilted.void", "p.float(1)"}));
    EXPECT_EQ(r.Manager()->m_BalloutAt, 0) << "the ball ends when all its balls have drained";
    EXPECT_TRUE(r.Nudger()->IsTilted());
    EXPECT_TRUE(r.Nudger()->m_ControllerTiltActivated);
    EXPECT_FALSE(saver->BallSaverIsOn());
    EXPECT_TRUE(r.Controller()->m_Tilt);
    EXPECT_FALSE(r.rig.Table().m_ScoreBoard->m_Enabled);
    // The tilt raises the light controller to this priority; a full reset brings it back to 1.
    EXPECT_EQ(r.rig.Table().m_LightController.GetPriority(), 10000);
    EXPECT_FALSE(r.ArmEnabled());

    // Tilted, further warnings go on counting and the count does not decay.
    r.Nudge(1.0f);
    // The count goes from 2 to 3 and is announced as a plain warning. The reached signal and the
    // tilt box are not sent a second time.
    EXPECT_EQ(r.Take(), (Lines{"warn.int(3)", "p.float(1)"}));
    // 15 s is more than two 7 s timeouts, which would have taken the count from 3 to 1 on a table
    // that is not tilted.
    r.Run(15.0f);
    EXPECT_EQ(r.Nudger()->m_Tilt, 3);
}

TEST(Nudge, ALimitBelowOneCountsWithoutEndAndNeverTilts) {
    // Zero and a negative limit behave alike: five hard nudges give warnings 1 to 5, each followed
    // by its Nudge signal, and the arm stays enabled.
    for (const char* limit : {"0", "-2"}) {
        NudgeTable r(std::string("nm.tiltLimit = ") + limit + "\n");
        for (int i = 0; i < 5; ++i) r.Nudge(1.0f);
        EXPECT_EQ(r.Take(), (Lines{"warn.int(1)", "p.float(1)", "warn.int(2)", "p.float(1)", "warn.int(3)",
                                   "p.float(1)", "warn.int(4)", "p.float(1)", "warn.int(5)", "p.float(1)"}))
            << limit;
        EXPECT_FALSE(r.Nudger()->IsTilted()) << limit;
        EXPECT_TRUE(r.ArmEnabled()) << limit;
    }
}

TEST(Nudge, WhichNudgesPushCountAndAreAnnounced) {
    struct Case {
        const char* what;
        f32 strength;
        // Puts the fresh table into the state under test before the nudge. The lambdas capture
        // nothing, which is what lets them convert to a plain function pointer.
        void (*setup)(NudgeTable&);
        // Three separate outcomes: the table was pushed, the tilt count went up, and the Nudge
        // signal was sent. A soft nudge pushes without the other two, while god mode pushes and
        // announces without counting.
        bool pushed, counted, announced;
    };
    const auto none = [](NudgeTable&) {};
    // The strengths 0.8 and 0.81 lie on either side of the limit between soft and hard. The
    // remaining rows use the hard strength, so only their setup can explain a different result.
    const Case cases[] = {
        {"soft", 0.8f, none, true, false, false},
        {"hard", 0.81f, none, true, true, true},
        {"god mode", 0.81f, [](NudgeTable& r) { r.rig.Table().m_GodMode = true; }, true, false, true},
        {"counting off", 0.81f, [](NudgeTable& r) { Call(r.Nudger(), "disableTiltCounting"); }, true, false, true},
        {"launching", 0.81f, [](NudgeTable& r) { r.Manager()->GetLauncher()->m_State = 1; }, true, false, true},
        {"ball lost", 0.81f, [](NudgeTable& r) { r.Manager()->m_BalloutAt = 1; }, true, false, true},
        {"no game", 0.81f, [](NudgeTable& r) { r.Manager()->m_Run = false; }, false, false, false},
        {"nudging off", 0.81f, [](NudgeTable& r) { Call(r.Nudger(), "disableNudge"); }, false, false, false},
    };
    for (const Case& c : cases) {
        NudgeTable r;
        c.setup(r);
        r.Nudge(c.strength, 50.0f, 30.0f);
        EXPECT_EQ(r.Pushes(), c.pushed ? Lines{"nudge(0.5, -0.5)"} : Lines{}) << c.what;
        EXPECT_EQ(r.Nudger()->m_Tilt, c.counted ? 1 : 0) << c.what;
        // A counted nudge adds a warning line and an announced one adds a Nudge line. A hard nudge
        // therefore leaves 1 + 1 = 2 lines, god mode 0 + 1 = 1 and a soft nudge none.
        EXPECT_EQ(r.Take().size(), size_t(c.counted) + size_t(c.announced)) << c.what;
    }
}

TEST(Nudge, TemporaryDisableIgnoresNudgesForItsTimeAndOneFrame) {
    NudgeTable r;
    Call(r.Nudger(), "TemporaryDisable");
    r.Run(0.5f);
    r.Nudge(1.0f);
    EXPECT_EQ(r.Pushes(), Lines{}) << "while the timer runs";
    Timer* timer = r.Nudger()->m_TemporaryDisableTimer;
    // The cap of 20 frames makes a timer that does not go off end in a failed check instead of an
    // endless loop.
    int frames = 0;
    while (!timer->IsAlarmed() && frames++ < 20) r.Run(kFrame);
    // The disable lasts about 1 s of logic time; the tolerance allows for one frame of 0.1 s and
    // some rounding.
    EXPECT_NEAR(r.rig.Table().GetLogicTime(), 1.0f, 0.11f);
    r.Nudge(1.0f);
    EXPECT_EQ(r.Pushes(), Lines{}) << "in the frame it ran out";
    // The manager takes nudges again only after one more frame has passed since the alarm.
    r.Run(kFrame);
    r.Nudge(1.0f);
    EXPECT_EQ(r.Pushes(), Lines{"nudge(0.5, -0.5)"});
    // Only the last of the three nudges was counted, so a disabled nudge leaves no trace in the
    // tilt count either.
    EXPECT_EQ(r.Nudger()->m_Tilt, 1);
}

TEST(Nudge, WarningsWearOffOnePerTimeout) {
    NudgeTable r;
    r.Nudge(1.0f);
    // The second warning comes at 3 s and starts the timeout afresh. At 9.9 s the count is still
    // 2, although 7 s have long passed since the first warning; it drops to 1 at about 10 s.
    r.Run(3.0f);
    r.Nudge(1.0f);
    r.Run(6.9f);
    EXPECT_EQ(r.Nudger()->m_Tilt, 2);
    r.Run(0.2f);
    EXPECT_EQ(r.Nudger()->m_Tilt, 1) << "7 s after the last warning";
    // The timeout starts again after each step down: at 16.9 s the count is still 1, and at 17.1 s
    // it is 0.
    r.Run(6.8f);
    EXPECT_EQ(r.Nudger()->m_Tilt, 1);
    r.Run(0.2f);
    EXPECT_EQ(r.Nudger()->m_Tilt, 0);
    // Two more timeouts' worth of time shows that the count stops at 0 and does not go negative.
    r.Run(14.0f);
    EXPECT_EQ(r.Nudger()->m_Tilt, 0);

    r.Nudge(1.0f);
    Call(r.Nudger(), "resetTiltCounter");
    EXPECT_EQ(r.Nudger()->m_Tilt, 0);
    // The reset must stop the timer as well as clear the count, as nothing is left to wear off.
    EXPECT_FALSE(r.Nudger()->m_TiltTimer->IsRunning());
}

TEST(Nudge, AFullResetLiftsTheTilt) {
    NudgeTable r("nm.tiltLimit = 1\n");
    r.Nudge(1.0f);
    ASSERT_TRUE(r.Nudger()->IsTilted());
    r.Take();
    // Undoes each effect of the tilt that is checked below: count, flags, scoreboard, light
    // priority and arm. The tilt box reports first and the manager's own signal comes after it.
    r.Nudger()->FullReset();
    EXPECT_EQ(r.Take(), (Lines{"lifted.void", "reseted.void"}));
    EXPECT_EQ(r.Nudger()->m_Tilt, 0);
    EXPECT_FALSE(r.Nudger()->m_ControllerTiltActivated);
    EXPECT_FALSE(r.Controller()->m_Tilt);
    EXPECT_TRUE(r.rig.Table().m_ScoreBoard->m_Enabled);
    EXPECT_EQ(r.rig.Table().m_LightController.GetPriority(), 1);
    EXPECT_TRUE(r.ArmEnabled());
    // Not tilted: the tilt boxes hear nothing.
    r.Nudger()->FullReset();
    EXPECT_EQ(r.Take(), Lines{"reseted.void"});
}

TEST(Nudge, AFullResetCountsHardNudgesAgainAfterCountingWasOff) {
    NudgeTable r;
    Call(r.Nudger(), "disableTiltCounting");
    r.Nudge(1.0f);
    ASSERT_EQ(r.Nudger()->m_Tilt, 0);
    r.Nudger()->FullReset();
    // Drops the signals of the uncounted nudge and of the reset, so that the last check sees only
    // the second nudge.
    r.Take();
    r.Nudge(1.0f);
    EXPECT_EQ(r.Nudger()->m_Tilt, 1);
    EXPECT_EQ(r.Take(), (Lines{"warn.int(1)", "p.float(1)"}));
}

TEST(Nudge, ALoweredLimitTiltsAtOnce) {
    NudgeTable r;
    r.Nudge(1.0f);
    r.Nudge(1.0f);
    r.Take();
    // The count stands at 2, so a limit of 5 changes nothing. The limit of 2 set next is already
    // reached and tilts inside the setter, which is why no Nudge signal appears among the lines.
    CallInt(r.Nudger(), "setTiltLimit", 5);
    EXPECT_EQ(r.Take(), Lines{});
    CallInt(r.Nudger(), "setTiltLimit", 2);
    EXPECT_EQ(r.Take(), (Lines{"reached.void", "tilted.void"}));
    EXPECT_FALSE(r.ArmEnabled());
    EXPECT_TRUE(r.Controller()->m_Tilt);
    CallInt(r.Nudger(), "setTiltLimit", 1);
    EXPECT_EQ(r.Take(), Lines{}) << "already tilted";
}

TEST(Nudge, AStateSavedWhileTiltedTiltsAgainWhenLoaded) {
    NudgeTable r("nm.tiltLimit = 1\n");
    r.Nudge(1.0f);
    // The state is taken while tilted and the tilt is then lifted, so whatever is tilted after
    // Load must come from the saved state.
    const std::vector<u8> tilted = r.Save();
    r.Nudger()->FullReset();
    ASSERT_TRUE(r.ArmEnabled());
    r.Get<TSArm>("arm")->m_Enabled = true;
    ASSERT_TRUE(r.Load(tilted));
    EXPECT_TRUE(r.Nudger()->IsTilted());
    EXPECT_TRUE(r.Controller()->m_Tilt);
    EXPECT_FALSE(r.ArmEnabled());
    EXPECT_EQ(r.rig.Table().m_LightController.GetPriority(), 10000);
    // A tilted count does not wear off, so loading must not leave the timer running.
    EXPECT_FALSE(r.Nudger()->m_TiltTimer->IsRunning());

    // A table reset, as at start-up, lifts it without the tiltables.
    r.rig.Table().Reset();
    EXPECT_FALSE(r.Nudger()->m_ControllerTiltActivated);
    EXPECT_FALSE(r.Controller()->m_Tilt);
    EXPECT_EQ(r.Nudger()->m_Tilt, 0);
}

TEST(Nudge, TheTimersAreNamedAfterTheManager) {
    NudgeTable r;
    EXPECT_EQ(r.Find("nm._TiltTimer"), r.Nudger()->m_TiltTimer);
    EXPECT_EQ(r.Find("nm._TemporaryDisableTimer"), r.Nudger()->m_TemporaryDisableTimer);
    // The description creates tb without naming nm, yet the manager lists it: the boxes are
    // collected without an explicit connection.
    ASSERT_EQ(r.Nudger()->m_TiltBoxes.count, 1);
    EXPECT_EQ(r.Nudger()->m_TiltBoxes[0], r.Find("tb"));
}

} }  // namespace QE_TEST_FILE_SCOPE
