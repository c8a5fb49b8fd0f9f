// The button base and the button-set buttons: staggered entry and exit,
// selection and press clips, clicks by pad and tap, the tooltip, the held
// click that waits for the press sound, the repeating button, the layout
// leaf, and a movie missing required nodes.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "GUI/GUIComponent.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "qe/Animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Events = MenuRig::ComponentEvents;

// Buttons are built on nodes of a test movie and attached to one component group; the tests then
// move time by hand and read the result from the buttons' states, their clip players and the
// events counted by the listener. MakeMovie has to come before Add, which binds to the movie, and
// Activate before the first Frame. The index given to Add is both the node's number and the id the
// events carry, so Count(0, 1) asks for the clicks of button "B1".
class ButtonTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // Set before a test can add a button, so no event of the group goes uncounted.
        group.SetListener(GUI::cGUIComponentGroup::Listener::create<Events, &Events::OnComponentEvent>(&events));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a failed ASSERT too, so a press sound still playing when
        // a test is cut short is stopped here as well.
        StopSounds();
        ComponentFixture::TearDown();
    }

    // Buttons "B0".."Bn-1", all nodes, in one movie.
    void MakeMovie(int n, const std::string& clips = "button.qea")
    {
        std::string nodes;
        for (int i = 0; i < n; ++i) nodes += MenuRig::ButtonNode("B" + std::to_string(i), MenuRig::FullButtonChildren(clips));
        movie = Movie("buttons.cfg", nodes);
    }
    template <class T = cButtonSetButton>
    T* Add(int i, float delay)
    {
        // Kept in a named local, so the characters behind c_str() stay valid through the
        // constructor and PostInitialize.
        const std::string path = "Root.B" + std::to_string(i);
        T* button = new T(&group, movie, Qe::PureString(path.c_str()), i, delay);
        button->PostInitialize();
        return button;
    }
    void Frame(float dt)
    {
        // One call is one whole step: the clips and the components get the same dt, the movie
        // first. Tests that call Update on a button directly leave the movie's clock standing.
        movie->Process(dt);
        group.Update(dt);
    }
    static cGameGUIQEAnim& Player(cButtonSetButton& b) { return *b.m_Anim.AsAnim(); }
    static int Clip(cButtonSetButton& b, const char* name)
    {
        // The player reports its clip as an index; looking the index up by name keeps the tests
        // independent of the order of clips in the animation file.
        return Player(b).GetAnimation()->findClipIndexByName(name);
    }
    static GUI::sButtonEventData Confirm()
    {
        GUI::sButtonEventData event;
        event.button = 0;
        event.type = GUI::sButtonEventData::Pressed;
        return event;
    }
    // A touch straight down onto the button area at the origin.
    static GUI::sTouchEventData Touch(int kind, int id = 7)
    {
        GUI::sTouchEventData t;
        t.touchId = id;
        t.kind = kind;
        t.flags = GUI::sTouchEventData::FlagRay;
        // The ray starts at z = 10 and runs 20 units down, so it crosses the plane z = 0 halfway
        // along (10 - 0.5 x 20 = 0) and ends at z = -10.
        t.rayOrigin[2] = 10;
        t.rayDirection[2] = -20;
        return t;
    }
    static GUI::sGestureData Gesture(int kind, int id = 7)
    {
        // Carries no ray, only the touch id. The default id equals the one in Touch, which ties
        // the gesture to the finger put down before it. The tests use kind 0 for the press that
        // starts repeating and kind 1 for a tap.
        GUI::sGestureData g;
        g.touchId = id;
        g.kind = kind;
        return g;
    }

    GUI::cGUIComponentGroup group;
    Events events;
    Qe::SharedPointer<cGUIQEMovie> movie;
};

