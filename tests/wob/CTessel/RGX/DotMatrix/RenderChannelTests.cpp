// The render-signal channel: off until switched on, its priority, its
// blink phase, and the three drawing operations its renderers call while
// `render` is delivered (texts placed by numbers and words, blinking and
// swinging; animation frames), checked against the device's own drawing.
#include "RenderRoad.h"

#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "dotmatrix_device/DotMatrixMovie.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::RenderFresh;
using DmlTest::RenderRoad;
using Lines = std::vector<std::string>;

// "WXXXXXXXX" is 40 dots wide, "XXXXXXX" 21; every text of the road's font
// is 9 dots high (7 and its border).
const char* k40 = "WXXXXXXXX";
// The widths come from 3 dots for each 'X' and 16 for 'W': 16 + 8 * 3 = 40 and 7 * 3 = 21.
const char* k21 = "XXXXXXX";

// Setting Run in the script does not switch a channel on; setOn does. Priority is the owner's plus
// the delta, 100 + 3 = 103, and a channel with neither has 0.
TEST_F(RenderRoad, AChannelStartsOffAndTakesItsPriorityFromOwnerAndDelta) {
    ASSERT_TRUE(Build("mode = ResourceOwner()\nmode.priority = 100\n"
                      "plain = DMING()\nplain.Run = True\n"
                      "owned = DMING()\nowned.Owner = mode\nowned.priorityDelta = 3\n"));
    auto* plain = Get<DMING>("plain");
    EXPECT_FALSE(plain->GetRun());
    EXPECT_EQ(root->GetList().GetCount(), 0);
    EXPECT_EQ(plain->GetPriority(), 0);  // no default priority without owner and delta
    EXPECT_EQ(Get<DMING>("owned")->GetPriority(), 103);
    // The spy records each delivery of `render`, so the empty record after a step proves that a
    // channel that is off is not asked to draw.
    Spy("plain", "render", "drawn");
    Step(0.1f);
    EXPECT_EQ(Take(), Lines{});

    rig.StepLogic(0.5f);
    rig.Call("plain", "setOn");
    const f32 first = plain->m_StartTime;
    rig.StepLogic(0.25f);
    // A second setOn restarts the channel's time, here 0.25 s later, but must not register it
    // again, or it would be drawn twice in one walk.
    rig.Call("plain", "setOn");
    EXPECT_EQ(root->GetList().GetCount(), 1);  // one registration
    EXPECT_FLOAT_EQ(plain->m_StartTime - first, 0.25f);
    root->Process();
    EXPECT_EQ(Take(), Lines{"drawn"});

    rig.Call("plain", "setOff");
    EXPECT_EQ(root->GetList().GetCount(), 0);
    rig.Call("owned", "setOn");
    rig.ResetLogic();
    // A reset switches the channel off and clears its start time, while owner and delta, and so
    // the priority of 103, are kept.
    root->Reset();
    EXPECT_FALSE(Get<DMING>("owned")->GetRun());
    EXPECT_EQ(Get<DMING>("owned")->GetPriority(), 103);
    EXPECT_EQ(Get<DMING>("owned")->m_StartTime, 0.0f);
}

// The walk goes from high to low priority, 20 before 10. With stopProcess off the higher channel
// draws and the walk continues, and the lower one, reached last, counts as the shown interface.
// Once it is on, the lower channel is not called at all.
TEST_F(RenderRoad, AChannelThatDoesNotStopTheWalkLetsTheNextDraw) {
    ASSERT_TRUE(Build("hi = DMING()\nhi.priorityDelta = 20\nhi.stopProcess = False\n"
                      "lo = DMING()\nlo.priorityDelta = 10\n"));
    Spy("hi", "render", "hi");
    Spy("lo", "render", "lo");
    rig.Call("hi", "setOn");
    rig.Call("lo", "setOn");
    Step(0.1f);
    EXPECT_EQ(Take(), (Lines{"hi", "lo"}));
    EXPECT_EQ(root->GetShownInterface(), Get<DMING>("lo"));
    rig.CallBool("hi", "setStopProcess", true);
    Step(0.1f);
    EXPECT_EQ(Take(), Lines{"hi"});
}

