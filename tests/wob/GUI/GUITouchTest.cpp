// Touches to touch events and gestures: taps, scrolls, flicks, secondary
// touches, ownership, receivers that capture and lose a touch, and touch
// lists no display would produce.
#include "wob/GUI/support/GUIFixture.h"

#include "GUI/GUI.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using GUITest::RecordingLayer;

// Takes touches whose x lies below `right` pixels.
class TestReceiver : public GUI::cGUITouchInputHandler {
public:
    void OnTouchEnter(int touch) override { entered.push_back(touch); }
    void OnTouchLeave(int touch) override { left.push_back(touch); }
    // Only records, and does not mark the gesture consumed, so it goes on to the receivers behind
    // this one.
    void OnGesture(GUI::sGestureData& gesture) override { gestures.push_back(gesture.kind); }
    bool CheckTouch(const GUI::sTouchEventData& event) const override { return event.x < right; }
    bool HandleMultiTouch() const override { return multiTouch; }
    bool OnTouchEvent(GUI::sTouchEventData& event) override
    {
        // Recorded before the base class decides, so the lists also hold events that the receiver
        // then turns down.
        kinds.push_back(event.kind);
        ids.push_back(event.touchId);
        return cGUITouchInputHandler::OnTouchEvent(event);
    }

    int right = 500;
    bool multiTouch = false;
    std::vector<int> entered, left, gestures, kinds, ids;
};

class GUITouchTest : public GUITest::GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        gui.Initialize(NewHolder());  // 1024 x 768
        layer = new RecordingLayer("L", 0);
        gui.AddGUILayer(layer);
        gui.Process(0.0f);
    }
    // One frame with the given touches, `dt` seconds after the last.
    void Frame(std::initializer_list<Qe::Gamepad::Touch> touches, float dt = 1.0f / 60)
    {
        // The clock and the touch list must both be set before Process reads them. A touch ends by
        // being absent from the next list, so an empty list lifts every finger.
        Now() += dt;
        GUITest::SetTouches(touches);
        gui.Process(dt);
    }
    // Positions are fractions of the screen, while events carry pixels: x = 0.25 becomes 256 of
    // 1024.
    static Qe::Gamepad::Touch At(s32 id, float x, float y) { return Qe::Gamepad::Touch{id, 2, x, y, 1.0f}; }
    std::vector<int> GestureKinds() const
    {
        std::vector<int> out;
        for (const auto& g : layer->gestures) out.push_back(g.kind);
        return out;
    }
    std::vector<int> TouchKinds() const
    {
        std::vector<int> out;
        for (const auto& t : layer->touches) out.push_back(t.kind);
        return out;
    }

    GUI::cGUI gui;
    RecordingLayer* layer = nullptr;
};

TEST_F(GUITouchTest, TapMovesEveryFrameAndEndsWhereItWentDown)
{
    Frame({At(7, 0.25f, 0.5f)});
    Frame({At(7, 0.25f, 0.5f)});
    Frame({At(7, 0.2502f, 0.5f)});  // below the scroll start threshold
    Frame({});
    // A Move comes with each frame the finger stays down, even when it has not moved, but neither
    // of those frames makes a gesture.
    EXPECT_EQ(TouchKinds(), (std::vector<int>{0, 2, 2, 1}));
    EXPECT_EQ(layer->touches[0].x, 256);
    EXPECT_EQ(layer->touches[0].y, 384);
    EXPECT_EQ(layer->touches[3].x, 256);
    EXPECT_EQ(layer->touches[3].touchId, 7);
    EXPECT_EQ(layer->touches[0].flags, 0);  // primary
    ASSERT_EQ(GestureKinds(), (std::vector<int>{0, 1}));
    EXPECT_EQ(layer->gestures[0].flags, 0);
    EXPECT_EQ(layer->gestures[1].flags, GUI::sGestureData::FlagReleased);
    EXPECT_EQ(gui.GetInput().GetTouchHandler().GetTouches().count, 0);
    EXPECT_EQ(gui.GetInput().GetTouchHandler().GetGestures().count, 0);
}

