// Pad buttons and sticks to button events: table order, the X/O switch,
// presses, repeats and held events, the device index, the touch thresholds
// and the conversion of a touch into a world ray.
#include "wob/GUI/support/GUIFixture.h"

#include "GUI/GUI.h"
#include "qe/Camera.h"

#include <cmath>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using GUITest::RecordingLayer;

// Sets the pad state directly, runs the root for a frame and reads the button events that arrive
// at a recording layer; the touch tests check the thresholds and the ray conversion directly.
// Start has to run first in tests that use the fixture's own root, since its empty frame makes the
// layer active. Event types are 0 for a press, 1 for a repeat and 2 for held. Presses come from
// changes between frames, so tests release the pad for a frame before they expect a new one.
class GUIInputTest : public GUITest::GUIFixture {
protected:
    // Starts the root with one active recording layer.
    void Start()
    {
        holder = NewHolder();
        gui.Initialize(holder);
        layer = new RecordingLayer("L", 0);
        gui.AddGUILayer(layer);
        gui.Process(0.0f);
    }
    std::vector<int> ButtonsOfType(s16 type) const
    {
        std::vector<int> out;
        for (const auto& e : layer->buttons)
            if (e.type == type) out.push_back(e.button);
        return out;
    }

    GUI::cGUI gui;
    GUITest::TestParamHolder* holder = nullptr;
    RecordingLayer* layer = nullptr;
};

TEST_F(GUIInputTest, EveryPadBitGivesItsButtonAndTheSwitchSwapsConfirmAndBack)
{
    // Parallel to the buttons below: 0x80 at position 4 gives button 7. The order is that of the
    // events and not of the bit values.
    const u32 bits[] = {0x1, 0x2, 0x4, 0x8, 0x80, 0x10, 0x40, 0x20, 0x2000, 0x4000, 0x1000, 0x800};
    const int plain[] = {0, 1, 2, 3, 7, 4, 6, 5, 14, 15, 12, 11};
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "X/O switch" : "plain");
        GUI::cGUI root;
        auto* h = NewHolder();
        h->xoSwitch = swap;
        root.Initialize(h);
        auto* l = new RecordingLayer("L", 0);
        root.AddGUILayer(l);
        root.Process(0.0f);
        u32 all = 0;
        for (u32 b : bits) all |= b;
        GUITest::SetPad(all);
        root.Process(0.016f);
        std::vector<int> got;
        for (const auto& e : l->buttons) got.push_back(e.button);
        std::vector<int> want(std::begin(plain), std::end(plain));
        // Only the first two buttons, 0 and 1, change places; the positions of the other events
        // stay the same.
        if (swap) std::swap(want[0], want[1]);
        EXPECT_EQ(got, want);  // one frame's events in table order
        // The top four bits belong to the second stick, never to pads.
        l->buttons.clear();
        // A frame with nothing pressed, so that the next mask would count as new presses if its
        // bits were mapped.
        GUITest::SetPad(0);
        root.Process(0.016f);
        GUITest::SetPad(0xF0000000);
        root.Process(0.016f);
        EXPECT_TRUE(l->buttons.empty());
    }
}

TEST_F(GUIInputTest, SticksGiveDirectionsPastEightTenths)
{
    const struct {
        float axes[4];
        std::vector<int> buttons;
    } cases[] = {
        {{0.9f, 0.9f, 0, 0}, {7, 5}},  // up before right: table order
        {{-0.9f, -0.9f, 0, 0}, {4, 6}},
        {{0.8f, -0.8f, 0, 0}, {}},  // the comparisons are strict
        {{0, 0, -0.81f, 0.81f}, {28, 30}},
        {{0, 0, 0.9f, -0.9f}, {29, 31}},
        {{NAN, INFINITY, -INFINITY, NAN}, {7, 28}},
    };
    Start();
    for (const auto& c : cases) {
        layer->buttons.clear();
        // Without a released frame in between, a direction shared by two cases would still be held
        // and give no press.
        GUITest::SetPad(0);
        gui.Process(0.016f);
        // The axes are x and y of the first stick, then of the second, with positive y up. NaN
        // fails every comparison and gives nothing, while the infinities count as fully pushed:
        // the last case yields 7 and 28.
        GUITest::SetPad(0, c.axes);
        gui.Process(0.016f);
        EXPECT_EQ(ButtonsOfType(0), c.buttons) << c.axes[0] << " " << c.axes[1] << " " << c.axes[2];
    }
}

TEST_F(GUIInputTest, HeldConfirmPressesOnceThenRepeatsFasterAndIsHeldEveryFrame)
{
    Start();
    GUITest::SetPad(0x1);
    const float dt = 1.0f / 60;
    std::vector<float> repeats;
    std::vector<s16> types;
    float t = 0;
    for (int frame = 0; frame < 120; ++frame) {
        // Cleared every frame, so that the size check below counts one frame's events.
        layer->buttons.clear();
        gui.Process(dt);
        t += dt;
        for (const auto& e : layer->buttons) {
            ASSERT_EQ(e.button, 0);
            types.push_back(e.type);
            if (e.type == 1) repeats.push_back(t);
        }
        if (frame == 0) {
            EXPECT_EQ(types, std::vector<s16>{0});
        } else {
            // Every later frame: held, preceded by a repeat when one is due.
            ASSERT_FALSE(layer->buttons.empty());
            EXPECT_EQ(layer->buttons.back().type, 2);
            EXPECT_LE(layer->buttons.size(), 2u);
        }
    }
    // The first repeat comes after 0.5 s, and each wait is 0.6 times the one before: 0.3, 0.18,
    // 0.108. The next would be 0.0648, but waits do not go below 0.08, so from there the steps are
    // even.
    const float expected[] = {0.5f, 0.8f, 0.98f, 1.088f, 1.168f, 1.248f, 1.328f, 1.408f, 1.488f, 1.568f, 1.648f, 1.728f, 1.808f, 1.888f, 1.968f};
    ASSERT_GE(repeats.size(), 10u);
    // The press itself happens at the end of the first frame, hence the added dt. Repeats can only
    // fall on frame ends and the lateness adds up, so the tolerance grows from 1.5 frames to 8.25
    // at the tenth.
    for (size_t i = 0; i < 10; ++i) EXPECT_NEAR(repeats[i], expected[i] + dt, 1.5f * dt * (1 + i * 0.5f)) << i;
    // The held button released: nothing.
    layer->buttons.clear();
    GUITest::SetPad(0);
    gui.Process(dt);
    EXPECT_TRUE(layer->buttons.empty());
}

