// The clip player (runs, loops, turning round into the opposite clip), the
// model animation (runs towards a target, cut translations) and the movie's
// animation node.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/GUIModelAnimation.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQEMovieNodes.h"
#include "qe/Model.h"
#include "qe/Space.h"
#include "qe/Stream.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The fixture's model and clips, loaded by hand: the dummy's x is the
// player's time in seconds (clip a 0-1 s, clip b 1-2 s).
class ClipPlayerTest : public testing::Test {
protected:
    // The strings are named locals because the streams are given pointers into their buffers for
    // the load. Both clips must be found before the player is set up, and a failed ASSERT here
    // makes gtest skip the test body, so tests can rely on valid indices.
    void SetUp() override
    {
        const std::string model = GUITest::MovieModelFile();
        Qe::MemoryInputStream modelIn(model.data(), static_cast<int>(model.size()));
        ASSERT_TRUE(m_Model.loadWithHeader("ui.qem", modelIn, nullptr, nullptr));
        const std::string clips = GUITest::MovieClipFile();
        Qe::MemoryInputStream clipIn(clips.data(), static_cast<int>(clips.size()));
        ASSERT_TRUE(m_Animation.loadableLoad("ui.qea", clipIn, nullptr));
        a = m_Animation.findClipIndexByName("a");
        b = m_Animation.findClipIndexByName("b");
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        player.Init(m_Model, &m_Animation);
    }
    // Element 12 is the x translation of the world matrix, so checking it shows that the pose was
    // applied to the model, not just that the clock moved.
    float Pose() { return m_Model.findSpaceByName("dummy")->getWorldMatrix()[12]; }

    Qe::Fp::Model m_Model;
    Qe::Fp::Animation m_Animation;
    cGameGUIQEAnim player;
    int a = -1, b = -1;
};

TEST_F(ClipPlayerTest, AnActivatedClipShowsItsFirstPoseAndWaitsForItsOwner)
{
    player.ActivateClip(b);
    EXPECT_NEAR(Pose(), 1.0f, 1e-5f);
    player.Update(0.3f);
    EXPECT_NEAR(player.GetTime(), 1.0f, 1e-6f) << "not playing: it never advances";
    player.m_Playing = true;
    player.Update(0.3f);
    EXPECT_NEAR(Pose(), 1.3f, 1e-5f);
    // 1.3 + 0.8 would be 2.1; the time is clamped to the end at 2.0, and the clip index drops to
    // -1.
    player.Update(0.8f);
    EXPECT_FALSE(player.m_Playing);
    EXPECT_TRUE(player.m_Finished);
    EXPECT_EQ(player.GetClip(), -1);
    EXPECT_FLOAT_EQ(player.GetTime(), 2.0f) << "stops exactly on the end";

    // Backward runs start at the clip's end: 1.0 - 0.25 = 0.75, and the next 1.0 would reach
    // -0.25, which is clamped to 0. The reverse flag is cleared with the finish.
    player.ActivateClipReverted(a);
    player.m_Playing = true;
    EXPECT_NEAR(Pose(), 1.0f, 1e-5f);
    player.Update(0.25f);
    EXPECT_NEAR(Pose(), 0.75f, 1e-5f);
    player.Update(1.0f);
    EXPECT_FALSE(player.m_Reverse) << "a finished backward run";
    EXPECT_FLOAT_EQ(player.GetTime(), 0.0f);
}

TEST_F(ClipPlayerTest, ALoopCarriesItsOvershootIntoTheNextLap)
{
    player.ActivateClip(a);
    player.m_Loop = player.m_Playing = true;
    player.Update(0.9f);
    // 0.9 + 0.12 = 1.02, which is 0.02 past the end of a, so the new lap starts at 0.02 rather
    // than 0.
    player.Update(0.12f);
    EXPECT_NEAR(player.GetTime(), 0.02f, 1e-5f);
    EXPECT_NEAR(Pose(), 0.02f, 1e-5f);
    EXPECT_TRUE(player.m_Playing);

    // m_Loop and m_Playing survive the activation. From 2.0 the time falls to 1.1 and then 0.98,
    // which is 0.02 below b's start, so it wraps to 2.0 - 0.02 = 1.98.
    player.ActivateClipReverted(b);
    player.Update(0.9f);
    player.Update(0.12f);
    EXPECT_NEAR(player.GetTime(), 1.98f, 1e-5f) << "backward: from the end again";
}

