// The animated spring: jumping up, travelling back with constant
// acceleration, the push it gives touching balls, binding to its player's
// channel and its saved state.
#include <gtest/gtest.h>
#include "support/LogCapture.h"

#include <cmath>
#include <vector>

#include "RuntimeFixtures.h"
#include "physics/Ball.h"
#include "support/FatalTrap.h"
#include "table/AnimatedSpring.h"
#include "table/AnimationPlayer.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace RuntimeTest;

namespace {

// A kicker whose local x axis points along world +z; the animation moves it
// along world x by 3 units a second of animation time.
struct Rig {
    // The keyed track runs from 0 to 9 over 90 frames at 30 frames a second, so 9 units in 3
    // seconds give the 3 units a second the tests count on: a spring position of 0.5 shows as x =
    // 1.5. The model and animation are filled before the player takes them, and the spring has its
    // space, player and constants before postInitialize() binds it.
    Rig() {
        kicker = addNode(model, "kicker");
        other = addNode(model, "other");
        Qe::Matrix_float m = Qe::Matrix_float::identity;
        m.m[0] = 0.0f, m.m[2] = 1.0f;   // x axis: +z
        m.m[8] = -1.0f, m.m[10] = 0.0f; // z axis: -x
        kicker->setLocalMatrix(m);
        QeAnim::Animation a;
        a.length = 90;
        a.framesPerSecond = 30;
        a.clips = {{"all", 0, 90}};
        a.nodes.push_back(bound(0, 0, keyed(QeAnim::Linear_float, {{0, 0}, {90, 9}})));
        load(a, animation);
        player.initialize(model, animation);
        spring.setSpace(*kicker);
        spring.setAnimationPlayer(player);
        spring.m_Strength = 0.5f;
        spring.m_Acceleration = 4.0f;
        spring.initialize();
        spring.postInitialize();
    }
    // Members are destroyed in reverse order, so the spring and the player go before the model and
    // animation they were set up with. Keep this declaration order.
    Qe::Fp::Model model;
    Qe::Fp::Animation animation;
    Qe::Fp::Transformable* kicker = nullptr;
    Qe::Fp::Transformable* other = nullptr;
    AnimationPlayer player;
    AnimatedSpring spring;
};

f32 shown(const Qe::Fp::Space& node) { return node.getWorldMatrix().getTranslation().x; }

// The buffer is larger than the state needs; trimming it to the written size lets tests compare
// states byte for byte.
std::vector<u8> saved(const AnimatedSpring& spring) {
    std::vector<u8> bytes(256);
    Physics::StateWriter out(bytes.data(), bytes.size());
    spring.saveState(out);
    EXPECT_TRUE(out.ok());
    bytes.resize(out.size());
    return bytes;
}

// A ball touching the spring's face at rest, and a contact to resolve.
struct Touch {
    // With no restitution or friction, a change in the ball's velocity comes from the spring's
    // push. The normal is world -z, opposite to the rig's x axis. The context and contact hold
    // pointers to this object's own members, so a Touch must not be copied.
    explicit Touch(AnimatedSpring& spring) {
        material.restitution = 0.0f;
        material.staticFriction = material.kineticFriction = 0.0f;
        context.material = &material;
        c.ball = &ball;
        c.body = &spring;
        c.normal = {0.0f, 0.0f, -1.0f};
        c.point = spring.m_Matrix.getTranslation();
    }
    Physics::MaterialProperties material;
    Physics::ContactContext context;
    Physics::Ball ball;
    Physics::Contact c;
};

} // namespace

TEST(AnimatedSpring, TargetAboveJumpsThereAndRests) {
    Rig r;
    r.spring.setTargetPosition(0.5f);
    EXPECT_EQ(r.spring.position(), 0.5f);
    EXPECT_EQ(r.spring.speed(), 0.0f);
    EXPECT_NEAR(shown(*r.kicker), 1.5f, 1e-5f) << "the position drives the animation";
    EXPECT_NEAR(r.spring.m_Matrix.getTranslation().x, 1.5f, 1e-5f) << "the body stands at its space";
    // Time passing must not move a spring that already rests at its target.
    r.spring.process(0.1f);
    EXPECT_EQ(r.spring.position(), 0.5f);
    Touch t(r.spring);
    r.spring.onContact(t.c, t.context);
    EXPECT_EQ(t.ball.m_Velocity.z, 0.0f) << "a resting spring does not push";
}

