// Touch areas and touch buttons: hit tests, the four position conventions,
// axis filters, hold decay, keep touch, press repeat and click on release.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUITouchArea.h"
#include "GUI/GUITouchButton.h"

#include <cmath>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::cGUITouchAreaBase;
using GUI::sGestureData;
using GUI::sTouchEventData;

// Builds an event whose x and y serve both as the pixels a simple area tests and as the world
// point a movie area finds through its ray. The flags are set outright, so the event carries
// FlagRay and nothing else.
sTouchEventData Touch(int kind, int x, int y, int id = 1)
{
    sTouchEventData e;
    e.touchId = id;
    e.kind = kind;
    e.x = x;
    e.y = y;
    // A ray straight down onto the z = 0 plane, x and y in world units.
    e.rayOrigin[0] = static_cast<float>(x);
    e.rayOrigin[1] = static_cast<float>(y);
    e.rayOrigin[2] = 1;
    // The ray starts at z = 1 and ends at z = -1, so it crosses the plane halfway, at parameter
    // 0.5. A direction of -0.5 would stop above the plane and miss, as PlaneIntersection shows.
    e.rayDirection[2] = -2;
    e.flags = sTouchEventData::FlagRay;
    return e;
}

// Takes its ray from Touch, so an event and a gesture made for the same point hit the same place.
// Kinds used here: 0 is down, 1 a tap, 2 a drag without an axis, 3 and 4 a drag along x and y, 5
// to 7 flicks, 9 the end of a scroll and 10 a hold.
sGestureData Gesture(int kind, int x, int y, int id = 1)
{
    const sTouchEventData t = Touch(0, x, y, id);
    sGestureData g;
    g.touchId = id;
    g.kind = kind;
    g.x = x;
    g.y = y;
    for (int i = 0; i < 3; ++i) {
        g.rayOrigin[i] = t.rayOrigin[i];
        g.rayDirection[i] = t.rayDirection[i];
    }
    g.flags = sGestureData::FlagRay;
    return g;
}

// Touch-down at (x, y): the touch is captured and the down gesture sent.
void Down(GUI::cGUITouchInputHandler& r, int x, int y, int id = 1)
{
    // The event goes first because the receiver must hold the touch before a gesture of that touch
    // means anything to it. Its answer is dropped here, and no Update runs, so no time has passed
    // when this returns.
    sTouchEventData e = Touch(sTouchEventData::Begin, x, y, id);
    r.OnTouchEvent(e);
    sGestureData g = Gesture(0, x, y, id);
    r.OnGesture(g);
}

// One frame of a finger at (x, y) making a gesture of `kind`; answers the
// gesture's flags.
int Move(GUI::cGUITouchInputHandler& r, int kind, int x, int y, float dt = 1.0f / 60, int id = 1)
{
    sTouchEventData e = Touch(sTouchEventData::Move, x, y, id);
    r.OnTouchEvent(e);
    sGestureData g = Gesture(kind, x, y, id);
    r.OnGesture(g);
    r.Update(dt);
    // OnGesture takes the gesture by reference, so a receiver that uses it leaves FlagConsumed in
    // this local copy.
    return g.flags;
}

class GUITouchAreaTest : public GUITest::MovieFixture {};

