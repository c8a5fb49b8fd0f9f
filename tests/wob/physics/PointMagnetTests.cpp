/*
 * Checks the pull of a point magnet on a ball, by calling the pull directly or by stepping a scene
 * that holds both.
 */
#include <gtest/gtest.h>

#include "physics/Scene.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;

TEST(PointMagnet, PullsVelocityAndPositionTowardsItsSpace) {
    FixedAnchor pole(translationMatrix({0.1f, 0.0f, 0.0f}));
    PointMagnet m;
    m.m_Space = &pole;
    m.m_Strength = 1.0f;
    m.m_PositionFactor = 0.5f;
    Ball b;
    m.pull(b, 0.001f);
    // At 0.1 m the pull is 1 / 0.1^2 = 100, and over 0.001 s that adds 0.1 m/s.
    EXPECT_NEAR(b.m_Velocity.x, 0.1f, 1e-6f);
    // The position moves too, by factor times speed gained times time: 0.5 * 0.1 * 0.001 = 5e-5.
    EXPECT_NEAR(b.m_Position.x, 5e-5f, 1e-10f);
    EXPECT_EQ(b.m_Velocity.y, 0.0f);
}

TEST(PointMagnet, CasesThatChangeNothing) {
    FixedAnchor pole(translationMatrix({0.1f, 0.0f, 0.0f}));
    struct Case {
        const char* what;
        f32 strength;
        BallMask mask;
        Qe::Point3_float ballAt;
    };
    const Case cases[] = {
        {"too weak", 1e-15f, 1u, {}},
        {"ball not in the mask", 1.0f, 2u, {}},
        {"ball on the pole", 1.0f, 1u, {0.1f, 0.0f, 0.0f}},
    };
    for (const Case& k : cases) {
        Scene scene;
        scene.m_Gravity = {};
        PointMagnet m;
        m.m_Space = &pole;
        m.m_Strength = k.strength;
        // The first ball added gets bit 1, so mask 2 leaves it out.
        m.m_Mask = k.mask;
        scene.add(m);
        Ball b;
        b.m_Position = k.ballAt;
        scene.add(b);
        scene.step(0.001f);
        EXPECT_EQ(b.m_Velocity, Qe::Vector3_float()) << k.what;
        EXPECT_EQ(b.m_Position, k.ballAt) << k.what;
    }
}

TEST(PointMagnet, CloseUpPullIsCapped) {
    // 0.5 mm gives r^2 = 2.5e-7, which uncapped would add 4000 m/s.
    FixedAnchor pole(translationMatrix({0.0005f, 0.0f, 0.0f}));
    PointMagnet m;
    m.m_Space = &pole;
    m.m_Strength = 1.0f;
    Ball b;
    m.pull(b, 0.001f);
    EXPECT_NEAR(b.m_Velocity.x, 1000.0f, 1e-2f);  // f = 1e6 when r^2 < 1e-6
}

} }  // namespace QE_TEST_FILE_SCOPE
