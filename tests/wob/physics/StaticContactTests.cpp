#include <gtest/gtest.h>

#include <cmath>

#include "physics/Scene.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;

// The static response on its own: one contact, one impulse, whatever the
// material numbers say. A surface may take energy away, never add it.
TEST(StaticContact, NeverAddsEnergyWhateverTheMaterial) {
    const f32 nan = NAN;
    struct Case {
        const char* what;
        f32 restitution, staticFriction, kineticFriction;
    };
    const Case cases[] = {
        {"defaults", 0.15f, 0.12f, 0.1f},
        {"kinetic above static", 0.0f, 0.0f, 1.0f},
        {"kinetic far above static", 1.0f, 0.01f, 50.0f},
        {"negative friction", 0.5f, -1.0f, -1.0f},
        {"restitution above one", 3.0f, 0.12f, 0.1f},
        {"restitution not a number", nan, 0.12f, 0.1f},
        {"friction not a number", 0.5f, nan, nan},
    };
    for (const Case& k : cases)
      for (bool glide : {false, true}) {
        SCOPED_TRACE(glide ? "gliding" : "striking");
        MaterialProperties material;
        material.restitution = k.restitution;
        material.staticFriction = k.staticFriction;
        material.kineticFriction = k.kineticFriction;
        ContactContext context;
        context.material = &material;
        context.glide = glide;
        Ball ball;
        // Falling onto a floor while sliding sideways (steeply, or at a
        // glancing angle for a glide).
        ball.m_Velocity = {glide ? 2.0f : 0.1f, glide ? -0.3f : -2.0f, 0.0f};
        ball.m_AngularVelocity = {0.0f, 3.0f, 1.0f};
        Contact c;
        c.ball = &ball;
        c.normal = {0.0f, -1.0f, 0.0f};
        c.point = {0.0f, -ball.m_Radius, 0.0f};
        const f32 before = ball.kineticEnergy();
        resolveStaticContact(c, context);
        EXPECT_TRUE(isFinite(ball.m_Velocity)) << k.what;
        EXPECT_TRUE(isFinite(ball.m_AngularVelocity)) << k.what;
        EXPECT_LE(ball.kineticEnergy(), before * (1.0f + 1e-5f)) << k.what;
        EXPECT_GE(ball.m_Velocity.y, 0.0f) << k.what;  // no longer moving into the floor
        // Friction may stop the slip at the contact point but never turn it round.
        const Qe::Vector3_float arm = c.normal * ball.m_Radius;
        const Qe::Vector3_float slip = ball.m_Velocity + cross(ball.m_AngularVelocity, arm);
        EXPECT_GE(slip.x, -1e-5f) << k.what;
    }
}

// Straight onto a surface the ball leaves at e times its approach speed,
// e the material's restitution times the ball's own; the share of the
// approach that gravity gave a lying ball in this sub-step does not bounce.
TEST(StaticContact, BounceSpeedIsTheCombinedRestitutionTimesTheApproach) {
    struct Case {
        const char* what;
        f32 material, ball, approach, resting, leaves;
    };
    const Case cases[] = {
        {"both whole", 1.0f, 1.0f, 2.0f, 0.0f, 2.0f},
        {"ball default, material half", 0.5f, 1.0f, 2.0f, 0.0f, 1.0f},
        {"ball half, material whole", 1.0f, 0.5f, 2.0f, 0.0f, 1.0f},
        {"both below one", 0.8f, 0.5f, 3.0f, 0.0f, 1.2f},
        {"dead ball", 0.9f, 0.0f, 2.0f, 0.0f, 0.0f},
        {"lying ball struck harder than gravity", 0.5f, 0.5f, 2.0f, 1.0f, 0.25f},
        {"lying ball with gravity's share only", 0.5f, 0.5f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MaterialProperties material;
        material.restitution = k.material;
        ContactContext context;
        context.material = &material;
        context.restingSpeed = k.resting;
        Ball ball;
        ball.m_Restitution = k.ball;
        ball.m_Velocity = {0.0f, -k.approach, 0.0f};
        Contact c;
        c.ball = &ball;
        c.normal = {0.0f, -1.0f, 0.0f};
        c.point = {0.0f, -ball.m_Radius, 0.0f};
        resolveStaticContact(c, context);
        EXPECT_NEAR(ball.m_Velocity.y, k.leaves, 1e-5f);
        EXPECT_FLOAT_EQ(ball.m_Velocity.x, 0.0f);
        EXPECT_FLOAT_EQ(ball.m_Velocity.z, 0.0f);
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
