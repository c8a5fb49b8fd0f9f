/*
 * Drives sensors and a hinged wire sensor with hand-placed balls and checks which ball bits they
 * report after each scene step. A sensor keeps two masks, the previous and the current step's, and
 * a ball counts as entered, inside or leaved by comparing them, so the number of steps before a
 * check matters. Gravity is switched off where a ball has to stay where the test puts it. The save
 * tests write one scene's state to a byte buffer and load it back, to show that the masks and the
 * wire's swing step travel with it.
 */
#include <gtest/gtest.h>

#include "physics/TestTable.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

} // namespace

TEST(Sensor, EnteredInsideAndLeavedOverFrames) {
    for (bool mesh : {false, true}) {
        Scene scene;
        scene.m_Gravity = {};
        Sensor sensor;
        CollisionShape s;
        if (mesh)
            s.setMesh(makeGridMesh(0.1f, 0.1f, 2, 2));
        else
            s.setSphere(0.02f);
        sensor.setShape(static_cast<CollisionShape&&>(s));
        sensor.m_Matrix = translationMatrix({0.5f, 0.0f, 0.0f});
        ASSERT_TRUE(scene.add(sensor));
        // The other ball is added first and stays far away, so b gets bit 2 and a mask that merely
        // said "some ball" would fail.
        Ball other, b;
        other.m_Position = {-1.0f, 0.0f, 0.0f};
        scene.add(other);
        b.m_Position = {0.5f, 0.01f, 0.0f};
        scene.add(b);
        const BallMask bit = b.bit();
        ASSERT_EQ(bit, 2u);

        scene.step(kFrame);
        EXPECT_EQ(sensor.entered(), bit);
        EXPECT_EQ(sensor.inside(), bit);
        EXPECT_EQ(sensor.leaved(), 0u);
        scene.step(kFrame);
        EXPECT_EQ(sensor.entered(), 0u);
        EXPECT_EQ(sensor.inside(), bit);
        // Moved by hand 0.5 away from the sensor: the previous mask still has the bit and the
        // current one lacks it, which makes a leave for one step only.
        b.m_Position = {0.0f, 0.0f, 0.0f};
        scene.step(kFrame);
        EXPECT_EQ(sensor.leaved(), bit);
        EXPECT_EQ(sensor.inside(), 0u);
        scene.step(kFrame);
        EXPECT_EQ(sensor.leaved(), 0u);
    }
}

TEST(Sensor, SphereOverlapIsStrict) {
    Sensor sensor;
    CollisionShape s;
    s.setSphere(0.02f);
    sensor.setShape(static_cast<CollisionShape&&>(s));
    Ball b;
    // Centre distance equals the sum of both radii, so the spheres just touch, which is not yet an
    // overlap; 1e-4 closer is.
    b.m_Position = {0.02f + Ball::kDefaultRadius, 0.0f, 0.0f};
    EXPECT_FALSE(sensor.contains(b));
    b.m_Position.x -= 1e-4f;
    EXPECT_TRUE(sensor.contains(b));
}

TEST(Sensor, MasksSurviveSaveAndLoadAndFullResetClearsThem) {
    TestTable a;
    a.addBall(TestTable::sensorPosition(), {});
    a.scene.step(kFrame);
    // The second step copies the bit into the previous mask too: 0 and 1 after the first step, 1
    // and 1 after this one.
    a.scene.step(kFrame);
    ASSERT_EQ(a.sensor.m_Previous, 1u);
    ASSERT_EQ(a.sensor.m_Current, 1u);
    u8 bytes[1024];
    StateWriter out(bytes, sizeof bytes);
    ASSERT_TRUE(a.scene.saveState(out));

    TestTable b;
    // This table is never stepped before the load, so masks of 1 can only come from the saved
    // bytes.
    b.addBall({}, {});
    StateReader in(bytes, out.size());
    ASSERT_TRUE(b.scene.loadState(in));
    EXPECT_EQ(b.sensor.m_Previous, 1u);
    EXPECT_EQ(b.sensor.m_Current, 1u);

    b.scene.reset(true);
    EXPECT_EQ(b.sensor.m_Previous, 0u);
    EXPECT_EQ(b.sensor.m_Current, 0u);
}

