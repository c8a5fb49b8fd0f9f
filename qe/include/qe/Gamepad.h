#pragma once
// The per-frame snapshot of the device's input for the game code: the
// touches and the accelerometer of the view and the interface orientation,
// with the previous frame's state beside the current one so that readers
// can tell new, moved and lifted touches apart.
#include "qe/Display.h"
#include "qe/Types.h"

// The interface orientation the application keeps (0 to 3).
extern Qe::DisplayOrientation iOSOrientation;

namespace Qe {

struct GamepadConfig {
    bool flags[7] = {true, false, false, false, false, false, false};
};

class Gamepad {
public:
    static constexpr int MaxTouches = 32;

    struct Touch {
        s32 id;
        s32 state;       // 2 for a touch on the screen
        float x;         // [0, 1] of the surface
        float y;
        float pressure;  // 1 on the screen
    };

    void initialize(GamepadConfig config_);
    // Copies the current state to the previous, then reads the view.
    void process(float dt, bool unused);
    // Copies the buttons and sticks to the previous and clears them: a
    // further player's pad, which has no view of its own.
    void processButtons();

    static void setupDefaultAll() {}
    static void processAll(float dt);

    GamepadConfig config;
    Touch touches[MaxTouches] = {};
    s32 touchCount = 0;
    Touch previousTouches[MaxTouches] = {};
    s32 previousTouchCount = 0;
    bool initialized = false;
    s32 buttonCount = 0;
    u8 buttons[128] = {};
    s32 previousButtonCount = 0;
    u8 previousButtons[128] = {};
    float orientationHoldTime = 0;
    float orientationTimer = 0;
    s32 orientation = 0;
    s32 lastOrientation = 0;
    float acceleration[6] = {};
    // Sticks and triggers, written by the platform's input stand-in after
    // each step: 0 first stick x (+right), 1 first stick y (+up), 2 and 3
    // the second stick likewise, 4 and 5 the left and right triggers (0..1).
    // Cleared with the buttons at every step.
    float axes[6] = {};
};

// A pad per player: the first carries the view's touches, accelerometer
// and orientation besides its buttons; the second only the second player's
// (or table's) buttons and sticks.
constexpr int GamepadCount = 2;
extern Gamepad gamepads[GamepadCount];

} // namespace Qe
