// Scrollers and selectors: the smooth scroller's profile and its stop on
// the target, the touch scroller's ranges and wrap, the animated selector's
// coast and snap, and the list selection logic.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/Components/Scrollers.h"

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::sGestureData;
using GUI::sTouchEventData;

TEST(SmoothScrollerTest, AcceleratesHoldsBrakesAndEndsOnTheTarget)
{
    // With its default values the scroller speeds up and brakes at 5 and cruises at 1, so it needs
    // 1² / (2 x 5) = 0.1 to stop.
    cSmoothScroller s;
    s.m_Target = 10;
    const float dt = 1.0f / 60;
    bool braking = false;
    float brakeStart = -1;
    int steps = 0;
    // Comparing floats exactly is meant: the scroller must land on the target itself, not near it.
    // The step limit ends the loop if it never does.
    while ((s.m_Position != 10 || s.m_Velocity != 0) && steps < 2000) {
        const float v = s.m_Velocity;
        // Taken before the update, so that brakeStart is the distance left when the braking step
        // began.
        const float remaining = 10 - s.m_Position;
        s.Update(dt);
        ++steps;
        EXPECT_LE(s.m_Velocity, 1.0f + 1e-5f);
        if (steps == 1) {
            EXPECT_NEAR(s.m_Velocity, 5 * dt, 1e-6f);
        }
        // Only the first drop in speed counts; the flag keeps the later ones from overwriting it.
        if (!braking && s.m_Velocity < v - 1e-6f) {
            braking = true;
            brakeStart = remaining;
        }
    }
    EXPECT_EQ(s.m_Position, 10.0f);
    EXPECT_EQ(s.m_Velocity, 0.0f);
    EXPECT_TRUE(braking);
    EXPECT_LE(brakeStart, 0.1f + 1e-4f) << "brakes within the stopping distance";
    // Braking can begin only at a step, and a step at full speed covers 1/60, so it may start up
    // to that much inside the 0.1.
    EXPECT_GT(brakeStart, 0.1f - 1.0f * dt - 1e-4f);
    // 0.2 s to speed up and to brake (0.1 each), 9.8 s cruising between.
    EXPECT_NEAR(steps * dt, 10.2f, 0.05f);
}

TEST(SmoothScrollerTest, TargetBehindSlowsStopsAndTurns)
{
    cSmoothScroller s;
    s.m_Position = 5;
    s.m_Velocity = 1;
    s.m_Target = 0;
    const float dt = 1.0f / 60;
    // The target lies behind, so the scroller first runs on past 5 while it slows: one step takes
    // the speed from 1 to 1 - 5/60 = 0.917.
    s.Update(dt);
    EXPECT_NEAR(s.m_Velocity, 1 - 5 * dt, 1e-5f) << "slows with the acceleration value";
    bool stopped = false, turned = false;
    for (int i = 0; i < 2000 && !(s.m_Position == 0 && s.m_Velocity == 0); ++i) {
        const float v = s.m_Velocity;
        s.Update(dt);
        if (v > 0 && s.m_Velocity == 0) stopped = true;
        // Takes over `stopped`, so a turn counts only if a step with a speed of exactly 0 came
        // before it.
        if (s.m_Velocity < 0) turned = stopped;
        EXPECT_FALSE(v > 0 && s.m_Velocity < 0) << "never flips sign in one step";
    }
    EXPECT_TRUE(turned);
    EXPECT_EQ(s.m_Position, 0.0f);
    EXPECT_EQ(s.m_Velocity, 0.0f);
}

TEST(SmoothScrollerTest, StepOfNoTimeChangesNothing)
{
    // NaN fails every comparison, so a test for dt <= 0 alone would let it through. The position
    // is just short of the target with speed left, where any step taken would show.
    for (float dt : {0.0f, -0.1f, std::nanf("")}) {
        cSmoothScroller s;
        s.m_Target = 10;
        s.m_Position = 9.99f;
        s.m_Velocity = 0.5f;
        s.Update(dt);
        EXPECT_EQ(s.m_Position, 9.99f);
        EXPECT_EQ(s.m_Velocity, 0.5f);
    }
}

