// The scrollable text: when a text scrolls, dragging it within its ends,
// coasting after the release, held buttons, a touch cancelling a button
// scroll, and its scroll-bar source.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/Components/ScrollableTextComponent.h"
#include "GUI/RenderableTextObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::sTouchEventData;

// `lines` words, each too long to share a line of the 4-unit box; lines
// are 0.4 high at size 40 in a box 1 high.
std::u16string Lines(int lines)
{
    // Lines(10) is ten words of 15 letters, each with a space after it to wrap at: ten lines of
    // 0.4, a text 4 high and so 3 more than the box shows.
    std::u16string text;
    for (int i = 0; i < lines; ++i) text += u"aaaaaaaaaaaaaaa ";
    return text;
}

// Text and scroll area share one rectangle, so a touch on the box is a touch on the text. The
// component has no group, so the tests send its updates and button events themselves.
class ScrollableTextComponentTest : public GUITest::MovieFixture {
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        movie = Load("long.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                 "  Long = { Class = cGUIQEGroupNode\n"
                                 "    Text = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont\n"
                                 "      FontSize = 40 VAlign = 2 }\n"
                                 "    ScrollArea = { Class = cGUIQERectangleAreaNode Rectangle = box } }\n"
                                 "}\n");
        movie->Show();
        cScrollableTextComponent::sDescriptor d;
        d.nextButton = 4;
        d.prevButton = 7;
        d.buttonSpeed = 2;
        text = std::make_unique<cScrollableTextComponent>(nullptr, movie, Qe::PureString("Root.Long"), d, 1);
        text->PostInitialize();
        text->Activate();
        // Touches come in through this handler, while button events are passed straight to the
        // component by Held.
        text->AddTo(&handler);
    }
    void Set(const std::u16string& s) { text->SetText(Qe::PureUcs2(s.c_str()), 0, 0); }
    void Held(int button)
    {
        // Stands for one frame of a held button. It has to be sent again before each Update, as an
        // update without it ends the button scroll.
        GUI::sButtonEventData e = GUITest::ButtonEvent(button, GUI::sButtonEventData::Held);
        text->OnButtonEvent(e);
    }

    Qe::SharedPointer<cGUIQEMovie> movie;
    std::unique_ptr<cScrollableTextComponent> text;
    GUI::cGUITouchHandler handler;
};

TEST_F(ScrollableTextComponentTest, OnlyATextHigherThanItsBoxScrolls)
{
    // Two lines are 0.8 high and fit the box of 1. A text that can't scroll reports the middle
    // position and an empty range.
    Set(Lines(2));
    EXPECT_FALSE(text->IsScrollable());
    EXPECT_FLOAT_EQ(text->ScrollBar_GetScrollPos(), 0.5f);
    EXPECT_FLOAT_EQ(text->ScrollBar_GetScrollRangeSize(), 0.0f);
    EXPECT_FALSE(text->GetScrollBarTarget()->IsEnabled());
    // The 0.2 left over is split above and below, which puts the text about 0.1 down; a
    // top-aligned one would be at 0.
    const float centred = text->GetTextNode().AsText()->GetTextInfo().y;
    EXPECT_GT(centred, 0.05f) << "kept centred";

    // Ten lines are 4 high, which leaves 3 to scroll. Such a text starts at its top, since
    // centring would hide the first lines.
    Set(Lines(10));
    ASSERT_TRUE(text->IsScrollable());
    EXPECT_NEAR(text->GetMaxOffset(), 3.0f, 0.02f);
    EXPECT_NEAR(text->GetTextNode().AsText()->GetTextInfo().y, 0.0f, 1e-4f) << "top-aligned";
    EXPECT_FLOAT_EQ(text->ScrollBar_GetScrollPos(), 0.0f);
    EXPECT_NEAR(text->ScrollBar_GetScrollRangeSize(), 4.0f, 0.02f);
    // Half of the way is an offset of about 1.5, and reading the position back must give the same
    // half.
    text->GetScrollBarTarget()->SetScrollPos(0.5f);
    EXPECT_NEAR(text->GetTextOffset(), 0.5f * text->GetMaxOffset(), 1e-4f);
    EXPECT_NEAR(text->ScrollBar_GetScrollPos(), 0.5f, 1e-4f);
}

