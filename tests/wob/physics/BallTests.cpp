/*
 * Checks how a ball moves by itself, how pendulum constraints correct it and when its particle
 * emitters are driven. The velocity and slow-down cases call move() directly, the constraint cases
 * call apply(), and the rest add the ball to a Scene and step it. The scene works on the very
 * object that was added, so a test sets fields on its local ball before stepping and reads the
 * results from it afterwards. Gravity is zeroed in the scene tests so that only the effect under
 * test changes the velocity.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/Scene.h"
#include "support/FatalTrap.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;

namespace {

// Stands in for a real particle system and records what the ball asks of it: the last running
// state and how often it was fired or reset. It keeps the name pointer without copying the text,
// so the string must outlive the emitter; the tests pass literals.
class NamedEmitter : public ParticleEmitter {
public:
    explicit NamedEmitter(const char* name) : m_Name(name) {}
    Qe::PureString name() const override { return m_Name; }
    void setRunning(bool r) override { running = r; }
    void fire(const Qe::Point3_float&) override { ++fired; }
    void reset() override { ++resets; }
    bool running = false;
    int fired = 0;
    int resets = 0;

private:
    const char* m_Name;
};

// Leaves the ball alone, because the list test only compares the addresses of constraints.
class NoConstraint : public BallConstraint {
public:
    void apply(Ball&, f32) override {}
};

} // namespace

TEST(Ball, NewBallIsAtRestAndActive) {
    Ball b;
    EXPECT_TRUE(b.m_Active);
    EXPECT_EQ(b.m_Velocity, Qe::Vector3_float());
    EXPECT_EQ(b.m_AngularVelocity, Qe::Vector3_float());
    EXPECT_FLOAT_EQ(b.m_GravityFactor, 1.0f);
    EXPECT_FLOAT_EQ(b.m_Restitution, 1.0f);
    EXPECT_EQ(b.m_Material, 0);
    EXPECT_EQ(b.m_Spline, nullptr);
    EXPECT_FLOAT_EQ(b.m_ShadowLevel, 0.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b.m_LinearSlow[i] + b.m_AngularSlow[i], 0.0f);
    // A ball that has not been added to a scene has index -1.
    EXPECT_EQ(b.index(), -1);
}

TEST(Ball, SpeedIsLimitedToFourAfterOneSubStep) {
    Scene scene;
    scene.m_Gravity = {};
    Ball b;
    b.m_Velocity = {5.0f, 0.0f, 0.0f};
    scene.add(b);
    // Exactly one sub-step must run, as the position check below allows for one slice of travel
    // only.
    ASSERT_EQ(scene.step(Scene::kDefaultSlice), 1);
    EXPECT_LE(b.m_Velocity.length(), 4.0f);
    EXPECT_NEAR(b.m_Velocity.x, 4.0f, 1e-6f);
    // The distance is 4 times the slice, not 5 times, so the limit must act before the velocity is
    // used to move the ball.
    EXPECT_NEAR(b.m_Position.x, 4.0f * Scene::kDefaultSlice, 1e-7f);
}

TEST(Ball, OutOfRangeVelocitiesStayFinite) {
    // A velocity too large for its length to be a float keeps its direction
    // at the limit; one with no finite direction stops the ball.
    const f32 inf = INFINITY;
    const f32 nan = NAN;
    struct Case {
        const char* what;
        Qe::Vector3_float velocity, spin;
        Qe::Vector3_float expected;
    };
    // In the first case the squares reach 1.6e31 times 1e30 and overflow a float, yet the length
    // is 5e30 and the direction (0.6, 0, -0.8), which at speed 4 gives (2.4, 0, -3.2). The last
    // case shows that a bad spin must not disturb a good linear velocity.
    const Case cases[] = {
        {"huge but finite", {3e30f, 0.0f, -4e30f}, {}, {2.4f, 0.0f, -3.2f}},
        {"infinite", {inf, 0.0f, 0.0f}, {}, {}},
        {"not a number", {nan, 1.0f, 0.0f}, {}, {}},
        {"infinite spin", {1.0f, 0.0f, 0.0f}, {0.0f, inf, 0.0f}, {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& k : cases) {
        Ball b;
        b.m_Velocity = k.velocity;
        b.m_AngularVelocity = k.spin;
        b.move(0.001f);
        EXPECT_NEAR(b.m_Velocity.x, k.expected.x, 1e-5f) << k.what;
        EXPECT_NEAR(b.m_Velocity.y, k.expected.y, 1e-5f) << k.what;
        EXPECT_NEAR(b.m_Velocity.z, k.expected.z, 1e-5f) << k.what;
        EXPECT_TRUE(isFinite(b.m_Position)) << k.what;
        EXPECT_TRUE(isFinite(b.m_AngularVelocity)) << k.what;
        EXPECT_TRUE(isFinite(b.m_Orientation)) << k.what;
    }
}

TEST(Ball, SlowDownOfLinearAndAngularSpeed) {
    struct Case {
        const char* what;
        f32 c0, c1, c2, speed, h, expected;
    };
    // The expected speed is v - h * (c0 + c1 * v + c2 * v * v), held at zero. The linear term
    // gives 2 - 0.01 * 0.5 * 2 = 1.99 and the square term 2 - 0.01 * 4 = 1.96. In the overshoot
    // case the loss of 0.1 exceeds the speed of 0.05, and the ball must stop rather than reverse.
    const Case cases[] = {
        {"constant term", 0.1f, 0, 0, 1.0f, 0.01f, 0.999f},
        {"linear term", 0, 0.5f, 0, 2.0f, 0.01f, 1.99f},
        {"square term", 0, 0, 1.0f, 2.0f, 0.01f, 1.96f},
        {"below 1e-8 stops", 0.1f, 0, 0, 1e-4f, 0.001f, 0.0f},
        {"overshoot stops", 10.0f, 0, 0, 0.05f, 0.01f, 0.0f},
    };
    for (const Case& k : cases) {
        for (bool angular : {false, true}) {
            Ball b;
            // The same table serves both kinds of motion; the kind not chosen keeps zero velocity
            // and its default coefficients.
            f32* c = angular ? b.m_AngularSlow : b.m_LinearSlow;
            c[0] = k.c0;
            c[1] = k.c1;
            c[2] = k.c2;
            // Along a diagonal, to see the direction kept.
            const Qe::Vector3_float dir = normalizedOrZero({1.0f, 2.0f, -2.0f});
            (angular ? b.m_AngularVelocity : b.m_Velocity) = dir * k.speed;
            b.move(k.h);
            const Qe::Vector3_float v = angular ? b.m_AngularVelocity : b.m_Velocity;
            EXPECT_NEAR(v.length(), k.expected, 1e-6f) << k.what << (angular ? " angular" : " linear");
            if (k.expected > 0) {
                // The projection on dir equals the full length only if the velocity still points
                // the same way.
                EXPECT_NEAR(dot(v, dir), v.length(), 1e-6f);
            }
        }
    }
}

TEST(Ball, ConstraintListHoldsFourInOrder) {
    Ball b;
    NoConstraint c[5];
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(b.addConstraint(c[i]));
    // The list is full at four, and a refused constraint is not stored.
    EXPECT_FALSE(b.addConstraint(c[4]));
    // Removal closes the gap and keeps the order of the others, so c[2] and c[3] each move down
    // one place.
    b.removeConstraint(c[1]);
    ASSERT_EQ(b.constraintCount(), 3);
    EXPECT_EQ(b.constraint(0), &c[0]);
    EXPECT_EQ(b.constraint(1), &c[2]);
    EXPECT_EQ(b.constraint(2), &c[3]);
    // c[4] was refused above, so it is not in the list, and removing an absent constraint is a
    // fatal error.
    EXPECT_FATAL(b.removeConstraint(c[4]));
}

TEST(Ball, PendulumAroundASpaceHoldsTheLength) {
    FixedAnchor centre(translationMatrix({1.0f, 2.0f, 3.0f}));
    PendulumBallConstraint p;
    p.m_CentreSpace = &centre;
    // Equal limits make a rigid rod. The ball starts 0.3 from the centre and must be pulled in to
    // 0.2.
    p.m_MinLength = p.m_MaxLength = 0.2f;
    Ball b;
    const Qe::Vector3_float dir = normalizedOrZero({0.3f, -1.0f, 0.2f});
    b.m_Position = Qe::Point3_float{1.0f, 2.0f, 3.0f} + dir * 0.3f;
    // The cross product makes this perpendicular to the rod, so the constraint must remove the 2.0
    // along dir and leave the 0.5 along sideways.
    const Qe::Vector3_float sideways = normalizedOrZero(cross(dir, {1.0f, 0.0f, 0.0f}));
    b.m_Velocity = dir * 2.0f + sideways * 0.5f;
    b.m_AngularVelocity = {1.0f, 2.0f, 3.0f};
    p.apply(b, 0.001f);
    const Qe::Vector3_float d = b.m_Position - Qe::Point3_float{1.0f, 2.0f, 3.0f};
    EXPECT_NEAR(d.length(), 0.2f, 1e-6f);
    EXPECT_NEAR(dot(normalizedOrZero(d), dir), 1.0f, 1e-6f);
    EXPECT_NEAR(dot(b.m_Velocity, dir), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(b.m_Velocity, sideways), 0.5f, 1e-6f);
    EXPECT_EQ(b.m_AngularVelocity, Qe::Vector3_float());
    // The space now hangs along the rod: its -Y axis points at the ball.
    EXPECT_NEAR(dot(centre.worldTransform().getAxisY(), dir), -1.0f, 1e-5f);

    // On the centre itself there is no direction: nothing happens.
    Ball still;
    still.m_Position = {1.0f, 2.0f, 3.0f};
    p.apply(still, 0.001f);
    EXPECT_EQ(still.m_Position, (Qe::Point3_float{1.0f, 2.0f, 3.0f}));
}

TEST(Ball, PendulumBetweenTwoBallsIsSymmetric) {
    Ball a, b;
    a.m_Position = {0.0f, 0.0f, 0.0f};
    b.m_Position = {0.5f, 0.0f, 0.0f};
    a.m_Velocity = {1.0f, 1.0f, 0.0f};
    b.m_Velocity = {-1.0f, 0.0f, 0.0f};
    b.m_AngularVelocity = {0.0f, 5.0f, 0.0f};
    PendulumBallConstraint p;
    p.m_CentreBall = &b;
    p.m_MinLength = 0.1f;
    p.m_MaxLength = 0.3f;
    // The balls are 0.5 apart and the maximum is 0.3, so the excess of 0.2 is split evenly: a
    // moves from 0 to 0.1 and b from 0.5 to 0.4. The speeds of 1 and -1 along the line both become
    // 0, while a keeps its speed of 1 across it.
    p.apply(a, 0.001f);
    EXPECT_NEAR(a.m_Position.x, 0.1f, 1e-6f);
    EXPECT_NEAR(b.m_Position.x, 0.4f, 1e-6f);
    EXPECT_NEAR(a.m_Velocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(a.m_Velocity.y, 1.0f, 1e-6f);
    EXPECT_NEAR(b.m_Velocity.x, 0.0f, 1e-6f);
    EXPECT_EQ(b.m_AngularVelocity, Qe::Vector3_float());
}

TEST(Ball, ParticleIndexFindsTheNamedSystem) {
    Ball b;
    NamedEmitter trail("trail"), sparks("sparks");
    b.m_Particles[3].system = &sparks;
    b.m_Particles[7].system = &trail;
    EXPECT_EQ(b.particleIndex("trail"), 7);
    EXPECT_EQ(b.particleIndex("sparks"), 3);
    // 32 is the answer when no slot carries the name. Empty slots must be passed over, and the
    // whole name has to match, so the prefix "trai" finds nothing.
    EXPECT_EQ(b.particleIndex("smoke"), 32);
    EXPECT_EQ(b.particleIndex("trai"), 32);
}

TEST(Ball, ParticleSystemsFollowSpeedAndCollisions) {
    Scene scene;
    scene.m_Gravity = {};
    Ball b;
    NamedEmitter trail("trail"), hit("hit");
    b.m_Particles[0] = {&trail, 1.0f};
    // The slot number is the material of the body that is hit, which is why the wall below gets
    // material 5. The second value is the speed threshold.
    b.m_CollisionParticles[5] = {&hit, 0.5f};
    b.m_Velocity = {2.0f, 0.0f, 0.0f};
    scene.add(b);
    RigidBody wall;
    CollisionShape s;
    s.setSphere(0.05f);
    wall.setShape(static_cast<CollisionShape&&>(s));
    wall.m_Material = 5;
    wall.setMatrix(translationMatrix({0.15f, 0.0f, 0.0f}));
    scene.add(wall);
    // The near side of the sphere is at x = 0.1 and a frame at 2 m/s covers about 0.033, so this
    // frame starts the trail without a collision.
    scene.step(1.0f / 60.0f);
    EXPECT_TRUE(trail.running);
    EXPECT_EQ(hit.fired, 0);
    // Stops at the first frame with a hit, so the count of 1 below means that one impact fires the
    // emitter once. The limit of ten frames ends the loop if no hit comes.
    for (int frame = 0; frame < 10 && hit.fired == 0; ++frame) scene.step(1.0f / 60.0f);
    EXPECT_EQ(hit.fired, 1);
    // Bounced back slower than the trail's threshold.
    EXPECT_LT(b.m_Velocity.x, 0.0f);
    EXPECT_FALSE(trail.running);
    scene.reset(true);
    EXPECT_EQ(trail.resets, 1);
    EXPECT_EQ(hit.resets, 1);
}

} }  // namespace QE_TEST_FILE_SCOPE
