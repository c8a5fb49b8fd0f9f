#pragma once
// The base of the GUI tests: memory files installed as the engine's file
// system, class records initialised, and everything global the GUI touches
// (the pad, the touch thresholds, the layer journal, the wall clock) put
// back after each case.
#include "wob/GUI/support/GUITestHolder.h"
#include "wob/GUI/support/RecordingLayer.h"

#include "GUI/GUIInput.h"
#include "GUI/GUITouchInputHandler.h"
#include "GUI/PSP2TouchHandler.h"
#include "qe/Gamepad.h"
#include "qe/Time.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <type_traits>

namespace GUITest {

// Writes the pad word and stick axes straight into the engine's pad, for
// the tests of the GUI's reading of it.
inline void SetPad(u32 word, const float* axes = nullptr)
{
    Qe::Gamepad& pad = Qe::gamepads[0];
    pad.buttonCount = 32;
    for (int i = 0; i < 32; ++i) pad.buttons[i] = (word >> i) & 1u;
    for (int a = 0; a < 4; ++a) pad.axes[a] = axes ? axes[a] : 0.0f;
}

// A button event of the given type.
inline GUI::sButtonEventData ButtonEvent(s32 button, s16 type = GUI::sButtonEventData::Pressed)
{
    GUI::sButtonEventData event;
    event.button = button;
    event.type = type;
    return event;
}

// The engine's touch list, as the platform leaves it before the GUI runs.
inline void SetTouches(std::initializer_list<Qe::Gamepad::Touch> touches)
{
    Qe::Gamepad& pad = Qe::gamepads[0];
    pad.touchCount = 0;
    for (const Qe::Gamepad::Touch& t : touches) pad.touches[pad.touchCount++] = t;
}

// A finger at world (x, y) over the z = 0 plane, as a touch or gesture
// record with its ray.
template <class E>
E RayAt(int kind, float x, float y, int id, bool secondary = false)
{
    E e;
    e.touchId = id;
    e.kind = kind;
    e.rayOrigin[0] = x;
    e.rayOrigin[1] = y;
    e.rayOrigin[2] = 1;
    e.rayDirection[2] = -2;
    e.flags = E::FlagRay;
    if constexpr (std::is_same_v<E, GUI::sTouchEventData>) {
        if (secondary) e.flags |= GUI::sTouchEventData::FlagSecondary;
    }
    return e;
}

// One frame of finger `id` at (x, y): a touch event of `touchKind`, then
// (unless -1) a gesture of `gestureKind`, through the touch handler as a
// screen offers them.
inline void RayFrame(GUI::cGUITouchHandler& handler, int touchKind, int gestureKind, float x, float y, int id = 1,
                     bool secondary = false)
{
    auto touch = RayAt<GUI::sTouchEventData>(touchKind, x, y, id, secondary);
    handler.OnTouch(touch);
    if (gestureKind >= 0) {
        auto gesture = RayAt<GUI::sGestureData>(gestureKind, x, y, id);
        handler.OnGesture(gesture);
    }
}

class GUIFixture : public testing::Test {
protected:
    void SetUp() override
    {
        cClassRTIRegistry::GetInstance().Initialize();
        Journal().clear();
        Qe::gamepads[0] = Qe::Gamepad();
        m_Thresholds[0] = GUI::gScrollStartTreshold;
        m_Thresholds[1] = GUI::gScrollTreshold;
        m_Thresholds[2] = GUI::gFlickTreshold;
        m_Thresholds[3] = GUI::gFlickStartTreshold;
        m_Clock = Qe::setWallClockSource(&FakeClock);
        Now() = 1000.0;
    }
    void TearDown() override
    {
        Qe::setWallClockSource(m_Clock);
        GUI::gScrollStartTreshold = m_Thresholds[0];
        GUI::gScrollTreshold = m_Thresholds[1];
        GUI::gFlickTreshold = m_Thresholds[2];
        GUI::gFlickStartTreshold = m_Thresholds[3];
        Qe::gamepads[0] = Qe::Gamepad();
        Journal().clear();
    }

    // A holder the root under test will own; the test keeps a view of it.
    TestParamHolder* NewHolder()
    {
        return new TestParamHolder();
    }

    // The wall clock the gesture recogniser reads, in seconds.
    static double& Now()
    {
        static double now = 1000.0;
        return now;
    }
    static Qe::WallClockReading FakeClock()
    {
        const double now = Now();
        const s64 seconds = static_cast<s64>(now);
        return Qe::WallClockReading{seconds, static_cast<s32>((now - static_cast<double>(seconds)) * 1e6)};
    }

    MemoryFiles files;

private:
    float m_Thresholds[4] = {};
    Qe::WallClockSource m_Clock = nullptr;
};

} // namespace GUITest
