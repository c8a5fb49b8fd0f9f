// Loading saved ball speeds: kept when within the ball's limit, cut to the
// limit when beyond it, and never turned into not-a-number on the way.
#include "physics/Scene.h"
#include "physics/TestTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Physics;

namespace {

std::vector<u8> saved(const Scene& scene) {
    std::vector<u8> bytes(4096);
    StateWriter out(bytes.data(), bytes.size());
    EXPECT_TRUE(scene.saveState(out));
    bytes.resize(out.size());
    return bytes;
}

TEST(SceneStateLoad, BallSpeedsKeepTheirDirectionAndStayWithinTheLimit) {
    const f32 limit = Ball::kSpeedLimit;
    struct Case {
        const char* name;
        Qe::Vector3_float velocity;
        Qe::Vector3_float expected;
    };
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

} // namespace
