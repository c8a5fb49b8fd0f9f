// The on-screen stick: offsets to values (with and without travel), taps,
// release, driven mode and a second finger beside a held button.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/Components/OnScreenStickBaseComponent.h"
#include "GUI/GUITouchButton.h"

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::sGestureData;
using GUI::sTouchEventData;

// Counts the two hooks separately, so a test can tell a reported position change from a request to
// move the drawn stick.
class TestStick : public cOnScreenStickBaseComponent {
public:
    using cOnScreenStickBaseComponent::cOnScreenStickBaseComponent;
    void OnStickPositionChanged() override { ++changes; }
    void MoveStickToPosition() override { ++moves; }
    int changes = 0;
    int moves = 0;
};

class OnScreenStickTest : public GUITest::MovieFixture {
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        // Root.Bare has no Area child on purpose; the last test builds a stick on it.
        movie = Load("stick.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "  Stick = { Class = cGUIQEGroupNode\n"
                                  "    Area = { Class = cGUIQERectangleAreaNode Rectangle = box } }\n"
                                  "  Bare = { Class = cGUIQEGroupNode }\n"
                                  "}\n");
        movie->Show();
    }

    // The id tells the fingers apart; a second finger also sets `secondary`.
    void Frame(GUI::cGUITouchHandler& handler, int touchKind, int gestureKind, float x, float y, int id = 1,
               bool secondary = false)
    {
        GUITest::RayFrame(handler, touchKind, gestureKind, x, y, id, secondary);
    }

    // A stick on `path` with outer radius 1 and the knob radius given,
    // post-initialised, activated and in `handler`.
    void Ready(TestStick& stick, GUI::cGUITouchHandler& handler, float knob)
    {
        // Both radii are set before PostInitialize. Their difference is the travel: a knob of 0.25
        // leaves 0.75, so an offset of 0.375 reads as 0.5.
        stick.m_OuterRadius = 1;
        stick.m_KnobRadius = knob;
        stick.PostInitialize();
        stick.Activate();
        stick.AddTo(&handler);
    }

    Qe::SharedPointer<cGUIQEMovie> movie;
};

TEST_F(OnScreenStickTest, OffsetsGiveValuesOfLengthAtMostOne)
{
    // The value is the offset over the travel, outer - knob, cut to length 1: (3, 4) has length 5
    // and gives (0.6, 0.8). Where the knob is as large as the outer radius or larger, there is
    // nothing to divide by and the direction alone counts, with a zero offset staying zero.
    struct Case {
        float outer, knob, x, y, vx, vy;
    } cases[] = {
        {1, 0.25f, 0.375f, 0, 0.5f, 0},
        {1, 0.25f, 0.75f, 0, 1, 0},
        {1, 0.25f, 3, 4, 0.6f, 0.8f},
        {1, 0.25f, 0, 0, 0, 0},
        // No travel: the unit direction, the centre stays (0, 0).
        {1, 1, 0.5f, 0, 1, 0},
        {1, 1, 0, 0, 0, 0},
        {0.5f, 1, 0, -0.1f, 0, -1},
    };
    for (const Case& c : cases) {
        // Neither movie nor activation is needed, as SetStickPos works from the radii alone.
        TestStick stick(nullptr, 1);
        stick.m_OuterRadius = c.outer;
        stick.m_KnobRadius = c.knob;
        stick.SetStickPos(Qe::Vector2_float(c.x, c.y));
        EXPECT_NEAR(stick.GetStickValue().x, c.vx, 1e-6f) << c.x << "," << c.y;
        EXPECT_NEAR(stick.GetStickValue().y, c.vy, 1e-6f) << c.x << "," << c.y;
        // Catches a division by a zero travel or a zero length, which would leave an infinity or
        // NaN in the position.
        EXPECT_TRUE(std::isfinite(stick.GetStickPosition().x) && std::isfinite(stick.GetStickPosition().y));
    }
}

TEST_F(OnScreenStickTest, DragMovesTheStickTapDoesNotAndReleaseRecentres)
{
    TestStick stick(nullptr, movie, Qe::PureString("Root.Stick"), 1);
    GUI::cGUITouchHandler handler;
    Ready(stick, handler, 0.25f);

    // The tap lands off centre, where a drag would read 0.5, so an unchanged stick shows that the
    // tap was ignored.
    Frame(handler, sTouchEventData::Begin, 0, 0.375f, 0);
    // The handler is updated before the stick in each step of these tests.
    handler.Update(0.1f);
    stick.Update(0.1f);
    Frame(handler, sTouchEventData::End, 1, 0.375f, 0);
    handler.Update(0.1f);
    stick.Update(0.1f);
    EXPECT_EQ(stick.GetMode(), cOnScreenStickBaseComponent::Mode_Free) << "a tap never moves it";
    EXPECT_EQ(stick.changes, 0);

    Frame(handler, sTouchEventData::Begin, 0, 0, 0);
    // Begin and Move both arrive before a single update, and that is enough to start the drag.
    Frame(handler, sTouchEventData::Move, 2, 0.375f, 0);
    handler.Update(0.1f);
    stick.Update(0.1f);
    EXPECT_EQ(stick.GetMode(), cOnScreenStickBaseComponent::Mode_Emulating);
    EXPECT_NEAR(stick.GetStickValue().x, 0.5f, 1e-5f);
    Frame(handler, sTouchEventData::End, -1, 0.375f, 0);
    handler.Update(0.1f);
    stick.Update(0.1f);
    // Exactly zero after one update: the release sets the centre at once and does not ease back to
    // it.
    EXPECT_EQ(stick.GetStickValue().x, 0.0f);
    EXPECT_EQ(stick.GetMode(), cOnScreenStickBaseComponent::Mode_Free);
}