TEST_F(ButtonTest, AnInClipWaitsForTheDelayWhileALongDelayShowsTheDefaultPose)
{
    MakeMovie(2);
    cButtonSetButton& soon = *Add(0, 0.2f);
    // With a delay of 0.5 the button does not wait in its "in" clip but takes the "default" pose
    // and is idle soon after. Later tests pass 0.5 for this reason: one short frame after Activate
    // gives a button that accepts input.
    cButtonSetButton& late = *Add(1, 0.5f);
    group.Activate();
    EXPECT_EQ(soon.GetButtonState(), cButtonSetButton::Waiting);
    EXPECT_EQ(Player(soon).GetClip(), Clip(soon, "in"));
    EXPECT_FALSE(Player(soon).m_Playing);
    EXPECT_EQ(late.GetButtonState(), cButtonSetButton::Playing);
    EXPECT_EQ(Player(late).GetClip(), Clip(late, "default"));
    EXPECT_FLOAT_EQ(Player(late).GetTime(), 1.0f) << "the end of \"default\"";

    // 0.1 + 0.09 = 0.19 is still short of the 0.2 delay. The 0.02 further down makes 0.21, which
    // passes it and starts the clip.
    Frame(0.1f);
    Frame(0.09f);
    EXPECT_EQ(soon.GetButtonState(), cButtonSetButton::Waiting);
    EXPECT_FLOAT_EQ(Player(soon).GetTime(), 0.0f) << "held in its first pose";
    EXPECT_EQ(late.GetButtonState(), cButtonSetButton::Idle);
    Frame(0.02f);
    EXPECT_EQ(soon.GetButtonState(), cButtonSetButton::Playing);
    EXPECT_TRUE(Player(soon).m_Playing);
    EXPECT_TRUE(soon.IsBusy());
    for (int i = 0; i < 10; ++i) Frame(0.05f);
    EXPECT_EQ(soon.GetButtonState(), cButtonSetButton::Idle);
    EXPECT_FALSE(soon.IsBusy());
    EXPECT_TRUE(soon.IsNavigationActive());
}

TEST_F(ButtonTest, WithoutInAndOutClipsTheButtonPassesThroughInOneUpdate)
{
    MakeMovie(1, "bare.qea");
    cButtonSetButton& b = *Add(0, 0.05f);
    group.Activate();
    EXPECT_EQ(b.GetButtonState(), cButtonSetButton::Playing);
    // 0.01 s is well short of the 0.05 delay, so reaching Idle here shows that without an "in"
    // clip the delay is not waited for either.
    Frame(0.01f);
    EXPECT_EQ(b.GetButtonState(), cButtonSetButton::Idle);
    group.Deactivate();
    EXPECT_EQ(b.GetButtonState(), cButtonSetButton::Playing);
    Frame(0.01f);
    EXPECT_EQ(b.GetButtonState(), cButtonSetButton::Idle);
    EXPECT_FALSE(group.IsProcessing());
}

TEST_F(ButtonTest, ButtonsLeaveInTheOrderTheyCame)
{
    MakeMovie(3);
    cButtonSetButton* buttons[3] = {Add(0, 0.05f), Add(1, 0.1f), Add(2, 0.15f)};
    group.Activate();
    // One second covers the longest delay, 0.15, and the entry clips. A player still running its
    // entry would be taken below for one that has begun to leave.
    for (int i = 0; i < 20; ++i) Frame(0.05f);
    group.Deactivate();
    std::vector<int> started;
    // Records each button once, in the first frame its player is seen running. Buttons first seen
    // in the same frame would be listed by index whatever their real order, so the step of 0.03 is
    // finer than the 0.05 between the delays. The limit of 40 frames ends the loop if a button
    // never starts.
    for (int frame = 0; frame < 40 && started.size() < 3; ++frame) {
        Frame(0.03f);
        for (int i = 0; i < 3; ++i)
            if (Player(*buttons[i]).m_Playing && std::find(started.begin(), started.end(), i) == started.end())
                started.push_back(i);
    }
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Player(*buttons[2]).GetClip(), Clip(*buttons[2], "out"));
    while (group.IsProcessing()) Frame(0.05f);
    EXPECT_FLOAT_EQ(Player(*buttons[2]).GetTime(), Player(*buttons[2]).ClipEnd(Clip(*buttons[2], "out")));
    // Leaving takes two calls: Deactivate starts the exit clips, and Deactivated, made once the
    // group has stopped processing, ends it with the node hidden.
    group.Deactivated();
    EXPECT_FALSE(buttons[0]->GetNodeOwner().GetNode()->IsVisibleFlag());
}