// The answer is the column after the text plus one: left + width + 1, for example 88 + 40 + 1 =
// 129. It is the same when an unknown y word places nothing, so a renderer can go on from it
// either way.
TEST_F(RenderRoad, TextAtPlacesByNumberOrWord) {
    struct Case {
        const char* x;
        const char* y;
        const char* text;
        int clipWidth;
        int rightLimit;
        int left;  // INT_MIN: nothing shows
        int top;
    };
    // Needs a value outside the usable range, because 0 and negative coordinates are real
    // positions in this table.
    const int none = std::numeric_limits<int>::min();
    // "R" gives 128 - 40 = 88, and a right limit of 100 raises it to 100. "C" in a clip of 60
    // gives (60 - 21) / 2 = 19.5, cut to 19. "D" gives 32 - 9 = 23. Upper and lower case mean the
    // same.
    const Case cases[] = {
        {"R", "0", k40, 128, 0, 88, 0},
        {"r", "0", k40, 128, 100, 100, 0},   // raised to the right limit
        {"C", "0", k21, 60, 0, 19, 0},       // centred in the clip, not the display
        {"c", "0", k21, 60, 30, 30, 0},
        {"L", "0", k21, 128, 0, 0, 0},
        {"Z", "0", k21, 128, 0, 0, 0},       // any other word: 0
        {"-5", "0", k21, 128, 0, -5, 0},     // a number stays as it is
        {"7", "D", k21, 60, 0, 7, 23},
        {"7", "b", k21, 60, 0, 7, 23},
        {"7", "t", k21, 60, 0, 7, 0},
        {"7", "12", k21, 60, 0, 7, 12},
        {"7", "Q", k21, 60, 0, 7, none},     // a y word that places nothing
        // Placement texts are looked at up to 16 characters.
        {"CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", "0", k21, 60, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new road for each case, so no channel or dots of the case before can affect the
        // comparison.
        RenderFresh road;
        ASSERT_TRUE(road.Build("ch = DMING()\n"));
        int answer = 0;
        // The drawing is done inside the handler because the channel's operations are meant to run
        // while `render` is delivered. The answer is carried out by reference.
        road.Spy("ch", "render", "text", [&](DMING& channel) {
            answer = channel.TextAt(TSStr(c.x), TSStr(c.y), DmlTest::text(c.text), road.Get<TSFont>("font"), false,
                                    c.clipWidth, 32, c.rightLimit, 1.0f);
        });
        road.rig.Call("ch", "setOn");
        road.Step(0.1f);
        const int width = int(std::string(c.text).size()) == 9 ? 40 : 21;
        EXPECT_EQ(answer, c.left + width + 1) << c.x << " " << c.y;
        const std::vector<u8> expected =
            c.top == none ? RenderRoad::Expected([](DotMatrixDevice&) {})
                          : road.ExpectedText(c.text, c.left, c.top, c.left, c.top, c.clipWidth, 32);
        EXPECT_EQ(road.Dots(), expected) << c.x << " " << c.y;
    }
}

// The phase changes every ten displays, starting dark: display 9 is dark, 10 to 19 are lit, 25 is
// dark again and 35 lit. The checks at 9, 10 and 19 hold the edges of the first lit stretch.
TEST_F(RenderRoad, ABlinkingTextShowsTenDisplaysInTwenty) {
    ASSERT_TRUE(Build("ch = DMING()\n"));
    Spy("ch", "render", "text", [&](DMING& channel) {
        channel.TextAt(TSStr("0"), TSStr("0"), DmlTest::text(k21), Get<TSFont>("font"), true, 60, 32, 0, 1.0f);
    });
    rig.Call("ch", "setOn");
    const struct {
        int display;
        bool shown;
    } checks[] = {{9, false}, {10, true}, {19, true}, {25, false}, {35, true}, {45, false}};
    int displays = 0;
    for (const auto& check : checks) {
        // The count carries on from one check to the next, so the display numbers in the table
        // must rise.
        while (displays < check.display) {
            Step(0.01f);
            ++displays;
        }
        EXPECT_EQ(LitDots() > 0, check.shown) << check.display;
        EXPECT_EQ(Get<DMING>("ch")->GetBlinkPhase(), check.shown) << check.display;
    }
}

// The text may shift by 40 - 30 = 10 dots. With a scroll time of 2 s it reaches the far end by
// 0.85 s, rests there past 1 s, is back by 1.85 s and repeats, so 2.85 s matches 0.85 s. The blink
// flag is set as well, yet the text is expected from the first display on.
TEST_F(RenderRoad, ATextWiderThanItsClipSwingsWithItsScrollTime) {
    // 40 dots in a 30-dot clip: the offset runs from 0 to 10 and back.
    const struct {
        f32 scrollTime;
        std::vector<std::pair<f32, int>> offsets;  // (time since setOn, offset)
    } cases[] = {
        {2.0f, {{0.1f, 0}, {0.18f, 0}, {0.85f, 10}, {1.0f, 10}, {1.15f, 10}, {1.85f, 0}, {2.85f, 10}}},
        // No period that is a positive number: it does not swing.
        {0.0f, {{0.85f, 0}, {1.15f, 0}}},
        {-1.0f, {{0.85f, 0}}},
        {std::numeric_limits<f32>::quiet_NaN(), {{0.85f, 0}}},
    };
    for (const auto& c : cases) {
        RenderFresh road;
        ASSERT_TRUE(road.Build("ch = DMING()\n"));
        road.Spy("ch", "render", "text", [&](DMING& channel) {
            channel.TextAt(TSStr("4"), TSStr("2"), DmlTest::text(k40), road.Get<TSFont>("font"), true, 30, 32, 0,
                           c.scrollTime);
        });
        road.rig.Call("ch", "setOn");
        f32 now = 0.0f;
        for (const auto& [at, offset] : c.offsets) {
            // The table holds times since setOn while Step takes a duration, so the time already
            // passed is subtracted.
            road.Step(at - now);
            now = at;
            // The clip stays at column 4 and the text moves left beneath it, starting at 4 -
            // offset.
            EXPECT_EQ(road.Dots(), road.ExpectedText(k40, 4 - offset, 2, 4, 2, 30, 32))
                << "scroll time " << c.scrollTime << " at " << at;
        }
    }
}

// The position is cut to a whole frame, 0.9 giving frame 0, and held at the last one, so 7.5 shows
// frame 2 of three. The answer tells whether the movie is playing, not whether something was
// drawn.
TEST_F(RenderRoad, DrawAnimXYDrawsTheFrameUnderThePosition) {
    // Set before Build, since the frame count must be known when the script creates the animation.
    movieFrames["a"] = 3;
    ASSERT_TRUE(Build("ch = DMING()\na = DotmatrixAnimation()\n"));
    DotMatrixMovie* movie = Get<DotmatrixAnimation>("a")->m_Movie;
    ASSERT_NE(movie, nullptr);
    // Starts as true so that the false expected below has to come from the call itself.
    bool playing = true;
    Spy("ch", "render", "anim",
        [&](DMING& channel) { playing = channel.DrawAnimXY(Get<DotmatrixAnimation>("a"), 2, -1); });
    rig.Call("ch", "setOn");
    const struct {
        f32 position;
        int frame;
    } cases[] = {{0.9f, 0}, {1.0f, 1}, {2.0f, 2}, {7.5f, 2}};
    for (const auto& c : cases) {
        // The position is set by hand and the root is processed directly, without a step of the
        // clock, so the frame drawn is the one chosen here.
        movie->m_Position = c.position;
        root->Process();
        EXPECT_EQ(Dots(), Expected([&](DotMatrixDevice& d) { d.drawImage(&movie->frame(c.frame), 2, -1, 0, 0, 128, 32); }))
            << c.position;
        EXPECT_FALSE(playing);
    }
    movie->playForward(0);
    root->Process();
    EXPECT_TRUE(playing);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
