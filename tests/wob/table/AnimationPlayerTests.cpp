// Animation players: starting, ending and holding clips, playing backwards,
// clip end poses, cross-fades, ball players and the saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RuntimeFixtures.h"
#include "physics/Ball.h"
#include "table/AnimationPlayer.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace RuntimeTest;

namespace {

// One node "flap" whose x runs from 0 at frame 0 to 9 at frame 90 (30
// frames a second): x = 3 x time. Clips: "open" 0-1 s, "close" 1-2 s,
// "turn" 2-3 s.
QeAnim::Animation flapAnimation(uint32_t channelType = QeAnim::Linear_float) {
    QeAnim::Animation a;
    a.length = 90;
    a.framesPerSecond = 30;
    a.clips = {{"open", 0, 30}, {"close", 30, 60}, {"turn", 60, 90}};
    // The two key kinds differ in width: a Linear_float key here holds time and value, a
    // MaxTcb_float key holds five more numbers after them, all zero. Frames 0 and 90 carry the
    // values 0 and 9 in both.
    if (channelType == QeAnim::MaxTcb_float)
        a.nodes.push_back(bound(0, 0, keyed(channelType, {{0, 0, 0, 0, 0, 0, 0}, {90, 9, 0, 0, 0, 0, 0}})));
    else
        a.nodes.push_back(bound(0, 0, keyed(channelType, {{0, 0}, {90, 9}})));
    return a;
}

// Gives each test a model with one node, the loaded flap animation and a player initialized on
// both. The player is declared last, so it is destroyed before the model and the animation it was
// given.
struct Rig {
    explicit Rig(uint32_t channelType = QeAnim::Linear_float) {
        flap = addNode(model, "flap");
        load(flapAnimation(channelType), animation);
        player.initialize(model, animation);
    }
    Qe::Fp::Model model;
    Qe::Fp::Animation animation;
    Qe::Fp::Transformable* flap = nullptr;
    AnimationPlayer player;
};

// Turns a player's whole state into bytes, so that two players, or one player before and after a
// call, can be compared with a single equality. The buffer is larger than the block and is cut to
// the size written.
std::vector<u8> saved(const AnimationPlayer& player) {
    std::vector<u8> bytes(256);
    Physics::StateWriter out(bytes.data(), bytes.size());
    player.saveState(out);
    EXPECT_TRUE(out.ok());
    bytes.resize(out.size());
    return bytes;
}

} // namespace

TEST(AnimationPlayer, PlayClipStartsPlayingWithTheNextStamp) {
    Rig r;
    // gtimeStamp is static and so shared by all players. Setting it here keeps the result
    // independent of tests that ran earlier: the first playClip takes 41 and leaves 42, which the
    // second one takes.
    AnimationPlayer::gtimeStamp = 41;
    ASSERT_TRUE(r.player.playClip(1));
    EXPECT_TRUE(r.player.m_Playing);
    EXPECT_EQ(r.player.m_CurrentClip, 1);
    EXPECT_EQ(r.player.m_FinishedClip, -1);
    EXPECT_EQ(r.player.m_Stamp, 41);
    EXPECT_EQ(AnimationPlayer::gtimeStamp, 42);
    // Clip 1 begins at frame 30, and 30 / 30 frames a second is 1 s, where x is 3. No process call
    // is needed for that pose to reach the node.
    EXPECT_FLOAT_EQ(r.player.m_Time, 1.0f);
    EXPECT_NEAR(x(*r.flap), 3.0f, 1e-5f) << "the start pose shows at once";
    r.player.playClip(0);
    EXPECT_EQ(r.player.m_Stamp, 42);
}