TEST_F(ButtonTest, ConfirmOnAnUnselectedButtonSelectsAndClicks)
{
    MakeMovie(1);
    cButtonSetButton& b = *Add(0, 0.5f);
    group.Activate();
    Frame(0.01f);
    GUI::sButtonEventData confirm = Confirm();
    // The button was never focused, so this one press does both jobs: it selects the button, which
    // shows in the "select" clip and the Selected state, and it raises the click at once without
    // waiting for that clip.
    EXPECT_TRUE(b.OnButtonEvent(confirm));
    EXPECT_EQ(Player(b).GetClip(), Clip(b, "select"));
    EXPECT_EQ(b.GetButtonState(), cButtonSetButton::Selected);
    EXPECT_EQ(events.Count(0, 0), 1);
    // Busy with the clip: a second press is not taken.
    EXPECT_FALSE(b.OnButtonEvent(confirm));
    // Half a second lets the "select" clip run out; until then the button is busy and would refuse
    // the next press too.
    for (int i = 0; i < 5; ++i) Frame(0.1f);
    // Selected now: the press plays "hit".
    EXPECT_TRUE(b.OnButtonEvent(confirm));
    EXPECT_EQ(Player(b).GetClip(), Clip(b, "hit"));
    EXPECT_EQ(events.Count(0, 0), 2);
    // Other buttons and held events are not clicks.
    GUI::sButtonEventData back;
    back.button = 1;
    // The "hit" clip has to end first, otherwise the refusal below could come from the busy button
    // and not from the button number.
    for (int i = 0; i < 5; ++i) Frame(0.1f);
    EXPECT_FALSE(b.OnButtonEvent(back));
}

TEST_F(ButtonTest, ATapClicksUnlessItClosesTheTooltipOrWasConsumed)
{
    MakeMovie(1);
    cButtonSetButton& b = *Add(0, 0.5f);
    group.Activate();
    Frame(0.01f);
    GUI::sTouchEventData down = Touch(GUI::sTouchEventData::Begin);
    // Putting the finger down focuses the button, raises event 1 and starts the tooltip's count.
    // The click itself only comes with the tap gesture.
    EXPECT_TRUE(b.m_TouchNode.OnTouchEvent(down));
    EXPECT_TRUE(b.IsFocused());
    EXPECT_EQ(events.Count(1, 0), 1);
    EXPECT_EQ(b.GetTooltipState(), cButtonSetButton::TipCounting);

    GUI::sGestureData tap = Gesture(1);
    b.m_TouchNode.OnGesture(tap);
    EXPECT_EQ(events.Count(0, 0), 1);
    EXPECT_TRUE(tap.flags & GUI::sGestureData::FlagConsumed);
    // Another receiver consumed it first: no click.
    GUI::sGestureData consumed = Gesture(1);
    consumed.flags = GUI::sGestureData::FlagConsumed;
    b.m_TouchNode.OnGesture(consumed);
    EXPECT_EQ(events.Count(0, 0), 1);

    // The tooltip shows after half a second; a tap then only closes it.
    Frame(0.6f);
    // The finger has been down since the first touch; the taps in between did not stop the count,
    // and the single step of 0.6 passes the half second.
    EXPECT_EQ(b.GetTooltipState(), cButtonSetButton::TipShowing);
    EXPECT_TRUE(b.m_Tooltip.GetNode()->IsVisibleFlag());
    EXPECT_EQ(b.GetTooltip(), Qe::PureUcs2(u"Hello"));
    GUI::sGestureData late = Gesture(1);
    b.m_TouchNode.OnGesture(late);
    EXPECT_EQ(events.Count(0, 0), 1);
    GUI::sTouchEventData up = Touch(GUI::sTouchEventData::End);
    b.m_TouchNode.OnTouchEvent(up);
    EXPECT_EQ(b.GetTooltipState(), cButtonSetButton::TipHiding);
    // Hiding the tooltip takes time as well: the node stays with the TipHiding state and is only
    // checked as invisible after this further second.
    for (int i = 0; i < 10; ++i) Frame(0.1f);
    EXPECT_EQ(b.GetTooltipState(), cButtonSetButton::TipHidden);
    EXPECT_FALSE(b.m_Tooltip.GetNode()->IsVisibleFlag());
    EXPECT_FALSE(b.IsFocused()) << "no layout: leaving the button drops the focus";
}

