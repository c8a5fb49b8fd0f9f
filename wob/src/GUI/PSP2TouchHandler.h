#pragma once
// Turns the engine's touch list into touch events (begin, move every frame,
// end) and gestures (tap, scroll, flick, with an axis), delivered to the
// receiver that owns a touch or else to the active layers from the top.
#include "GUI/GUITouchInputHandler.h"
#include "qe/Array.h"
#include "qe/Gamepad.h"
#include "qe/SharedPointer.h"

namespace GUI {

class cGUILayer;
class cGUIParamHolder;
using GUILayerList = Qe::DynamicArray<Qe::SharedPointer<cGUILayer>>;

// Normalised screen units (1.0 = the display's width or height), set from
// the display height when the input starts.
extern float gScrollStartTreshold;
extern float gScrollTreshold;
extern float gFlickTreshold;
extern float gFlickStartTreshold;

class cPSP2TouchHandler {
public:
    struct sTouchInfo {
        Qe::Gamepad::Touch touch;  // as it was when the touch appeared
        bool seen = false;
        bool primary = false;
        cGUITouchInputHandler* owner = nullptr;
    };
    struct sGestureInfo {
        s32 touchId = 0;
        s32 state = -1;  // -1 undecided, 2 scrolling, 5 flicking
        s16 code = -1;   // the kind the movement settled on
        s16 reserved = 0;
        float lastX = 0, lastY = 0;
        float dx = 0, dy = 0;  // previous last position minus the new one
        float startX = 0, startY = 0;
        float startTime = 0;  // milliseconds of uptime
        cGUITouchInputHandler* owner = nullptr;
    };

    void SetParamHolder(const cGUIParamHolder* holder) { m_Holder = holder; }
    void Clear();
    // Once per frame: the engine's touch list against the known touches.
    void Update(const GUILayerList& layers);
    // False, changing nothing, when the touch or its gesture is missing or
    // already owned.
    bool SetTouchInputOwner(int touchId, cGUITouchInputHandler* owner);
    void RemoveTouchInputOwner(cGUITouchInputHandler* owner);

    const Qe::DynamicArray<sTouchInfo>& GetTouches() const { return m_Touches; }
    const Qe::DynamicArray<sGestureInfo>& GetGestures() const { return m_Gestures; }

private:
    void SendTouchEvent(int index, s32 kind, s32 x, s32 y);
    void HandleEvent(sTouchEventData& event);
    void OnGestureStart(int index);
    void UpdateGesture(int index, float x, float y);
    void UpdateScrollGesture(int index, float x, float y);
    void UpdateFlickGesture(int index, float x, float y);
    // The events of one movement: while the code is `undecided`, the axis
    // one component leads by more than `ratio` is settled (kind 3 or 4,
    // then 2 unless consumed); on a settled axis, its kind when the movement
    // along it passes `threshold` and 2 unless consumed.
    void SendMovement(int index, float dx, float dy, s16 undecided, s16 alongX, s16 alongY, float ratio,
                      float threshold);
    void OnGestureEnd(int index);
    // Whether a receiver marked the gesture consumed.
    bool SendGestureEvent(int index, s32 kind, s32 flags);
    s32 PixelX(float x) const;
    s32 PixelY(float y) const;

    Qe::DynamicArray<sTouchInfo> m_Touches;
    Qe::DynamicArray<sGestureInfo> m_Gestures;
    const cGUIParamHolder* m_Holder = nullptr;
    const GUILayerList* m_Layers = nullptr;  // during Update
};

} // namespace GUI