TEST(AnimatedSpring, TargetBelowIsReachedWithConstantAcceleration) {
    Rig r;
    r.spring.setTargetPosition(0.5f);
    r.spring.setTargetPosition(0.1f);
    EXPECT_EQ(r.spring.position(), 0.5f) << "released, not moved";
    // Under constant acceleration 8 steps cover 0.5 x 4 x 0.4² = 0.32 and 9 cover 0.405, so the
    // 0.4 is passed during the ninth step.
    const f32 dt = 0.05f;
    f32 previous = 0.0f;
    int steps = 0;
    // The step limit ends the loop even if the spring never arrives.
    while (r.spring.travelling() && steps < 100) {
        r.spring.process(dt);
        ++steps;
        // The arriving step is left out because it puts the speed back to 0. Speed counts as
        // positive although the position falls, growing by 4 x 0.05 = 0.2 a step.
        if (r.spring.travelling()) {
            EXPECT_NEAR(r.spring.speed() - previous, 4.0f * dt, 1e-5f) << steps;
            previous = r.spring.speed();
            EXPECT_NEAR(shown(*r.kicker), 3.0f * r.spring.position(), 1e-5f);
        }
    }
    // 0.4 travelled with a = 4: about sqrt(2 x 0.4 / 4) = 0.45 s.
    EXPECT_EQ(steps, 9);
    // The last step would overshoot, so the exact comparison shows that the position is set to the
    // target itself.
    EXPECT_EQ(r.spring.position(), 0.1f);
    EXPECT_EQ(r.spring.speed(), 0.0f);
    EXPECT_NEAR(shown(*r.kicker), 0.3f, 1e-5f);
}

TEST(AnimatedSpring, TravellingSpringPushesTouchingBallsAlongItsXAxis) {
    struct Case {
        int steps;
        f32 ballAlongX;
    };
    // The balls start at rest, moving against the push at -1, or already leaving at 5, faster than
    // the push requires.
    for (const Case k : {Case{1, 0.0f}, Case{3, 0.0f}, Case{3, -1.0f}, Case{3, 5.0f}}) {
        SCOPED_TRACE(k.steps);
        Rig r;
        // A drop of 2 keeps the spring travelling in every case: three steps of 0.1 s cover only
        // about 0.5 x 4 x 0.3² = 0.18.
        r.spring.setTargetPosition(2.0f);
        r.spring.setTargetPosition(0.0f);
        for (int i = 0; i < k.steps; ++i) r.spring.process(0.1f);
        // This is time spent travelling, not distance.
        const f32 travelled = 0.1f * static_cast<f32>(k.steps);
        // Strength times the root of the acceleration times the travel time: after three steps 0.5
        // x 2 x 0.3 = 0.3. It is a lower bound, so the test does not fix the exact push.
        const f32 least = 0.5f * std::sqrt(4.0f) * travelled;
        Touch t(r.spring);
        t.ball.m_Velocity = {0.25f, 0.0f, k.ballAlongX};
        r.spring.onContact(t.c, t.context);
        EXPECT_GE(t.ball.m_Velocity.z, least - 1e-5f);
        EXPECT_GE(t.ball.m_Velocity.z, k.ballAlongX - 1e-5f) << "a faster ball is not slowed";
        EXPECT_NEAR(t.ball.m_Velocity.x, 0.25f, 1e-5f) << "only the x axis of the space is pushed";
    }
}

