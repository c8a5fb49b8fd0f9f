#pragma once
// The GUI's input front end: each frame one pad's buttons (and sticks)
// become press, repeat and held events, then the touch handler turns the
// touch list into touch and gesture events. Both go to the active layers
// from the top down until one consumes them.
#include "GUI/PSP2TouchHandler.h"
#include "qe/Types.h"

namespace Qe::Fp {
class Camera;
}

namespace GUI {

// GUI button ids: 0 confirm, 1 back, 2 and 3 further face buttons, 4 down,
// 5 right, 6 left, 7 up, 11, 12, 14, 15 further pad buttons, 28 to 31 the
// second stick (left, right, up, down). 8 is the focus-advance key of the
// keyboard chains.
struct sButtonEventData {
    enum : s16 { Pressed = 0, Repeat = 1, Held = 2 };

    s16 type = 0;
    s16 device = 0;
    s32 button = 0;
};

class cGUIParamHolder;

class cGUIInput {
public:
    static constexpr int MaxPads = 1;
    static constexpr int MaxButtons = 32;

    struct sPadState {
        u32 previous = 0;
        u32 held = 0;
        float due[MaxButtons] = {};       // on the accumulator's clock
        float interval[MaxButtons] = {};  // seconds
    };

    // Thresholds from the display height, the pad-bit table (confirm and
    // back swapped for an X/O switch), pads and touches cleared.
    void Initialize(const cGUIParamHolder* holder);
    void Update(float dt, int orientation, const GUILayerList& layers);
    void ProcessGamepad(int pad, const GUILayerList& layers);
    void HandleEvent(sButtonEventData& event, const GUILayerList& layers);
    // An index of a pad that does not exist stores -1 (the first pad).
    void SetControllerDeviceIndex(int index);
    int GetControllerDeviceIndex() const { return m_DeviceIndex; }

    // Fills the event's world ray from its pixel position through `camera`.
    static void ConvertTouchTo(sTouchEventData& event, const Qe::Fp::Camera& camera, int width, int height);
    static void ConvertTouchTo(sGestureData& event, const Qe::Fp::Camera& camera, int width, int height);

    bool SetTouchInputOwner(int touch, cGUITouchInputHandler* owner) { return m_Touch.SetTouchInputOwner(touch, owner); }
    void RemoveTouchInputOwner(cGUITouchInputHandler* owner) { m_Touch.RemoveTouchInputOwner(owner); }

    cPSP2TouchHandler& GetTouchHandler() { return m_Touch; }
    float GetTime() const { return m_Time; }
    int GetButtonForPadBit(u32 mask) const;

private:
    float m_Time = 0;
    sPadState m_Pads[MaxPads];
    u32 m_PadBits[MaxButtons] = {};
    s32 m_PadBitCount = 0;
    s32 m_Buttons[MaxButtons] = {};
    s32 m_ButtonCount = 0;
    cPSP2TouchHandler m_Touch;
    s32 m_DeviceIndex = -1;
    bool m_XOSwitch = false;
};

} // namespace GUI
