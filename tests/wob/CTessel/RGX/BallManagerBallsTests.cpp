// The logic balls on the rig with the sample's ball model: physics balls in
// index order, their values, the arcade effects, capture and saves.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/PhysicsDescriptors.h"
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/RGX/StickBarrier.h"
#include "LogCapture.h"
#include "PlayfieldRig.h"
#include "rig/ElementRig.h"
#include "physics/Ball.h"
#include "physics/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

struct BallRig : PlayfieldRig {
    explicit BallRig(const std::string& description) : PlayfieldRig(description, true) {}
    TSBall* Ball(const char* id) { return Get<TSBall>(id); }
    Physics::Scene& Scene() { return rig.Play().physics(); }
};

TEST(Ball, IndicesAndPhysicsBallsFollowIndexOrder) {
    BallRig r("a = Ball()\na.Geometry = \"ball.qem\"\nb = Ball()\nb.Geometry = \"ball.qem\"\n"
              "c = Ball()\nc.Geometry = \"ball.qem\"\n");
    EXPECT_EQ(r.Ball("a")->m_Index, 0);
    EXPECT_EQ(r.Ball("b")->m_Index, 1);
    EXPECT_EQ(r.Ball("c")->m_Index, 2);

    // Declared 1 then 0: ball 1 waits for ball 0, so each ball's index is its
    // position in the scene.
    BallRig late("one = Ball()\none.index = 1\none.Geometry = \"ball.qem\"\n"
                 "zero = Ball()\nzero.index = 0\nzero.Geometry = \"ball.qem\"\n");
    ASSERT_EQ(late.Scene().ballCount(), 2);
    EXPECT_EQ(&late.Scene().ball(0), late.Ball("zero")->m_Ball);
    EXPECT_EQ(&late.Scene().ball(1), late.Ball("one")->m_Ball);
    EXPECT_TRUE(r.rig.Table().IsLoaded());
    EXPECT_TRUE(late.rig.Table().IsLoaded());
}

TEST(Ball, UnusableDeclarationsGetNoPhysicsBallAndStopTheTablesStart) {
    struct Case {
        const char* declaration;
        const char* why;
    };
    const Case cases[] = {
        {"x.Geometry = \"\"\n", "no model"},
        {"x.Geometry = \"../ball.qem\"\n", "leaves the folder"},
        {"x.Geometry = \"sub/ball.qem\"\n", "a path"},
        {"x.Geometry = \"sub\\\\ball.qem\"\n", "a path"},
        {"x.Geometry = \"ball.qem\"\nx.ballMaterialID = 4\n", "material past 3"},
        {"x.Geometry = \"ball.qem\"\nx.ballMaterialID = -1\n", "negative material"},
        {"x.Geometry = \"ball.qem\"\nx.Mass = 0\n", "no mass"},
        {"x.Geometry = \"ball.qem\"\nx.Mass = -120\n", "negative mass"},
        {"x.Geometry = \"ball.qem\"\nx.Mass = 0.000000000000000000000000000000000000000000001\n", "mass too small to invert"},
        {"x.Geometry = \"ball.qem\"\nx.Radius = 0\n", "no radius"},
        {"x.Geometry = \"ball.qem\"\nx.Radius = -0.0135\n", "negative radius"},
        {"x.Geometry = \"ball.qem\"\nx.Radius = 0.00000000000000000000001\n", "radius too small to invert"},
        {"x.Geometry = \"ball.qem\"\nx.index = 2\n", "a gap below it"},
        {"x.Geometry = \"ball.qem\"\nx.index = 0\n", "index of ball ok"},
        {"x.Geometry = \"ball.qem\"\nx.index = 32\n", "index past the 32 balls"},
    };
    for (const Case& c : cases) {
        QeTest::LogCapture log;
        BallRig r(std::string("ok = Ball()\nok.index = 0\nok.Geometry = \"ball.qem\"\nx = Ball()\n") + c.declaration);
        EXPECT_NE(r.Ball("ok")->m_Ball, nullptr) << c.why;
        EXPECT_EQ(r.Ball("x")->m_Ball, nullptr) << c.why;
        EXPECT_TRUE(r.Ball("x")->m_Refused) << c.why;
        EXPECT_EQ(r.Scene().ballCount(), 1) << c.why;
        // Nothing later may take it to have a physics ball: the table does
        // not start, and says which ball stopped it.
        EXPECT_FALSE(r.rig.Table().IsLoaded()) << c.why;
        EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
            return line.find("\"x\"") != std::string::npos && line.find("does not start") != std::string::npos;
        })) << c.why;
        // The second ball of a repeated index does not take the first's slot.
        EXPECT_EQ(r.rig.Table().m_Balls[0], r.Ball("ok")) << c.why;
        // Slots and effects of a ball without a physics ball do nothing.
        Call(r.Ball("x"), "getMass");
        r.rig.Table().SetArcadeFXs(3);
        r.rig.Table().Reset();
    }
    // A model the play table does not hold.
    QeTest::LogCapture log;
    PlayfieldRig bare("b = Ball()\nb.Geometry = \"ball.qem\"\n", false);
    EXPECT_EQ(bare.Get<TSBall>("b")->m_Ball, nullptr);
    EXPECT_FALSE(bare.rig.Table().IsLoaded());
}

