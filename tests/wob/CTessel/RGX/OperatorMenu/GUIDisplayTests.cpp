// The operator menu's drawing: where TextAt places a line for each kind of
// position word, what it answers, blinking and scrolling, the fixed copies
// of words and texts, and an animation's frame.
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "rig/MenuRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

Qe::PureUcs2 view(const std::u16string& s) { return Qe::PureUcs2(reinterpret_cast<const u16*>(s.data()), int(s.size())); }

// A running menu whose display the test draws on directly.
struct Display {
    Display() : rig("top = GUIMenu()\nconnect(om.Childs, top.parent)\nanim = DotmatrixAnimation()\n") {
        rig.Open();
        rig.Device().clearPresentBuffer(0);
    }
    int TextAt(const char* h, const char* v, const std::u16string& text, bool blink = false, float minX = 0.0f,
               bool blinkOn = true) {
        rig.Device().clearPresentBuffer(0);
        GUIDisplay display(&rig.Menu(), blinkOn);
        return display.TextAt(Qe::PureString(h), Qe::PureString(v), view(text), blink, minX);
    }
    MenuRig rig;
};

TEST(TextAt, PositionWordsPlaceTheLine) {
    const std::u16string w40 = u"aaaaaaaa";  // 8 glyphs of advance 5
    const std::u16string w30 = u"AAAAAA";
    struct Case {
        const char* h;
        const char* v;
        std::u16string text;
        float minX;
        int x, y;
        int answer;
    };
    const Case cases[] = {
        {"C", "0", w40, 0.0f, 43, 0, 86},
        {"c", "t", w40, 0.0f, 43, 0, 86},
        {"R", "24", w30, 0.0f, 96, 24, 129},
        {"r", "b", w30, 0.0f, 96, 25, 129},
        {"L", "C", w30, 0.0f, 0, 13, 33},
        {"L", "U", w30, 0.0f, 0, 0, 33},
        {"L", "D", w30, 0.0f, 0, 25, 33},
        {"12", "12", w30, 0.0f, 12, 12, 45},
        {"-5", "0", w30, 0.0f, 0, 0, 33},
        {"2.6", "3.4", w30, 0.0f, 3, 3, 36},
        // Any other word across is 0; a word cut at 16 characters.
        {"Q", "0", w30, 0.0f, 0, 0, 33},
        {"inf", "0", w30, 0.0f, 0, 0, 33},
        {"00000000000000012", "0", w30, 0.0f, 1, 0, 34},
        // The minimum x counts for "C" and "R" only.
        {"C", "0", w30, 60.0f, 60, 0, 93},
        {"12", "0", w30, 60.0f, 12, 0, 45},
    };
    Display d;
    for (const Case& c : cases) {
        const int answer = d.TextAt(c.h, c.v, c.text, false, c.minX);
        EXPECT_EQ(answer, c.answer) << c.h << " " << c.v;
        EXPECT_EQ(d.rig.Dots(), d.rig.Expected({{c.text, c.x, c.y}})) << c.h << " " << c.v;
    }
}

TEST(TextAt, WordsOutsideTheRangeDrawNothingAndConvertNothingOutOfRange) {
    Display d;
    const std::vector<u8> blank = d.rig.Expected({});
    struct Case {
        const char* h;
        const char* v;
        int answer;
    };
    const Case cases[] = {
        {"0", "Q", 33},           // an unknown word down: not drawn, the same answer
        {"0", "1e30", 33},        // far below
        {"0", "-1e30", 33},       // far above
        {"1e30", "0", 1048576},   // far right: held, not converted out of range
        {"3e38", "nan", 1048576},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.TextAt(c.h, c.v, u"AAAAAA"), c.answer) << c.h << " " << c.v;
        EXPECT_EQ(d.rig.Dots(), blank) << c.h << " " << c.v;
    }
}

TEST(TextAt, BlinkingAndScrolling) {
    Display d;
    const std::u16string fits = u"abc";
    const std::u16string wide(30, u'A');  // 150 dots
    // A blinking text that fits shows only in the blink-on phase; one that
    // scrolls always shows.
    d.TextAt("L", "0", fits, true, 0.0f, false);
    EXPECT_EQ(d.rig.Dots(), d.rig.Expected({}));
    d.TextAt("L", "0", fits, true, 0.0f, true);
    EXPECT_EQ(d.rig.Dots(), d.rig.Expected({{fits, 0, 0}}));
    // The scroll: at its start at tick 0, shifted by the overflow at 120,
    // and back at 240.
    struct Case {
        int ticks;
        const char* h;
        float minX;
        int x;
        int clipX;
    };
    const Case cases[] = {
        {0, "L", 0.0f, 0, 0},      {120, "L", 0.0f, -23, 0}, {240, "L", 0.0f, 0, 0},
        {60, "L", 0.0f, -11, 0},   {0, "R", 100.0f, 100, 100}, {120, "R", 100.0f, 96, 100},
    };
    for (const Case& c : cases) {
        d.rig.Menu().m_Ticks = c.ticks;
        const std::u16string& text = c.minX > 0.0f ? std::u16string(u"AAAAAA") : wide;
        const int answer = d.TextAt(c.h, "0", text, true, c.minX, false);
        EXPECT_EQ(answer, c.minX > 0.0f ? 133 : 153) << c.ticks << " " << c.h;
        EXPECT_EQ(d.rig.Dots(), d.rig.Expected({{text, c.x, 0, c.clipX}})) << c.ticks << " " << c.h;
    }
}

TEST(TextAt, TextsAreCutAt1024Characters) {
    Display d;
    const std::u16string longer(1500, u'A');
    const std::u16string cut(1024, u'A');
    EXPECT_EQ(d.TextAt("L", "0", longer), d.rig.Width(cut) + 3);
    EXPECT_EQ(d.rig.Width(cut), 5120);
}

TEST(DisaplyAnim, TheCurrentFrameAndWhetherItPlays) {
    Display d;
    DotmatrixAnimation* anim = d.rig.Animation("anim", 6);
    ASSERT_NE(anim->m_Movie, nullptr);
    DotMatrixMovie& movie = *anim->m_Movie;
    DotMatrixDevice& device = d.rig.Device();
    auto frameDots = [&](int frame) {
        device.clearPresentBuffer(0);
        device.drawImage(&movie.frame(frame), 0, 0, 0, 0, 128, 32);
        return d.rig.Dots();
    };
    auto shown = [&](bool& playing) {
        device.clearPresentBuffer(0);
        GUIDisplay display(&d.rig.Menu(), true);
        playing = display.DisaplyAnim(anim);
        return d.rig.Dots();
    };
    ASSERT_NE(frameDots(3), frameDots(4));
    movie.playForward(0);
    movie.m_Position = 3.7f;
    bool playing = false;
    EXPECT_EQ(shown(playing), frameDots(3));
    EXPECT_TRUE(playing);
    movie.stop();
    EXPECT_EQ(shown(playing), frameDots(3));
    EXPECT_FALSE(playing);
    movie.m_Position = 40.0f;  // past the end: the last frame
    EXPECT_EQ(shown(playing), frameDots(5));
    GUIDisplay display(&d.rig.Menu(), true);
    EXPECT_FALSE(display.DisaplyAnim(nullptr));
}

} }  // namespace QE_TEST_FILE_SCOPE