TEST(AnimationPlayer, StopsAtTheClipEndInEitherDirectionAndHolds) {
    struct Case {
        const char* what;
        f32 speed;
        f32 startTime, endTime;
        f32 xAfterHalf;
    };
    // The halfway values follow from start + speed x 0.5 s. Forwards gives 1.5 s and backwards 2 -
    // 0.5 = 1.5 s, both x = 4.5; at double speed the player is already at 2 s, the clip end, with
    // x = 6.
    const Case cases[] = {
        {"forwards", 1.0f, 1.0f, 2.0f, 4.5f},
        {"backwards starts at the end", -1.0f, 2.0f, 1.0f, 4.5f},
        {"twice as fast", 2.0f, 1.0f, 2.0f, 6.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Rig r;
        // The speed has to be set before playClip, because its sign decides which end of the clip
        // the player starts from.
        r.player.m_Speed = k.speed;
        r.player.playClip(1);
        EXPECT_FLOAT_EQ(r.player.m_Time, k.startTime);
        r.player.process(0.5f);
        EXPECT_NEAR(x(*r.flap), k.xAfterHalf, 1e-4f);
        r.player.process(0.5f);
        // At speed 1 or -1 the two half seconds land exactly on the clip end. This extra step
        // would carry the time past it, so the checks below do not depend on whether merely
        // reaching the end already counts as finished.
        r.player.process(0.25f);
        EXPECT_FALSE(r.player.m_Playing);
        EXPECT_EQ(r.player.m_FinishedClip, 1);
        EXPECT_FLOAT_EQ(r.player.m_Time, k.endTime) << "the time is held at the end";
        EXPECT_NEAR(x(*r.flap), 3.0f * k.endTime, 1e-4f);
        r.player.process(0.5f);
        EXPECT_FLOAT_EQ(r.player.m_Time, k.endTime) << "a stopped player stays";
    }
}

TEST(AnimationPlayer, LoopRunsRoundInsteadOfStopping) {
    Rig r;
    r.player.playClip(0);
    // A negative end takes away the stop that playClip set for the clip, which leaves the loop
    // range in charge. The time would reach 0.75 + 0.5 = 1.25 s; less the loop length of 1 s that
    // is 0.25 s.
    r.player.m_End = -1.0f;
    r.player.m_LoopStart = 0.0f;
    r.player.m_LoopEnd = 1.0f;
    r.player.process(0.75f);
    r.player.process(0.5f);
    EXPECT_TRUE(r.player.m_Playing);
    EXPECT_NEAR(r.player.m_Time, 0.25f, 1e-5f);
}

TEST(AnimationPlayer, ClipPlayedShowsTheEndPoseAndLeavesPlayingAlone) {
    for (bool playing : {false, true}) {
        Rig r;
        r.player.playClip(0);
        // The flag is forced to both values after playClip, so the test shows that clipPlayed
        // neither starts nor stops the player. Clip 2 ends at frame 90, hence x = 9.
        r.player.m_Playing = playing;
        ASSERT_TRUE(r.player.clipPlayed(2));
        EXPECT_EQ(r.player.m_CurrentClip, 2);
        EXPECT_EQ(r.player.m_FinishedClip, 2);
        EXPECT_EQ(r.player.m_Playing, playing);
        EXPECT_NEAR(x(*r.flap), 9.0f, 1e-5f);
    }
}

TEST(AnimationPlayer, CrossFadeBlendsLinearlyFromTheOldPose) {
    Rig r;
    r.player.playClip(0);
    r.player.process(0.5f);
    ASSERT_NEAR(x(*r.flap), 1.5f, 1e-5f);
    // The fade takes 0.5 s while the new clip already runs from 2 s. After 0.25 s the blend is
    // 0.75 + 3.375 = 4.125; after 0.5 s the clip stands at 2.5 s and shows 7.5 unblended.
    ASSERT_TRUE(r.player.playClip(2, 0.5f));
    EXPECT_NEAR(x(*r.flap), 1.5f, 1e-4f) << "the fade starts from the pose shown";
    r.player.process(0.25f);
    // Halfway: the old pose 1.5 and the new one at 2.25 s (6.75) weigh alike.
    EXPECT_NEAR(x(*r.flap), 0.5f * 1.5f + 0.5f * 6.75f, 1e-4f);
    r.player.process(0.25f);
    EXPECT_NEAR(x(*r.flap), 7.5f, 1e-4f) << "after the fade only the new clip shows";
    EXPECT_EQ(r.player.m_BlendRate, 0.0f);
}

TEST(AnimationPlayer, ClipThatCannotCaptureStatesSwitchesAtOnce) {
    // Two rigs with the same TCB curve are compared, so no expected curve value has to be worked
    // out. The faded one first plays into clip 0, which gives it an old pose that would show in
    // the result if a blend took place.
    Rig faded(QeAnim::MaxTcb_float), direct(QeAnim::MaxTcb_float);
    faded.player.playClip(0);
    faded.player.process(0.5f);
    ASSERT_TRUE(faded.player.playClip(2, 0.5f));
    direct.player.playClip(2);
    EXPECT_FLOAT_EQ(x(*faded.flap), x(*direct.flap));
    faded.player.process(0.25f);
    direct.player.process(0.25f);
    EXPECT_FLOAT_EQ(x(*faded.flap), x(*direct.flap));
}

TEST(AnimationPlayer, UnknownClipsPlayNothing) {
    Rig r;
    r.player.playClip(1);
    r.player.process(0.25f);
    EXPECT_EQ(r.player.clipIndex("turn"), 2);
    EXPECT_EQ(r.player.clipIndex("missing"), -1);
    // The values lie just below the valid range 0 to 2, just above it, and far above it, where an
    // index multiplied by 4 would wrap round in 32 bits.
    for (int c : {-1, 3, 1 << 30}) {
        EXPECT_FALSE(r.player.playClip(c));
        EXPECT_FALSE(r.player.playClip(c, 0.5f));
        EXPECT_FALSE(r.player.clipPlayed(c));
    }
    // A refused request must leave the running clip untouched: still clip 1, at 1 + 0.25 s.
    EXPECT_EQ(r.player.m_CurrentClip, 1);
    EXPECT_FLOAT_EQ(r.player.m_Time, 1.25f);
}

TEST(AnimationPlayer, ResetStopsEverything) {
    Rig r;
    // A speed other than 1 is needed here to show that reset puts the speed back as well as the
    // clips.
    r.player.m_Speed = -2.0f;
    r.player.playClip(1);
    r.player.process(0.1f);
    r.player.reset();
    EXPECT_FALSE(r.player.m_Playing);
    EXPECT_EQ(r.player.m_CurrentClip, -1);
    EXPECT_EQ(r.player.m_FinishedClip, -1);
    EXPECT_EQ(r.player.m_Speed, 1.0f);
}

TEST(AnimationPlayer, BallPlayerCarriesItsBallAndHandsItBack) {
    Qe::Fp::Model model;
    Qe::Fp::Transformable* lift = addNode(model, "lift");
    Qe::Fp::Animation animation;
    load(flapAnimation(), animation);
    AnimationPlayer player;
    player.initialize(model, animation);
    Physics::Ball ball;
    // Position and velocity start at values the animation never produces, so the checks below can
    // only pass if the player overwrites them.
    ball.m_Position = {5.0f, 5.0f, 5.0f};
    ball.m_Velocity = {1.0f, 1.0f, 1.0f};
    player.bindBall(ball, *lift);

    player.playClip(0);
    EXPECT_FALSE(ball.m_Active) << "out of gravity and collisions while carried";
    EXPECT_NEAR(ball.m_Position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ball.m_Position.y, 0.0f, 1e-5f);
    player.process(0.5f);
    EXPECT_NEAR(ball.m_Position.x, 1.5f, 1e-5f);
    // The velocity is the distance moved divided by the step: 1.5 / 0.5 s = 3.
    EXPECT_NEAR(ball.m_Velocity.x, 3.0f, 1e-4f) << "the motion of the space is the ball's velocity";
    EXPECT_NEAR(ball.m_Velocity.y, 0.0f, 1e-5f);
    // The step would lead to 1.25 s but the clip ends at 1 s, so x moves only from 1.5 to 3.
    // Divided by the full 0.75 s this gives the velocity 2 checked below, not the curve's slope of
    // 3.
    player.process(0.75f);
    EXPECT_FALSE(player.m_Playing);
    EXPECT_TRUE(ball.m_Active) << "handed back at the clip end";
    EXPECT_NEAR(ball.m_Position.x, 3.0f, 1e-5f);
    EXPECT_NEAR(ball.m_Velocity.x, 2.0f, 1e-4f) << "leaves with the last motion";

    // A ball that was out of play stays out of play afterwards.
    ball.m_Active = false;
    player.playClip(1);
    // One step longer than the whole clip carries and releases the ball within a single call.
    player.process(2.0f);
    EXPECT_FALSE(ball.m_Active);
}

TEST(AnimationPlayer, StateRoundTripsAndBadBlocksFail) {
    Rig r;
    r.player.m_Speed = 0.5f;
    r.player.playClip(1);
    r.player.process(0.5f);
    r.player.m_LoopStart = 1.0f;
    r.player.m_LoopEnd = 1.75f;
    const std::vector<u8> bytes = saved(r.player);
    // One byte for the playing flag and eight values of four bytes make 33. A change to the saved
    // fields changes this size and the offsets in the damage table below.
    ASSERT_EQ(bytes.size(), 33u);

    Rig copy;
    Physics::StateReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(copy.player.loadState(in));
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(saved(copy.player), bytes);
    EXPECT_TRUE(copy.player.m_Playing);
    EXPECT_NEAR(x(*copy.flap), x(*r.flap), 1e-5f) << "the loaded pose shows";

    Rig fresh;
    const std::vector<u8> before = saved(fresh.player);
    // Each shorter length from 0 to 32 bytes must be refused, and the player must save the same
    // bytes as before. Loading is therefore all or nothing: a block that ends early may not leave
    // its first fields behind.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        Physics::StateReader shortIn(cut.data(), cut.size());
        EXPECT_FALSE(fresh.player.loadState(shortIn)) << n;
        EXPECT_EQ(saved(fresh.player), before) << n;
    }
    // One way to spoil a good block: the bytes in `with` replace those starting at offset `at`.
    struct Damage {
        const char* what;
        size_t at;
        std::vector<u8> with;
    };
    // Values are stored with the high byte first: 0x7FC00000 is a NaN and 0x7F800000 is infinity.
    // Clip 3 is the first index past the three clips, and -2 is the first below -1, which stands
    // for no clip.
    const Damage damages[] = {
        {"playing flag 2", 0, {2}},
        {"time not a number", 1, {0x7F, 0xC0, 0, 0}},
        {"speed infinite", 21, {0x7F, 0x80, 0, 0}},
        {"current clip beyond the animation", 25, {0, 0, 0, 3}},
        {"finished clip -2", 29, {0xFF, 0xFF, 0xFF, 0xFE}},
    };
    for (const Damage& d : damages) {
        std::vector<u8> bad = bytes;
        std::copy(d.with.begin(), d.with.end(), bad.begin() + static_cast<long>(d.at));
        Physics::StateReader badIn(bad.data(), bad.size());
        EXPECT_FALSE(fresh.player.loadState(badIn)) << d.what;
        EXPECT_EQ(saved(fresh.player), before) << d.what;
    }
}

TEST(AnimationPlayer, TimeThatWouldOverflowHolds) {
    Rig r;
    r.player.playClip(0);
    r.player.m_End = -1.0f;
    // The largest float is about 3.4e38. One step of 1 s gives 3e38, which still fits, but a
    // second would give 6e38 and so infinity. The end is disabled above so that the clip end does
    // not stop the player first.
    r.player.m_Speed = 3e38f;
    for (int i = 0; i < 4; ++i) r.player.process(1.0f);
    EXPECT_TRUE(std::isfinite(r.player.m_Time));
    EXPECT_TRUE(r.player.m_Playing);
}

} }  // namespace QE_TEST_FILE_SCOPE