TEST(Ball, PhysicsValuesFromTheDescriptionAndTheSlots) {
    BallRig r("b = Ball()\nb.Geometry = \"ball.qem\"\nb.defaultRestitutionCoefficient = 0.6\n"
              "b.gravityMultiplier = 0.8\nb.ballMaterialID = 2\np = SignalProbe()\nconnect(b.mass, p.float)\n"
              "s = SlowBox()\ns.v0 = 0.1\ns.v1 = 0.2\ns.v2 = 0.3\nslow = Ball()\nslow.Geometry = \"ball.qem\"\n"
              "slow.defaultSlow = s\n");
    TSBall* b = r.Ball("b");
    Physics::Ball* ball = b->m_Ball;
    ASSERT_NE(ball, nullptr);
    EXPECT_FLOAT_EQ(ball->m_InvMass, 1000.0f / 120.0f);
    EXPECT_NEAR(ball->m_InvInertiaFactor, 13717.42f, 0.05f);
    EXPECT_FLOAT_EQ(ball->m_Radius, 0.0135f);
    EXPECT_EQ(ball->m_Material, 2);
    EXPECT_FLOAT_EQ(ball->m_Restitution, 0.6f);

    auto mass = [&] {
        SignalProbe::Journal().clear();
        Call(b, "getMass");
        EXPECT_EQ(SignalProbe::Journal().size(), 1u);
        return SignalProbe::Journal().empty() ? -1.0f : SignalProbe::Journal().back().f;
    };
    EXPECT_FLOAT_EQ(mass(), 0.12f);
    const f32 half = 0.5f;
    CallSlot(b, "setMass", &half);
    EXPECT_FLOAT_EQ(mass(), 0.5f);
    // A mass with no usable inverse is refused with a report; the mass stays.
    for (const f32 bad : {0.0f, -1.0f, 1e-45f, INFINITY, NAN}) {
        QeTest::LogCapture log;
        CallSlot(b, "setMass", &bad);
        EXPECT_FLOAT_EQ(ball->m_InvMass, 2.0f) << bad;
        EXPECT_EQ(log.lines.size(), 1u) << bad;
    }
    CallSlot(b, "setGravityMultiplier", &half);
    EXPECT_FLOAT_EQ(ball->m_GravityFactor, 0.5f);
    EXPECT_FLOAT_EQ(b->m_GravityMultiplier, 0.8f) << "the slots leave the properties";

    // A table reset: the gravity factor back to 1, the mass kept; without a
    // defaultSlow the linear slow-down is cleared and the angular one kept.
    ball->m_LinearSlow[1] = 7.0f;
    ball->m_AngularSlow[1] = 9.0f;
    r.rig.Table().Reset();
    EXPECT_FLOAT_EQ(ball->m_GravityFactor, 1.0f);
    EXPECT_FLOAT_EQ(mass(), 0.5f);
    EXPECT_FLOAT_EQ(ball->m_LinearSlow[1], 0.0f);
    EXPECT_FLOAT_EQ(ball->m_AngularSlow[1], 9.0f);
    const Physics::Ball* slow = r.Ball("slow")->m_Ball;
    EXPECT_FLOAT_EQ(slow->m_LinearSlow[0], 0.1f);
    EXPECT_FLOAT_EQ(slow->m_LinearSlow[1], 0.2f);
    EXPECT_FLOAT_EQ(slow->m_LinearSlow[2], 0.3f);

    const bool off = false;
    CallSlot(b, "physics", &off);
    EXPECT_FALSE(ball->m_Active);
    r.rig.Table().Reset();
    EXPECT_TRUE(ball->m_Active) << "defaultPhysics after a reset";
}