// The clip and the model come from a package: a player that does not move
// the spring's space, or a spring the binder gave no space, is reported
// once and the spring stays still.
TEST(AnimatedSpring, PostInitializeWithoutAPlayerThatAnimatesItsSpaceLeavesItStill) {
    Rig r;
    AnimatedSpring stray;
    // The rig's animation has a track for the kicker only, so the shared player never moves this
    // node.
    stray.setSpace(*r.other);
    stray.setAnimationPlayer(r.player);
    stray.initialize();
    const Qe::Point3_float before = r.other->getWorldMatrix().getTranslation();
    {
        QeTest::LogCapture errors;
        EXPECT_FALSE(stray.postInitialize());
        EXPECT_EQ(errors.lines.size(), 1u);
    }
    // Raising and then lowering the target would start a bound spring travelling.
    stray.setTargetPosition(1.0f);
    stray.setTargetPosition(0.0f);
    stray.process(0.1f);
    EXPECT_EQ(r.other->getWorldMatrix().getTranslation(), before) << "nothing animates the space";
    AnimatedSpring unbound;
    // This capture stays open over the calls below, so the single line also proves that
    // setTargetPosition() and process() report nothing more.
    QeTest::LogCapture errors;
    EXPECT_FALSE(unbound.postInitialize());
    unbound.setTargetPosition(1.0f);
    unbound.process(0.1f);
    EXPECT_EQ(errors.lines.size(), 1u);
    EXPECT_TRUE(r.spring.postInitialize()) << "a spring its player animates binds";
}

TEST(AnimatedSpring, StateRoundTripsAndBadBlocksFail) {
    Rig r;
    // The state is taken in mid-travel, so position, speed and target all differ from those of a
    // new spring.
    r.spring.setTargetPosition(1.0f);
    r.spring.setTargetPosition(0.25f);
    r.spring.process(0.1f);
    r.spring.process(0.1f);
    const std::vector<u8> bytes = saved(r.spring);
    ASSERT_EQ(bytes.size(), (12u + 6u + 3u) * 4u);

    Rig copy;
    Physics::StateReader in(bytes.data(), bytes.size());
    copy.spring.loadState(in);
    ASSERT_TRUE(in.ok());
    // No process() call comes before these checks: loading alone must restore the state exactly
    // and also move the animated node.
    EXPECT_EQ(saved(copy.spring), bytes);
    EXPECT_EQ(copy.spring.position(), r.spring.position());
    EXPECT_NEAR(shown(*copy.kicker), shown(*r.kicker), 1e-5f);

    Rig fresh;
    const std::vector<u8> before = saved(fresh.spring);
    // Every length from 0 to one byte short must fail without changing the spring, which is why
    // one spring can serve all the rounds.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        Physics::StateReader shortIn(cut.data(), cut.size());
        fresh.spring.loadState(shortIn);
        EXPECT_FALSE(shortIn.ok()) << n;
        EXPECT_EQ(saved(fresh.spring), before) << n;
    }
    // These are the offsets of the last three 4-byte values, 72, 76 and 80 of 84 bytes; each must
    // be rejected on its own.
    for (size_t at : {bytes.size() - 12, bytes.size() - 8, bytes.size() - 4}) {
        std::vector<u8> bad = bytes;
        // Values are stored with the high byte first, so these two bytes make a NaN whatever the
        // other two hold.
        bad[at] = 0x7F, bad[at + 1] = 0xC0;  // not a number
        Physics::StateReader badIn(bad.data(), bad.size());
        fresh.spring.loadState(badIn);
        EXPECT_FALSE(badIn.ok()) << at;
        EXPECT_EQ(saved(fresh.spring), before) << at;
    }
}

TEST(AnimatedSpring, TravelThatWouldOverflowEndsAtTheTarget) {
    Rig r;
    // The largest float is about 3.4e38, so the distance of 6e38 and the speed after two seconds
    // both exceed it. The spring must still stop exactly at its target, not at an infinite or NaN
    // position.
    r.spring.m_Acceleration = 3e38f;
    r.spring.setTargetPosition(3e38f);
    r.spring.setTargetPosition(-3e38f);
    for (int i = 0; i < 3; ++i) r.spring.process(1.0f);
    EXPECT_EQ(r.spring.position(), -3e38f);
    EXPECT_EQ(r.spring.speed(), 0.0f);
}

} }  // namespace QE_TEST_FILE_SCOPE
