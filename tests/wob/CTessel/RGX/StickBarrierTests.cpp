// The stuck-ball barrier on the rig: real balls standing still or moving,
// sensor masks and contacts set by hand, logic time advanced frame by frame.
#include "BallTableRig.h"
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/RGX/Arm/TSArm.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/Button/Collider.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/StickBarrier.h"
#include "Events/TelemetryHandler.h"
#include "table/Bodies.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

constexpr f32 kFrame = 1.0f / 60.0f;

// The ball-search events heard while it lives.
struct Searches {
    Searches() {
        PlatformLib::Singleton<TelemetryHandler>::Get()->GetBallSearchEvent().Register<Searches, &Searches::On>(this);
    }
    ~Searches() { PlatformLib::Singleton<TelemetryHandler>::Get()->GetBallSearchEvent().UnregisterEventHandler(this); }
    void On(Qe::Vector3_float at) { seen.push_back(at); }
    std::vector<Qe::Vector3_float> seen;
};

// Two balls at rest at the origin, a launcher whose automatic request and
// the barrier's Escaped reach the probe, a flipper, a collider that counts
// as a legal place and one that does not, two plain sensors.
struct StuckTable : BallTable {
    explicit StuckTable(const std::string& settings = "")
        : BallTable(Balls(2, "l = PlungerLauncher()\nconnect(l.autoLaunchNeed, p.void)\n"
                             "connect(sb.Escaped, p.int)\nhide = SignalProbe()\nconnect(bm.hideBall, hide.int)\narm = Arm()\narm.geometry = \"col_flipper_l\"\n"
                             "post = Collider()\npost.geometry = \"col_bumper\"\npost.include_StickChecking = True\n"
                             "wall = Collider()\nwall.geometry = \"col_walls\"\n"
                             "aura = Sensor()\nlegal = Sensor()\n" +
                             settings)) {
        for (int i : {0, 1}) {
            Physical(i).m_Position = {};
            Physical(i).m_Velocity = {};
        }
        Take();
    }
    StickBarrier* Barrier() { return rig.Table().m_StickBarrier; }
    Timer* Stuck(int i) { return Barrier()->m_StickTimers[i]; }
    // Frames of kFrame until `seconds` have passed; ball 1 keeps creeping
    // when `moveOne` is set.
    void Run(f32 seconds, bool moveOne = true) {
        for (f32 t = 0.0f; t < seconds - 1e-4f; t += kFrame) {
            if (moveOne) Physical(1).m_Position.x += 0.01f;
            rig.Frame(kFrame);
        }
    }
    // The logic times at which ball `ball` escaped since the last call.
    std::vector<f32> Escapes(int ball) {
        std::vector<f32> times;
        for (const ProbeEntry& e : SignalProbe::Journal())
            if (e.label == "p.int" && e.i == ball) times.push_back(e.time);
        return times;
    }
    Physics::Contact Touch(Physics::RigidBodyBase* body, int ball) {
        Physics::Contact contact = MakeContact(&Physical(ball), 0.1f);
        body->m_Contacts.add(contact);
        return contact;
    }
};

TEST(StickBarrier, AStillBallEscapesAfterTheTimeOutAndAgainAfterEachFurther) {
    Searches searches;
    StuckTable r("sb.autoEscapeHandle = False\n");
    r.Physical(0).m_Position = {0.0f, 0.0f, 0.0f};
    r.Run(7.0f);
    EXPECT_EQ(r.Escapes(0), std::vector<f32>{}) << "not before 7 s";
    r.Run(8.0f);
    const std::vector<f32> escapes = r.Escapes(0);
    ASSERT_EQ(escapes.size(), 2u);
    // A timer armed in one frame runs out in the first frame past its 7 s:
    // armed in the first frame, and again in the frame after each escape.
    const auto withinAFrame = [](f32 seconds, f32 armedAt) {
        return seconds > armedAt + 7.0f - 1e-3f && seconds <= armedAt + 7.0f + kFrame + 1e-3f;
    };
    EXPECT_TRUE(withinAFrame(escapes[0], kFrame)) << escapes[0];
    EXPECT_TRUE(withinAFrame(escapes[1], escapes[0] + kFrame)) << escapes[1];
    EXPECT_EQ(r.Escapes(1), std::vector<f32>{}) << "a creeping ball never stands still";
    EXPECT_EQ(r.Take(), (Lines{"p.int(0)", "p.int(0)"})) << "only Escaped without the handling";
    ASSERT_EQ(searches.seen.size(), 2u);
    EXPECT_EQ(searches.seen[0].x, 0.0f);
    EXPECT_EQ(r.Barrier()->m_StickTimers.count, 2);
    EXPECT_EQ(r.Find("sb_BallStickTimer0"), r.Stuck(0));
    EXPECT_EQ(r.Find("sb_BallStickTimer1"), r.Stuck(1));
}

