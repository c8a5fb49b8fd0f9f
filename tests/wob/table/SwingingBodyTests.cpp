/*
 * Checks three moving table bodies by their numbers: a spinner and a diverter that swing about a
 * hinge, and a target that slides along its axis. Most cases set an angle or displacement and a
 * speed by hand, call process once or many times with a small step, and read the state back.
 * Contact cases pass a hand-built strike straight to onContact, so the response is seen without
 * collision detection. Only the target's lock case steps a whole scene, with a real ball flying
 * into the body.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BodyTestHelpers.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace BodyTest;
using Physics::Ball;
using Physics::Contact;
using Physics::ContactContext;

namespace {

constexpr f32 kPi = 3.14159265f;

// A ball striking the body's surface at `point` along `normal` at 2 m/s.
struct Strike {
    Physics::MaterialProperties material;
    ContactContext context;
    Ball ball;
    Contact c;
    Strike(Physics::RigidBodyBase& body, const Qe::Point3_float& point, const Qe::Vector3_float& normal) {
        context.material = &material;
        ball.m_Velocity = normal * 2.0f;
        c.ball = &ball;
        c.body = &body;
        c.normal = normal;
        c.point = point;
        c.normalVelocity = 2.0f;
    }
};

} // namespace

TEST(Spinner, RotationIsTheFractionOfATurn) {
    Spinner s;
    s.initialize();
    struct Case {
        f32 angle, rotation;
    };
    // Whole turns drop out and negative angles wrap upwards: -pi/2 is -0.25 of a turn and reads
    // 0.75, while 3 pi is 1.5 turns and reads 0.5.
    for (const Case k : {Case{0.0f, 0.0f}, Case{-kPi / 2.0f, 0.75f}, Case{kPi / 2.0f, 0.25f}, Case{3.0f * kPi, 0.5f}}) {
        s.setSwing(k.angle, 0.0f);
        EXPECT_NEAR(s.rotation(), k.rotation, 1e-6f) << k.angle;
        EXPECT_GE(s.rotation(), 0.0f);
        EXPECT_LT(s.rotation(), 1.0f);
    }
}

TEST(Spinner, LimitsBounceBackFromEitherSide) {
    struct Case {
        const char* what;
        int side;
        // startAngle is an offset from the limit at 0.2, not an absolute angle; angleAfter is
        // absolute.
        f32 startAngle, w;
        bool acts;
        f32 angleAfter;
    };
    // Each step covers 10 * 0.01 = 0.1 rad. The first case goes from 0.25 towards 0.15, crosses
    // 0.2 and is put back 0.0001 on the side it came from; the third goes from 0.15 to 0.25
    // unhindered, as side 0 acts on downward crossings alone.
    const Case cases[] = {
        {"side 0 crossed downwards", 0, 0.05f, -10.0f, true, 0.2f + 0.0001f},
        {"side 1 crossed upwards", 1, -0.05f, 10.0f, true, 0.2f - 0.0001f},
        {"side 0 does not stop an upward crossing", 0, -0.05f, 10.0f, false, 0.25f},
        {"side 1 does not stop a downward crossing", 1, 0.05f, -10.0f, false, 0.15f},
    };
    for (const Case& k : cases) {
        Spinner s;
        s.initialize();
        ASSERT_TRUE(s.setLimit(3, 0.2f, 0.5f));
        ASSERT_TRUE(s.enableLimit(3, k.side, true));
        s.setSwing(0.2f + k.startAngle, k.w);
        s.process(0.01f);
        EXPECT_NEAR(s.angle(), k.angleAfter, 1e-6f) << k.what;
        // The limit was given 0.5, so a stopped swing returns with half its speed reversed: -10
        // becomes 5.
        EXPECT_FLOAT_EQ(s.angularSpeed(), k.acts ? -0.5f * k.w : k.w) << k.what;
        // The body's pose and spin show the swing.
        EXPECT_NEAR(s.m_Matrix.getAxisY().z, std::sin(s.angle()), 1e-5f) << k.what;
        EXPECT_NEAR(s.m_AngularVelocity.x, s.angularSpeed(), 1e-6f) << k.what;
    }
}

TEST(Spinner, LockedItNeitherMovesNorGivesWay) {
    Physics::Scene scene;
    Spinner s;
    giveMesh(s, Physics::makeBoxMesh({-0.02f, -0.03f, -0.002f}, {0.02f, 0.0f, 0.002f}));
    scene.add(s);
    s.initialize();
    s.m_InverseMoment = 2000.0f;
    s.m_Mass = 0.01f;
    s.m_CentreOfMassDistance = -0.015f;
    s.setSwing(0.3f, 5.0f);
    s.setLocked(true);
    // Taken after the swing is set, so it holds the tilted pose that the ten locked steps must
    // leave alone.
    const Qe::Matrix3x4c_float pose = s.m_Matrix;
    for (int i = 0; i < 10; ++i) s.process(0.001f);
    EXPECT_EQ(s.angle(), 0.3f);
    EXPECT_EQ(s.angularSpeed(), 5.0f);
    EXPECT_EQ(s.m_Matrix.getAxisY(), pose.getAxisY());
    // Point and normal go through the current pose because the plate is tilted by 0.3 rad. The
    // strike lands on the +Z face below the hinge, where it has a lever arm to turn the plate.
    Strike hit(s, s.m_Matrix.transformPoint({0.0f, -0.02f, 0.002f}), s.m_Matrix.getAxisZ() * -1.0f);
    s.onContact(hit.c, hit.context);
    EXPECT_EQ(s.angularSpeed(), 5.0f);
    // Unlocked, the same strike turns it.
    s.setLocked(false);
    // A fresh strike is needed, since a contact may change the ball's velocity.
    Strike again(s, s.m_Matrix.transformPoint({0.0f, -0.02f, 0.002f}), s.m_Matrix.getAxisZ() * -1.0f);
    s.onContact(again.c, again.context);
    EXPECT_NE(s.angularSpeed(), 5.0f);
}

TEST(Spinner, TurnsAreCountedEitherWayAndClearedByRestart) {
    Physics::Scene scene;
    Spinner s;
    scene.add(s);
    s.initialize();
    s.enableSpring(0, false);
    ASSERT_TRUE(s.setSpring(2, 0.0f, 0.0f));
    // With a spring enabled the flags are nonzero, without which the check after restart that they
    // are 0 would prove nothing.
    s.enableSpring(2, true);
    ASSERT_NE(s.flags(), 0u);
    s.setSwing(0.0f, 20.0f);
    s32 last = 0;
    for (int i = 0; i < 1000; ++i) {  // 20 rad in one direction: three turns
        s.process(0.001f);
        ASSERT_GE(s.turnCount(), last);
        last = s.turnCount();
    }
    EXPECT_EQ(s.turnCount(), 3);
    // Keeps the angle reached, about 20 rad or 3.18 turns, and reverses only the speed, so the way
    // back passes three full turns again.
    s.setSwing(s.angle(), -20.0f);
    for (int i = 0; i < 1000; ++i) {  // and back: three more, never fewer
        s.process(0.001f);
        ASSERT_GE(s.turnCount(), last);
        last = s.turnCount();
    }
    EXPECT_EQ(s.turnCount(), 6);
    s.restart();
    EXPECT_EQ(s.turnCount(), 0);
    EXPECT_EQ(s.flags(), 0u);
    EXPECT_EQ(s.angle(), 0.0f);
}

TEST(Spinner, SpringAndLimitIndicesOutsideTheTablesAreIgnored) {
    Spinner s;
    s.initialize();
    EXPECT_FALSE(s.setSpring(8, 1.0f, 1.0f));
    EXPECT_FALSE(s.setSpring(-1, 1.0f, 1.0f));
    EXPECT_FALSE(s.setLimit(8, 1.0f, 1.0f));
    EXPECT_FALSE(s.enableSpring(8, true));
    EXPECT_FALSE(s.enableLimit(7, 2, true));
    EXPECT_FALSE(s.enableLimit(-1, 0, true));
    EXPECT_EQ(s.flags(), 0u);
    EXPECT_TRUE(s.enableLimit(7, 1, true));
    // Index 7 and side 1 are the highest accepted values. Bit 23 being the only one set also shows
    // that the refused calls left no trace.
    EXPECT_EQ(s.flags(), 1u << 23);
}

TEST(Spinner, FrictionBrakesButNeverStartsOrReverses) {
    Spinner s;
    s.initialize();
    s.m_Friction[0] = 50.0f;
    s.setSwing(0.0f, 0.01f);
    s.process(0.001f);
    // Exactly zero: friction large enough to overshoot must stop the swing, not push it backwards.
    EXPECT_EQ(s.angularSpeed(), 0.0f);
    s.process(0.001f);
    EXPECT_EQ(s.angularSpeed(), 0.0f);  // at rest it stays at rest
    s.m_Friction[0] = -50.0f;  // from a description: would drive it
    s.setSwing(0.0f, 1.0f);
    s.process(0.001f);
    EXPECT_LE(s.angularSpeed(), 1.0f);
}

TEST(Diverter, SwingStopsShortOfAQuarterTurnAndBlockedSidesReturnToRest) {
    struct Case {
        const char* what;
        bool side0, side1;
        f32 start, w, angleAfter, wAfter;
    };
    // The first case would reach 1.5 + 100 * 0.001 = 1.6, beyond the stop at pi/2 - 0.001 =
    // 1.5697963, so it is set there with no speed. A blocked side acts once the angle passes 0.01
    // its way: 0.005 + 0.01 = 0.015 does, and the flap goes back to 0.
    const Case cases[] = {
        {"past the quarter turn", false, false, 1.5f, 100.0f, 1.5697963f, 0.0f},
        {"past the quarter turn the other way", false, false, -1.5f, -100.0f, -1.5697963f, 0.0f},
        {"side 1 blocked, rising through 0.01", false, true, 0.005f, 10.0f, 0.0f, 0.0f},
        {"side 0 blocked, falling through -0.01", true, false, -0.005f, -10.0f, 0.0f, 0.0f},
        {"side 1 open", false, false, 0.005f, 10.0f, 0.015f, 10.0f},
        {"side 0 blocked does not stop side 1", true, false, 0.005f, 10.0f, 0.015f, 10.0f},
    };
    for (const Case& k : cases) {
        Diverter d;
        d.initialize();
        d.m_Side0Blocked = k.side0;
        d.m_Side1Blocked = k.side1;
        d.setSwing(k.start, k.w);
        d.process(0.001f);
        EXPECT_NEAR(d.angle(), k.angleAfter, 1e-6f) << k.what;
        EXPECT_FLOAT_EQ(d.angularSpeed(), k.wAfter) << k.what;
    }
}

TEST(Diverter, ABallPushingTowardsABlockedSideMeetsAWall) {
    for (bool blocked : {false, true}) {
        Diverter d;
        giveMesh(d, Physics::makeBoxMesh({-0.02f, -0.05f, -0.002f}, {0.02f, 0.0f, 0.002f}));
        d.initialize();
        d.m_InverseMoment = 3000.0f;
        d.m_Side0Blocked = blocked;
        // Striking the -Z face below the hinge turns the flap negatively.
        Strike hit(d, {0.0f, -0.03f, -0.002f}, {0.0f, 0.0f, 1.0f});
        d.onContact(hit.c, hit.context);
        if (blocked) {
            EXPECT_EQ(d.angularSpeed(), 0.0f);
        } else {
            EXPECT_LT(d.angularSpeed(), 0.0f);
        }
        // The ball loses speed in both cases, so a blocked flap still pushes back although it does
        // not turn.
        EXPECT_LT(hit.ball.m_Velocity.z, 2.0f);
    }
}

TEST(VariTarget, InwardContactLocksItAndTheLockHoldsItIn) {
    Physics::Scene scene;
    // Without gravity the ball keeps its height and flies straight along the target's axis.
    scene.m_Gravity = {};
    VariTarget t;
    giveMesh(t, Physics::makeBoxMesh({0.0f, 0.0f, -0.02f}, {0.005f, 0.03f, 0.02f}));
    t.setMatrix(Physics::translationMatrix({0.1f, 0.0f, 0.0f}));
    t.m_Strength = 2000.0f;
    t.m_MassInverse = 20.0f;
    t.m_MaxDistance = 0.02f;
    t.m_LockTime = 0.5f;
    t.m_ContactRegistrationVelocity = 0.1f;
    scene.add(t);
    t.initialize();
    // A negative timer means unlocked; zero or more means the lock is running.
    EXPECT_EQ(t.m_LockTimer, -1.0f);
    EXPECT_EQ(t.axis(), (Qe::Vector3_float{1.0f, 0.0f, 0.0f}));

    Ball b;
    b.m_Position = {0.1f - 0.03f, 0.015f, 0.0f};
    b.m_Velocity = {3.0f, 0.0f, 0.0f};
    scene.add(b);
    bool locked = false, hit = false;
    f32 deepest = 0.0f;
    for (int frame = 0; frame < 30; ++frame) {
        scene.step(1.0f / 60.0f);
        // Latched over the frames, because the ball touches the target only briefly before
        // bouncing off.
        hit = hit || t.m_Contacts.count > 0;
        if (t.m_LockTimer >= 0.0f) {
            locked = true;
            EXPECT_GE(t.m_Velocity, 0.0f) << frame;  // cannot move back out while locked
        }
        ASSERT_GE(t.m_Displacement, 0.0f);
        ASSERT_LE(t.m_Displacement, t.m_MaxDistance);
        deepest = std::fmax(deepest, t.m_Displacement);
        EXPECT_NEAR(t.m_Matrix.getTranslation().x, 0.1f + t.m_Displacement, 1e-6f);
    }
    EXPECT_TRUE(hit);
    EXPECT_TRUE(locked);
    EXPECT_GT(deepest, 0.0f);
    EXPECT_LT(b.m_Velocity.x, 0.0f);  // the ball came back out
    // Held at its deepest until the lock runs out, then the spring returns it.
    for (int frame = 0; frame < 120; ++frame) scene.step(1.0f / 60.0f);
    EXPECT_LT(t.m_LockTimer, 0.0f);
    EXPECT_LT(t.m_Displacement, deepest);
}

TEST(VariTarget, ProcessKeepsTheDisplacementInsideItsRange) {
    struct Case {
        const char* what;
        f32 displacement, velocity, lockTimer, displacementAfter, velocityAfter;
    };
    // With a step of 0.001 s the first case would reach 0.019 + 0.005 = 0.024 and is cut to the
    // 0.02 range end; the second would reach -0.004 and is cut to 0. Both lose their speed. The
    // lock stops only motion back towards rest, so 0.01 still grows to 0.011.
    const Case cases[] = {
        {"flies past the far end", 0.019f, 5.0f, -1.0f, 0.02f, 0.0f},
        {"falls below rest", 0.001f, -5.0f, -1.0f, 0.0f, 0.0f},
        {"locked: outward motion stops", 0.01f, -5.0f, 0.3f, 0.01f, 0.0f},
        {"locked: inward motion goes on", 0.01f, 1.0f, 0.3f, 0.011f, 1.0f},
    };
    for (const Case& k : cases) {
        VariTarget t;
        t.initialize();
        t.m_MaxDistance = 0.02f;
        t.m_Displacement = k.displacement;
        t.m_Velocity = k.velocity;
        t.m_LockTimer = k.lockTimer;
        t.process(0.001f);
        EXPECT_NEAR(t.m_Displacement, k.displacementAfter, 1e-6f) << k.what;
        EXPECT_FLOAT_EQ(t.m_Velocity, k.velocityAfter) << k.what;
        // The previous displacement is the one from before the step, even when the new one was
        // clamped.
        EXPECT_EQ(t.m_PreviousDisplacement, k.displacement) << k.what;
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
