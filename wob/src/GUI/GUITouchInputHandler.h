#pragma once
// Touch input as the GUI's receivers see it: the touch and gesture records,
// the base of every touch receiver and the ordered list of receivers a
// layer or screen offers touches to.
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/Array.h"
#include "qe/Types.h"

namespace GUI {

// One touch's begin, move or end.
struct sTouchEventData {
    enum : u16 {
        FlagRay = 1,        // ray origin and direction are set
        FlagSecondary = 2,  // not the primary touch
    };
    enum : s32 { Begin = 0, End = 1, Move = 2 };

    u16 flags = 0;
    s32 touchId = 0;
    s32 kind = 0;
    s32 x = 0;  // pixels
    s32 y = 0;
    float rayOrigin[3] = {};
    float rayDirection[3] = {};
};

// A step of the gesture a touch makes.
//   0 down; 1 tap released; 2 movement without an axis (or an axis event no
//   one consumed); 3 along x; 4 along y; 5, 6, 7 flick released (no axis,
//   x, y); 9 scroll released; 10 hold (no movement worth a scroll).
struct sGestureData {
    enum : s32 {
        FlagRay = 1,
        FlagConsumed = 2,  // set by a receiver
        FlagReleased = 4,  // the gesture that ends the touch
    };

    s32 touchId = 0;
    s32 kind = 0;
    s32 reserved = 0;
    s32 flags = 0;
    s32 x = 0;  // pixels of the gesture's last position
    s32 y = 0;
    float dx = 0;  // last delta, normalised (positive moving left or up)
    float dy = 0;
    float rayOrigin[3] = {};
    float rayDirection[3] = {};
};

class cGUITouchHandler;

// A receiver captures one touch at a time: a begin or move over it
// (CheckTouch) takes the touch, its end or a frame in which it was not
// confirmed over the receiver lets it go.
class cGUITouchInputHandler {
public:
    static tAbstractClassRTI<cGUITouchInputHandler> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cGUITouchInputHandler() = default;
    virtual void Activate();
    virtual void Deactivate();
    virtual void Update(float dt);
    // True when the receiver consumed the event.
    virtual bool OnTouchEvent(sTouchEventData& event);
    virtual void InvalidateTouch();
    virtual void OnTouchEnter(int touch) = 0;
    virtual void OnTouchLeave(int touch) = 0;
    virtual void OnGesture(sGestureData& gesture) = 0;
    virtual bool CheckTouch(const sTouchEventData& event) const = 0;
    virtual bool HandleMultiTouch() const { return false; }
    virtual void AddTo(cGUITouchHandler* handler);

    // With -1: whether any touch is captured; else whether that one is.
    bool IsTouchOver(int touch) const { return touch == -1 ? m_Touch != -1 : m_Touch == touch; }
    bool IsEnabled() const { return m_Enabled; }
    int GetTouch() const { return m_Touch; }

protected:
    s32 m_Touch = -1;
    bool m_Seen = false;
    bool m_Enabled = false;
};

// The receivers of a layer or screen, in the order they are offered touches
// (not owned).
class cGUITouchHandler {
public:
    void AddEventHandler(cGUITouchInputHandler* receiver) { m_Receivers.add(receiver); }
    void RemoveAllEventHandlers() { m_Receivers.removeAll(); }
    void Update(float dt);
    // The first enabled receiver that consumes the event ends the walk;
    // secondary touches reach only receivers that handle several touches.
    bool OnTouch(sTouchEventData& event);
    // Every enabled receiver while the gesture is unconsumed (multi-touch
    // receivers even after).
    void OnGesture(sGestureData& gesture);

    const Qe::DynamicArray<cGUITouchInputHandler*>& GetReceivers() const { return m_Receivers; }

private:
    Qe::DynamicArray<cGUITouchInputHandler*> m_Receivers;
};

} // namespace GUI
