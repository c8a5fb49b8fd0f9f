// The manual animation controller: what it answers about an animation, how
// it restarts it, and a held frame that every channel showing the
// animation keeps until it is released or the animation starts again.
#include "DotMatrixRoad.h"

#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "dotmatrix_device/DotMatrixMovie.h"

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::RoadTest;
using Lines = std::vector<std::string>;

// At 10 frames per second a step of 0.1 seconds moves the animation by one frame, which the frame
// numbers below rely on. The controller idle has no animation on purpose.
const char* kControlled = "ch = DMInterface()\na = DotmatrixAnimation()\na.fps = 10.0\n"
                          "e = Event()\ne.animation = a\ne.OnlyShowIfAvailable = False\n"
                          "mc = DotmatrixAnimationManualController()\nmc.anim = a\n"
                          "idle = DotmatrixAnimationManualController()\n";

TEST_F(RoadTest, TheControllerAnswersFrameCountPositionAndPlaying) {
    // The length is set before Build, which creates the movie.
    movieFrames["a"] = 30;
    ASSERT_TRUE(Build(kControlled));
    DotMatrixMovie* movie = Get<DotmatrixAnimation>("a")->m_Movie;
    ASSERT_NE(movie, nullptr);
    rig.WatchAll("mc");
    rig.WatchAll("idle");
    for (const char* slot : {"getNumFrames", "getCurrFrameIdx", "isRolls", "play"}) rig.Call("mc", slot);
    // A position between frames is cut down, not rounded: 0.7 is still frame 0.
    movie->m_Position = 0.7f;
    rig.Call("mc", "getCurrFrameIdx");
    rig.CallInt("mc", "playAt", 12);
    rig.Call("mc", "isRolls");
    rig.Call("mc", "getCurrFrameIdx");
    // A position past the end is held to the last frame, so 31 of 30 frames answers 29.
    movie->m_Position = 31.0f;
    rig.Call("mc", "getCurrFrameIdx");
    // Without an animation nothing answers.
    for (const char* slot : {"getNumFrames", "getCurrFrameIdx", "isRolls", "stop", "Reset",
                             "lockCurrentFrame_onCurrentDMI", "unLockCurrentFrame_onCurrentDMI"})
        rig.Call("idle", slot);
    rig.CallInt("idle", "playAt", 3);
    rig.CallInt("idle", "lockFrame_onCurrentDMI", 3);
    EXPECT_EQ(rig.TakeLines(), (Lines{"mc.numFrames(30)", "mc.curFrameIdx(0)", "mc.rolls(false)", "mc.curFrameIdx(0)",
                                      "mc.rolls(true)", "mc.curFrameIdx(12)", "mc.curFrameIdx(29)"}));
    rig.Call("mc", "stop");
    EXPECT_FALSE(movie->isPlaying());
    // The movie is started again so that the Reset below has a playing state to preserve.
    rig.CallInt("mc", "playAt", 4);
    rig.Call("mc", "Reset");  // rewinds, playing state as it was
    EXPECT_EQ(movie->m_Position, 0.0f);
    EXPECT_TRUE(movie->isPlaying());
}

TEST_F(RoadTest, AHeldFrameStaysOnEveryChannelUntilReleasedOrRestarted) {
    movieFrames["a"] = 30;
    ASSERT_TRUE(Build(std::string(kControlled) + "ch2 = DMInterface()\n"));
    auto* anim = Get<DotmatrixAnimation>("a");
    DotMatrixMovie* movie = anim->m_Movie;
    // The event puts the animation on the channel; the steps then advance it before the hold.
    Channel("ch")->CallEvent("e", TSUcs2());
    Steps(0.1f, 2);
    rig.CallInt("mc", "lockFrame_onCurrentDMI", 5);
    // Without the hold four steps would move the movie four frames on.
    for (int i = 0; i < 4; ++i) {
        Step(0.1f);
        EXPECT_EQ(movie->currentFrame(), 5) << i;
    }
    rig.Call("mc", "unLockCurrentFrame_onCurrentDMI");
    Steps(0.1f, 2);
    // Once released, the movie runs on from the held frame.
    EXPECT_GT(movie->currentFrame(), 5);
    rig.Call("mc", "lockCurrentFrame_onCurrentDMI");
    // Holding the current frame stores its number here, and -1 stands for no hold.
    const int held = anim->m_LockedFrame;
    Steps(0.1f, 3);
    EXPECT_EQ(movie->currentFrame(), held);
    rig.CallInt("mc", "playAt", 0);  // a start releases the hold
    EXPECT_EQ(anim->m_LockedFrame, -1);
    Steps(0.1f, 3);
    // Three steps from frame 0 end at frame 3, so the earlier hold leaves no trace.
    EXPECT_EQ(movie->currentFrame(), 3);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
