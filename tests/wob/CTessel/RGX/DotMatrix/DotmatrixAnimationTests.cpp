// Dot-matrix animations: play lengths, the loop values written into the
// movie at each start, the frame index and the sound cue.
#include "DotMatrixLogicFixture.h"

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using AnimationTest = DmlTest::LogicTest;

// With a loop count set, the length is ((stop - start + 1) x count + (frames - start)) / fps;
// ReInit writes the window held to the last frame, 23.
TEST_F(AnimationTest, PlayLengthsAndLoopWindows) {
    struct Case {
        const char* name;
        // Handed to makeAnimation, as the length is checked as soon as that returns; null keeps
        // the defaults.
        void (*setUp)(DotmatrixAnimation&);
        f32 length;
        int loopStart, loopEnd, loops;  // written by ReInit
    };
    // "held" adds half a second, which at 12 fps is 6 loops of frame 23 alone.
    const Case cases[] = {
        {"plain", nullptr, 2.0f, 0, 0, 0},
        {"held", [](DotmatrixAnimation& a) { a.m_MoreLength = 0.5f; }, 2.5f, 23, 23, 6},
        {"window",
         [](DotmatrixAnimation& a) {
             // Frames 4 to 7 make 4 frames, 3 times over, plus the 20 from frame 4 on: 32 / 12
             // seconds.
             a.m_LoopStart = 4;
             a.m_LoopStop = 7;
             a.m_LoopCount = 3;
         },
         (4.0f * 3.0f + 20.0f) / 12.0f, 4, 7, 3},
        {"forever", [](DotmatrixAnimation& a) { a.m_LoopCount = -1; }, 100000000.0f, 0, 0, -1},
        {"countOnly", [](DotmatrixAnimation& a) { a.m_LoopCount = 3; }, (1.0f * 3.0f + 24.0f) / 12.0f, 0, 0, 3},
        {"lastFrame",
         [](DotmatrixAnimation& a) {
             // The -1 counts as 24 in the length, (23 + 22) / 12 = 3.75 seconds, but reaches the
             // movie as index 23.
             a.m_LoopStart = 2;
             a.m_LoopStop = -1;  // the last frame
             a.m_LoopCount = 1;
         },
         f32((24 - 2 + 1) * 1 + (24 - 2)) / 12.0f, 2, 23, 1},
        {"pastTheEnd",
         [](DotmatrixAnimation& a) {
             // The length takes 30 and 40 as given, (22 - 6) / 12 seconds; the movie gets 23 for
             // both.
             a.m_LoopStart = 30;
             a.m_LoopStop = 40;
             a.m_LoopCount = 2;
         },
         f32((40 - 30 + 1) * 2 + (24 - 30)) / 12.0f, 23, 23, 2},
    };
    for (const Case& c : cases) {
        DotmatrixAnimation* anim = makeAnimation(c.name, 24, 12.0f, c.setUp);
        ASSERT_NE(anim->m_Movie, nullptr);
        EXPECT_EQ(anim->m_FrameCount, 24) << c.name;
        EXPECT_FLOAT_EQ(anim->m_PlayLength, c.length) << c.name;
        // Must be checked before ReInit, which turns the 0 into -1.
        EXPECT_EQ(anim->m_LockedFrame, 0) << c.name;
        anim->ReInit();
        EXPECT_EQ(anim->m_LockedFrame, -1) << c.name;
        EXPECT_EQ(anim->m_Movie->m_LoopStart, c.loopStart) << c.name;
        EXPECT_EQ(anim->m_Movie->m_LoopEnd, c.loopEnd) << c.name;
        EXPECT_EQ(anim->m_Movie->m_LoopsRemaining, c.loops) << c.name;
    }
}

TEST_F(AnimationTest, AMovieWithoutFramesHasNoLengthAndPlaysNothing) {
    DotmatrixAnimation* anim = makeAnimation("empty", 0, 12.0f);
    EXPECT_EQ(anim->m_PlayLength, 0.0f);
    anim->ReInit();
    EXPECT_EQ(anim->FrameIndex(), 0);
    // Frames divided by a zero rate would not be finite, so the length is 0 instead.
    DotmatrixAnimation* zero = makeAnimation("zeroFps", 24, 0.0f);
    EXPECT_EQ(zero->m_PlayLength, 0.0f);
}

TEST_F(AnimationTest, FrameIndexAndSoundCue) {
    DotmatrixAnimation* anim = makeAnimation("cue", 24, 12.0f);
    DotMatrixMovie& movie = *anim->m_Movie;
    // Fractions are dropped, a position past the end stays on frame 23, and NAN, which has no
    // valid integer value, gives 0.
    for (auto [position, index] : {std::pair{0.0f, 0}, std::pair{0.7f, 0}, std::pair{1.0f, 1}, std::pair{6.9f, 6},
                                   std::pair{23.5f, 23}, std::pair{40.0f, 23}, std::pair{NAN, 0}}) {
        movie.m_Position = position;
        EXPECT_EQ(anim->FrameIndex(), index) << position;
    }
    // The cue is sound_delay_idx x baseFps / fps + 0.5, truncated.
    struct Cue {
        f32 baseFps, fps;
        s64 delay;
        int frame;
    };
    // For example 10 x 15 / 30 + 0.5 = 5.5 gives frame 5; with the rates swapped, 20.5 gives 20.
    for (const Cue& c : {Cue{12, 12, 6, 6}, Cue{15, 30, 10, 5}, Cue{30, 15, 10, 20}, Cue{15, 15, 10, 10}}) {
        anim->m_BaseFps = c.baseFps;
        anim->m_Fps = c.fps;
        anim->m_SoundDelayIdx = c.delay;
        EXPECT_EQ(anim->CueFrame(), c.frame) << c.baseFps << "/" << c.fps;
    }
}

TEST_F(AnimationTest, ChannelsAreListedOnce) {
    DotmatrixAnimation* anim = makeAnimation("listed", 2, 12.0f);
    // Made-up addresses serve as identities only, so adding and removing must not follow the
    // pointers.
    auto* a = reinterpret_cast<DMInterfaceBase*>(0x10);
    auto* b = reinterpret_cast<DMInterfaceBase*>(0x20);
    anim->AddDMI(a);
    anim->AddDMI(b);
    anim->AddDMI(a);
    ASSERT_EQ(anim->m_Interfaces.count, 2);
    // One removal is enough because the second add of the same channel left no duplicate.
    anim->RemoveDMI(a);
    ASSERT_EQ(anim->m_Interfaces.count, 1);
    EXPECT_EQ(anim->m_Interfaces[0], b);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
