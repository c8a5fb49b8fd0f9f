// Sliders: the held pad slide and its commit, drags with a margin, a drag
// taking over a pad slide, the wheel and its delayed commit, clamping, the
// disabled slider, and the menu set's thumb.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "GUI/GUIInput.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/Components/Slider.h"
#include "qe/Model.h"
#include "qe/Space.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Events = MenuRig::ComponentEvents;

// Feeds pad, touch, wheel and direct value changes to two slider classes and checks value, state
// and events. Slider builds a slider, brings it to rest and empties the recorder; Press, Drag and
// Release then go through the touch handler, and Frame lets the slider act on what it was sent. In
// the recorder kind 4 is a change of value and kind 5 a commit. Held buttons and drags take effect
// at the next Frame, while a wheel turn changes the value at once.
class SliderTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        group.SetListener(GUI::cGUIComponentGroup::Listener::create<Events, &Events::OnComponentEvent>(&events));
        movie = Movie("sliders.cfg", MenuRig::ButtonNode("S0", MenuRig::SliderChildren()));
    }

    // Gives back a slider that is bound, active and idle. The margin goes in through the
    // descriptor, so it has to be known before the slider is built.
    cGUISlider& Slider(float margin = 0)
    {
        cGUISlider::sDescriptor descriptor;
        descriptor.margin = margin;
        auto* slider = new cGUISlider(&group, movie, Qe::PureString("Root.S0"), descriptor, 0, -1.0f);
        slider->Initialize();
        slider->PostInitialize();
        // Without this the handler would not know the slider, and Press, Drag and Release would
        // reach nothing.
        slider->AddTo(&touches);
        group.Activate();
        // The limit of 20 frames ends the wait even if the slider does not become idle. Events
        // raised on the way are dropped afterwards, so the tests count from zero.
        for (int i = 0; i < 20 && slider->GetSliderState() != cGUISlider::Idle; ++i) Frame();
        events.seen.clear();
        return *slider;
    }
    void Frame(float dt = 0.02f)
    {
        movie->Process(dt);
        group.Update(dt);
    }
    static GUI::sButtonEventData Held(int button)
    {
        GUI::sButtonEventData event;
        event.button = button;
        // The type sets a held button apart from a plain press, which a slider consumes without
        // moving.
        event.type = GUI::sButtonEventData::Held;
        return event;
    }
    // A touch straight down on the slide area at (x, y) of its 2 x 1 rectangle.
    template <class E>
    static E At(int kind, float x, float y, int id = 3)
    {
        E e;
        e.touchId = id;
        e.kind = kind;
        e.flags = 1;  // the ray is set
        e.rayOrigin[0] = x;
        e.rayOrigin[1] = y;
        e.rayOrigin[2] = 10;
        e.rayDirection[2] = -20;
        return e;
    }
    // Touches down at normalised height `v` (0 the lower edge) and starts
    // following it.
    // Through the touch handler, which offers touches only to enabled
    // receivers.
    void Press(float v, int id = 3)
    {
        // The area is 1 high and centred on 0, so v - 0.5 turns a height from 0 to 1 into a y from
        // -0.5 to 0.5; v = 0.95 gives y = 0.45.
        GUI::sTouchEventData down = At<GUI::sTouchEventData>(GUI::sTouchEventData::Begin, 0, v - 0.5f, id);
        touches.OnTouch(down);
        // The begin event only puts the touch on the slider; the gesture of kind 0 with the same
        // id starts the drag.
        GUI::sGestureData start = At<GUI::sGestureData>(0, 0, v - 0.5f, id);
        touches.OnGesture(start);
    }
    void Drag(float x, float y, int kind = 3)
    {
        GUI::sGestureData move = At<GUI::sGestureData>(kind, x, y);
        touches.OnGesture(move);
    }
    void Release()
    {
        // Kind 9 ends the drag. It carries the default id 3, so it ends only a Press made with
        // that id.
        GUI::sGestureData end = At<GUI::sGestureData>(9, 0, 0);
        touches.OnGesture(end);
    }

    GUI::cGUIComponentGroup group;
    GUI::cGUITouchHandler touches;
    Events events;
    Qe::SharedPointer<cGUIQEMovie> movie;
};

