// The text and animation renderers: what they hand the render channel,
// their slots, and the reset that puts them back as they were after
// initialisation.
#include "RenderRoad.h"

#include "CTessel/RGX/DotMatrix/DMING_Animation.h"
#include "CTessel/RGX/DotMatrix/DMING_Text.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "LogCapture.h"
#include "dotmatrix_device/DotMatrixMovie.h"

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::RenderRoad;
using DmlTest::utf8;

// The scripts built here hang text and animation renderers on a DMING's render signal, change them
// through named slots and step the road, so that the channel calls them and they draw on the
// device. The result is compared dot for dot with Expected, which makes the same picture with
// plain drawing calls on a device of its own. ResetLogic then has to undo what the slots changed.
// In this script a replicator feeds two texts from one channel; t leaves its clip width open and w
// fixes it at 50.
const char* kRenderers = "ch = DMING()\n"
                         "t = DMING_Text()\nt.msg = \"XX\"\nt.font = font\n"
                         "w = DMING_Text()\nw.msg = \"XX\"\nw.font = font\nw.clipWidth = 50\n"
                         "r = ReplicatorDMING_Interface()\nconnect(ch.render, r.input)\n"
                         "connect(r.Signal1, t.render)\nconnect(r.Signal2, w.render)\n";

// An open clip width follows x: with x at 100 on a display 128 dots wide, t is left with 128 - 100
// = 28. The width given to w in the script stays 50 wherever the text is moved.
TEST_F(RenderRoad, ATextsClipRunsToTheDisplayEdgeUnlessDescribed) {
    ASSERT_TRUE(Build(kRenderers));
    auto* t = Get<DMING_Text>("t");
    auto* w = Get<DMING_Text>("w");
    EXPECT_EQ(t->m_ClipWidth, 128);
    rig.CallInt("t", "setX", 100);
    rig.CallInt("w", "setX", 100);
    EXPECT_EQ(t->m_ClipWidth, 28);
    EXPECT_EQ(std::string(t->m_X.view().data(), size_t(t->m_X.view().length())), "100");
    EXPECT_EQ(w->m_ClipWidth, 50);
    rig.CallInt("t", "setY", 3);
    rig.CallInt("w", "setY", 20);
    // This replaces the 100 set above. The clip starts at the text's own x, so 50 dots from -40
    // leave only columns 0 to 9 of w on the display.
    rig.CallInt("w", "setX", -40);
    rig.Call("ch", "setOn");
    Step(0.1f);
    const TSDotMatrixTextRef layout = DotMatrix::Text(Get<TSFont>("font"), DmlTest::text("XX"));
    // Two blank displays would compare equal as well, so the dots are counted before the
    // comparison.
    EXPECT_GT(LitDots(), 0);
    EXPECT_EQ(Dots(), Expected([&](DotMatrixDevice& d) {
                  d.drawText(*layout.Get(), 100, 3, 100, 3, 28, 32);
                  d.drawText(*layout.Get(), -40, 20, -40, 20, 50, 32);
              }));

    // A reset brings back x "0" and the clip derived from it.
    rig.CallBool("t", "setBlink", true);
    // The slot takes 64 bits but the limit keeps the low 32, so (1 << 32) | 7 arrives as 7.
    rig.CallInt("t", "setRightXLimit", (s64(1) << 32) | 7);
    EXPECT_EQ(t->m_RightXLimit, 7);
    rig.ResetLogic();
    EXPECT_EQ(std::string(t->m_X.view().data(), size_t(t->m_X.view().length())), "0");
    EXPECT_EQ(t->m_ClipWidth, 128);
    EXPECT_FALSE(t->m_Blink);
    EXPECT_EQ(t->m_RightXLimit, 0);
}

// Both texts get the same setText call and differ in their font: t's is marked AllCaps and turns
// "hello" into "HELLO", while u's plain font leaves it alone. The 300 characters check that
// neither the script nor the reset cuts a long message short.
TEST_F(RenderRoad, TextsAreUpperCasedForAnAllCapsFontAndComeBackWholeAfterAReset) {
    const std::string longText(300, 'X');
    ASSERT_TRUE(Build("font.AllCaps = True\n"
                      "t = DMING_Text()\nt.font = font\nt.msg = \"" +
                      longText + "\"\nplain = Font()\nu = DMING_Text()\nu.font = plain\nu.msg = \"ab\"\n"));
    auto* t = Get<DMING_Text>("t");
    EXPECT_EQ(utf8(t->m_Msg), longText);
    rig.CallText("t", "setText", u"hello");
    EXPECT_EQ(utf8(t->m_Msg), "HELLO");
    rig.CallText("u", "setText", u"hello");
    EXPECT_EQ(utf8(Get<DMING_Text>("u")->m_Msg), "hello");
    rig.ResetLogic();
    EXPECT_EQ(utf8(t->m_Msg), longText);  // the snapshot holds it whole
    EXPECT_EQ(utf8(Get<DMING_Text>("u")->m_Msg), "ab");
}