TEST(StickBarrier, AnEscapeIsHandedToTheBallManagerAndTheLauncher) {
    Searches searches;
    StuckTable r;
    r.Physical(0).m_Position = {0.1f, 0.02f, -0.3f};
    r.Run(9.0f);
    EXPECT_EQ(r.Take(), (Lines{"p.int(0)", "hide.int(0)", "p.void"}));
    ASSERT_EQ(searches.seen.size(), 1u);
    EXPECT_FLOAT_EQ(searches.seen[0].x, 0.1f);
    EXPECT_FLOAT_EQ(searches.seen[0].y, 0.02f);
    EXPECT_FLOAT_EQ(searches.seen[0].z, -0.3f);
}

TEST(StickBarrier, LegalPlacesHeldAndInactiveBallsAreNotWatched) {
    struct Case {
        const char* what;
        const char* settings;
        void (*setup)(StuckTable&);
        bool escapes;
    };
    const Case cases[] = {
        {"on a flipper", "", [](StuckTable& r) { r.Touch(r.Get<TSArm>("arm")->GetBody(), 0); }, false},
        // A tilted table's flippers are dead: nothing moves the ball on.
        {"on a flipper of a tilted table", "",
         [](StuckTable& r) {
             r.rig.Table().m_NudgeManager->m_Tilt = r.rig.Table().m_NudgeManager->m_TiltLimit;
             r.Touch(r.Get<TSArm>("arm")->GetBody(), 0);
         },
         true},
        {"on a checked collider of a tilted table", "",
         [](StuckTable& r) {
             r.rig.Table().m_NudgeManager->m_Tilt = r.rig.Table().m_NudgeManager->m_TiltLimit;
             r.Touch(r.Get<TSCollider>("post")->GetBody(), 0);
         },
         false},
        {"on a checked collider", "", [](StuckTable& r) { r.Touch(r.Get<TSCollider>("post")->GetBody(), 0); }, false},
        {"captured", "", [](StuckTable& r) { r.Ball(0)->BallCaptured(true); }, false},
        {"inactive", "", [](StuckTable& r) { r.Physical(0).m_Active = false; }, false},
        {"in the second legal sensor", "sb.LegalSensor_2 = legal\n",
         [](StuckTable& r) { PlayfieldRig::GiveSensor(r.Get<TSSensor>("legal"), 1, 1); }, false},
        {"against an ordinary collider", "", [](StuckTable& r) { r.Touch(r.Get<TSCollider>("wall")->GetBody(), 0); },
         true},
    };
    for (const Case& c : cases) {
        StuckTable r(c.settings);
        c.setup(r);
        r.Run(7.5f);
        EXPECT_EQ(r.Escapes(0).size(), c.escapes ? 1u : 0u) << c.what;
        SignalProbe::Journal().clear();
    }
}

TEST(StickBarrier, ALegalSensorCancelsARunningTimerAndMarksTheBall) {
    StuckTable r("sb.LegalSensor_2 = legal\n");
    r.Run(3.0f);
    ASSERT_TRUE(r.Stuck(0)->IsRunning());
    EXPECT_EQ(r.Barrier()->GetLegalMask(), 0u);
    PlayfieldRig::GiveSensor(r.Get<TSSensor>("legal"), 1, 1);
    r.Run(kFrame);
    EXPECT_FALSE(r.Stuck(0)->IsRunning());
    EXPECT_EQ(r.Stuck(0)->GetAlarmTime(), 0.0f);
    EXPECT_EQ(r.Barrier()->GetLegalMask(), 1u);
    PlayfieldRig::GiveSensor(r.Get<TSSensor>("legal"), 1, 0);
    r.Run(kFrame);
    EXPECT_EQ(r.Barrier()->GetLegalMask(), 0u);
}