TEST_F(SliderTest, AHeldIncreaseRaisesFourEachFrameStopsAtOneAndCommitsOnceOnRelease)
{
    cGUISlider& s = Slider();
    s.SetValue(0.95f);
    EXPECT_EQ(events.Count(4), 0) << "SetValue raises nothing";
    // Starting 0.05 below the top, eight held frames reach the end. The value stops at 1, yet kind
    // 4 is still raised once per held frame.
    for (int frame = 1; frame <= 8; ++frame) {
        GUI::sButtonEventData held = Held(5);
        EXPECT_TRUE(s.OnButtonEvent(held));
        Frame();
        EXPECT_EQ(events.Count(4), frame);
        EXPECT_EQ(events.Count(5), 0);
    }
    EXPECT_FLOAT_EQ(s.GetValue(), 1.0f);
    const cGameGUIQEAnim* scroll = s.m_ScrollAnim.AsAnim();
    EXPECT_FLOAT_EQ(scroll->GetTime(), 3.0f) << "the whole scroll clip spans the range";
    // A hold lasts only as long as it is sent again each frame. These frames bring no held event,
    // so the slide ends and commits, and the second one shows that it commits just once.
    Frame();
    Frame();
    EXPECT_EQ(events.Count(5), 1);
    EXPECT_EQ(events.Count(4), 8);

    // Presses of its buttons are consumed without moving; others pass.
    GUI::sButtonEventData press;
    press.button = 6;
    EXPECT_TRUE(s.OnButtonEvent(press));
    press.button = 0;
    EXPECT_FALSE(s.OnButtonEvent(press));
    Frame();
    EXPECT_FLOAT_EQ(s.GetValue(), 1.0f);
}

TEST_F(SliderTest, SetValueClampsWithoutAnEventAndTheNextIdleUpdateShowsIt)
{
    cGUISlider& s = Slider();
    struct Case {
        float in, stored;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        s.SetValue(c.in);
        EXPECT_FLOAT_EQ(s.GetValue(), c.stored) << c.in;
        // SetValue stores the clamped value at once, but the scroll clip moves only in the update:
        // 0.25 lands at 0.25 x 3 = 0.75 s.
        Frame();
        EXPECT_NEAR(s.m_ScrollAnim.AsAnim()->GetTime(), c.stored * 3.0f, 1e-5f) << c.in;
    }
    EXPECT_TRUE(events.seen.empty());
}

TEST_F(SliderTest, DragsMapTheOuterMarginsToExactlyZeroAndOne)
{
    cGUISlider& s = Slider(0.1f);
    // With margin 0.1 the value is (t - 0.1) / 0.8, held between 0 and 1. A touch at v = 0.3 has t
    // = 0.7 and gives 0.6 / 0.8 = 0.75; at v = 0.92, t = 0.08 lies in the margin and gives exactly
    // 0.
    struct Case {
        float v, value;  // normalised height of the touch, value (t = 1 - v)
    } cases[] = {{0.95f, 0.0f}, {0.92f, 0.0f}, {0.05f, 1.0f}, {0.08f, 1.0f}, {0.5f, 0.5f}, {0.3f, 0.75f}};
    for (const Case& c : cases) {
        Press(c.v);
        Frame();
        ASSERT_EQ(s.GetSliderState(), cGUISlider::Dragging) << c.v;
        EXPECT_NEAR(s.GetValue(), c.value, 1e-5f) << c.v;
        Release();
        Frame();
        EXPECT_EQ(s.GetSliderState(), cGUISlider::Idle);
    }
    EXPECT_EQ(events.Count(5), static_cast<int>(std::size(cases))) << "each drag's end commits";

    // The drag follows the finger every update.
    events.seen.clear();
    Press(0.5f);
    Frame();
    Drag(0.1f, 0.2f);  // v = 0.7: t = 0.3
    Frame();
    // (0.3 - 0.1) / 0.8 = 0.25; the sideways 0.1 does not count. The two changes are the start of
    // the drag and this move.
    EXPECT_NEAR(s.GetValue(), 0.25f, 1e-5f);
    EXPECT_EQ(events.Count(4), 2);
    Release();
    Frame();
}

TEST_F(SliderTest, ADragStartedDuringAPadSlideTakesOverAndItsEndCommits)
{
    cGUISlider& s = Slider();
    s.SetValue(0.2f);
    GUI::sButtonEventData held = Held(6);
    s.OnButtonEvent(held);
    Frame();
    // The held button and the touch now fall into the same frame, so the update has to choose
    // between them, and the drag wins.
    held = Held(6);
    s.OnButtonEvent(held);
    Press(0.25f);
    Frame();
    EXPECT_EQ(s.GetSliderState(), cGUISlider::Dragging);
    EXPECT_EQ(s.m_SlideDirection, cGUISlider::SlideNone) << "the pad slide is dropped";
    // There is no margin here, so v = 0.25 gives t = 0.75 directly.
    EXPECT_NEAR(s.GetValue(), 0.75f, 1e-5f);
    EXPECT_EQ(events.Count(5), 0) << "dropping the slide commits nothing";
    Release();
    Frame();
    Frame();
    EXPECT_EQ(events.Count(5), 1);
}