TEST_F(ScrollableTextComponentTest, DragStopsAtTheEndsAndCoastsAfterTheRelease)
{
    Set(Lines(10));
    const float max = text->GetMaxOffset();
    GUITest::RayFrame(handler, sTouchEventData::Begin, 0, 0, 0);
    text->Update(0.1f);
    EXPECT_EQ(text->GetMode(), cScrollableTextComponent::ModeDrag);
    // The finger moves up by 0.5 and the text follows one to one.
    GUITest::RayFrame(handler, sTouchEventData::Move, 4, 0, 0.5f);
    text->Update(0.1f);
    EXPECT_NEAR(text->GetTextOffset(), 0.5f, 1e-4f);
    GUITest::RayFrame(handler, sTouchEventData::Move, 4, 0, 20);
    text->Update(0.1f);
    EXPECT_NEAR(text->GetTextOffset(), max, 1e-4f) << "stops at the end";
    // This moves 60 down from an offset held at 3, so the text stops at 0. The part beyond an end
    // is not remembered, so the small move that follows counts from 0 at once.
    GUITest::RayFrame(handler, sTouchEventData::Move, 4, 0, -40);
    text->Update(0.1f);
    EXPECT_NEAR(text->GetTextOffset(), 0.0f, 1e-4f) << "stops at the start";

    // A last move of 0.3 up, then the release: it coasts on at 0.3 x 33
    // and slows at 30 units/s² to a stop.
    GUITest::RayFrame(handler, sTouchEventData::Move, 4, 0, -39.7f);
    text->Update(0.01f);
    GUITest::RayFrame(handler, sTouchEventData::End, 9, 0, -39.7f);
    float last = text->GetTextOffset();
    // At 9.9 units a second and a braking of 30 the text stops after 0.33 s, about 33 steps; 200
    // only keep a scroller that never stops from hanging the test.
    int steps = 0;
    for (; steps < 200 && text->GetMode() != cScrollableTextComponent::ModeIdle; ++steps) {
        text->Update(0.01f);
        // A coasting text may slow down but never run back; the slack is for rounding.
        EXPECT_GE(text->GetTextOffset(), last - 1e-5f);
        last = text->GetTextOffset();
    }
    EXPECT_LT(steps, 200);
    // 9.9² / 60 = 1.63 beyond the 0.3 it had.
    EXPECT_NEAR(text->GetTextOffset(), 0.3f + 9.9f * 9.9f / 60, 0.15f);
    EXPECT_EQ(text->GetScroller().m_Velocity, 0.0f);
}

TEST_F(ScrollableTextComponentTest, HeldButtonsScrollOntoTheEndAndATouchCancelsThem)
{
    Set(Lines(10));
    const float max = text->GetMaxOffset();
    GUI::sButtonEventData press = GUITest::ButtonEvent(4);
    EXPECT_FALSE(text->OnButtonEvent(press)) << "only held events scroll";
    Held(4);
    EXPECT_EQ(text->GetMode(), cScrollableTextComponent::ModeButton);
    float speed = 0;
    // Three units at a speed of 2 need about 1.5 s plus the time to speed up and brake; 400 steps
    // are 4 s.
    for (int i = 0; i < 400 && text->GetTextOffset() < max; ++i) {
        Held(4);
        text->Update(0.01f);
        // Keeps the peak, since the speed is down again by the time the text reaches its end.
        speed = std::max(speed, text->GetScroller().m_Velocity);
    }
    EXPECT_FLOAT_EQ(text->GetTextOffset(), max) << "braked onto the end";
    EXPECT_NEAR(speed, 2.0f, 1e-3f) << "never faster than the button speed";
    text->Update(0.01f);  // no held event: the button scroll stops
    // Only leaving the button mode is asked for, not which mode follows.
    EXPECT_NE(text->GetMode(), cScrollableTextComponent::ModeButton);

    // Back up with the previous button; a touch takes over as a drag.
    for (int i = 0; i < 10; ++i) {
        Held(7);
        text->Update(0.01f);
    }
    EXPECT_LT(text->GetTextOffset(), max);
    EXPECT_EQ(text->GetMode(), cScrollableTextComponent::ModeButton);
    // Touch and held button arrive before the same update, and the drag wins.
    GUITest::RayFrame(handler, sTouchEventData::Begin, 0, 0, 0);
    Held(7);
    text->Update(0.01f);
    EXPECT_EQ(text->GetMode(), cScrollableTextComponent::ModeDrag);
    GUI::sButtonEventData held = GUITest::ButtonEvent(7, GUI::sButtonEventData::Held);
    EXPECT_FALSE(text->OnButtonEvent(held)) << "no button scroll while dragging";
}

} }  // namespace QE_TEST_FILE_SCOPE
