/*
 * Runs small physics scenes frame by frame and checks what comes out: where balls end up, which
 * contacts and sounds are reported, how bodies move and which saved states load. A step splits its
 * frame into sub-steps, moves bodies and balls, and leaves its results in the balls, bodies and
 * sensors for the test to read. Scenes and tables are declared before the bodies and balls added
 * to them, because those are held by reference and must leave while the scene still exists. The
 * state tests save one scene, alter the bytes where needed, and load them into another built with
 * the same contents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/TestTable.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

// A static body with a mesh, placed at the origin.
void giveMesh(RigidBodyBase& body, TriangleMesh&& mesh) {
    // The mesh is moved into the shape and the shape into the body, so the caller must not use the
    // mesh afterwards.
    CollisionShape s;
    s.setMesh(static_cast<TriangleMesh&&>(mesh));
    body.setShape(static_cast<CollisionShape&&>(s));
}

// A zero-thickness wall in the plane x = 0.
TriangleMesh wallAtX0() {
    // One square of 1 m, split along the diagonal from corner 0 to corner 2 into two triangles.
    const Qe::Point3_float v[4] = {{0, -0.5f, -0.5f}, {0, -0.5f, 0.5f}, {0, 0.5f, 0.5f}, {0, 0.5f, -0.5f}};
    const u32 idx[6] = {0, 1, 2, 0, 2, 3};
    TriangleMesh m;
    m.build(v, 4, idx, 2, nullptr);
    return m;
}

// Kinetic plus potential energy of the balls; bodies are not counted. The potential part is minus
// gravity dot position times mass, so it grows as a ball rises against gravity, whichever way
// gravity is tilted.
f32 totalEnergy(const Scene& scene) {
    f32 e = 0.0f;
    for (int i = 0; i < scene.ballCount(); ++i) {
        const Ball& b = scene.ball(i);
        e += b.kineticEnergy() - dot(scene.m_Gravity, b.m_Position) / b.m_InvMass;
    }
    return e;
}

Qe::DynamicArray<u8> saved(const Scene& scene) {
    Qe::DynamicArray<u8> bytes;
    bytes.resize(4096);
    // The writer gets the full 4096 bytes and the array is then cut to what was written, so two
    // results compare equal only if length and content both match.
    StateWriter out(bytes.items, static_cast<size_t>(bytes.count));
    EXPECT_TRUE(scene.saveState(out));
    bytes.resize(static_cast<int>(out.size()));
    return bytes;
}

// What the sound callback last received and how often it was called; the wave of -1 stands until a
// sound is played.
struct Heard {
    int count = 0;
    Sfx wave = -1;
    f32 volume = 0;
};
void listen(void* user, Sfx wave, f32 volume, const Qe::Point3_float&) {
    // The pointer is the one handed to setSoundSink, so the Heard must outlive the steps that may
    // play sounds.
    Heard& h = *static_cast<Heard*>(user);
    ++h.count;
    h.wave = wave;
    h.volume = volume;
}

} // namespace

// The sub-step count is the frame divided by the slice, rounded up: 1/60 s over 0.0012 s is 13.9,
// hence 14. It stops at 64, so a very long frame cannot stall the caller, and a frame of zero or
// less does nothing.
TEST(Scene, SubStepCountsAndSliceClamping) {
    Scene scene;
    struct Case {
        const char* what;
        f32 slice, frame;
        int subSteps;
        f32 sliceAfter;
    };
    const f32 nan = NAN;
    const Case cases[] = {
        {"default 60 Hz frame", 0.0012f, kFrame, 14, 0.0012f},
        {"exact multiple", 0.001f, 0.005f, 5, 0.001f},
        {"slice of zero is clamped", 0.0f, kFrame, 64, Scene::kMinSlice},
        {"negative slice is clamped", -1.0f, 0.001f, 10, Scene::kMinSlice},
        {"huge slice is clamped", 5.0f, 0.05f, 3, Scene::kMaxSlice},
        {"slice that is not a number", nan, kFrame, 14, Scene::kDefaultSlice},
        {"frame of zero", 0.0012f, 0.0f, 0, 0.0012f},
        {"negative frame", 0.0012f, -0.1f, 0, 0.0012f},
        {"short frame", 0.0012f, 0.0005f, 1, 0.0012f},
        {"huge frame is capped", 0.0012f, 1e30f, 64, 0.0012f},
    };
    // One scene serves all rows, so each slice must fully replace the one before it. The predicted
    // count and the count that step returns must agree.
    for (const Case& k : cases) {
        scene.setTimeSlice(k.slice);
        EXPECT_FLOAT_EQ(scene.timeSlice(), k.sliceAfter) << k.what;
        EXPECT_EQ(scene.subStepCount(k.frame), k.subSteps) << k.what;
        EXPECT_EQ(scene.step(k.frame), k.subSteps) << k.what;
    }
    // Each number is clamped on its own: below zero becomes zero, too large becomes the maximum,
    // and a value in range is kept.
    scene.setIterations(-3, 1000, 2);
    EXPECT_EQ(scene.snappingIterations(), 0);
    EXPECT_EQ(scene.bluntIterations(), Scene::kMaxIterations);
    EXPECT_EQ(scene.separationIterations(), 2);
}

// A ball is known by one bit of a 32-bit mask, which sensors and magnets use to name sets of
// balls. That is why a 33rd ball cannot be added.
TEST(Scene, BallsGetBitsInAddOrderUpToThirtyTwo) {
    Scene scene;
    Ball balls[33];
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(scene.add(balls[i]));
        EXPECT_EQ(balls[i].bit(), 1u << i);
        EXPECT_EQ(balls[i].index(), i);
    }
    EXPECT_FALSE(scene.add(balls[32]));
    // Adding a ball the scene already holds fails too, and the count stays at 32.
    EXPECT_FALSE(scene.add(balls[0]));
    EXPECT_EQ(scene.ballCount(), 32);
}

TEST(Scene, DroppedBallComesToRestOnAFlatMesh) {
    Scene scene;
    RigidBody floor;
    giveMesh(floor, makeGridMesh(1.0f, 1.0f, 4, 4));
    scene.add(floor);
    Ball b;
    // The ball falls 0.1 m, which takes about 0.14 s; the 120 frames give it two seconds to stop
    // bouncing.
    b.m_Position = {0.05f, Ball::kDefaultRadius + 0.1f, 0.03f};
    scene.add(b);
    for (int frame = 0; frame < 120; ++frame) scene.step(kFrame);
    EXPECT_NEAR(b.m_Position.y, b.m_Radius, 1e-4f);
    EXPECT_LT(b.m_Velocity.length(), 1e-3f);
    // A flat floor must not push the ball sideways, even though it lands on a mesh of several
    // triangles.
    EXPECT_NEAR(b.m_Position.x, 0.05f, 1e-4f);
}

// The wall has no inside, so a ball that got past it could not be found by overlap and pushed
// back. At 4 m/s a slice of 0.01 s lets the ball cover up to 4 cm, so the crossing has to be found
// along the path.
TEST(Scene, FastBallNeverCrossesAZeroThicknessWall) {
    for (f32 slice : {0.0012f, 0.01f}) {
        Scene scene;
        scene.m_Gravity = {};
        scene.setTimeSlice(slice);
        RigidBody wall;
        giveMesh(wall, wallAtX0());
        scene.add(wall);
        Ball b;
        b.m_Position = {-0.1f, 0.0f, 0.0f};
        b.m_Velocity = {4.0f, 0.0f, 0.0f};
        scene.add(b);
        for (int frame = 0; frame < 30; ++frame) {
            scene.step(kFrame);
            // Checked after each frame, as a ball that slipped through and came back would pass a
            // check made only at the end.
            ASSERT_LT(b.m_Position.x, 0.0f) << "slice " << slice << " frame " << frame;
        }
        EXPECT_LT(b.m_Velocity.x, 0.0f) << "slice " << slice;  // bounced back
    }
}

// A contact is recorded only when the approach speed is above the body's threshold: at 0.5 against
// a threshold of 0.5 nothing is recorded, at 0.6 one contact is.
TEST(Scene, ContactsAreRecordedAboveTheRegistrationVelocity) {
    struct Case {
        f32 speed;
        bool recorded;
    };
    for (const Case k : {Case{0.5f, false}, Case{0.6f, true}}) {
        Scene scene;
        scene.m_Gravity = {};
        RigidBody wall;
        giveMesh(wall, wallAtX0());
        wall.m_ContactRegistrationVelocity = 0.5f;
        scene.add(wall);
        RigidBody fresh;  // a new body records nothing
        giveMesh(fresh, wallAtX0());
        fresh.setMatrix(translationMatrix({0.0f, 0.0f, 0.0f}));
        scene.add(fresh);
        Ball b;
        // A gap of 1 mm, which even the slower ball closes in 2 ms, well within the one frame that
        // is run.
        b.m_Position = {-Ball::kDefaultRadius - 0.001f, 0.0f, 0.0f};
        b.m_Velocity = {k.speed, 0.0f, 0.0f};
        scene.add(b);
        scene.step(kFrame);
        ASSERT_EQ(wall.m_Contacts.count, k.recorded ? 1 : 0) << k.speed;
        EXPECT_EQ(fresh.m_Contacts.count, 0);
        if (k.recorded) {
            const Contact& c = wall.m_Contacts[0];
            EXPECT_EQ(c.ball, &b);
            EXPECT_EQ(c.body, &wall);
            EXPECT_NEAR(c.normalVelocity, k.speed, 1e-5f);
            // The normal points from the ball into the wall, so an approaching ball has a positive
            // normal velocity.
            EXPECT_NEAR(c.normal.x, 1.0f, 1e-6f);
            // Judged at the moment of first touch: the contact point lies
            // one radius from the centre.
            EXPECT_NEAR(std::sqrt(c.distanceSquared), b.m_Radius, 1e-5f);
        }
        // The list is emptied by the reset even when no full reset is asked for.
        scene.reset(false);
        EXPECT_EQ(wall.m_Contacts.count, 0);
    }
}

// While a body follows a node, its velocity is worked out from how far the node moved since the
// last step, so contacts see a moving surface rather than one that jumps.
TEST(Scene, FollowedNodeMotionBecomesBodyVelocity) {
    Scene scene;
    FixedAnchor node(translationMatrix({0.0f, 0.0f, 0.0f}));
    RigidBody body;
    body.m_Node = &node;
    scene.add(body);
    // 0.01 m within a step of 0.01 s makes 1 m/s.
    node.setWorldTransform(translationMatrix({0.01f, 0.0f, 0.0f}));
    scene.step(0.01f);
    EXPECT_TRUE(body.m_Translating);
    EXPECT_FALSE(body.m_Rotating);
    EXPECT_NEAR(body.m_LinearVelocity.x, 1.0f, 1e-5f);
    EXPECT_NEAR(body.m_Matrix.getTranslation().x, 0.01f, 1e-7f);
    // The node has not moved since, so velocity and mark must go back to rest; a leftover velocity
    // would keep kicking balls off a still body.
    scene.step(0.01f);
    EXPECT_FALSE(body.m_Translating);
    EXPECT_EQ(body.m_LinearVelocity, Qe::Vector3_float());

    // Turning the node about Y gives an angular velocity about Y.
    node.setWorldTransform(poseMatrix(rotationAbout({0, 1, 0}, 0.01f), {0.01f, 0.0f, 0.0f}));
    // 0.01 rad within 0.01 s makes 1 rad/s.
    scene.step(0.01f);
    EXPECT_TRUE(body.m_Rotating);
    EXPECT_NEAR(body.m_AngularVelocity.y, 1.0f, 1e-3f);

    // With the flag cleared the scene leaves velocity and marks alone.
    body.m_Follow = false;
    body.m_LinearVelocity = {0.0f, 0.0f, 2.0f};
    body.m_Translating = true;
    body.m_Rotating = false;
    // The body is still moved by the velocity it was given: 2 m/s for 0.01 s takes it to z = 0.02,
    // though its node stays where it was.
    scene.step(0.01f);
    EXPECT_TRUE(body.m_Translating);
    EXPECT_NEAR(body.m_Matrix.getTranslation().z, 0.02f, 1e-6f);
}

// A negative volume means that no sound is to be played, as for a speed of 0.05, which is not
// above the minimum. Faster contacts get louder until the volume stays at 1.
TEST(Scene, BallPairSoundVolumes) {
    BallPairRecord r;
    r.sounds[0] = 9;
    r.soundCount = 1;
    struct Case {
        f32 speed, volume;
    };
    for (const Case k : {Case{0.05f, -1.0f}, Case{1.025f, 0.55f}, Case{2.5f, 1.0f}})
        EXPECT_NEAR(ballPairVolume(r, k.speed), k.volume, 1e-6f) << k.speed;
    // With equal bounds a volume scaled over the range would divide by zero.
    r.soundMaxVelocity = r.soundMinVelocity;  // no range: full volume above the minimum
    EXPECT_FLOAT_EQ(ballPairVolume(r, 0.06f), 1.0f);
    // With no sounds in the list the answer is negative at any speed.
    r.soundCount = 0;
    EXPECT_LT(ballPairVolume(r, 1.0f), 0.0f);
}

// Both orders of two materials name the same record, so a sound added for (1, 2) is found, and can
// be removed, through (2, 1).
TEST(Scene, BallPairSoundLists) {
    Scene scene;
    scene.addBallSfx(1, 2, 5);
    scene.addBallSfx(1, 2, 6);
    scene.addBallSfx(3, 3, 7);
    scene.addBallSfx(4, 0, 8);   // ignored: no material 4
    scene.addBallSfx(-1, 0, 8);  // ignored
    EXPECT_EQ(scene.ballPair(1, 2).soundCount, 2);
    EXPECT_EQ(scene.ballPair(2, 1).soundCount, 2);
    EXPECT_EQ(scene.ballPair(3, 3).soundCount, 1);
    EXPECT_EQ(scene.ballPair(0, 0).soundCount, 0);
    scene.removeBallSfx(2, 1, 5);
    EXPECT_EQ(scene.ballPair(1, 2).soundCount, 1);
    // Removing the first entry moves the later one down, so the list has no gap and the remaining
    // sound is at index 0.
    EXPECT_EQ(scene.ballPair(1, 2).sounds[0], 6);
    EXPECT_EQ(scene.ballPair(2, 1).sounds[0], 6);
    // The list has a fixed size; additions beyond it are dropped and do not write past its end.
    for (int i = 0; i < 20; ++i) scene.addBallSfx(0, 0, i);
    EXPECT_EQ(scene.ballPair(0, 0).soundCount, kMaxSfxPerList);
}

TEST(Scene, BallsCollideRecordOneContactEachAndOneTakesTheSound) {
    Scene scene;
    scene.m_Gravity = {};
    scene.addBallSfx(0, 0, 42);
    Heard heard;
    scene.setSoundSink(listen, &heard);
    Ball a, b;
    // The centres start 4 cm apart and close at 2 m/s, so one frame covers up to about 3.3 cm of
    // closing distance, enough for the balls to meet.
    a.m_Position = {-0.02f, 0.0f, 0.0f};
    b.m_Position = {0.02f, 0.0f, 0.0f};
    a.m_Velocity = {1.0f, 0.0f, 0.0f};
    b.m_Velocity = {-1.0f, 0.0f, 0.0f};
    scene.add(a);
    scene.add(b);
    scene.step(kFrame);
    // Equal masses, restitution 0.9: the balls swap most of their speed.
    EXPECT_NEAR(a.m_Velocity.x, -0.9f, 1e-4f);
    // The closing speed of 2 becomes a parting speed of 2 * 0.9 = 1.8, shared equally because the
    // masses are the same.
    EXPECT_NEAR(b.m_Velocity.x, 0.9f, 1e-4f);
    ASSERT_EQ(a.m_BallContacts.count, 1);
    ASSERT_EQ(b.m_BallContacts.count, 1);
    EXPECT_EQ(a.m_BallContacts[0].other, &b);
    EXPECT_EQ(b.m_BallContacts[0].other, &a);
    EXPECT_NEAR(a.m_BallContacts[0].normal.x, 1.0f, 1e-6f);
    // Both records hold the same normal, from a towards b, rather than each ball's own outward
    // direction. Code that reads b's list has to allow for that.
    EXPECT_EQ(b.m_BallContacts[0].normal, a.m_BallContacts[0].normal);
    EXPECT_NEAR(a.m_BallContacts[0].approachSpeed, 2.0f, 1e-4f);
    // Neither had a sound pending: the higher index takes it, played once.
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(heard.wave, 42);
    EXPECT_NEAR(heard.volume, 1.0f, 1e-6f);
    scene.reset(false);
    EXPECT_EQ(a.m_BallContacts.count, 0);
}

TEST(Scene, FullResetRestoresBallsAndClearsSensors) {
    TestTable table;
    // Starting the ball at the sensor makes the sensor hold its bit after one step, so there is
    // something for the reset to clear.
    Ball* b = table.addBall(TestTable::sensorPosition(), {});
    b->m_GravityFactor = 0.3f;
    struct Guide : BallGuide {
        void guide(Ball&, f32) override {}
    } guide;
    b->m_Spline = &guide;
    table.scene.step(kFrame);
    EXPECT_NE(table.sensor.inside(), 0u);
    table.scene.reset(true);
    EXPECT_FLOAT_EQ(b->m_GravityFactor, 1.0f);
    // The ball only points to the guide, which is a local here and is destroyed before the table,
    // so a pointer left behind would dangle.
    EXPECT_EQ(b->m_Spline, nullptr);
    EXPECT_EQ(table.sensor.m_Previous, 0u);
    EXPECT_EQ(table.sensor.m_Current, 0u);
}

// Gravity is already counted as potential energy and the table is at rest, so nothing may add
// energy to the balls. Any gain would come from the contact response itself.
TEST(Scene, EnergyOnStaticContactsNeverIncreases) {
    TestTable table;
    table.scene.material(2).restitution = 1.0f;  // the most a surface may give back
    table.addBall({-0.1f, 0.05f, 0.3f}, {3.0f, 0.0f, -2.0f})->m_AngularVelocity = {10.0f, -20.0f, 5.0f};
    table.addBall({0.15f, 0.02f, -0.3f}, {-1.0f, 0.5f, 2.5f});
    f32 before = totalEnergy(table.scene);
    for (int frame = 0; frame < 600; ++frame) {
        table.scene.step(kFrame);
        const f32 now = totalEnergy(table.scene);
        // Compared with the frame before, not with the start, so a gain is caught in the frame
        // where it happens even after much energy has been lost. The 2e-5 J leaves room for
        // rounding.
        ASSERT_LE(now, before + 2e-5f) << "frame " << frame;
        before = now;
    }
}

TEST(Scene, BallsStayOnTheTestTable) {
    TestTable table(50, 100);
    const Qe::Point3_float starts[4] = {
        {-0.2f, 0.05f, 0.4f}, {0.2f, 0.02f, -0.4f}, {0.0f, 0.02f, 0.0f}, {0.1f, 0.1f, 0.45f}};
    const Qe::Vector3_float speeds[4] = {
        {4.0f, 0.0f, -0.5f}, {-1.0f, 0.0f, 3.8f}, {2.8f, 0.0f, 2.8f}, {0.0f, 0.0f, -4.0f}};
    for (int i = 0; i < 4; ++i) table.addBall(starts[i], speeds[i]);
    // Ten seconds with four balls that also hit each other; the bounds are half the table's width
    // and length on either side of its centre, and the height must stay above the playfield.
    for (int frame = 0; frame < 600; ++frame) {
        table.scene.step(kFrame);
        for (int i = 0; i < 4; ++i) {
            const Ball& b = table.scene.ball(i);
            ASSERT_LT(std::fabs(b.m_Position.x), 0.5f * TestTable::kWidth) << frame;
            ASSERT_LT(std::fabs(b.m_Position.z), 0.5f * TestTable::kLength) << frame;
            ASSERT_GT(b.m_Position.y, 0.0f) << frame;
        }
    }
}

TEST(Scene, SameInputsGiveTheSameStateBytes) {
    // Each run builds its table from nothing, so a result that depended on leftover state,
    // addresses or uninitialised memory would differ between the two. The block also holds the
    // random generator, so both runs must draw alike.
    auto run = [] {
        TestTable table;
        table.scene.addBallSfx(0, 0, 1);
        table.addBall({-0.1f, 0.05f, 0.3f}, {3.0f, 0.0f, -2.0f});
        table.addBall({0.15f, 0.02f, -0.3f}, {-1.0f, 0.5f, 2.5f});
        table.addBall({0.0f, 0.02f, -0.1f}, {0.0f, 0.0f, 1.0f});
        for (int frame = 0; frame < 240; ++frame) table.scene.step(kFrame);
        return saved(table.scene);
    };
    const Qe::DynamicArray<u8> first = run();
    EXPECT_GT(first.count, 100);
    EXPECT_EQ(run(), first);
}

TEST(Scene, StateRoundTripAndBrokenBlocks) {
    TestTable a;
    a.addBall({0.0f, 0.02f, 0.3f}, {0.5f, 0.0f, 0.5f});
    a.addBall({0.1f, 0.02f, 0.0f}, {0.0f, 0.0f, 0.0f});
    for (int frame = 0; frame < 30; ++frame) a.scene.step(kFrame);
    a.scene.m_Random.state = 0x12345678u;  // as after some draws
    const Qe::DynamicArray<u8> bytes = saved(a.scene);

    TestTable b;
    b.addBall({}, {});
    b.addBall({}, {});
    // Reading must use up the whole block, and saving again must give the same bytes; together
    // these show that no saved field is skipped or changed by the load.
    StateReader in(bytes.items, static_cast<size_t>(bytes.count));
    ASSERT_TRUE(b.scene.loadState(in));
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(saved(b.scene), bytes);
    EXPECT_EQ(b.scene.ball(0).m_Position, a.scene.ball(0).m_Position);
    EXPECT_EQ(b.scene.m_Random.state, a.scene.m_Random.state);

    // The older layout ("PTS1", no generator after the magic) loads with a
    // fresh generator.
    Qe::DynamicArray<u8> older;
    for (int i = 0; i < bytes.count; ++i)
        if (i < 4 || i >= 8) older.add(bytes[i]);
    // The last character of the magic is the layout number. Together with leaving out bytes 4 to
    // 7, the generator, this turns the block into the older layout.
    older[3] = '1';
    TestTable c;
    c.addBall({}, {});
    c.addBall({}, {});
    // Set to something other than zero first, so that the zero expected below can only come from
    // the load.
    c.scene.m_Random.state = 99u;
    StateReader olderIn(older.items, static_cast<size_t>(older.count));
    ASSERT_TRUE(c.scene.loadState(olderIn));
    EXPECT_EQ(c.scene.m_Random.state, 0u);
    EXPECT_EQ(c.scene.ball(1).m_Position, a.scene.ball(1).m_Position);
    older[3] = '4';  // a layout this scene does not know
    StateReader unknown(older.items, static_cast<size_t>(older.count));
    EXPECT_FALSE(c.scene.loadState(unknown));

    // Cut after any number of bytes, from none to all but the last, the block must be refused and
    // never read past its end.
    for (int n = 0; n < bytes.count; ++n) {
        StateReader cut(bytes.items, static_cast<size_t>(n));
        EXPECT_FALSE(b.scene.loadState(cut)) << n;
    }
    TestTable other;  // one ball fewer than the block holds
    other.addBall({}, {});
    StateReader mismatch(bytes.items, static_cast<size_t>(bytes.count));
    EXPECT_FALSE(other.scene.loadState(mismatch));

    Qe::DynamicArray<u8> broken = bytes;
    // The ball's data begins at byte 12, after magic, generator and ball count of 4 bytes each.
    // Floats are stored high byte first, and 7F C0 at the front is not a number whatever the two
    // lower bytes hold.
    broken[12] = 0x7F;  // first ball's x becomes NaN
    broken[13] = 0xC0;
    StateReader nanIn(broken.items, static_cast<size_t>(broken.count));
    EXPECT_FALSE(b.scene.loadState(nanIn));

    // Eight bytes have room for the magic and the generator but not for the ball count, so the
    // save must report failure instead of writing on.
    u8 small[8];
    StateWriter tooSmall(small, sizeof small);
    EXPECT_FALSE(a.scene.saveState(tooSmall));
}

namespace {
// Writes a float in the block's byte order, high byte first: 2.0f has the bits 0x40000000 and is
// stored as 40 00 00 00.
void putF32(Qe::DynamicArray<u8>& bytes, int at, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = u8(bits >> (24 - 8 * i));
}

// True for infinite values as well as for not-a-number, in any of the four quantities that make up
// a ball's motion.
bool anyNaN(const Scene& scene) {
    for (int i = 0; i < scene.ballCount(); ++i) {
        const Ball& b = scene.ball(i);
        if (!isFinite(b.m_Position) || !isFinite(b.m_Velocity) || !isFinite(b.m_Orientation) ||
            !isFinite(b.m_AngularVelocity))
            return true;
    }
    return false;
}
} // namespace

// A saved state is outside data: finite numbers are not enough. What the
// running scene could never hold is refused, speeds are limited as a step
// limits them, and whatever loads keeps running and saves again.
TEST(Scene, StateThatTheSceneCouldNotHoldIsRefused) {
    // A table with one more body whose matrix and motion are part of the saved block. The table is
    // the first member, so it is built before the body is added and destroyed after the body.
    struct Table {
        TestTable table;
        ProcessableRigidBody body;
        Table() {
            table.scene.add(body);
            table.addBall({0.0f, 0.02f, 0.3f}, {0.5f, 0.0f, 0.5f});
        }
    };
    Table a;
    for (int frame = 0; frame < 5; ++frame) a.table.scene.step(kFrame);
    const Qe::DynamicArray<u8> bytes = saved(a.table.scene);
    // Layout: magic, generator, ball count, one ball (position, velocity,
    // orientation, spin, active, gravity: 57 bytes), body count, the body's
    // matrix.
    constexpr int kBall = 12;
    // 12 + 57 + 4 = 73: past the ball's 57 bytes and the body count, where the matrix of the body
    // starts.
    constexpr int kBody = kBall + 57 + 4;
    // Pins the layout at 169 bytes. If a field is added or moved, this stops the test before the
    // offsets below change the wrong field.
    ASSERT_EQ(bytes.count, kBody + 48 + 24 + 4 + 4 + 8 + 4 + 4);

    struct Case {
        const char* name;
        void (*change)(Qe::DynamicArray<u8>&);
        bool loads;
    };
    // From the start of the ball, position is at 0, velocity at 12 and orientation at 24. In the
    // body's matrix the nine axis values come first and the translation starts at 36. Too much
    // speed is cut and loads; a place or frame that makes no sense is refused.
    const Case cases[] = {
        {"as saved", [](Qe::DynamicArray<u8>&) {}, true},
        {"ball speed 1.7e38", [](Qe::DynamicArray<u8>& b) { putF32(b, kBall + 12, 1.7e38f); }, true},
        {"ball speed 1.7e38 on every axis",
         [](Qe::DynamicArray<u8>& b) {
             for (int i = 0; i < 3; ++i) putF32(b, kBall + 12 + 4 * i, -1.7e38f);
         },
         true},
        {"ball far off the table", [](Qe::DynamicArray<u8>& b) { putF32(b, kBall, 1e30f); }, false},
        {"ball orientation too long to normalise",
         [](Qe::DynamicArray<u8>& b) {
             // The squares overflow, so the length is infinite and dividing by it would not give
             // back a rotation.
             for (int i = 0; i < 4; ++i) putF32(b, kBall + 24 + 4 * i, 3e38f);
         },
         false},
        {"body matrix of zeros",
         [](Qe::DynamicArray<u8>& b) {
             // With all three axes zero, each point of the body would fall onto its origin and the
             // matrix could not be inverted.
             for (int i = 0; i < 9; ++i) putF32(b, kBody + 4 * i, 0.0f);
         },
         false},
        {"body axis twice as long", [](Qe::DynamicArray<u8>& b) { putF32(b, kBody, 2.0f); }, false},
        {"body axes skewed", [](Qe::DynamicArray<u8>& b) { putF32(b, kBody + 4, 0.5f); }, false},
        {"body far off the table", [](Qe::DynamicArray<u8>& b) { putF32(b, kBody + 36, -1e30f); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so that one row's change does not carry over into the next.
        Qe::DynamicArray<u8> changed = bytes;
        c.change(changed);
        Table b;
        StateReader in(changed.items, static_cast<size_t>(changed.count));
        ASSERT_EQ(b.table.scene.loadState(in), c.loads);
        if (!c.loads) continue;
        EXPECT_LE(b.table.scene.ball(0).m_Velocity.length(), Ball::kSpeedLimit * 1.0001f);
        // A load that succeeds must also leave a scene that runs: ten frames on, the balls are
        // still finite and the newly saved state is accepted in turn.
        for (int frame = 0; frame < 10; ++frame) b.table.scene.step(kFrame);
        EXPECT_FALSE(anyNaN(b.table.scene));
        const Qe::DynamicArray<u8> again = saved(b.table.scene);
        Table c2;
        StateReader reread(again.items, static_cast<size_t>(again.count));
        EXPECT_TRUE(c2.table.scene.loadState(reread));
    }
}

// The scene keeps only pointers to what is added, so bodies and effectors have to take themselves
// out when destroyed. The step at the end would otherwise reach into objects that are gone.
TEST(Scene, DeletedBodiesLeaveTheScene) {
    Scene scene;
    Ball b;
    scene.add(b);
    {
        RigidBody body;
        giveMesh(body, wallAtX0());
        scene.add(body);
        Effector e;
        scene.add(e);
        EXPECT_EQ(scene.staticBodies().count, 1);
        EXPECT_EQ(scene.effectors().count, 1);
    }
    EXPECT_EQ(scene.staticBodies().count, 0);
    EXPECT_EQ(scene.effectors().count, 0);
    scene.step(kFrame);
}

TEST(Scene, BallRollsDownTheTiltedPlayfieldWithoutSlipping) {
    TestTable table;
    Ball* b = table.addBall({0.2f, Ball::kDefaultRadius, -0.45f}, {});
    const f32 t = 0.3f;
    // 18 frames of 1/60 s make the 0.3 s used in the formula below.
    for (int frame = 0; frame < 18; ++frame) table.scene.step(kFrame);
    // A solid sphere rolling on a slope accelerates at 5/7 g sin(angle).
    const f32 along = 9.81f * std::sin(TestTable::kTiltDegrees * 3.14159265f / 180.0f);
    EXPECT_NEAR(b->m_Velocity.z, 5.0f / 7.0f * along * t, 0.01f);
    // The playfield stays level in the scene's axes and gravity is tilted instead, so a rolling
    // ball keeps its centre one radius high while it gains speed along z.
    EXPECT_NEAR(b->m_Position.y, b->m_Radius, 1e-4f);
    // Rolling: the contact point does not slide (v + w x (-r up) = 0).
    const Qe::Vector3_float slip =
        b->m_Velocity + cross(b->m_AngularVelocity, Qe::Vector3_float{0.0f, -b->m_Radius, 0.0f});
    EXPECT_LT(slip.length(), 0.01f);
}

TEST(Scene, FastMovingBodyPushesTheBallOutOnItsOwnSide) {
    // A plate under a resting ball rises further in one sub-step than the
    // ball's radius: the ball must ride on top, not be left underneath.
    Scene scene;
    scene.m_Gravity = {};
    scene.setTimeSlice(0.01f);
    RigidBody plate;
    giveMesh(plate, makeGridMesh(0.4f, 0.4f, 2, 2));
    plate.m_Follow = false;
    plate.m_Translating = true;
    plate.m_LinearVelocity = {0.0f, 2.0f, 0.0f};
    scene.add(plate);
    Ball b;
    b.m_Position = {0.01f, Ball::kDefaultRadius, 0.02f};
    scene.add(b);
    // One sub-step, in which the plate rises 2 * 0.01 = 0.02 m while the ball starts out resting
    // on it. Judged only by its final place, the ball's centre would be below the plate and be
    // pushed down.
    scene.step(0.01f);
    EXPECT_GE(b.m_Position.y, plate.m_Matrix.getTranslation().y);
    EXPECT_GT(b.m_Velocity.y, 0.0f);
}

TEST(Scene, BadMaterialAndPairNumbersNeverMakeTheBallsNotANumber) {
    // Material values come from downloaded table descriptions.
    const f32 nan = NAN;
    struct Case {
        const char* what;
        f32 restitution, staticFriction, kineticFriction, pairRestitution;
    };
    // One value is bad in each row. For the kinetic row static friction is zero, so the contact
    // slides and the kinetic value is the one used.
    const Case cases[] = {
        {"restitution not a number", nan, 0.12f, 0.1f, 0.9f},
        {"static friction not a number", 0.5f, nan, 0.1f, 0.9f},
        {"kinetic friction not a number", 0.5f, 0.0f, nan, 0.9f},
        {"pair restitution not a number", 0.5f, 0.12f, 0.1f, nan},
    };
    for (const Case& k : cases) {
        Scene scene;
        RigidBody floor;
        giveMesh(floor, makeGridMesh(1.0f, 1.0f, 2, 2));
        scene.add(floor);
        scene.material(0).restitution = k.restitution;
        scene.material(0).staticFriction = k.staticFriction;
        scene.material(0).kineticFriction = k.kineticFriction;
        scene.ballPair(0, 0).restitution = k.pairRestitution;
        Ball a, b;
        // The balls start 2 mm above the floor, moving down and towards each other, so that both
        // the floor material and the ball pair come into play within the half second.
        a.m_Position = {-0.05f, Ball::kDefaultRadius + 0.002f, 0.0f};
        a.m_Velocity = {1.0f, -0.5f, 0.2f};
        b.m_Position = {0.05f, Ball::kDefaultRadius + 0.002f, 0.0f};
        b.m_Velocity = {-1.0f, -0.5f, 0.0f};
        scene.add(a);
        scene.add(b);
        for (int frame = 0; frame < 30; ++frame) scene.step(kFrame);
        // Both balls are checked, because a bad value in the pair's response can reach either of
        // them.
        for (const Ball* ball : {&a, &b}) {
            EXPECT_TRUE(isFinite(ball->m_Position)) << k.what;
            EXPECT_TRUE(isFinite(ball->m_Velocity)) << k.what;
            EXPECT_TRUE(isFinite(ball->m_AngularVelocity)) << k.what;
        }
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