// Saved right after the ball entered: the loaded sensor reports that one
// enter (previous and current masks kept apart), and the next frame none.
TEST(Sensor, AStateSavedAsABallEntersReportsOneEnterAfterTheLoad) {
    TestTable a;
    a.addBall(TestTable::sensorPosition(), {});
    a.scene.step(kFrame);
    ASSERT_EQ(a.sensor.entered(), 1u);
    u8 bytes[1024];
    StateWriter out(bytes, sizeof bytes);
    ASSERT_TRUE(a.scene.saveState(out));

    TestTable b;
    b.addBall({}, {});
    StateReader in(bytes, out.size());
    ASSERT_TRUE(b.scene.loadState(in));
    EXPECT_EQ(b.sensor.entered(), 1u);
    EXPECT_EQ(b.sensor.leaved(), 0u);
    EXPECT_EQ(b.sensor.inside(), 1u);
    // Both tables take the same step, so the loaded one must end with the same masks as the one
    // that was never interrupted.
    b.scene.step(kFrame);
    a.scene.step(kFrame);
    EXPECT_EQ(b.sensor.entered(), 0u);
    EXPECT_EQ(b.sensor.inside(), 1u);
    EXPECT_EQ(b.sensor.m_Previous, a.sensor.m_Previous);
    EXPECT_EQ(b.sensor.m_Current, a.sensor.m_Current);
}

class WireSensorTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene.m_Gravity = {};
        // A wire hanging from a hinge along x at height 0.05: down to the
        // playfield and across.
        wire.m_P0 = {-0.02f, 0.0f, 0.0f};
        // With the hinge at 0.05, the crossbar between P1 and P2 hangs at 0.05 - 0.04 = 0.01 above
        // the playfield.
        wire.m_P1 = {-0.02f, -0.04f, 0.0f};
        wire.m_P2 = {0.02f, -0.04f, 0.0f};
        wire.m_Matrix = translationMatrix({0.0f, 0.05f, 0.0f});
        wire.m_Node = &node;
        scene.add(wire);
        scene.add(ball);
    }
    Scene scene;
    FixedAnchor node;
    WireSensor wire;
    Ball ball;
};

TEST_F(WireSensorTest, TouchedWireSwingsToTheFirstClearStep) {
    ball.m_Position = {0.0f, 0.01f, 0.01f};
    scene.step(kFrame);
    EXPECT_EQ(wire.inside(), ball.bit());
    EXPECT_EQ(wire.entered(), ball.bit());
    // Also guards the check of m_Step - 1 below, which needs a step before the final one.
    ASSERT_GT(wire.m_Step, 0);
    EXPECT_FALSE(wire.touches(ball, wire.m_Step));
    EXPECT_TRUE(wire.touches(ball, wire.m_Step - 1));
    // The node shows the swing about its local X axis.
    const f32 angle = static_cast<f32>(wire.m_Step) * WireSensor::kStepAngle;
    const Qe::Matrix3x4c_float shown = node.worldTransform();
    // Turning about X takes the Y axis to (0, cos, sin); the hinge's height does not enter into
    // it.
    EXPECT_NEAR(shown.getAxisY().y, std::cos(angle), 1e-5f);
    EXPECT_NEAR(shown.getAxisY().z, std::sin(angle), 1e-5f);
}

TEST_F(WireSensorTest, SwingStopsAtTheLastStep) {
    ball.m_Position = {0.0f, 0.05f, 0.0f};  // on the hinge: touches at every angle
    // The wire's end P0 lies on the hinge axis, 0.02 from the ball's centre, and no swing moves
    // it, so a radius of 0.03 reaches it at every step.
    ball.m_Radius = 0.03f;
    scene.step(kFrame);
    EXPECT_EQ(wire.m_Step, WireSensor::kDefaultSwingSteps);
    EXPECT_EQ(wire.inside(), ball.bit());
}

TEST_F(WireSensorTest, SwungWireCountsALooseBallOnlyWithLooseDetection) {
    for (bool loose : {false, true}) {
        wire.m_LooseDetection = loose;
        scene.reset(true);
        wire.m_Step = 5;  // already swung this frame by another ball
        // The wire reaches no higher than 0.05 + 0.04 = 0.09, so the ball is clear of it at any
        // angle and only loose detection can count it.
        ball.m_Position = {0.0f, 0.3f, 0.0f};
        wire.test(ball);
        EXPECT_EQ(wire.m_Current, loose ? ball.bit() : 0u);
    }
    // At rest, a ball that does not touch is never inside.
    scene.reset(false);
    wire.m_LooseDetection = true;
    wire.test(ball);
    EXPECT_EQ(wire.m_Current, 0u);
}

TEST_F(WireSensorTest, StepAndMasksAreSaved) {
    ball.m_Position = {0.0f, 0.01f, 0.01f};
    scene.step(kFrame);
    // The ball sits where the swing test has it, so this step is above 0 and differs from a wire
    // at rest.
    const s32 step = wire.m_Step;
    u8 bytes[512];
    StateWriter out(bytes, sizeof bytes);
    ASSERT_TRUE(scene.saveState(out));
    scene.reset(true);
    StateReader in(bytes, out.size());
    ASSERT_TRUE(scene.loadState(in));
    EXPECT_EQ(wire.m_Step, step);
    EXPECT_EQ(wire.m_Current, ball.bit());
}

} }  // namespace QE_TEST_FILE_SCOPE