TEST_F(ButtonTest, AHeldClickIsRaisedOnceThePressSoundStops)
{
    // The test needs a press sound that really plays, since its end is what releases the held
    // clicks.
    if (!StartSound()) GTEST_SKIP() << "no sound output here";
    MakeMovie(3);
    cButtonSetButton& kept = *Add(0, 0.5f);
    cButtonSetButton& lost = *Add(1, 0.5f);
    cButtonSetButton& tapped = *Add(2, 0.5f);
    kept.m_ClickWaitsForSound = lost.m_ClickWaitsForSound = tapped.m_ClickWaitsForSound = true;
    group.Activate();
    Frame(0.01f);
    for (cButtonSetButton* b : {&kept, &lost}) {
        b->OnFocused();
        // 0.3 s after taking the focus the button is free again; while busy with a clip it would
        // not take the confirm.
        for (int i = 0; i < 3; ++i) Frame(0.1f);
        GUI::sButtonEventData confirm = Confirm();
        EXPECT_TRUE(b->OnButtonEvent(confirm));
        EXPECT_TRUE(PressPlaying());
    }
    // Three ways to a held click are set up here: "kept" holds it with the focus, "lost" gives the
    // focus up while holding, and "tapped" loses the focus before its click is even made. Each
    // must still deliver exactly one event.
    lost.OnFocusLost();
    EXPECT_EQ(lost.GetButtonState(), cButtonSetButton::HeldClick);
    // A tap without a navigation layout drops the focus before it clicks.
    GUI::sTouchEventData down = Touch(GUI::sTouchEventData::Begin);
    tapped.m_TouchNode.OnTouchEvent(down);
    GUI::sGestureData tap = Gesture(1);
    tapped.m_TouchNode.OnGesture(tap);
    EXPECT_FALSE(tapped.IsFocused());
    EXPECT_TRUE(tapped.GetState() & cGUIButtonComponent::StateClickHeld);
    for (int i = 0; i < 3; ++i) Frame(0.1f);
    EXPECT_EQ(events.Count(0), 0) << "held while the sound plays";
    StopSounds();
    Frame(0.01f);
    Frame(0.01f);
    EXPECT_EQ(events.Count(0, 0), 1) << "the focus stayed";
    EXPECT_EQ(events.Count(0, 1), 1) << "the focus left";
    EXPECT_EQ(events.Count(0, 2), 1) << "tapped";
    EXPECT_EQ(lost.GetButtonState(), cButtonSetButton::Idle);

    // Deactivated drops a held click.
    for (int i = 0; i < 5; ++i) Frame(0.1f);
    GUI::sButtonEventData confirm = Confirm();
    EXPECT_TRUE(kept.OnButtonEvent(confirm));
    EXPECT_TRUE(kept.GetState() & cGUIButtonComponent::StateClickHeld);
    group.Deactivated();
    EXPECT_FALSE(kept.GetState() & cGUIButtonComponent::StateClickHeld);
    StopSounds();
    // The sound has stopped, which is the condition that released the click earlier, yet the count
    // stays at 1 because Deactivated has cleared the held state.
    kept.Update(0.01f);
    EXPECT_EQ(events.Count(0, 0), 1);
}