class TouchScrollerTest : public GUITest::MovieFixture {
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        GUITest::GlobalHolder();
        movie = Load("list.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                 "  Area = { Class = cGUIQERectangleAreaNode Rectangle = box } }\n");
        movie->Show();
        area.Set(movie, "Root.Area");
    }

    // A finger at world x over the box, one frame.
    static void Finger(cTouchScroller& s, int touchKind, int gestureKind, float x)
    {
        sTouchEventData t;
        // The ray runs from z = 1 straight down through z = 0, so it meets the box at the given x.
        t.kind = touchKind;
        t.touchId = 1;
        t.rayOrigin[0] = x;
        t.rayOrigin[2] = 1;
        t.rayDirection[2] = -2;
        t.flags = sTouchEventData::FlagRay;
        s.OnTouchEvent(t);
        // A negative kind sends the touch without a gesture.
        if (gestureKind >= 0) {
            sGestureData g;
            g.kind = gestureKind;
            g.touchId = 1;
            for (int i = 0; i < 3; ++i) {
                g.rayOrigin[i] = t.rayOrigin[i];
                g.rayDirection[i] = t.rayDirection[i];
            }
            g.flags = sGestureData::FlagRay;
            s.OnGesture(g);
        }
        s.Process(1.0f / 60);
    }

    // Drags from x = from to x = to in steps of 0.05 world units.
    static void Drag(cTouchScroller& s, float from, float to)
    {
        Finger(s, sTouchEventData::Begin, 0, from);
        const float step = to > from ? 0.05f : -0.05f;
        // Adding 0.05 over and over gathers rounding errors, and the 1e-4 keeps the last step from
        // being lost to them. From 1.5 to 0.5 this makes 20 moves.
        for (float x = from + step; step > 0 ? x <= to + 1e-4f : x >= to - 1e-4f; x += step)
            Finger(s, sTouchEventData::Move, 2, x);
        Finger(s, sTouchEventData::End, 9, to);
    }

    cTouchScroller Make(bool wrap)
    {
        cTouchScroller s;
        cTouchScroller::sDescriptor d;
        d.area = &area;
        d.wrap = wrap;
        // The area has to be set before the item size, which is worked out from its width: 4 units
        // over 8 items give 0.5.
        s.Init(d);
        s.SetupItemSize(1, 8);  // half a unit per item
        s.m_TouchArea.m_KeepTouch = true;
        s.Unlock();
        s.SetRange(5, 1);
        s.SetScrollPosition(1, 1);
        return s;
    }

    Qe::SharedPointer<cGUIQEMovie> movie;
    cGUIQEMovieNodeOwner area;
};

TEST_F(TouchScrollerTest, RangeClampsWithoutWrapAndWrapsWithIt)
{
    cTouchScroller s = Make(false);
    EXPECT_FLOAT_EQ(s.m_ItemWidth, 0.5f);
    // Moving the finger left scrolls forward: 1.0 over 0.5 per item takes the position from 1 to
    // 3.
    Drag(s, 1.5f, 0.5f);  // two items forward
    EXPECT_NEAR(s.m_ScrollPosition.x, 3.0f, 1e-3f);
    // 3.8 units are 7.6 items, so 3 would become 10.6 and is held at 5; the same way back would
    // give -2.6 and is held at 1.
    Drag(s, 1.9f, -1.9f);  // far beyond the end
    EXPECT_FLOAT_EQ(s.m_ScrollPosition.x, 5.0f);
    Drag(s, -1.9f, 1.9f);  // far before the start
    EXPECT_FLOAT_EQ(s.m_ScrollPosition.x, 1.0f);
    EXPECT_EQ(s.m_State, 0);
    s.Lock();

    cTouchScroller w = Make(true);
    // 1 + 5.2 is 6.2. The wrap takes off the 5 items of the range and keeps the fraction, which
    // gives 1.2.
    Drag(w, 1.5f, -1.1f);  // 5.2 items forward: past 6 continues at 1
    EXPECT_NEAR(w.m_ScrollPosition.x, 1.2f, 1e-3f);
    w.Lock();

    cTouchScroller r = Make(false);
    r.SetScrollPosition(4.5f, 1);
    // Shortening the range pulls in a position that now lies outside it, with no drag or frame
    // needed.
    r.SetRange(3, 1);
    EXPECT_FLOAT_EQ(r.m_ScrollPosition.x, 3.0f);
    r.Lock();
}

