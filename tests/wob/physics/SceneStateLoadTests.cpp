// Loading saved ball speeds: kept when within the ball's limit, cut to the
// limit when beyond it, and never turned into not-a-number on the way. Body
// speeds no running table reaches are refused, and a contact with a body
// however fast never leaves a ball non-finite.
#include "physics/Scene.h"
#include "physics/TestTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;

namespace {

std::vector<u8> saved(const Scene& scene) {
    // Room for the whole block; the vector is then cut to the bytes written, so that a reader sees
    // no padding after the state.
    std::vector<u8> bytes(4096);
    StateWriter out(bytes.data(), bytes.size());
    EXPECT_TRUE(scene.saveState(out));
    bytes.resize(out.size());
    return bytes;
}

// Each row saves a ball with the given velocity from one table and loads it into a second one.
// Tiny speeds have squares that underflow to zero and huge ones have squares that overflow to
// infinity, so a plain division by the length would fail at both ends.
TEST(SceneStateLoad, BallSpeedsKeepTheirDirectionAndStayWithinTheLimit) {
    const f32 limit = Ball::kSpeedLimit;
    struct Case {
        const char* name;
        Qe::Vector3_float velocity;
        Qe::Vector3_float expected;
    };
    // The limit applies to the length, not to each axis: 2.3 on three axes is about 3.98 and
    // stays, while 3 on two axes is about 4.24 and is scaled back along its own direction.
    const Case cases[] = {
        {"subnormal along z", {0.0f, 0.0f, 1e-43f}, {0.0f, 0.0f, 1e-43f}},
        {"subnormal on every axis", {1e-40f, -1e-45f, 1e-39f}, {1e-40f, -1e-45f, 1e-39f}},
        {"within the limit on the diagonal", {2.3f, 2.3f, -2.3f}, {2.3f, 2.3f, -2.3f}},
        {"beyond the limit along x", {10.0f, 0.0f, 0.0f}, {limit, 0.0f, 0.0f}},
        {"beyond the limit on the diagonal", {3.0f, 3.0f, 0.0f}, {limit * 0.70710678f, limit * 0.70710678f, 0.0f}},
        {"huge", {0.0f, -1.7e38f, 0.0f}, {0.0f, -limit, 0.0f}},
    };
    for (const Case& c : cases) {
        TestTable source;
        Ball* ball = source.addBall({0.0f, 0.02f, 0.0f}, {});
        ASSERT_NE(ball, nullptr);
        ball->m_Velocity = c.velocity;
        ball->m_Active = false;  // a resting ball is not tidied by a step
        const std::vector<u8> bytes = saved(source.scene);

        TestTable target;
        // A block loads only into a scene with as many balls as it holds; this ball's own values
        // are replaced by the load.
        target.addBall({}, {});
        StateReader in(bytes.data(), bytes.size());
        ASSERT_TRUE(target.scene.loadState(in)) << c.name;
        const Qe::Vector3_float v = target.scene.ball(0).m_Velocity;
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.name;
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << c.name;
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f) << c.name;
        EXPECT_LE(v.length(), limit * 1.0001f) << c.name;
    }
}

// A moving post beside a resting ball, the ball touching the post's side.
struct PostBesideBall {
    PostBesideBall() {
        // The centre is 0.02 plus nine tenths of a radius from the post's axis, so ball and post
        // overlap by about a tenth of a radius from the start.
        ball = table.addBall({0.1f + 0.02f + Ball::kDefaultRadius * 0.9f, Ball::kDefaultRadius, 0.1f}, {});
        CollisionShape shape;
        shape.setMesh(makePostMesh(0.02f, 0.05f, 8));
        post.setShape(static_cast<CollisionShape&&>(shape));
        Qe::Matrix3x4c_float at = Qe::Matrix3x4c_float::identity;
        at.setTranslation({0.1f, 0.0f, 0.1f});
        post.setMatrix(at);
        table.scene.add(post);
    }
    // Declared before the post and so destroyed after it: the scene still exists when the post
    // goes away.
    TestTable table;
    Ball* ball = nullptr;
    ResponsiveRigidBody post;
};

bool finite(const Qe::Vector3_float& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Body speeds beyond the bounds make the load fail, whereas a ball's speed is cut to its limit.
// Saving does not check them, so the source scene can write the values that the target must
// refuse.
TEST(SceneStateLoad, BodySpeedsNoTableReachesAreRefused) {
    const f32 speed = RigidBodyBase::kStateSpeedLimit;
    const f32 spin = RigidBodyBase::kStateSpinLimit;
    struct Case {
        const char* name;
        Qe::Vector3_float linear;
        Qe::Vector3_float angular;
        bool loads;
    };
    // The bound is on the length as well: 0.8 of it on two axes is within the bound on each, but
    // about 1.13 times the bound together.
    const Case cases[] = {
        {"at rest", {}, {}, true},
        {"as fast as a kicked post", {0.0f, 0.0f, 12.0f}, {}, true},
        {"spinning as a flipper", {}, {0.0f, 120.0f, 0.0f}, true},
        {"just within both bounds", {0.0f, 0.0f, speed * 0.99f}, {spin * 0.99f, 0.0f, 0.0f}, true},
        {"beyond the speed bound", {speed * 0.8f, 0.0f, speed * 0.8f}, {}, false},
        {"beyond the spin bound", {}, {0.0f, -spin * 1.01f, 0.0f}, false},
        {"at 3e38 m/s", {0.0f, 0.0f, -3e38f}, {}, false},
        {"spinning at 3e38 rad/s", {}, {3e38f, 3e38f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        PostBesideBall source;
        source.post.m_LinearVelocity = c.linear;
        source.post.m_AngularVelocity = c.angular;
        const std::vector<u8> bytes = saved(source.table.scene);

        PostBesideBall target;
        StateReader in(bytes.data(), bytes.size());
        EXPECT_EQ(target.table.scene.loadState(in), c.loads) << c.name;
    }
}

TEST(SceneStateLoad, AContactWithABodyAtAnyFiniteSpeedLeavesTheBallFinite) {
    // Squaring 3e38 or 1e30 overflows a float, so any length or energy worked out from the contact
    // speed may become infinite, and infinity minus infinity is not a number. Both signs are tried
    // so the post moves towards the ball and away from it.
    for (const f32 speed : {3e38f, -3e38f, 1e30f}) {
        PostBesideBall t;
        // Set directly, as no load accepts it: the contact response is the
        // last line of defence.
        t.post.m_LinearVelocity = {speed, 0.0f, speed};
        for (int frame = 0; frame < 10; ++frame)
            t.table.scene.step(1.0f / 60.0f);
        EXPECT_TRUE(finite(t.ball->m_Velocity)) << speed;
        EXPECT_TRUE(finite(t.ball->m_AngularVelocity)) << speed;
        EXPECT_TRUE(std::isfinite(t.ball->m_Position.x) && std::isfinite(t.ball->m_Position.y) &&
                    std::isfinite(t.ball->m_Position.z))
            << speed;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