TEST_F(OnScreenStickTest, DrivenModeIgnoresTouchesAndFinishingRecentres)
{
    TestStick stick(nullptr, movie, Qe::PureString("Root.Stick"), 1);
    GUI::cGUITouchHandler handler;
    Ready(stick, handler, 0);
    stick.StartDrivenMode();
    // Position and value are given separately and the value is taken as it stands. With a knob of
    // 0 the travel is 1, so a value worked out from the position would be 0.2, not 0.4.
    stick.SetDrivenStickPos(Qe::Vector2_float(0.2f, 0.1f), Qe::Vector2_float(0.4f, 0.2f));
    EXPECT_EQ(stick.moves, 1);
    Frame(handler, sTouchEventData::Begin, 0, 0, 0);
    Frame(handler, sTouchEventData::Move, 2, 0.5f, 0);
    handler.Update(0.1f);
    stick.Update(0.1f);
    // The area never picks up the finger, so no half-made drag is left to take over when driven
    // mode ends.
    EXPECT_FALSE(stick.GetTouchArea().IsProcessing());
    EXPECT_FLOAT_EQ(stick.GetStickValue().x, 0.4f);
    stick.FinishDrivenMode();
    EXPECT_EQ(stick.GetMode(), cOnScreenStickBaseComponent::Mode_Free);
    EXPECT_EQ(stick.GetStickValue().x, 0.0f);
    EXPECT_EQ(stick.GetStickPosition().y, 0.0f);
    // Finishing moves the drawn stick once more, back to the centre.
    EXPECT_EQ(stick.moves, 2);
}

class Clicks : public GUI::cGUIBasicTouchButton::cGUITouchButtonTarget {
public:
    void OnClick(int) override { ++clicks; }
    bool IsEnabled() const override { return true; }
    int clicks = 0;
};

// Hit right of x = 5.
class FarButton : public GUI::cGUIBasicTouchButton {
public:
    // Only the ray's x counts, which keeps the button clear of the stick's box at the origin:
    // finger 1 at x = 8 hits it, finger 2 at 0 does not.
    bool CheckTouch(const sTouchEventData& event) const override { return event.rayOrigin[0] > 5; }
};

TEST_F(OnScreenStickTest, SecondFingerDrivesTheStickWhileTheFirstHoldsAButton)
{
    // Locals are destroyed in reverse, so the target outlives the button, and the button outlives
    // the handler it is added to.
    Clicks target;
    FarButton button;
    button.SetTarget(&target);
    button.Activate();
    GUI::cGUITouchHandler handler;
    handler.AddEventHandler(&button);
    TestStick stick(nullptr, movie, Qe::PureString("Root.Stick"), 1);
    Ready(stick, handler, 0.25f);

    Frame(handler, sTouchEventData::Begin, 0, 8, 0, 1);
    // The click comes with the Begin frame, before any release.
    EXPECT_EQ(target.clicks, 1);
    Frame(handler, sTouchEventData::Begin, 0, 0, 0, 2, true);
    // -0.75 over a travel of 0.75 is full deflection, -1. The first finger's frame comes after it
    // and must neither release the button nor disturb the stick.
    Frame(handler, sTouchEventData::Move, 2, -0.75f, 0, 2, true);
    Frame(handler, sTouchEventData::Move, -1, 8, 0, 1);
    handler.Update(0.1f);
    stick.Update(0.1f);
    EXPECT_TRUE(button.IsPressed());
    EXPECT_NEAR(stick.GetStickValue().x, -1.0f, 1e-5f);
}

TEST_F(OnScreenStickTest, StickWithoutAreaStaysInert)
{
    // Must exist before Ready, so that the message about the absent area is captured.
    GUITest::GUILogCapture log;
    TestStick stick(nullptr, movie, Qe::PureString("Root.Bare"), 1);
    GUI::cGUITouchHandler handler;
    Ready(stick, handler, 0);
    Frame(handler, sTouchEventData::Begin, 0, 0, 0);
    Frame(handler, sTouchEventData::Move, 2, 0.5f, 0);
    handler.Update(0.1f);
    stick.Update(0.1f);
    EXPECT_EQ(stick.GetStickValue().x, 0.0f);
    EXPECT_FALSE(stick.m_Area.IsValid());
    EXPECT_TRUE(log.Contains("no \"Area\"")) << "the refusal is logged";
    // With no node at all, the same.
    TestStick bare(nullptr, 2);
    bare.PostInitialize();
    bare.Activate();
    // Called without a Deactivate before it; the stick still ends up inactive.
    bare.Deactivated();
    EXPECT_FALSE(bare.IsActive());
}

} }  // namespace QE_TEST_FILE_SCOPE