TEST_F(GUIInputTest, NoPadGivesNothingAndADeviceIndexBeyondThePadsStoresMinusOne)
{
    Start();
    // Written straight into the pad's data, without SetPad, so that the state is filled in while
    // the pad count stays 0.
    Qe::gamepads[0].buttons[0] = 1;  // a count of 0: no pad
    Qe::gamepads[0].axes[0] = 1.0f;
    gui.Process(0.016f);
    EXPECT_TRUE(layer->buttons.empty());

    for (int index : {3, 1, -5}) {
        gui.SetControllerDeviceIndex(index);
        EXPECT_EQ(gui.GetInput().GetControllerDeviceIndex(), -1) << index;
    }
    gui.SetControllerDeviceIndex(0);
    EXPECT_EQ(gui.GetInput().GetControllerDeviceIndex(), 0);
    // Stores -1 again, to show that reading falls back to the first pad and does not stop.
    gui.SetControllerDeviceIndex(3);
    GUITest::SetPad(0x20);
    gui.Process(0.016f);
    EXPECT_EQ(ButtonsOfType(0), std::vector<int>{5});  // still the first pad
}

TEST_F(GUIInputTest, ThresholdsGrowOnSmallerDisplays)
{
    const struct {
        int height;
        // The factor on all four base values: at height 480 it is 7, so 0.001 becomes 0.007 and
        // 0.007 becomes 0.049. A height of 0 counts as full size.
        float s;
    } cases[] = {{1536, 1}, {768, 1}, {640, 3}, {480, 7}, {320, 15}, {0, 1}};
    for (const auto& c : cases) {
        GUI::cGUI root;
        auto* h = NewHolder();
        h->height = c.height;
        root.Initialize(h);
        // The thresholds are globals that Initialize overwrites, so they have to be read before
        // the next root is set up.
        EXPECT_NEAR(GUI::gScrollStartTreshold, 0.001f * c.s, 1e-6f) << c.height;
        EXPECT_NEAR(GUI::gScrollTreshold, 0.001f * c.s, 1e-6f) << c.height;
        EXPECT_NEAR(GUI::gFlickTreshold, 0.001f * c.s, 1e-6f) << c.height;
        EXPECT_NEAR(GUI::gFlickStartTreshold, 0.007f * c.s, 1e-6f) << c.height;
    }
}

// A camera that gives back the device coordinates it is asked about.
class EchoCamera : public Qe::Fp::OrthoCamera {
public:
    // Multiplying by 10 makes the camera's result distinct from the raw device coordinates, and
    // passing z through shows which depths were asked for.
    Qe::Point3_float unproject(Qe::Point3_float q) const override { return Qe::Point3_float(q.x * 10, q.y * 10, q.z); }
};

TEST_F(GUIInputTest, TouchPositionsBecomeRaysThroughTheCamera)
{
    const EchoCamera camera;
    const struct {
        s32 x, y;
        float nx, ny;
    } cases[] = {{512, 384, 0, 0}, {0, 0, -1, 1}, {1024, 768, 1, -1}, {768, 192, 0.5f, 0.5f}};
    // x maps 0..1024 to -1..1 and y runs the other way: (768, 192) gives 768/512 - 1 = 0.5 and 1 -
    // 192/384 = 0.5, so the ray starts at (5, 5).
    for (const auto& c : cases) {
        GUI::sTouchEventData touch;
        touch.x = c.x;
        touch.y = c.y;
        // Set beforehand to show that the conversion adds its flag and keeps those already there.
        touch.flags = GUI::sTouchEventData::FlagSecondary;
        GUI::cGUIInput::ConvertTouchTo(touch, camera, 1024, 768);
        EXPECT_FLOAT_EQ(touch.rayOrigin[0], c.nx * 10);
        EXPECT_FLOAT_EQ(touch.rayOrigin[1], c.ny * 10);
        // The ray starts at the near depth, -1. The far point is at 1 with the same x and y, which
        // leaves a direction of (0, 0, 2).
        EXPECT_FLOAT_EQ(touch.rayOrigin[2], -1);
        EXPECT_FLOAT_EQ(touch.rayDirection[0], 0);
        EXPECT_FLOAT_EQ(touch.rayDirection[2], 2);  // far minus near, not normalised
        EXPECT_EQ(touch.flags, GUI::sTouchEventData::FlagSecondary | GUI::sTouchEventData::FlagRay);

        GUI::sGestureData gesture;
        gesture.x = c.x;
        gesture.y = c.y;
        GUI::cGUIInput::ConvertTouchTo(gesture, camera, 1024, 768);
        EXPECT_FLOAT_EQ(gesture.rayOrigin[1], c.ny * 10);
        EXPECT_EQ(gesture.flags, GUI::sGestureData::FlagRay);
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