TEST_F(GUITouchTest, GesturesOfSlowDragsAndFastSwipes)
{
    const struct {
        const char* what;
        float stepX, stepY;  // per frame
        int moves;
        float dt;
        bool consume;
        std::vector<int> kinds;
    } cases[] = {
        // The scroll starts in place (hold), then settles on x.
        {"slow drag along x", 0.002f, 0, 3, 1.0f / 60, false, {0, 10, 3, 2, 3, 2, 9}},
        {"consumed axis events", 0.002f, 0, 3, 1.0f / 60, true, {0, 10, 3, 3, 9}},
        {"slow drag along y", 0, 0.002f, 2, 1.0f / 60, false, {0, 10, 4, 2, 9}},
        {"slow drag at 45 degrees", 0.002f, 0.002f, 3, 1.0f / 60, false, {0, 10, 2, 2, 9}},
        {"fast swipe along x", 0.05f, 0, 3, 1.0f / 60, false, {0, 3, 2, 3, 2, 3, 2, 6}},
        {"fast swipe along y", 0, -0.05f, 2, 1.0f / 60, false, {0, 4, 2, 4, 2, 7}},
        {"fast diagonal swipe", 0.05f, 0.05f, 2, 1.0f / 60, false, {0, 2, 2, 5}},
        // Past 1000 ms a flick goes on as a scroll along its axis.
        {"swipe held past a second", 0.02f, 0, 12, 0.1f, false,
         {0, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 9}},
    };
    // At 60 frames a second a step of 0.002 is 0.12 screens per second, and 0.05 is 3. A slow drag
    // spends its first move on the hold (10); each later move sends the axis kind and then 2,
    // unless the axis kind was consumed. At 45 degrees there is no axis kind. The slow drags end
    // in 9, the fast swipes in 5, 6 or 7. Twelve moves of 0.1 s last 1.2 s, so the last case ends
    // in 9 too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one layer, so what the last one recorded must go first. The empty frame
        // at the end of each case also lets touch 1 begin anew.
        layer->gestures.clear();
        layer->consumeGestures = c.consume;
        float x = 0.5f, y = 0.5f;
        Frame({At(1, x, y)}, c.dt);
        for (int i = 0; i < c.moves; ++i) {
            x += c.stepX;
            y += c.stepY;
            Frame({At(1, x, y)}, c.dt);
        }
        Frame({}, c.dt);
        EXPECT_EQ(GestureKinds(), c.kinds);
        ASSERT_FALSE(layer->gestures.empty());
        EXPECT_EQ(layer->gestures.back().flags & GUI::sGestureData::FlagReleased, GUI::sGestureData::FlagReleased);
    }
}

TEST_F(GUITouchTest, GesturesCarryTheLastPositionAndDelta)
{
    Frame({At(1, 0.5f, 0.5f)});
    Frame({At(1, 0.502f, 0.5f)});
    Frame({At(1, 0.504f, 0.5f)});
    ASSERT_EQ(GestureKinds(), (std::vector<int>{0, 10, 3, 2}));
    const GUI::sGestureData& along = layer->gestures[2];
    // The position is in pixels, 1024 * 0.504 = 516.096 cut to 516, while the deltas below stay
    // fractions of the screen: 0.502 - 0.504 = -0.002.
    EXPECT_EQ(along.x, static_cast<int>(1024 * 0.504f));
    EXPECT_NEAR(along.dx, -0.002f, 1e-6f);  // positive moving left
    EXPECT_EQ(along.dy, 0.0f);
    EXPECT_EQ(along.reserved, 0);
}

TEST_F(GUITouchTest, SecondFingerIsSecondaryForLifeAndReachesOnlyMultiTouchReceivers)
{
    GUI::cGUITouchHandler receivers;
    TestReceiver single, multi;
    // Beyond the 1024 pixels of the screen, so position does not decide who gets a touch; only
    // order and multi-touch support do.
    single.right = multi.right = 2000;
    multi.multiTouch = true;
    // The order matters: the single-touch receiver is asked first and takes touch 1, which leaves
    // only touch 2 for the other.
    single.AddTo(&receivers);
    multi.AddTo(&receivers);
    single.Activate();
    multi.Activate();
    layer->receivers = &receivers;

    Frame({At(1, 0.1f, 0.1f)});
    Frame({At(1, 0.1f, 0.1f), At(2, 0.2f, 0.2f)});
    // Begin of touch 1, then its Move, then Begin of touch 2, which is therefore entry 2.
    ASSERT_EQ(layer->touches.size(), 3u);
    EXPECT_EQ(layer->touches[2].touchId, 2);
    EXPECT_EQ(layer->touches[2].flags, GUI::sTouchEventData::FlagSecondary);
    EXPECT_EQ(single.entered, std::vector<int>{1});
    EXPECT_EQ(multi.entered, std::vector<int>{2});  // the single one took touch 1
    // The primary lifted: the old second stays secondary, a new one is primary.
    Frame({At(2, 0.2f, 0.2f)});
    Frame({At(2, 0.2f, 0.2f), At(3, 0.3f, 0.3f)});
    const auto& handler = gui.GetInput().GetTouchHandler();
    ASSERT_EQ(handler.GetTouches().count, 2);
    EXPECT_FALSE(handler.GetTouches()[0].primary);
    EXPECT_TRUE(handler.GetTouches()[1].primary);
    // The single-touch receiver never saw a secondary touch's event, but the
    // unconsumed gestures of touch 2 reached it.
    for (int id : single.ids) EXPECT_NE(id, 2);
    // Without this the loop above would also pass on an empty list.
    EXPECT_FALSE(single.ids.empty());
    // One down gesture for each of the touches 1, 2 and 3.
    EXPECT_EQ(std::count(single.gestures.begin(), single.gestures.end(), 0), 3);
}