// Two balls on the sample model, a material whose collision effect is the
// model's "ball_trail", a trail on the same system, a shadow box.
const char* const kEffects =
    "b0 = Ball()\nb0.Geometry = \"ball.qem\"\nb0.defaultShadowLevel = \"\"\n"
    "b1 = Ball()\nb1.Geometry = \"ball.qem\"\n"
    "plastic = MaterialPhysicsDescriptor()\nplastic.collisionParticleFxName = \"ball_trail\"\n"
    "plastic.collisionParticleThresholdVelocity = 0.75\nphys.Plastic = plastic\n"
    "rubber = MaterialPhysicsDescriptor()\nrubber.collisionParticleFxName = \"nothing_like_it\"\n"
    "rubber.collisionParticleThresholdVelocity = 0.5\nphys.Rubber = rubber\n"
    "trail = VapourTail()\ntrail.fxname = \"ball_trail\"\ntrail.thresholdVelocity = 2.5\n"
    "other = VapourTail()\nother.fxname = \"nothing_like_it\"\n"
    "shadow = ShadowBox()\nshadow.geometry = \"col_bumper\"\n";

TEST(Ball, CollisionEffectsFollowBitZero) {
    BallRig r(kEffects);
    Physics::Ball* ball = r.Ball("b0")->m_Ball;
    ASSERT_NE(ball, nullptr);
    const int trail = ball->particleIndex("ball_trail");
    ASSERT_LT(trail, Physics::Ball::kParticleSlots);
    const int plastic = r.Get<MaterialPhysicsDescriptor>("plastic")->m_Slot;
    const int rubber = r.Get<MaterialPhysicsDescriptor>("rubber")->m_Slot;
    ASSERT_GE(plastic, 0);
    ASSERT_GE(rubber, 0);
    EXPECT_EQ(ball->m_CollisionParticles[plastic].system, ball->m_Particles[trail].system);
    EXPECT_EQ(ball->m_CollisionParticles[rubber].system, nullptr) << "a name the ball lacks";
    EXPECT_EQ(r.Ball("b0")->m_CollisionEffects.count, 2);

    for (unsigned flags : {0u, 2u}) {
        r.rig.Table().SetArcadeFXs(flags);
        EXPECT_FLOAT_EQ(ball->m_CollisionParticles[plastic].threshold, 1000.0f) << flags;
        EXPECT_FLOAT_EQ(ball->m_CollisionParticles[rubber].threshold, 1000.0f) << flags;
    }
    r.rig.Table().SetArcadeFXs(1);
    EXPECT_FLOAT_EQ(ball->m_CollisionParticles[plastic].threshold, 0.75f);
    EXPECT_FLOAT_EQ(ball->m_CollisionParticles[rubber].threshold, 0.5f);
}

TEST(Ball, TrailFollowsItsBallsAndBitOne) {
    BallRig r(kEffects);
    Physics::Ball* zero = r.Ball("b0")->m_Ball;
    Physics::Ball* one = r.Ball("b1")->m_Ball;
    ASSERT_NE(one, nullptr);
    const int k = zero->particleIndex("ball_trail");
    auto threshold = [&](Physics::Ball* b) { return b->m_Particles[k].threshold; };

    r.rig.Play().fxFlags = 3;
    const s64 ballZero = 0;
    CallSlot(r.Find("trail"), "applyToBall", &ballZero);
    CallSlot(r.Find("other"), "applyToBall", &ballZero);
    EXPECT_FLOAT_EQ(threshold(zero), 2.5f);
    EXPECT_FLOAT_EQ(threshold(one), 1000.0f);
    // The player's flags decide, whatever the table hands over.
    r.rig.Play().fxFlags = 1;
    r.rig.Table().SetArcadeFXs(3);
    EXPECT_FLOAT_EQ(threshold(zero), 1000.0f);
    r.rig.Play().fxFlags = 2;
    r.rig.Table().SetArcadeFXs(0);
    EXPECT_FLOAT_EQ(threshold(zero), 2.5f);
    EXPECT_FLOAT_EQ(threshold(one), 1000.0f);
    CallSlot(r.Find("trail"), "removeFromBall", &ballZero);
    EXPECT_FLOAT_EQ(threshold(zero), 1000.0f);
    // A reset takes every trail off.
    CallSlot(r.Find("trail"), "applyToBall", &ballZero);
    r.rig.Table().Reset();
    EXPECT_EQ(r.Get<VapourTrail>("trail")->m_States, 0);
    EXPECT_FLOAT_EQ(threshold(zero), 1000.0f);
}