TEST_F(TouchScrollerTest, ScrollerWithoutAreaStaysStill)
{
    cTouchScroller s;
    // The descriptor names no area, so there is no width to measure a drag against: the position
    // stays and the speed is 0.
    s.Init(cTouchScroller::sDescriptor());
    s.SetupItemSize(1, 4);
    s.Unlock();
    s.SetRange(5, 1);
    s.SetScrollPosition(2, 1);
    Drag(s, 1.5f, 0.5f);
    EXPECT_FLOAT_EQ(s.m_ScrollPosition.x, 2.0f);
    EXPECT_EQ(s.GetXScrollSpeed(), 0.0f);
}

cAnimatedSelector::sDescriptor ListDescriptor(bool wrap = false)
{
    // A friction of 4.5 makes the speed fall by the factor exp(-4.5 t), and a coast ends at or
    // below a stopSpeed of 0.2.
    cAnimatedSelector::sDescriptor d;
    d.minSpeed = 0.1f;
    d.maxSpeed = 50;
    d.buttonSpeed = 0.3f;
    d.acceleration = 20;
    d.deceleration = 8;
    d.friction = 4.5f;
    d.stopSpeed = 0.2f;
    d.wrap = wrap;
    return d;
}

TEST(AnimatedSelectorTest, CoastDecaysAndSettlesOnAnItem)
{
    cAnimatedSelector a;
    a.Init(ListDescriptor());
    a.SetRange(100);
    a.SetSelection(1, 10);
    const float dt = 1.0f / 60;
    int steps = 0;
    while (a.m_Mode != cAnimatedSelector::Mode_Still && steps < 1000) {
        const float before = a.m_Speed;
        a.Process(dt);
        ++steps;
        if (a.m_Mode != cAnimatedSelector::Mode_Still) {
            // Each step keeps exp(-4.5/60) = 0.928 of the speed, so 10 falls to 0.2 after about
            // 0.87 s or 53 steps.
            EXPECT_NEAR(a.m_Speed, before * std::exp(-4.5f * dt), 1e-4f);
        } else {
            EXPECT_LE(before, 0.2f + 1e-6f) << "settles only at or below the stop speed";
        }
    }
    EXPECT_EQ(a.m_Speed, 0.0f);
    EXPECT_EQ(a.m_Selection, a.m_Target);
    // Settling leaves the position between two items, near 3.18, and selects the item below it, 3.
    EXPECT_EQ(a.m_Selection, static_cast<int>(std::floor(a.m_Position)));
    EXPECT_NEAR(a.m_Position, 1 + (10 - 0.2f) / 4.5f, 0.1f);

    // Past the last item without wrap: stops there.
    cAnimatedSelector end;
    end.Init(ListDescriptor());
    end.SetRange(5);
    end.SetSelection(4.8f, 10);
    // The first step gets from 4.8 to about 4.97 and the next would pass 5, so five steps are
    // enough to reach the stop.
    for (int i = 0; i < 5 && end.m_Mode != cAnimatedSelector::Mode_Still; ++i) end.Process(dt);
    EXPECT_EQ(end.m_Mode, cAnimatedSelector::Mode_Still);
    EXPECT_EQ(end.m_Selection, 5);
    EXPECT_FLOAT_EQ(end.m_Position, 5.0f);

    // With wrap, past the last item comes the first.
    cAnimatedSelector round;
    round.Init(ListDescriptor(true));
    round.SetRange(5);
    round.SetSelection(5.4f, 10);
    // One step leads past 5, and the position becomes exactly 1. What was left beyond the last
    // item is dropped, unlike in the touch scroller, which carries it over.
    round.Process(dt);
    EXPECT_EQ(round.m_Selection, 1);
    EXPECT_FLOAT_EQ(round.m_Position, 1.0f);
}