TEST_F(GUITouchTest, AnOwnedTouchReachesOnlyItsOwnerEvenAtTheEnd)
{
    TestReceiver owner;
    Frame({At(4, 0.5f, 0.5f)});
    GUI::cGUIInput& input = gui.GetInput();
    EXPECT_FALSE(input.SetTouchInputOwner(99, &owner));  // no such touch
    ASSERT_TRUE(input.SetTouchInputOwner(4, &owner));
    TestReceiver other;
    EXPECT_FALSE(input.SetTouchInputOwner(4, &other));  // owned already
    // The touch began before it had an owner, so the layer has already seen its Begin; that must
    // go before the emptiness checks.
    layer->touches.clear();
    layer->gestures.clear();
    Frame({At(4, 0.6f, 0.5f)});
    Frame({});
    EXPECT_TRUE(layer->touches.empty());
    EXPECT_TRUE(layer->gestures.empty());
    // No Begin, since ownership started with the finger already down. The owner was neither added
    // to a handler nor activated, so ownership alone brings it these events.
    EXPECT_EQ(owner.kinds, (std::vector<int>{2, 1}));
    ASSERT_FALSE(owner.gestures.empty());
    // A step of 0.1 in one frame is 6 screens per second along x, so lifting the finger makes a
    // flick along x.
    EXPECT_EQ(owner.gestures.back(), 6);

    // Released ownership: the layers see the touch again.
    Frame({At(5, 0.5f, 0.5f)});
    ASSERT_TRUE(input.SetTouchInputOwner(5, &owner));
    input.RemoveTouchInputOwner(&owner);
    Frame({});
    EXPECT_EQ(TouchKinds(), (std::vector<int>{0, 1}));
}

TEST_F(GUITouchTest, ReceiverLosesATouchThatLeftItAndTakesItBackLater)
{
    GUI::cGUITouchHandler receivers;
    TestReceiver receiver;
    receiver.AddTo(&receivers);
    GUI::sTouchEventData event;
    event.touchId = 3;
    event.kind = GUI::sTouchEventData::Begin;
    event.x = 100;
    EXPECT_FALSE(receivers.OnTouch(event));  // not activated yet
    receiver.Activate();
    EXPECT_TRUE(receivers.OnTouch(event));
    EXPECT_TRUE(receiver.IsTouchOver(3));
    EXPECT_TRUE(receiver.IsTouchOver(-1));
    receivers.Update(0.016f);
    EXPECT_TRUE(receiver.left.empty());

    event.kind = GUI::sTouchEventData::Move;
    event.x = 600;  // off the receiver
    // At 600 the receiver no longer takes the event, since it accepts x below 500. The leave is
    // checked after Update, which settles touches that were not confirmed since the last one.
    EXPECT_FALSE(receivers.OnTouch(event));
    receivers.Update(0.016f);
    EXPECT_EQ(receiver.left, std::vector<int>{3});
    EXPECT_FALSE(receiver.IsTouchOver(-1));

    event.x = 100;
    // The kind is still Move, so a finger sliding back in is captured again without a new Begin.
    EXPECT_TRUE(receivers.OnTouch(event));
    EXPECT_EQ(receiver.entered, (std::vector<int>{3, 3}));
    event.kind = GUI::sTouchEventData::End;
    event.touchId = 8;  // someone else's end
    EXPECT_FALSE(receivers.OnTouch(event));
    event.touchId = 3;
    EXPECT_TRUE(receivers.OnTouch(event));
    // The End reports the leave at once, with no Update in between.
    EXPECT_EQ(receiver.left, (std::vector<int>{3, 3}));
    EXPECT_FALSE(receiver.IsTouchOver(3));
}

TEST_F(GUITouchTest, AnyTouchListIsReadWithoutHarm)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int frame = 0; frame < 6; ++frame) {
        // Written straight into the pad so that the count can disagree with the list, which holds
        // 32 entries.
        Qe::Gamepad& pad = Qe::gamepads[0];
        pad.touchCount = frame == 3 ? 500 : 32;  // a count past the list is cut to it
        for (int i = 0; i < 32; ++i) {
            const float odd[] = {-3.0f, 7.5f, inf, -inf, nan, 1e30f};
            // Ids run from -2 to 2, so they repeat within one list: in frame 0 both i = 0 and i =
            // 5 give -2. x walks through all the odd values and shifts with each frame, while y is
            // either -3 or minus infinity.
            pad.touches[i] = Qe::Gamepad::Touch{(i * 7 + frame) % 5 - 2, 2, odd[(i + frame) % 6], odd[(i * 3) % 6], 1};
        }
        Now() += 0.5;
        gui.Process(0.5f);
    }
    // A negative count is read as no touches, so everything still tracked must end and both lists
    // come out empty.
    Qe::gamepads[0].touchCount = -4;
    gui.Process(0.5f);
    EXPECT_EQ(gui.GetInput().GetTouchHandler().GetTouches().count, 0);
    EXPECT_EQ(gui.GetInput().GetTouchHandler().GetGestures().count, 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
