#include "qe/EAGLView.h"
#include "qe/Gamepad.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// A pad fed from a touch list of the test's own, as the view publishes one.
struct PadFixture : testing::Test {
    void SetUp() override {
        eaglTouches = &list;
        iOSOrientation = 0;
        for (float& a : eaglAcceleration)
            a = 0.0f;
    }
    void TearDown() override { eaglTouches = nullptr; }

    void addTouch(s32 id, float x, float y) { list.add(Qe::EAGLTouch{u64(id) + 100, id, x, y}); }

    Qe::DynamicArray<Qe::EAGLTouch> list;
    Qe::Gamepad pad;
};

TEST_F(PadFixture, TakesTheFirst32TouchesInListOrder)
{
    for (int i = 0; i < 40; ++i)
        addTouch(i, i / 40.0f, 0.5f);
    pad.process(1 / 60.0f, false);
    ASSERT_EQ(pad.touchCount, 32);
    EXPECT_EQ(pad.touches[31].id, 31);
    EXPECT_FLOAT_EQ(pad.touches[31].x, 31 / 40.0f);
    EXPECT_EQ(pad.touches[0].state, 2);
    EXPECT_FLOAT_EQ(pad.touches[0].pressure, 1.0f);
}

TEST_F(PadFixture, KeepsThePreviousFrameBesideTheCurrent)
{
    addTouch(3, 0.1f, 0.2f);
    addTouch(4, 0.3f, 0.4f);
    pad.process(1 / 60.0f, false);
    list.removeAt(0);  // finger 3 lifted between the steps
    pad.process(1 / 60.0f, false);
    ASSERT_EQ(pad.touchCount, 1);
    EXPECT_EQ(pad.touches[0].id, 4);
    ASSERT_EQ(pad.previousTouchCount, 2);
    EXPECT_EQ(pad.previousTouches[0].id, 3);

    // Without a view there are no touches; the previous ones are the last step's.
    eaglTouches = nullptr;
    pad.process(1 / 60.0f, false);
    EXPECT_EQ(pad.touchCount, 0);
    ASSERT_EQ(pad.previousTouchCount, 1);
    EXPECT_EQ(pad.previousTouches[0].id, 4);
}

TEST_F(PadFixture, AccelerationTurnsToTheLandscapeAxes)
{
    eaglAcceleration[0] = 0.1f;
    eaglAcceleration[1] = 0.2f;
    eaglAcceleration[2] = 0.9f;
    pad.process(1 / 60.0f, false);
    EXPECT_FLOAT_EQ(pad.acceleration[0], 0.2f);
    EXPECT_FLOAT_EQ(pad.acceleration[1], -0.1f);
    EXPECT_FLOAT_EQ(pad.acceleration[2], 0.9f);
    EXPECT_FLOAT_EQ(pad.acceleration[3], 0.0f);
}

TEST_F(PadFixture, NewOrientationTakesEffectAStepLater)
{
    pad.process(1 / 60.0f, false);
    EXPECT_EQ(pad.orientation, 0);
    iOSOrientation = 3;
    pad.process(1 / 60.0f, false);
    EXPECT_EQ(pad.orientation, 0);
    pad.process(1 / 60.0f, false);
    EXPECT_EQ(pad.orientation, 3);

    // A flicker shorter than the hold time is ignored.
    pad.orientationHoldTime = 0.5f;
    iOSOrientation = 1;
    pad.process(0.2f, false);
    pad.process(0.2f, false);
    iOSOrientation = 3;
    pad.process(0.2f, false);
    pad.process(0.2f, false);
    EXPECT_EQ(pad.orientation, 3);
}

// Every pad's buttons and sticks are cleared at each step (the platform's
// input writes them again); the view's touches go to the first pad only.
TEST_F(PadFixture, ProcessAllStepsEveryPadAndGivesTheViewToTheFirst)
{
    Qe::GamepadConfig config;
    EXPECT_TRUE(config.flags[0]);
    EXPECT_FALSE(config.flags[6]);
    addTouch(4, 0.5f, 0.5f);
    for (int i = 0; i < Qe::GamepadCount; ++i) {
        Qe::Gamepad& pad = Qe::gamepads[i];
        pad = Qe::Gamepad();
        pad.initialize(config);
        EXPECT_TRUE(pad.initialized);
        pad.buttons[5] = 1;
        pad.buttonCount = 1;
        pad.axes[0] = 0.5f;
    }
    Qe::Gamepad::processAll(1 / 60.0f);
    for (int i = 0; i < Qe::GamepadCount; ++i) {
        SCOPED_TRACE("pad " + std::to_string(i));
        const Qe::Gamepad& pad = Qe::gamepads[i];
        EXPECT_EQ(pad.buttonCount, 0);
        EXPECT_EQ(pad.buttons[5], 0);
        EXPECT_EQ(pad.previousButtons[5], 1);
        EXPECT_EQ(pad.axes[0], 0.0f);
        EXPECT_EQ(pad.touchCount, i == 0 ? 1 : 0);
    }
    for (Qe::Gamepad& pad : Qe::gamepads)
        pad = Qe::Gamepad();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