TEST(AnimatedSelectorTest, StopSnapsToTheItemAhead)
{
    // From 3.4 the item ahead is 4 when moving up and 3 when moving down. Without the snap, or
    // without speed, it is the item the position is in, 3.
    struct Case {
        bool snap;
        float speed;
        int item;
    } cases[] = {{true, 2, 4}, {false, 2, 3}, {true, -2, 3}, {true, 0, 3}};
    for (const Case& c : cases) {
        cAnimatedSelector a;
        a.Init(ListDescriptor());
        a.SetRange(10);
        a.SetSelection(3.4f, c.speed);
        a.Stop(c.snap);
        EXPECT_EQ(a.m_Selection, c.item) << c.snap << " " << c.speed;
        EXPECT_EQ(a.m_Target, c.item);
        // Unlike the end of a coast, a stop also puts the position on the item.
        EXPECT_FLOAT_EQ(a.m_Position, static_cast<float>(c.item));
        EXPECT_EQ(a.m_Mode, cAnimatedSelector::Mode_Still);
    }
    // A shorter range pulls the selection in.
    cAnimatedSelector a;
    a.SetSelection(8, 0);
    a.SetRange(5);
    EXPECT_EQ(a.m_Selection, 5);
}

TEST(AbstractSelectorTest, ButtonsKickOnlyWithATouchOverTheList)
{
    cAbstractSelector s;
    cAbstractSelector::sDescriptor d;
    d.selector = ListDescriptor();
    d.vertical = true;
    s.Init(d);
    s.SetRange(10);
    // Ignored, as no touch has entered yet, although IsButtonScrollAllowed answers true: that call
    // does not tell whether a touch is there.
    s.ScrollToNext();
    EXPECT_EQ(s.GetState(), cAbstractSelector::State_Idle);
    EXPECT_TRUE(s.IsButtonScrollAllowed());

    s.OnTouchEnter(1);
    s.ScrollToNext();
    EXPECT_EQ(s.GetState(), cAbstractSelector::State_Animating);
    EXPECT_FLOAT_EQ(s.m_Selector.m_Speed, 9.0f);
    int steps = 0;
    bool changed = false;
    while (s.IsProcessing() && steps < 1000) {
        s.Process(1.0f / 60);
        // Gathered over all steps, since the selection need not change in the last one.
        changed |= s.HasChanged();
        ++steps;
    }
    EXPECT_TRUE(changed);
    // By the coast formula a kick of 9 carries (9 - 0.2) / 4.5 = 1.96 items, which from 1 ends
    // just short of 3.
    EXPECT_GT(s.GetSelection(), 1);
    EXPECT_EQ(s.GetState(), cAbstractSelector::State_Idle);

    s.ScrollToPrev();
    EXPECT_FLOAT_EQ(s.m_Selector.m_Speed, -9.0f);
    s.Stop(true);
    EXPECT_EQ(s.GetState(), cAbstractSelector::State_Idle);
    // The leave carries the number of the enter; after it the buttons are ignored again.
    s.OnTouchLeave(1);
    s.ScrollToPrev();
    EXPECT_EQ(s.GetState(), cAbstractSelector::State_Idle);
    s.SetRange(2);
    EXPECT_LE(s.GetSelection(), 2);
}

} }  // namespace QE_TEST_FILE_SCOPE