TEST_F(ButtonTest, AHeldPressableButtonRepeatsFasterDownToEveryEightiethOfASecond)
{
    MakeMovie(1);
    cPressableGUIButton& b = *Add<cPressableGUIButton>(0, 0.5f);
    group.Activate();
    Frame(0.01f);
    GUI::sTouchEventData down = Touch(GUI::sTouchEventData::Begin);
    b.m_TouchNode.OnTouchEvent(down);
    GUI::sGestureData press = Gesture(0);
    b.m_TouchNode.OnGesture(press);
    std::vector<float> times = {0.0f};
    ASSERT_EQ(events.Count(0, 0), 1);
    const float dt = 0.001f;
    // 2000 steps of 0.001 are two seconds. The expected events fall at 0.5, 1.0, 1.3, 1.48 and
    // 1.588, then every 0.08 up to 1.988; the next would be at 2.068, so ten intervals fit.
    for (int step = 1; step <= 2000; ++step) {
        const size_t before = static_cast<size_t>(events.Count(0, 0));
        b.Update(dt);
        if (static_cast<size_t>(events.Count(0, 0)) > before) times.push_back(step * dt);
    }
    // One event at once, then after 0.5, 0.5, 0.3, 0.18, 0.108 s and every
    // 0.08 s (each seen within one step).
    const float intervals[] = {0.5f, 0.5f, 0.3f, 0.18f, 0.108f, 0.08f, 0.08f, 0.08f, 0.08f, 0.08f};
    ASSERT_EQ(times.size(), std::size(intervals) + 1);
    for (size_t i = 0; i < std::size(intervals); ++i)
        EXPECT_NEAR(times[i + 1] - times[i], intervals[i], 0.0015f) << i;
    // Lifting the finger stops it.
    GUI::sTouchEventData up = Touch(GUI::sTouchEventData::End);
    b.m_TouchNode.OnTouchEvent(up);
    const int before = events.Count(0, 0);
    // A full second without a finger, more than twelve of the shortest intervals, must add
    // nothing.
    for (int i = 0; i < 100; ++i) b.Update(0.01f);
    EXPECT_EQ(events.Count(0, 0), before);
}