TEST_F(ClipPlayerTest, InvertingContinuesTheOtherClipAtTheMirroredPoint)
{
    struct Case {
        const char* what;
        float played;     // of clip a before the turn
        float expected;   // time in clip b after it
    } cases[] = {{"halfway", 0.5f, 1.5f}, {"a third", 0.3f, 1.7f}, {"at the very start", 0.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player.ActivateClip(a);
        player.m_Playing = true;
        player.Update(c.played);
        // b plays forward from the mirrored point, so its time is its end minus what a has played:
        // 2.0 - 0.3 = 1.7. Turning at 0 lands on b's very end, and the clip still counts as
        // playing.
        player.InvertClip(a, b);
        EXPECT_NEAR(player.GetTime(), c.expected, 1e-5f);
        EXPECT_EQ(player.GetClip(), b);
        EXPECT_TRUE(player.m_Playing);
        EXPECT_FALSE(player.m_Reverse);
    }
    // Not running a: b starts from its start.
    player.m_Playing = false;
    // b is the current clip and idle, so there is no point to mirror; the call also starts
    // playback itself.
    player.InvertClip(a, b);
    EXPECT_NEAR(player.GetTime(), 1.0f, 1e-5f);
    EXPECT_TRUE(player.m_Playing);
}

TEST_F(ClipPlayerTest, InvertingOneClipTurnsItRoundWhereItIs)
{
    player.ActivateClip(a);
    player.m_Playing = true;
    player.Update(0.4f);
    player.InvertClip(a);
    EXPECT_TRUE(player.m_Reverse);
    EXPECT_NEAR(player.GetTime(), 0.4f, 1e-6f) << "from where it was";
    player.Update(0.1f);
    EXPECT_NEAR(Pose(), 0.3f, 1e-5f);
    // Inverting is no toggle: a second call keeps the direction, so the time goes on falling from
    // 0.3 to 0.2.
    player.InvertClip(a);
    EXPECT_TRUE(player.m_Reverse) << "already backward: stays backward";
    player.Update(0.1f);
    EXPECT_NEAR(Pose(), 0.2f, 1e-5f);

    player.m_Playing = false;
    player.InvertClip(b);
    EXPECT_NEAR(player.GetTime(), 2.0f, 1e-6f) << "idle: backward from its end";
    EXPECT_TRUE(player.m_Playing);
    player.ActivateClip(7);  // no such clip: nothing
    EXPECT_EQ(player.GetClip(), b);
}

class ModelAnimationTest : public GUITest::MovieFixture {};

TEST_F(ModelAnimationTest, PlayToRunsTowardsTheTargetFromEitherSideAndStopsOnIt)
{
    // Inner hangs on Root's dummy, which rests at x = 1 before a clip moves it. Inner's world x is
    // therefore 1 plus its offset.
    auto movie = Load("anim.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "  Inner = { Class = cGUIQEModelNode File = ui.qem PosDummy = dummy } }\n");
    movie->Show();
    auto* inner = static_cast<cGUIQEModelNode*>(movie->GetRoot()->GetNode("Root.Inner"));
    Qe::Matrix_float end = Qe::Matrix_float::identity;
    end[12] = 1;
    cGUIBasicModelAnimation animation;
    // The run blends from identity to x = 1, so the offset's x equals the position.
    animation.Init(Qe::Matrix_float::identity, end);
    animation.SetTarget(movie, inner);
    animation.Seek(0.75f);
    // The speed's sign comes from where the target lies: 0.25 is below 0.75, so 2 becomes -2.
    animation.PlayTo(0.25f, 2);
    EXPECT_FLOAT_EQ(animation.GetSpeed(), -2);
    EXPECT_TRUE(animation.IsPlaying());
    animation.Update(0.1f);
    EXPECT_NEAR(animation.GetPosition(), 0.55f, 1e-6f);
    animation.Update(0.0000001f);  // too small to count
    EXPECT_NEAR(animation.GetPosition(), 0.55f, 1e-6f);
    // 0.55 - 0.4 = 0.15 passes the target, so the position is held at 0.25 and the run ends.
    animation.Update(0.2f);
    EXPECT_FLOAT_EQ(animation.GetPosition(), 0.25f);
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_FLOAT_EQ(inner->GetOffsetMatrix()[12], 0.25f) << "Seek_(0.25) applied";
    EXPECT_FLOAT_EQ(inner->GetModel()->root->getWorldMatrix()[12], 1.25f) << "and the model placed at once";

    animation.PlayTo(0.5f, 2);
    EXPECT_FLOAT_EQ(animation.GetSpeed(), 2);
    EXPECT_FLOAT_EQ(animation.GetMax(), 0.5f);
    animation.Update(1);
    EXPECT_FLOAT_EQ(animation.GetPosition(), 0.5f);

    animation.Play(-1, 0.2f, 0.9f, true);
    EXPECT_FLOAT_EQ(animation.GetMin(), 0.9f) << "a backward run takes its bounds the other way round";
    EXPECT_FLOAT_EQ(animation.GetPosition(), 0.2f);
    animation.Reset();
    EXPECT_FALSE(animation.GetTarget().IsValid());
    animation.Seek(0.5f);  // no target: nothing
    movie->Hide();
}

TEST_F(ModelAnimationTest, TranslationsAreCutToHundredthsTowardsZero)
{
    Qe::Matrix_float end = Qe::Matrix_float::identity;
    end[12] = 0.129f;
    end[13] = -0.129f;
    end[14] = 0.5f;
    cGUIBasicModelAnimation animation;
    animation.Init(Qe::Matrix_float::identity, end);
    Qe::Matrix_float out;
    animation.Seek_(1, out);
    // Rounding would give 0.13 here, and flooring would turn -0.129 into -0.13; cutting towards
    // zero gives 0.12 and -0.12.
    EXPECT_FLOAT_EQ(out[12], 0.12f);
    EXPECT_FLOAT_EQ(out[13], -0.12f);
    EXPECT_FLOAT_EQ(out[14], 0.5f);
}

TEST_F(ModelAnimationTest, AnimationNodesLoopFromShowOrWaitAtTheirFirstPose)
{
    auto movie = Load("loop.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "  Loop = { Class = cGUIQEAnimNode File = ui.qea AutoLoop = 1 TimeCorrection = 0.5 }\n"
                                  "}\n");
    auto still = Load("still.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                   "  Still = { Class = cGUIQEAnimNode File = ui.qea }\n"
                                   "}\n");
    auto clip = Load("clip.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                 "  Clip = { Class = cGUIQEAnimNode File = ui.qea AutoLoop = 1 ClipIndex = 1 }\n"
                                 "}\n");
    for (auto* m : {&movie, &still, &clip}) (*m)->Show();
    cGUIQEMovieNodeOwner loopModel, stillModel, clipModel, stillAnim;
    loopModel.Set(movie, "Root");
    stillModel.Set(still, "Root");
    clipModel.Set(clip, "Root");
    stillAnim.Set(still, "Root.Still");
    auto dummyX = [](const cGUIQEMovieNodeOwner& h) { return h.AsModel()->findSpaceByName("dummy")->getWorldMatrix()[12]; };
    EXPECT_NEAR(dummyX(stillModel), 0.0f, 1e-5f) << "posed at time 0 (the file says 1)";
    EXPECT_NEAR(dummyX(clipModel), 1.0f, 1e-5f) << "clip 1 starts at 1 s";
    // 2.5 s in all. The loop at half speed reaches 1.25; clip 1 lasts 1 s, so it runs two laps and
    // a half and ends at 1.5; the node without AutoLoop stays at 0.
    for (int i = 0; i < 5; ++i)
        for (auto* m : {&movie, &still, &clip}) (*m)->Process(0.5f);
    EXPECT_NEAR(dummyX(loopModel), 1.25f, 1e-4f) << "the whole 2 s animation at half speed";
    EXPECT_NEAR(dummyX(stillModel), 0.0f, 1e-5f);
    EXPECT_NEAR(dummyX(clipModel), 1.5f, 1e-4f) << "looping inside clip 1";

    // Code plays a clip through the handle.
    ASSERT_NE(stillAnim.AsAnim(), nullptr);
    // The node is idle, so clip 1 starts from its beginning at 1 s, and the call sets it playing:
    // one frame of 0.25 gives 1.25.
    stillAnim.AsAnim()->InvertClip(0, 1);
    still->Process(0.25f);
    EXPECT_NEAR(dummyX(stillModel), 1.25f, 1e-4f);

    // The handle still yields the node after Hide; what goes is its playback and its binding to
    // the model.
    for (auto* m : {&movie, &still, &clip}) (*m)->Hide();
    EXPECT_FALSE(stillAnim.AsAnim()->m_Playing);
    EXPECT_FALSE(stillAnim.AsAnim()->IsBound()) << "the model went back to its pool";
}

TEST_F(ModelAnimationTest, AnAnimationWhoseTargetIsNoAncestorsModelPlaysNothing)
{
    // other.qem is present and holds the fixture's model, so Anim stays idle because its target
    // names no model above it, not because that file is absent.
    files.add("gui/gfx/other.qem", GUITest::MovieModelFile());
    // Must exist before the load to catch what it logs. The check below asks for at least one line
    // and does not tell which node it came from.
    QeTest::LogCapture log(Qe::WARNING);
    auto movie = Load("target.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                    "  Anim = { Class = cGUIQEAnimNode File = ui.qea Target = other.qem AutoLoop = 1 }\n"
                                    "  Lost = { Class = cGUIQEAnimNode File = missing.qea AutoLoop = 1 }\n"
                                    "}\n");
    movie->Show();
    movie->Process(0.5f);
    cGUIQEMovieNodeOwner anim, lost;
    anim.Set(movie, "Root.Anim");
    lost.Set(movie, "Root.Lost");
    EXPECT_FALSE(anim.AsAnim()->m_Playing);
    EXPECT_FALSE(lost.AsAnim()->m_Playing);
    EXPECT_FALSE(log.lines.empty());
    movie->Hide();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