TEST(Ball, ShadowBoxSetsAndResetsTheLevel) {
    BallRig r(kEffects);
    Physics::Ball* zero = r.Ball("b0")->m_Ball;
    const s64 ballZero = 0;
    zero->m_ShadowLevel = 0.7f;
    Call(r.Find("shadow"), "resetShadowLevel");
    CallSlot(r.Find("shadow"), "resetShadowLevel", &ballZero);
    EXPECT_FLOAT_EQ(zero->m_ShadowLevel, 0.7f) << "no default shadow level: unchanged";
    ShadowBox* box = r.Get<ShadowBox>("shadow");
    ASSERT_NE(box->m_Space, nullptr);
    CallSlot(box, "setShadowLevel", &ballZero);
    EXPECT_FLOAT_EQ(zero->m_ShadowLevel, box->m_Space->getWorldMatrix().getTranslation().y);
    const s64 nobody = 9;
    CallSlot(box, "setShadowLevel", &nobody);  // no such ball: nothing
}

TEST(Ball, CaptureSurvivesASaveButNotAHotseatSnapshot) {
    BallRig r("b0 = Ball()\nb0.Geometry = \"ball.qem\"\nb1 = Ball()\nb1.Geometry = \"ball.qem\"\n");
    TSTable& t = r.rig.Table();
    TSBall* b1 = r.Ball("b1");
    EXPECT_EQ(t.m_BallsInPlay, 3u);
    // A capture change cancels the ball's stuck timer.
    ASSERT_EQ(t.m_StickBarrier->m_StickTimers.count, 2);
    Timer* stuck = t.m_StickBarrier->m_StickTimers[1];
    stuck->OnsetAlarmDelta(5.0f);
    b1->BallCaptured(true);
    EXPECT_EQ(t.m_BallsInPlay, 1u);
    EXPECT_FALSE(stuck->IsRunning());
    b1->m_Ball->m_Active = false;
    const std::vector<u8> saved = r.Save();
    b1->BallCaptured(false);
    b1->m_Ball->m_Active = true;
    ASSERT_TRUE(r.Load(saved));
    EXPECT_TRUE(b1->m_Captured);
    EXPECT_EQ(t.m_BallsInPlay, 1u);
    EXPECT_FALSE(b1->m_Ball->m_Active);

    // Hot-seat snapshots hold nothing of a ball and restore nothing.
    t.m_HotseatSaveMode = true;
    const std::vector<u8> snapshot = r.Save();
    b1->BallCaptured(false);
    b1->m_Ball->m_Active = true;
    ASSERT_TRUE(r.Load(snapshot));
    t.m_HotseatSaveMode = false;
    EXPECT_FALSE(b1->m_Captured);
    EXPECT_TRUE(b1->m_Ball->m_Active);
    EXPECT_EQ(t.m_BallsInPlay, 3u);

    // A reset frees every ball.
    b1->BallCaptured(true);
    t.Reset();
    EXPECT_EQ(t.m_BallsInPlay, 3u);
}