// t is given a font but no msg. The channel is on and calls it, so the blank display comes from
// the empty text and not from a missing render call.
TEST_F(RenderRoad, AnEmptyTextDrawsNothing) {
    ASSERT_TRUE(Build("ch = DMING()\nt = DMING_Text()\nt.font = font\nconnect(ch.render, t.render)\n"));
    rig.Call("ch", "setOn");
    Step(0.1f);
    EXPECT_EQ(LitDots(), 0);
}

TEST_F(RenderRoad, AnAnimationRendererPlaysFromTheStartAndDrawsItsCurrentFrame) {
    movieFrames["a"] = 6;
    ASSERT_TRUE(Build("ch = DMING()\na = DotmatrixAnimation()\na.fps = 10.0\n"
                      "p = DMING_Animation()\np.anim = a\np.x = \"3\"\nconnect(ch.render, p.render)\n"));
    DotMatrixMovie* movie = Get<DotmatrixAnimation>("a")->m_Movie;
    ASSERT_NE(movie, nullptr);
    rig.Call("ch", "setOn");
    // The second round begins with the movie at frame 2, where the first one left it. It shows
    // that play rewinds: without that, two more steps would end at frame 4.
    for (int round = 0; round < 2; ++round) {
        rig.Call("p", "play");
        EXPECT_TRUE(movie->isPlaying());
        EXPECT_EQ(movie->m_Position, 0.0f) << round;
        EXPECT_EQ(Get<DotmatrixAnimation>("a")->m_LockedFrame, -1);
        // Two steps of 0.1 s at 10 frames a second lead from frame 0 to frame 2.
        Steps(0.1f, 2);
        EXPECT_EQ(movie->currentFrame(), 2) << round;
    }
    EXPECT_EQ(Dots(), Expected([&](DotMatrixDevice& d) { d.drawImage(&movie->frame(2), 3, 0, 0, 0, 128, 32); }));
    rig.Call("p", "stop");
    EXPECT_FALSE(movie->isPlaying());
    rig.Call("p", "stop");  // stopped already: nothing
    EXPECT_FALSE(movie->isPlaying());

    // New positions apply to the stopped animation too, at the next render. The expected picture
    // asks the movie for its current frame instead of assuming one, and x = -2 pushes the first
    // two columns off the display.
    rig.CallInt("p", "setX", -2);
    rig.CallInt("p", "setY", 5);
    Step(0.1f);
    EXPECT_EQ(Dots(), Expected([&](DotMatrixDevice& d) {
                  d.drawImage(&movie->frame(movie->currentFrame()), -2, 5, 0, 0, 128, 32);
              }));
    rig.ResetLogic();
    EXPECT_EQ(std::string(Get<DMING_Animation>("p")->m_X.view().data(), 1), "3");
}

TEST_F(RenderRoad, AnAnimationPositionThatIsNoNumberIsReportedOnceAndReadAsZero) {
    movieFrames["a"] = 3;
    ASSERT_TRUE(Build("ch = DMING()\na = DotmatrixAnimation()\n"
                      "p = DMING_Animation()\np.anim = a\np.x = \"left\"\np.y = \"4\"\n"
                      "connect(ch.render, p.render)\n"));
    // The capture starts after Build, so the report counted below is one made while rendering, not
    // while loading.
    QeTest::LogCapture log(Qe::WARNING);
    DotMatrixMovie* movie = Get<DotmatrixAnimation>("a")->m_Movie;
    // The position is set by hand, without play, so that frame 1 is the one to expect; a renderer
    // that fell back to frame 0 would show up.
    movie->m_Position = 1.0f;
    rig.Call("ch", "setOn");
    // Three steps give the renderer repeated chances to report the bad x, yet one line may mention
    // it. The y of "4" is still honoured, so the frame lands at (0, 4).
    Steps(0.01f, 3);
    int reports = 0;
    for (const std::string& line : log.lines) reports += line.find("left") != std::string::npos;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(Dots(), Expected([&](DotMatrixDevice& d) { d.drawImage(&movie->frame(1), 0, 4, 0, 0, 128, 32); }));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