TEST_F(ButtonTest, TheLayoutLeafScalesSnapsAndCorrectsThePivot)
{
    MakeMovie(1);
    cButtonSetButton& b = *Add(0, 0.5f);  // natural size 200 x 100
    using P = GUI::sGUILayoutMeasureParam;
    // The scale is the smallest that a constrained axis asks for, and both sides follow it. For
    // 100 x 80 the axes give 100 / 200 = 0.5 and 80 / 100 = 0.8, so 0.5 wins and the height
    // becomes 50, not 80, even in exact mode. A limit of 300 on a width of 200 leaves the scale at
    // 1.
    struct Case {
        int wMode, w, hMode, h;
        float scale;
        int width, height;
    } cases[] = {
        {P::ModeAtMost, 150, P::ModeUnconstrained, 0, 0.75f, 150, 75},
        {P::ModeAtMost, 300, P::ModeUnconstrained, 0, 1.0f, 200, 100},
        {P::ModeExactly, 100, P::ModeExactly, 80, 0.5f, 100, 50},
        {P::ModeExactly, 400, P::ModeExactly, 50, 0.5f, 100, 50},
        {P::ModeUnconstrained, 0, P::ModeAtMost, 50, 0.5f, 100, 50},
    };
    for (const Case& c : cases) {
        P param;
        param[0] = {c.wMode, c.w};
        param[1] = {c.hMode, c.h};
        b.m_Layout.OnMeasure(param);
        EXPECT_FLOAT_EQ(b.m_Layout.m_Scale, c.scale) << c.w << " x " << c.h;
        EXPECT_EQ(b.m_Layout.GetMeasuredSize().width, c.width);
        EXPECT_EQ(b.m_Layout.GetMeasuredSize().height, c.height);
    }
    // Values go to the nearest hundredth on both sides of zero: -0.126 becomes -0.13, and anything
    // as small as 0.0001 becomes 0.
    const std::pair<float, float> snaps[] = {{0.00005f, 0}, {0.123f, 0.12f}, {-0.126f, -0.13f}, {-0.0001f, 0}};
    for (const auto& s : snaps) EXPECT_FLOAT_EQ(cLayoutButton::Snap(s.first), s.second) << s.first;

    P free;
    b.m_Layout.OnMeasure(free);
    GUI::sGUILayoutRefPosition at;
    at.x = 100;
    at.y = 50;
    // Layout works in pixels with y downwards, the matrix in units of 100 pixels with y upwards
    // and the pivot in the middle. So x = 100 and a width of 200 give 1 + 1 = 2, and y = 50 with a
    // height of 100 gives -0.5 - 0.5 = -1.
    b.m_Layout.OnLayout(at, b.m_Layout.GetMeasuredSize());
    const auto* model = static_cast<cGUIQEModelNode*>(b.GetNodeOwner().GetNode());
    EXPECT_FLOAT_EQ(model->GetOffsetMatrix()[12], 2.0f) << "1 plus half the width";
    EXPECT_FLOAT_EQ(model->GetOffsetMatrix()[13], -1.0f) << "-0.5 less half the height";
    P half;
    half[0] = {P::ModeExactly, 100};
    b.m_Layout.OnMeasure(half);
    // The same position at half scale: the box is now 1 x 0.5 units, so the centre moves to 1 +
    // 0.5 = 1.5 and -0.5 - 0.25 = -0.75. An offset that ignored the scale would leave it at 2 and
    // -1.
    b.m_Layout.OnLayout(at, b.m_Layout.GetMeasuredSize());
    EXPECT_FLOAT_EQ(model->GetOffsetMatrix()[0], 0.5f);
    EXPECT_FLOAT_EQ(model->GetOffsetMatrix()[12], 1.5f);
    EXPECT_FLOAT_EQ(model->GetOffsetMatrix()[13], -0.75f);
}

TEST_F(ButtonTest, AButtonMissingARequiredNodeStaysInert)
{
    // "B0" has a touch area but no animation, "B1" an animation but no area. The third button
    // below names a node the movie does not have, so it is built by hand, as Add only makes paths
    // of the form "Root.B" and a number.
    movie = Movie("broken.cfg", MenuRig::ButtonNode("B0", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n") +
                                   MenuRig::ButtonNode("B1", "    Anim = { Class = cGUIQEAnimNode File = button.qea }\n"));
    cButtonSetButton& noAnim = *Add(0, 0.5f);
    cButtonSetButton& noArea = *Add(1, 0.5f);
    cButtonSetButton& noNode = *new cButtonSetButton(&group, movie, Qe::PureString("Root.Missing"), 2, 0.5f);
    noNode.PostInitialize();
    group.Activate();
    for (int i = 0; i < 3; ++i) Frame(0.1f);
    for (cButtonSetButton* b : {&noAnim, &noArea, &noNode}) {
        EXPECT_FALSE(b->IsBound());
        EXPECT_FALSE(b->IsActive());
        GUI::sButtonEventData confirm = Confirm();
        EXPECT_FALSE(b->OnButtonEvent(confirm));
        GUI::sTouchEventData down = Touch(GUI::sTouchEventData::Begin);
        // A button may still have an area that the ray hits, so a hit alone is allowed; it must
        // not come together with an enabled touch node.
        EXPECT_FALSE(b->CheckTouch(down) && b->m_TouchNode.IsEnabled());
        // Nothing is checked after these two calls: they only have to return on a button whose
        // nodes are missing.
        b->OnFocused();
        b->OnFocusLost();
    }
    group.Deactivate();
    group.Deactivated();
    EXPECT_TRUE(events.seen.size() <= 6u);
}

} }  // namespace QE_TEST_FILE_SCOPE