// While a game runs, each step hands the physics' ball-to-ball contacts to
// the balls whose contact signal is connected: always for logic versions up
// to 3, later only while the rules ask for them. The balls in the game are
// those in play that the physics still moves.
TEST(Ball, ContactsReachTheListeningBallsAndTheGameCountsTheMovingBalls) {
    const std::string description = "a = Ball()\na.Geometry = \"ball.qem\"\nb = Ball()\nb.Geometry = \"ball.qem\"\n"
                                    "rec = ContactRecorder()\nconnect(a.BallContact, rec.contact)\n";
    struct Case {
        int logicVersion;
        bool asked;
        bool heard;
    };
    for (const Case c : {Case{1, false, true}, Case{4, false, false}, Case{4, true, true}}) {
        PlayfieldRig r(description, true, c.logicVersion);
        BallManager& bm = *r.rig.Table().m_BallManager;
        TSBall& a = *r.Get<TSBall>("a");
        TSBall& b = *r.Get<TSBall>("b");
        ASSERT_NE(a.m_Ball, nullptr);
        ASSERT_NE(b.m_Ball, nullptr);
        Physics::BallContact contact;
        contact.other = b.m_Ball;
        contact.distanceSquared = 0.01f;
        a.m_Ball->m_BallContacts.removeAll();
        a.m_Ball->m_BallContacts.add(contact);
        b.m_Ball->m_BallContacts.removeAll();
        b.m_Ball->m_BallContacts.add(contact);
        ContactRecorder::Journal().clear();
        bm.m_Run = true;
        bm.m_BallsContactCalculation = c.asked;
        bm.Process(1.0f / 60);
        EXPECT_EQ(ContactRecorder::Journal(), c.heard ? std::vector<std::string>{"rec:0@0"} : std::vector<std::string>{})
            << c.logicVersion << " " << c.asked;
        bm.m_Run = false;
    }
    ContactRecorder::Journal().clear();

    BallRig r(description);
    BallManager& bm = *r.rig.Table().m_BallManager;
    TSBall& b = *r.Ball("b");

    r.rig.Table().m_BallsInPlay = 0b11;
    EXPECT_EQ(bm.BallsInGame(), 2);
    b.m_Ball->m_Active = false;
    EXPECT_EQ(bm.BallsInGame(), 1);
    b.m_Ball->m_Active = true;
    r.rig.Table().m_BallsInPlay = 0b10;
    EXPECT_EQ(bm.BallsInGame(), 1);
}

// The table counts as active once its ball manager runs, a whole second of
// logic time has passed and some registered ball moves at about 0.02 table
// units a second or more. Logic time moves only in frames in which the
// physics stepped: a frame without a step leaves the answer as it was.
TEST(Ball, TheTableIsActiveAfterItsFirstSecondWhileARegisteredBallMoves) {
    BallRig r("a = Ball()\na.Geometry = \"ball.qem\"\nb = Ball()\nb.Geometry = \"ball.qem\"\n");
    TSTable& table = r.rig.Table();
    BallManager& bm = *table.m_BallManager;
    Physics::Ball& a = *r.Ball("a")->m_Ball;
    Physics::Ball& b = *r.Ball("b")->m_Ball;
    a.m_Velocity = Qe::Vector3_float(0.0f, 0.0f, 0.0f);
    b.m_Velocity = Qe::Vector3_float(0.0f, 0.5f, 0.0f);
    r.rig.Frame(0.25f);
    ASSERT_TRUE(bm.m_Run);
    EXPECT_FLOAT_EQ(table.GetLogicTime(), 0.25f);
    for (int i = 0; i < 4; ++i) r.rig.Frame(0.25f, false);
    EXPECT_FLOAT_EQ(table.GetLogicTime(), 0.25f);
    EXPECT_FALSE(table.IsActive());
    r.rig.Frame(0.25f);
    r.rig.Frame(0.25f);
    EXPECT_FALSE(table.IsActive()) << "0.75 s";
    r.rig.Frame(0.25f);
    EXPECT_FLOAT_EQ(table.GetLogicTime(), 1.0f);
    EXPECT_TRUE(table.IsActive());

    struct Case {
        Qe::Vector3_float a, b;
        bool active;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
        {{0.019f, 0.0f, 0.0f}, {0.0f, 0.0f, -0.019f}, false},  // each below the bound
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -0.021f}, true},     // any ball, any direction
        {{0.015f, 0.015f, 0.0f}, {0.0f, 0.0f, 0.0f}, true},    // the whole speed, not one axis
    };
    for (const Case& c : cases) {
        a.m_Velocity = c.a;
        b.m_Velocity = c.b;
        EXPECT_EQ(table.IsActive(), c.active) << c.a.x << " " << c.b.z;
    }
    // A stopped ball manager (game over) is never active.
    bm.m_Run = false;
    EXPECT_FALSE(table.IsActive());
}

} }  // namespace QE_TEST_FILE_SCOPE