TEST_F(GUITouchAreaTest, SimpleAreaEdgesAreInside)
{
    GUI::cGUISimpleTouchArea area;
    // The area spans x 10 to 110 and y 20 to 70 with both ends inside. The cases are the four
    // corners and then one point a single pixel beyond each side.
    area.Init(10, 20, 100, 50, cGUITouchAreaBase::Filter_Any, cGUITouchAreaBase::Type_Absolute);
    struct Case {
        int u, v;
        bool inside;
    } cases[] = {{10, 20, true},  {110, 70, true}, {110, 20, true}, {10, 70, true},
                 {111, 30, false}, {50, 71, false}, {9, 30, false},  {50, 19, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(area.CheckTouch(Touch(0, c.u, c.v)), c.inside) << c.u << "," << c.v;
        Qe::Vector2_float p;
        EXPECT_EQ(area.CheckTouch(Gesture(0, c.u, c.v), p), c.inside);
    }
    Qe::Vector2_float p;
    // The gesture overload also gives the point relative to the centre, here (60, 45): 110 - 60 =
    // 50 and 70 - 45 = 25.
    ASSERT_TRUE(area.CheckTouch(Gesture(0, 110, 70), p));
    EXPECT_FLOAT_EQ(p.x, 50);
    EXPECT_FLOAT_EQ(p.y, 25);
}

TEST_F(GUITouchAreaTest, PositionFollowsTheTypesConvention)
{
    // A 100 x 50 area at the origin: down at area point (-25, 0), then a
    // drag to (+25, +10).
    struct Case {
        cGUITouchAreaBase::eTypes type;
        float downX, downY, x, y;
    } cases[] = {
        {cGUITouchAreaBase::Type_Relative, 0, 0, 0.5f, 0.2f},
        {cGUITouchAreaBase::Type_Normalised, 0.25f, 0.5f, 0.75f, 0.7f},
        {cGUITouchAreaBase::Type_Offset, 0, 0, 50, 10},
        {cGUITouchAreaBase::Type_Absolute, -25, 0, 25, 10},
    };
    // The centre is (50, 25), so the finger goes from (-25, 0) to (25, 10). Offset is the distance
    // from the touch-down point, 50 and 10; Relative divides that by the size, 50 / 100 and 10 /
    // 50. Normalised divides the centred point by the size and adds a half, so x goes from -25 /
    // 100 + 0.5 = 0.25 to 0.75. Absolute is the centred point itself.
    for (const Case& c : cases) {
        GUI::cGUISimpleTouchArea area;
        area.Init(0, 0, 100, 50, cGUITouchAreaBase::Filter_Any, c.type);
        area.Activate();
        Down(area, 25, 25);
        ASSERT_TRUE(area.IsProcessing());
        EXPECT_FLOAT_EQ(area.m_Position.x, c.downX) << c.type;
        EXPECT_FLOAT_EQ(area.m_Position.y, c.downY) << c.type;
        const int flags = Move(area, 2, 75, 35);
        EXPECT_TRUE(flags & sGestureData::FlagConsumed);
        EXPECT_TRUE(area.m_Dragging);
        EXPECT_FLOAT_EQ(area.m_Position.x, c.x) << c.type;
        EXPECT_FLOAT_EQ(area.m_Position.y, c.y) << c.type;
        // The delta is in the units of the type: 0.5 for Normalised but 50 for Absolute.
        EXPECT_FLOAT_EQ(area.m_Delta.x, c.x - c.downX) << c.type;
    }
}

TEST_F(GUITouchAreaTest, FiltersPickTheAxisEvents)
{
    GUI::cGUISimpleTouchArea xOnly;
    xOnly.Init(0, 0, 100, 100, cGUITouchAreaBase::Filter_X, cGUITouchAreaBase::Type_Offset);
    xOnly.Activate();
    Down(xOnly, 50, 50);
    EXPECT_FALSE(Move(xOnly, 4, 50, 80) & sGestureData::FlagConsumed);  // vertical
    // A kind 2 gesture is refused as well, although the area is free to take kind 3. The finger is
    // now 40 below its start, yet the y position stays 0.
    EXPECT_FALSE(Move(xOnly, 2, 50, 90) & sGestureData::FlagConsumed);
    EXPECT_FALSE(xOnly.m_Dragging);
    EXPECT_FLOAT_EQ(xOnly.m_Position.y, 0);
    EXPECT_TRUE(Move(xOnly, 3, 70, 90) & sGestureData::FlagConsumed);
    EXPECT_FLOAT_EQ(xOnly.m_Position.x, 20);

    // An axis-free area takes kind 2 only while no one consumed it.
    GUI::cGUISimpleTouchArea any;
    any.Init(0, 0, 100, 100, cGUITouchAreaBase::Filter_Any, cGUITouchAreaBase::Type_Offset);
    any.Activate();
    Down(any, 50, 50);
    // Sent by hand rather than through Move, which makes a fresh gesture and could not pass one
    // that is already consumed.
    sTouchEventData e = Touch(sTouchEventData::Move, 60, 50);
    any.OnTouchEvent(e);
    sGestureData taken = Gesture(2, 60, 50);
    taken.flags |= sGestureData::FlagConsumed;
    any.OnGesture(taken);
    EXPECT_FALSE(any.m_Dragging);
    EXPECT_TRUE(Move(any, 2, 60, 60) & sGestureData::FlagConsumed);
    // The offset counts from the touch-down at x = 50, and the refused gesture has not disturbed
    // that start.
    EXPECT_FLOAT_EQ(any.m_Position.x, 10);
}

TEST_F(GUITouchAreaTest, HoldShrinksTheDeltaToExactlyZero)
{
    GUI::cGUISimpleTouchArea area;
    area.Init(0, 0, 100, 100, cGUITouchAreaBase::Filter_Any, cGUITouchAreaBase::Type_Offset);
    area.Activate();
    Down(area, 10, 10);
    Move(area, 2, 40, 10);
    ASSERT_FLOAT_EQ(area.m_Delta.x, 30);
    float previous = area.m_Delta.x;
    int holds = 0;
    // Each hold at an unchanged point leaves 0.3 of the delta: 30, 9, 2.7, 0.81 and so on. The
    // limit of 100 ends the loop should the delta never reach zero.
    while (area.m_Delta.x != 0.0f && holds < 100) {
        Move(area, 10, 40, 10);
        ++holds;
        // The last step goes straight to zero and does not follow the factor, so it is left out of
        // the comparison.
        if (area.m_Delta.x != 0.0f) {
            EXPECT_FLOAT_EQ(area.m_Delta.x, previous * 0.3f);
        }
        previous = area.m_Delta.x;
    }
    EXPECT_EQ(area.m_Delta.x, 0.0f);
    // Multiplying by 0.3 alone would need well over fifty steps before a float ran out, so fewer
    // than 20 means that a small remainder is cut to zero.
    EXPECT_LT(holds, 20);
    EXPECT_EQ(area.m_Delta.y, 0.0f);

    // The scroll release ends tracking and is consumed after a drag.
    sGestureData release = Gesture(9, 40, 10);
    // No End event is sent, so the gesture alone must let go of the touch. IsTouchOver(-1) asks
    // about any touch at all.
    area.OnGesture(release);
    EXPECT_TRUE(release.flags & sGestureData::FlagConsumed);
    EXPECT_FALSE(area.IsProcessing());
    EXPECT_FALSE(area.IsTouchOver(-1));
}

TEST_F(GUITouchAreaTest, MovieAreaKeepsADragPastItsEdgeOnlyWithKeepTouch)
{
    GUITest::GlobalHolder();
    auto movie = Load("area.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "  Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                                  "}\n");
    movie->Show();
    // The box is 4 wide around x = 0, so the normalised position is x / 4 + 0.5: 0.5 at the centre
    // and 0.75 at x = 1. A new area is made for each pass, so no touch carries over.
    for (bool keep : {false, true}) {
        GUI::cGUITouchArea area;
        area.Init(movie, movie->GetRoot()->GetNode("Root.Area"), cGUITouchAreaBase::Filter_Any,
                  cGUITouchAreaBase::Type_Normalised);
        area.m_KeepTouch = keep;
        area.Activate();
        EXPECT_FLOAT_EQ(area.GetAreaWidth(), 4);
        Down(area, 0, 0);
        ASSERT_TRUE(area.IsProcessing()) << keep;
        EXPECT_FLOAT_EQ(area.m_Position.x, 0.5f);
        Move(area, 2, 1, 0);
        EXPECT_FLOAT_EQ(area.m_Position.x, 0.75f);
        // Past the right edge (the box ends at x = 2).
        sTouchEventData e = Touch(sTouchEventData::Move, 3, 0);
        // Move is not used here because its Update would drop the touch before the position could
        // be read. At x = 3 the sum gives 1.25, which is held to 1 in both passes; only the Update
        // that follows tells them apart.
        area.OnTouchEvent(e);
        sGestureData g = Gesture(2, 3, 0);
        area.OnGesture(g);
        EXPECT_FLOAT_EQ(area.m_Position.x, 1.0f) << keep;
        area.Update(1.0f / 60);
        EXPECT_EQ(area.IsProcessing(), keep);
        Move(area, 2, 4, 0);
        // With keep touch the position stays at the edge; without it the touch is gone and the
        // position reads 0.
        EXPECT_FLOAT_EQ(area.m_Position.x, keep ? 1.0f : 0.0f);
        area.Deactivate();  // gives the touch back
        EXPECT_FALSE(area.IsProcessing());
    }
}

TEST_F(GUITouchAreaTest, PlaneIntersection)
{
    const Qe::Point3_float origin(Qe::Tuple3_float(0, 0, 1));
    const Qe::Point3_float onPlane(Qe::Tuple3_float(5, 5, 0));
    const Qe::Vector3_float up(Qe::Tuple3_float(0, 0, 1));
    // The answer is a fraction of the direction vector: 1 - 2t = 0 gives t = 0.5. A miss is
    // answered with 2, which lies outside the segment's range of 0 to 1.
    EXPECT_FLOAT_EQ(cGUITouchAreaBase::IntersectSegmentPlane(origin, Qe::Vector3_float(Qe::Tuple3_float(0, 0, -2)),
                                                             onPlane, up, 1e-5f),
                    0.5f);
    EXPECT_EQ(cGUITouchAreaBase::IntersectSegmentPlane(origin, Qe::Vector3_float(Qe::Tuple3_float(1, 0, 0)), onPlane,
                                                       up, 1e-5f),
              2.0f)
        << "parallel";
    EXPECT_EQ(cGUITouchAreaBase::IntersectSegmentPlane(origin, Qe::Vector3_float(Qe::Tuple3_float(0, 0, -0.5f)),
                                                       onPlane, up, 1e-5f),
              2.0f)
        << "short of the plane";
}

// --- buttons ---------------------------------------------------------------

class Listener : public GUI::cGUIBasicTouchButton::cGUITouchButtonTarget {
public:
    // Clicks record the button's id, while overs and leaves record the touch's id. That is why one
    // press of button 7 by touch 1 gives clicks {7} and overs {1}.
    void OnClick(int id) override { clicks.push_back(id); }
    bool IsEnabled() const override { return enabled; }
    void OnTouchOver(int, int touch) override { overs.push_back(touch); }
    void OnTouchLeave(int, int touch) override { leaves.push_back(touch); }
    std::vector<int> clicks, overs, leaves;
    bool enabled = true;
};

// Hit left of x = 100.
class StripButton : public GUI::cGUIBasicTouchButton {
public:
    using cGUIBasicTouchButton::cGUIBasicTouchButton;
    // Replaces the area test, so the button works without a movie. y plays no part.
    bool CheckTouch(const sTouchEventData& event) const override { return event.x < 100; }
};

TEST_F(GUITouchAreaTest, PressButtonRepeatsWithShrinkingIntervals)
{
    Listener listener;
    StripButton button;
    button.SetTarget(&listener);
    button.m_ButtonId = 7;
    button.Activate();
    Down(button, 10, 10);
    // The first click comes with the touch-down itself, before any Update.
    ASSERT_EQ(listener.clicks, std::vector<int>{7});
    EXPECT_EQ(listener.overs, std::vector<int>{1});
    std::vector<float> times;
    const float dt = 0.001f;
    // 2000 steps of 1 ms make 2 s, enough for the nine expected gaps, which add up to 1.908 s.
    for (int step = 1; step <= 2000; ++step) {
        const size_t before = listener.clicks.size();
        Move(button, 10, 10, 10, dt);
        if (listener.clicks.size() > before) times.push_back(step * dt);
    }
    // The gaps between clicks (each may run one step over).
    const float gaps[] = {0.5f, 0.5f, 0.3f, 0.18f, 0.108f, 0.08f, 0.08f, 0.08f, 0.08f};
    // The gap stays at 0.5 once, then shrinks by 0.6 each time, 0.3, 0.18, 0.108, until 0.0648
    // would fall under the floor of 0.08. This check must stop the test early, as the loop below
    // reads that many times.
    ASSERT_GE(times.size(), std::size(gaps));
    EXPECT_NEAR(times[0], gaps[0], 0.002f);
    for (size_t i = 1; i < std::size(gaps); ++i) EXPECT_NEAR(times[i] - times[i - 1], gaps[i], 0.0025f) << i;

    // Leaving stops the repeat.
    Move(button, 10, 200, 10, dt);
    EXPECT_EQ(listener.leaves, std::vector<int>{1});
    EXPECT_FALSE(button.IsPressed());
    const size_t clicks = listener.clicks.size();
    // One second without a finger is twice the longest gap, so a repeat still running would show.
    for (int i = 0; i < 1000; ++i) button.Update(dt);
    EXPECT_EQ(listener.clicks.size(), clicks);
}

TEST_F(GUITouchAreaTest, ClickOnReleaseButtonClicksOnTapOrScrollEndOnly)
{
    struct Case {
        int kind;
        bool consumedBefore;
        bool clicks;
    } cases[] = {{1, false, true}, {9, false, true}, {5, false, false}, {6, false, false},
                 {7, false, false}, {1, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        Listener listener;
        StripButton button(true);
        button.SetTarget(&listener);
        button.Activate();
        Down(button, 10, 10);
        // With the constructor's flag set, the press itself is silent and the click waits for a
        // gesture.
        EXPECT_TRUE(listener.clicks.empty()) << "no click at touch-down";
        sGestureData g = Gesture(c.kind, 10, 10);
        if (c.consumedBefore) g.flags |= sGestureData::FlagConsumed;
        // Taps and scroll ends click, flicks do not, and neither does a tap that someone consumed
        // first.
        button.OnGesture(g);
        EXPECT_EQ(listener.clicks.size(), c.clicks ? 1u : 0u) << c.kind;
        if (c.clicks) {
            EXPECT_TRUE(g.flags & sGestureData::FlagConsumed);
        }
    }
}

TEST_F(GUITouchAreaTest, ButtonWithADisabledListenerPassesTouchesOn)
{
    Listener listener;
    listener.enabled = false;
    StripButton button;
    button.SetTarget(&listener);
    button.Activate();
    // Called directly because Down drops the answer, and false is what lets the touch go on to
    // others.
    sTouchEventData e = Touch(sTouchEventData::Begin, 10, 10);
    EXPECT_FALSE(button.OnTouchEvent(e));
    EXPECT_FALSE(button.IsTouchOver(-1));
    sGestureData g = Gesture(0, 10, 10);
    // The gesture is sent although the touch was refused, to show that it cannot click on its own.
    button.OnGesture(g);
    EXPECT_TRUE(listener.clicks.empty());
    // Without a listener at all, the same.
    StripButton lone;
    lone.Activate();
    EXPECT_FALSE(lone.OnTouchEvent(e));
}

TEST_F(GUITouchAreaTest, MovieButtonWithoutAreaTakesNoTouches)
{
    auto movie = Load("buttons.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                     "  Good = { Class = cGUIQEGroupNode\n"
                                     "    Area = { Class = cGUIQERectangleAreaNode Rectangle = box } }\n"
                                     "  Bare = { Class = cGUIQEGroupNode }\n"
                                     "}\n");
    movie->Show();
    Listener listener;
    GUI::cGUITouchButton good(movie, movie->GetRoot()->GetNode("Root.Good"), 1, false);
    GUI::cGUITouchButton bare(movie, movie->GetRoot()->GetNode("Root.Bare"), 2, false);
    // The button's rectangle comes from the node's Area child, which ends at x = 2: 1 is inside
    // and 3 is outside. Bare has no such child and refuses the same point.
    EXPECT_TRUE(good.CheckTouch(Touch(0, 1, 0)));
    EXPECT_FALSE(good.CheckTouch(Touch(0, 3, 0)));
    EXPECT_FALSE(bare.CheckTouch(Touch(0, 1, 0)));
    GUI::cGUITouchButton empty;
    EXPECT_FALSE(empty.CheckTouch(Touch(0, 1, 0)));
    EXPECT_EQ(empty.m_ButtonId, -1);
    // A flash without an animation node does nothing.
    GUI::cGUIAnimatedTouchButton animated(movie, movie->GetRoot()->GetNode("Root.Good"), 3, false);
    animated.Activate();
    animated.Flash();
}

} }  // namespace QE_TEST_FILE_SCOPE