TEST_F(SliderTest, AWheelTurnChangesAtOnceAndCommitsAboutAThirdOfASecondAfterTheLastTurn)
{
    cGUISlider& s = Slider();
    s.SetValue(0.5f);
    // The wheel gesture below carries no ray and finds the slider through this pointer's id, -2,
    // so the pointer must lie over the slider first.
    GUI::sTouchEventData pointer = At<GUI::sTouchEventData>(GUI::sTouchEventData::Begin, 0, 0, -2);
    s.m_TouchNode.OnTouchEvent(pointer);
    ASSERT_TRUE(s.m_TouchNode.IsTouchOver(-2));
    auto turn = [&](float dy) {
        GUI::sGestureData wheel;
        wheel.touchId = -2;
        wheel.kind = 8;
        wheel.dy = dy;
        s.m_TouchNode.OnGesture(wheel);
        EXPECT_TRUE(wheel.flags & GUI::sGestureData::FlagConsumed);
    };
    turn(2.0f);
    // A step of 0.01 makes 0.5 + 2 x 3 x 0.01 = 0.56; the later turn of -1 takes 0.03 off again.
    EXPECT_NEAR(s.GetValue(), 0.56f, 1e-5f) << "step x 3 x the delta";
    EXPECT_EQ(events.Count(4), 1);
    // These 0.2 s are shorter than the wait of about 0.3 s, so nothing is committed yet. If the
    // second turn did not restart the wait, the commit would come after about 0.1 s and miss the
    // tolerance below.
    for (int i = 0; i < 10; ++i) Frame(0.02f);
    turn(-1.0f);  // a later turn restarts the wait
    EXPECT_NEAR(s.GetValue(), 0.53f, 1e-5f);
    float waited = 0;
    // The limit of one second ends the loop if no commit comes. The tolerance of 0.041 leaves room
    // for two frames of 0.02 s.
    while (events.Count(5) == 0 && waited < 1.0f) {
        Frame(0.02f);
        waited += 0.02f;
    }
    EXPECT_EQ(events.Count(5), 1);
    EXPECT_NEAR(waited, 0.3f, 0.041f);
}

TEST_F(SliderTest, ADisabledSliderIgnoresTouches)
{
    cGUISlider& s = Slider();
    s.SetValue(0.5f);
    s.Disable();
    // Followed, this touch would set the value to 0.9, so the unchanged 0.5 below shows that it
    // was not taken.
    Press(0.1f);
    Frame();
    EXPECT_EQ(s.GetSliderState(), cGUISlider::Idle);
    EXPECT_FLOAT_EQ(s.GetValue(), 0.5f);
    s.Enable();
    Press(0.1f);
    Frame();
    EXPECT_EQ(s.GetSliderState(), cGUISlider::Dragging);
    Release();
    Frame();
}

TEST_F(SliderTest, TheMenuSetThumbSitsAlongTheBarAtItsValue)
{
    // This slider is not added to the touch handler, so the test hands input straight to it and to
    // its touch node.
    auto* s = new cMenuSetSliderComponent(&group, movie, Qe::PureString("Root.S0"), 0);
    s->Initialize();
    s->PostInitialize();
    ASSERT_TRUE(s->IsBound());
    group.Activate();
    const float bar = 4.0f;  // the "track" rectangle
    struct Case {
        float value;
    } cases[] = {{0.0f}, {0.75f}, {1.0f}};
    for (const Case& c : cases) {
        s->m_Value = c.value;
        Frame();
        // The bar is centred on 0, so the offset runs from -2 to 2: value 0.75 gives 4 x 0.75 - 2
        // = 1.
        EXPECT_NEAR(s->ThumbOffset(), bar * c.value - bar / 2, 1e-5f);
        auto* root = dynamic_cast<Qe::Fp::Transformable*>(s->m_Thumb.AsModel()->root);
        ASSERT_NE(root, nullptr);
        // Checks the thumb model's real place as well as the computed offset, so the update must
        // have moved the model.
        EXPECT_NEAR(root->getWorldMatrix().m[12], bar * c.value - bar / 2, 1e-4f) << c.value;
    }
    // A held pad button moves it by its step and commits on release; a
    // drag along the slide area's width sets it.
    s->m_Value = 0.5f;
    s->m_Margin = 0.1f;
    GUI::sButtonEventData held = Held(5);
    EXPECT_TRUE(s->OnButtonEvent(held));
    Frame();
    EXPECT_NEAR(s->m_Value, 0.51f, 1e-5f);
    // This frame brings no held event, so the pad slide ends and raises the first of the two
    // commits.
    Frame();
    EXPECT_EQ(events.Count(5), 1);
    GUI::sTouchEventData down = At<GUI::sTouchEventData>(GUI::sTouchEventData::Begin, 0.95f, 0);
    s->m_SlideTouch.OnTouchEvent(down);
    GUI::sGestureData start = At<GUI::sGestureData>(0, 0.95f, 0);
    s->OnGesture(start);
    Frame();
    EXPECT_EQ(s->m_SliderState, cMenuSetSliderComponent::Dragging);
    // On the 2 wide area x = 0.95 is (0.95 + 1) / 2 = 0.975 of the width, beyond 1 - 0.1, so the
    // value is exactly 1.
    EXPECT_FLOAT_EQ(s->m_Value, 1.0f) << "x 0.975 lies in the right margin";
    GUI::sGestureData end = At<GUI::sGestureData>(9, 0, 0);
    s->OnGesture(end);
    Frame();
    EXPECT_EQ(events.Count(5), 2);
}

} }  // namespace QE_TEST_FILE_SCOPE
