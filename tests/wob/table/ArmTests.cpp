/*
 * Exercises a hinged bat alone and inside a scene: its stroke up to the maximum angle, and what it
 * and a ball do to each other on contact. The single-contact tests set the arm's angle or speed by
 * hand, build a Contact and pass it to onContact; the others let Scene::step do the moving and
 * colliding. An angle or m_W set by hand reaches the matrix and the surface velocity only through
 * process, which is why process(0.0f) follows such changes. In the contacts built here the normal
 * points from the ball into the bat.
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

constexpr f32 kFrame = 1.0f / 60.0f;

// Rotational energy, half the moment times w squared, with the moment given as its inverse. An
// inverse moment of 0 means a bat that cannot be turned, which counts as 0 here instead of
// dividing by zero.
f32 armEnergy(const Arm& arm) { return arm.m_InverseMoment > 0.0f ? 0.5f * arm.m_W * arm.m_W / arm.m_InverseMoment : 0.0f; }

} // namespace

TEST(Arm, FactorAtRestComesFromItsOwnGenerator) {
    Physics::Scene scene;
    Arm arm;
    makeFlipper(arm, {0.0f, 0.0f, 0.0f});
    arm.m_UpwardRandomness = 1.0f;
    scene.add(arm);
    // The step must run as exactly one sub-step, since the generator state checked below is that
    // after a single redraw.
    EXPECT_EQ(scene.step(0.001f), 1);
    // Pulled below rest by the downward acceleration: back at 0, factor redrawn.
    EXPECT_EQ(arm.m_Angle, 0.0f);
    EXPECT_EQ(arm.m_W, 0.0f);
    EXPECT_EQ(arm.m_Random.state, 1013904223u);
    // The state divided by 2^32 is 0.2360679, and with m_UpwardRandomness at 1 the factor lies
    // that much above 1.
    EXPECT_NEAR(arm.m_Factor, 1.2360679f, 1e-6f);
    // The scene's own generator must not move when an arm draws, otherwise adding an arm would
    // change the random numbers of everything else that uses it.
    EXPECT_EQ(scene.m_Random.state, 0u);
}

TEST(Arm, StrokeStopsAtTheMaximumAndHoldKeepsIt) {
    for (bool hold : {false, true}) {
        Arm arm;
        makeFlipper(arm, {});
        arm.m_UpwardRandomness = 0.0f;
        arm.m_Stroke = true;
        arm.m_Hold = hold;
        int steps = 0;
        // The limit of 1000 steps, one second of stroke, turns a bat that never arrives into a
        // failed test instead of an endless loop.
        while (arm.m_Angle < arm.m_MaxAngle && steps < 1000) {
            arm.process(0.001f);
            ++steps;
        }
        ASSERT_LT(steps, 1000);
        // Exact equality is intended: the angle is set to the maximum on arrival, not left a
        // rounding error beside it. The previous angle has to match too, so that the bat no longer
        // counts as moving.
        EXPECT_EQ(arm.m_Angle, arm.m_MaxAngle) << hold;
        EXPECT_EQ(arm.m_PreviousAngle, arm.m_MaxAngle) << hold;
        EXPECT_EQ(arm.m_W, 0.0f) << hold;
        // Without hold the stroke ends by itself at the top; with hold it stays on until someone
        // clears it.
        EXPECT_EQ(arm.m_Stroke, hold);
        // The bat now points along the maximum angle about the hinge.
        const Qe::Vector3_float tip = arm.m_Matrix.getAxisX();
        // A positive angle turns the bat's X axis about +Y towards -z, which is up the playfield.
        EXPECT_NEAR(tip.x, std::cos(arm.m_MaxAngle), 1e-5f);
        EXPECT_NEAR(tip.z, -std::sin(arm.m_MaxAngle), 1e-5f);
        // The velocity of the surface is w about the hinge.
        arm.m_W = 10.0f;
        // A step of no length leaves the angle alone but passes the new m_W on to the surface
        // velocity: 10 rad/s at 0.05 from the hinge is 0.5.
        arm.process(0.0f);
        EXPECT_NEAR(arm.velocityAt(arm.m_Matrix.transformPoint({0.05f, 0.0f, 0.0f})).length(), 0.5f, 1e-5f);
    }
}

TEST(Arm, HeldFlipperAnswersLikeAWallAndAFreeOneGivesWay) {
    struct Case {
        const char* what;
        bool stroke;
        f32 previousFraction;  // of the maximum angle
        bool turns;
    };
    // The bat counts as held only with the stroke on and the angle practically at the maximum.
    // 0.9999 of it is enough and 0.9 is not, and without the stroke even the full angle leaves the
    // bat free to turn.
    const Case cases[] = {
        {"held at the top", true, 1.0f, false},
        {"held just at the threshold", true, 0.9999f, false},
        {"stroke on its way up", true, 0.9f, true},
        {"at the top without stroke", false, 1.0f, true},
    };
    for (const Case& k : cases) {
        Arm arm;
        makeFlipper(arm, {});
        arm.m_Angle = arm.m_PreviousAngle = k.previousFraction * arm.m_MaxAngle;
        arm.m_Stroke = k.stroke;
        arm.process(0.0f);  // shows the angle
        Physics::MaterialProperties material;
        ContactContext context;
        context.material = &material;
        Ball ball;
        // Striking the bat's -Y face at 5 cm from the hinge, moving into it.
        const Qe::Vector3_float normal = arm.m_Matrix.getAxisY();
        // The normal points into the bat, so a positive speed along it means the ball is
        // approaching. After the contact the speed relative to the surface must be zero or
        // negative along it.
        ball.m_Velocity = normal * 2.0f;
        Contact c;
        c.ball = &ball;
        c.body = &arm;
        c.normal = normal;
        c.point = arm.m_Matrix.transformPoint({0.05f, -kBatHalfWidth, 0.01f});
        // A held bat takes no impulse, so its m_W stays exactly the same; any difference means
        // that the ball has turned it.
        const f32 w = arm.m_W;
        arm.onContact(c, context);
        EXPECT_EQ(arm.m_W != w, k.turns) << k.what;
        // Either way the ball no longer moves into the bat.
        EXPECT_LE(dot(ball.m_Velocity - arm.velocityAt(c.point), normal), 0.0f) << k.what;
    }
}

TEST(Arm, ImpulseExchangeNeverRaisesTheEnergy) {
    struct Case {
        const char* what;
        f32 restitution, staticFriction, kineticFriction;
        Qe::Vector3_float velocity, spin;
        f32 w, lever;
    };
    const Case cases[] = {
        {"head on, elastic", 1.0f, 0.0f, 0.0f, {0.0f, 0.0f, 3.0f}, {}, 0.0f, 0.06f},
        {"head on, dead", 0.0f, 0.3f, 0.2f, {0.0f, 0.0f, 3.0f}, {}, 0.0f, 0.02f},
        {"glancing with spin", 1.0f, 0.5f, 0.4f, {2.0f, 0.0f, 1.0f}, {30.0f, -50.0f, 10.0f}, 0.0f, 0.07f},
        {"bat swinging into a ball", 1.0f, 0.3f, 0.2f, {0.0f, 0.0f, 0.5f}, {}, 40.0f, 0.05f},
        {"ball chasing a falling bat", 0.7f, 0.9f, 0.1f, {1.0f, -0.2f, 4.0f}, {0.0f, 0.0f, 80.0f}, -20.0f, 0.03f},
        {"kinetic above static", 1.0f, 0.01f, 2.0f, {-3.0f, 0.0f, 2.0f}, {5.0f, 5.0f, 5.0f}, 10.0f, 0.075f},
    };
    for (const Case& k : cases) {
        Arm arm;
        makeFlipper(arm, {});
        // With randomness the exchange could use another moment than the one armEnergy reads, and
        // the two energy sums would not be comparable.
        arm.m_InverseMomentRandomness = 0.0f;
        arm.m_W = k.w;
        // process is not called in this test, so the angular velocity that belongs to m_W is
        // filled in by hand.
        arm.m_AngularVelocity = arm.axis() * k.w;
        Physics::MaterialProperties material;
        material.restitution = k.restitution;
        material.staticFriction = k.staticFriction;
        material.kineticFriction = k.kineticFriction;
        ContactContext context;
        context.material = &material;
        Ball ball;
        ball.m_Velocity = k.velocity;
        ball.m_AngularVelocity = k.spin;
        Contact c;
        c.ball = &ball;
        c.body = &arm;
        c.normal = {0.0f, 0.0f, 1.0f};  // the ball is on the bat's -z side
        // The lever is the distance from the hinge along the bat. The longer it is, the more
        // easily the ball turns the bat.
        c.point = {k.lever, 0.01f, -kBatHalfWidth};
        const f32 before = ball.kineticEnergy() + armEnergy(arm);
        arm.onContact(c, context);
        const f32 after = ball.kineticEnergy() + armEnergy(arm);
        // The relative part allows for float rounding, the small absolute part for sums close to
        // zero.
        EXPECT_LE(after, before * (1.0f + 1e-5f) + 1e-9f) << k.what;
        // Only the first case qualifies. Friction or a restitution below 1 may take energy out, so
        // for the others only the upper bound holds.
        if (k.restitution == 1.0f && k.staticFriction == 0.0f) {
            EXPECT_NEAR(after, before, before * 1e-4f) << k.what;  // elastic and smooth keeps it all
        }
    }
}

TEST(Arm, BallLyingAgainstTheRestingBatStaysPut) {
    Physics::TestTable table;
    Arm arm;
    const Qe::Point3_float pivot{-0.1f, 0.0f, 0.42f};
    makeFlipper(arm, pivot);
    arm.m_ContactRegistrationVelocity = 0.0f;
    table.scene.add(arm);
    // Placed touching both the playfield and the bat's -z face: one radius above the floor, and
    // half the bat's width plus one radius from the pivot line.
    Ball* b = table.addBall({pivot.x + 0.05f, Ball::kDefaultRadius, pivot.z - kBatHalfWidth - Ball::kDefaultRadius},
                            {});
    for (int frame = 0; frame < 60; ++frame) table.scene.step(kFrame);  // settle
    const Qe::Point3_float settled = b->m_Position;
    // Five seconds in which the bat may not give way even once; an exact 0 is asked for each
    // frame, because small repeated nudges would make the ball creep.
    for (int frame = 0; frame < 300; ++frame) {
        table.scene.step(kFrame);
        ASSERT_EQ(arm.m_Angle, 0.0f) << frame;
    }
    EXPECT_LT((b->m_Position - settled).length(), 1e-4f);
    EXPECT_LT(b->m_Velocity.length(), 0.05f);
}

TEST(Arm, StrokeLaunchesARestingBallUpThePlayfieldPastASensor) {
    Physics::TestTable table;
    Arm arm;
    const Qe::Point3_float pivot{-0.1f, 0.0f, 0.42f};
    makeFlipper(arm, pivot);
    arm.m_ContactRegistrationVelocity = 0.0f;
    table.scene.add(arm);
    Ball* b = table.addBall({pivot.x + 0.06f, Ball::kDefaultRadius, pivot.z - kBatHalfWidth - Ball::kDefaultRadius},
                            {});
    // A sensor across the playfield a third of the way up.
    Physics::Sensor lane;
    Physics::CollisionShape shape;
    shape.setMesh(Physics::makeBoxMesh({-0.26f, 0.0f, -0.01f}, {0.26f, 0.05f, 0.01f}));
    lane.setShape(static_cast<Physics::CollisionShape&&>(shape));
    lane.m_Matrix = Physics::translationMatrix({0.0f, 0.0f, 0.1f});
    ASSERT_TRUE(table.scene.add(lane));
    for (int frame = 0; frame < 30; ++frame) table.scene.step(kFrame);
    // The sensor must be empty before the stroke, so that an entry reported later can only come
    // from the launch.
    ASSERT_EQ(lane.inside(), 0u);
    arm.m_Stroke = true;
    arm.m_Hold = true;
    bool reported = false;
    f32 fastest = 0.0f;
    for (int frame = 0; frame < 30 && !reported; ++frame) {
        table.scene.step(kFrame);
        // entered() is a mask with one bit for each ball. It is read after every frame, since at 2
        // units a second the ball covers 0.033 a frame, more than the sensor's depth of 0.02.
        reported = (lane.entered() & b->bit()) != 0;
        // Up the playfield is -z, hence the sign.
        fastest = std::fmax(fastest, -b->m_Velocity.z);
    }
    EXPECT_TRUE(reported);
    EXPECT_GT(fastest, 2.0f);
}

TEST(Arm, BatAtFullSpeedPushesARestingBallAheadEvenWithLongSubSteps) {
    Physics::Scene scene;
    scene.m_Gravity = {};
    // The slice is longer than the 7.5 ms passed to step, so each call is one undivided sub-step,
    // the hardest case for a fast bat.
    scene.setTimeSlice(0.02f);
    Arm arm;
    makeFlipper(arm, {});
    arm.m_UpwardAcceleration = 20000.0f;
    arm.m_Stroke = arm.m_Hold = true;
    arm.m_W = arm.m_MaxAngularVelocity;  // 120 rad/s: 0.9 rad in one 7.5 ms sub-step
    arm.process(0.0f);
    scene.add(arm);
    // Resting 0.1 rad into the bat's swing, 6 cm from the hinge: after one
    // sub-step the bat stands wholly past it.
    Ball b;
    const Qe::Quaternion_float turn = Physics::rotationAbout({0.0f, 1.0f, 0.0f}, 0.1f);
    Qe::Matrix3x4c_float ahead = flipperNode({});
    // Turns the three axis rows and leaves the translation as it is. That is a turn about the
    // hinge only because the hinge lies at the origin.
    for (int i = 0; i < 3; ++i) ahead.setRow(i, turn.rotate(ahead.getRow(i)));
    // In the turned frame the ball floats 0.001 ahead of the front face. Without gravity, only the
    // bat can set it moving.
    b.m_Position = ahead.transformPoint({0.06f, kBatHalfWidth + Ball::kDefaultRadius + 0.001f, 0.015f});
    scene.add(b);
    for (int frame = 0; frame < 3; ++frame) {
        scene.step(0.0075f);
        // In the bat's own frame the ball stays on its front (+Y) side...
        const Qe::Point3_float local = arm.m_Matrix.inverseTransformPoint(b.m_Position);
        ASSERT_GT(local.y, kBatHalfWidth) << frame;
        // ...and does not move into the bat.
        const Qe::Vector3_float front = arm.m_Matrix.getAxisY();
        EXPECT_GE(dot(b.m_Velocity - arm.velocityAt(b.m_Position), front), -1e-4f) << frame;
    }
    // At 0.06 from the hinge, 120 rad/s moves the surface at 7.2, so 2 is a loose lower bound.
    EXPECT_GT(b.m_Velocity.length(), 2.0f);  // sent away, not left standing
}

} }  // namespace QE_TEST_FILE_SCOPE
