// The game pad, fed from the view's touches and accelerometer.
#include "qe/Gamepad.h"

#include "qe/EAGLView.h"

#include <cstring>

// Turns the view's touches and accelerometer readings into pad state, one processAll() per frame.
// The first pad gets the input; the others just move their buttons to the previous set and clear
// buttons and axes. A new screen orientation is taken over only after it has held for longer than
// orientationHoldTime.
Qe::DisplayOrientation iOSOrientation = 0;

namespace Qe {

Gamepad gamepads[GamepadCount];

void Gamepad::initialize(GamepadConfig config_)
{
    config = config_;
    initialized = true;
}

void Gamepad::processAll(float dt)
{
    gamepads[0].process(dt, false);
    for (int i = 1; i < GamepadCount; ++i)
        gamepads[i].processButtons();
}

void Gamepad::processButtons()
{
    // Saved before the clearing below, so that a press or release shows as a difference between
    // the two sets.
    previousButtonCount = buttonCount;
    std::memcpy(previousButtons, buttons, sizeof buttons);
    buttonCount = 0;
    std::memset(buttons, 0, sizeof buttons);
    for (float& a : axes)
        a = 0.0f;
}

void Gamepad::process(float dt, bool)
{
    processButtons();
    previousTouchCount = touchCount;
    std::memcpy(previousTouches, touches, sizeof touches);
    for (float& a : acceleration)
        a = 0.0f;
    touchCount = 0;

    if (eaglTouches) {
        // Touches beyond MaxTouches are dropped. Entries from touchCount on keep old data and must
        // not be read.
        const int n = eaglTouches->count < MaxTouches ? eaglTouches->count : MaxTouches;
        for (int i = 0; i < n; ++i) {
            const EAGLTouch& t = (*eaglTouches)[i];
            touches[i] = Touch{t.id, 2, t.x, t.y, 1.0f};
        }
        touchCount = n;
    }

    // Device axes to the axes of the landscape screen.
    acceleration[0] = eaglAcceleration[1];
    acceleration[1] = -eaglAcceleration[0];
    acceleration[2] = eaglAcceleration[2];

    if (iOSOrientation == lastOrientation) {
        orientationTimer += dt;
        if (orientationTimer > orientationHoldTime)
            orientation = iOSOrientation;
    } else {
        orientationTimer = 0.0f;
        lastOrientation = iOSOrientation;
    }
}

} // namespace Qe