// Once the last ball has ended (the initials are entered) the ball lying in
// the drain is no stuck ball: its running timer is cancelled and none runs
// until the game is over.
TEST(StickBarrier, NoBallIsStuckWhileTheGameEnds) {
    StuckTable r("sb.Aura = aura\nsb.autoEscapeHandle = False\n");
    r.Run(5.0f);
    ASSERT_TRUE(r.Stuck(0)->IsRunning());
    BallManager& manager = *r.rig.Table().m_BallManager;
    manager.m_EndingGame = true;
    r.Run(kFrame);
    EXPECT_FALSE(r.Stuck(0)->IsRunning());
    PlayfieldRig::GiveSensor(r.Get<TSSensor>("aura"), 3, 0);  // nor one leaving the aura
    r.Run(10.0f);
    EXPECT_EQ(r.Take(), Lines{});
    EXPECT_FALSE(r.Stuck(0)->IsRunning());
    PlayfieldRig::GiveSensor(r.Get<TSSensor>("aura"), 0, 0);
    manager.m_EndingGame = false;
    r.Run(7.5f);
    EXPECT_EQ(r.Escapes(0).size(), 1u) << "watched again after the game over";
}

TEST(StickBarrier, LeavingTheAuraEscapesInTheSameFrame) {
    StuckTable r("sb.Aura = aura\nsb.autoEscapeHandle = False\n");
    r.Physical(1).m_Active = false;
    r.Run(kFrame);
    PlayfieldRig::GiveSensor(r.Get<TSSensor>("aura"), 3, 0);
    r.rig.Frame(kFrame);
    EXPECT_EQ(r.Take(), Lines{"p.int(0)"}) << "the inactive ball left too, and is not taken";
    PlayfieldRig::GiveSensor(r.Get<TSSensor>("aura"), 0, 0);
}

TEST(StickBarrier, TwoStuckBallsEscapeInIndexOrderInOneFrame) {
    StuckTable r("sb.autoEscapeHandle = False\n");
    r.Run(7.5f, false);
    const std::vector<ProbeEntry> escapes = SignalProbe::Journal();
    ASSERT_EQ(escapes.size(), 2u);
    EXPECT_EQ(escapes[0].i, 0);
    EXPECT_EQ(escapes[1].i, 1);
    EXPECT_EQ(escapes[0].time, escapes[1].time);
}

TEST(StickBarrier, TimeOutChangesCountFromNowAndATableResetRestoresIt) {
    StuckTable r("sb.autoEscapeHandle = False\n");
    r.Run(5.1f);  // armed in the first frame: 5 s of 7 have run
    CallFloat(r.Barrier(), "setStickTimeout", 2.0f);
    r.Run(1.9f);
    EXPECT_EQ(r.Escapes(0), std::vector<f32>{});
    r.Run(0.3f);
    EXPECT_EQ(r.Escapes(0).size(), 1u);
    EXPECT_FLOAT_EQ(r.Barrier()->m_StickTimeOut, 2.0f);
    r.rig.Table().Reset();
    EXPECT_FLOAT_EQ(r.Barrier()->m_StickTimeOut, 7.0f);
}

TEST(StickBarrier, ResettingAStuckTimerCancelsOnlyABallOfTheTable) {
    StuckTable r;
    r.Run(1.0f);
    ASSERT_TRUE(r.Stuck(0)->IsRunning());
    for (s64 index : {s64(-1), s64(2), s64(32), s64(1) << 40}) CallInt(r.Barrier(), "resetBallStickTimer", index);
    EXPECT_TRUE(r.Stuck(0)->IsRunning());
    CallInt(r.Barrier(), "resetBallStickTimer", 0);
    EXPECT_FALSE(r.Stuck(0)->IsRunning());
}

} }  // namespace QE_TEST_FILE_SCOPE
