#pragma once
// The motion helpers behind everything that scrolls: a value moved toward a
// target with bounded acceleration that stops exactly on it; a drag over an
// area turned into a scroll position in items; a fractional selection that
// coasts with friction and settles on an item; and the selection logic of a
// scrolling list made of the last two. Item positions are 1-based: 2.5 is
// half-way between items 2 and 3.
#include "GUI/GUITouchArea.h"

class cSmoothScroller {
public:
    // One step; a step of no time (screens update with 0 on activation)
    // changes nothing.
    void Update(float dt);

    float m_Position = 0;
    float m_Target = 0;
    float m_Velocity = 0;
    float m_MaxSpeed = 1.0f;
    float m_Acceleration = 5.0f;
    float m_Deceleration = 5.0f;
};

class cTouchScroller {
public:
    struct sDescriptor {
        float itemWidth = 0;
        float itemHeight = 0;
        float unused[2] = {};
        cGUIQEMovieNodeOwner* area = nullptr;
        s32 filter = GUI::cGUITouchAreaBase::Filter_Any;
        bool wrap = false;
    };

    void Init(const sDescriptor& descriptor);
    // n rows and m columns fill the area.
    void SetupItemSize(int rows, int columns);
    void Process(float dt);
    void SetScrollPosition(float x, float y);
    void SetRange(int xRange, int yRange);
    void Lock();
    void Unlock();
    void Reset() { m_TouchArea.InvalidateTouch(); }
    bool OnTouchEvent(GUI::sTouchEventData& event) { return m_TouchArea.OnTouchEvent(event); }
    void OnGesture(GUI::sGestureData& gesture) { m_TouchArea.OnGesture(gesture); }
    float GetXScrollSpeed() const { return 33.0f * AreaWidth() * m_TouchArea.m_Delta.x; }
    float GetYScrollSpeed() const { return 33.0f * AreaHeight() * m_TouchArea.m_Delta.y; }
    // The range fix of one axis: wrapped around, or clamped to 1..range.
    float CheckSelectorPos(float value, int range) const;

    bool IsTracking() const { return m_State == 1; }
    float AreaWidth() const;
    float AreaHeight() const;

    float m_ItemWidth = 0;
    float m_ItemHeight = 0;
    cGUIQEMovieNodeOwner* m_Area = nullptr;
    s32 m_Filter = GUI::cGUITouchAreaBase::Filter_Any;
    bool m_Wrap = false;
    s32 m_XRange = 0;
    s32 m_YRange = 0;
    bool m_Locked = true;
    Qe::Vector2_float m_Last;
    Qe::Vector2_float m_TouchStart;
    Qe::Vector2_float m_LastStep;
    Qe::Vector2_float m_ScrollPosition;
    GUI::cGUITouchArea m_TouchArea;
    s32 m_State = 0;
};

class cAnimatedSelector {
public:
    struct sDescriptor {
        float minSpeed = 0;
        float maxSpeed = 0;
        float buttonSpeed = 0;
        float acceleration = 0;
        float deceleration = 0;
        float unused = 0;
        float friction = 0;
        float stopSpeed = 0;
        s32 unusedInt = 0;
        bool wrap = false;
    };
    enum : s8 { Mode_Still = 0, Mode_Coasting = 2 };

    void Init(const sDescriptor& descriptor) { m_Descriptor = descriptor; }
    void Process(float dt);
    void SetSelection(float position, float speed);
    void SetRange(int n);
    // With snap a moving selector settles on the item it moves toward.
    void Stop(bool snap);
    void Lock();
    void Unlock() { m_Locked = false; }

    sDescriptor m_Descriptor;
    s32 m_Range = 0;
    s32 m_Selection = 1;
    s32 m_Target = 1;
    float m_Position = 0;
    float m_Speed = 0;
    bool m_Locked = true;
    s8 m_Mode = Mode_Still;
};

class cAbstractSelector {
public:
    struct sDescriptor {
        cAnimatedSelector::sDescriptor selector;
        cTouchScroller::sDescriptor scroller;
        bool vertical = false;
    };
    enum : s32 { State_Animating = 1, State_TouchScrolling = 2, State_Idle = 3 };

    void Init(const sDescriptor& descriptor);
    void SetupTouchScroller(int n);
    void Process(float dt);
    void SetSelection(int n) { m_Selection = n; }
    void SetAnimPosition(float f) { m_AnimPosition = f; }
    void SetRange(int n);
    void Stop(bool snap);
    void ForceStop();
    void Lock();
    void Unlock();
    bool IsProcessing() const { return m_State != State_Idle || m_Changed; }
    bool IsButtonScrollAllowed() const { return m_State == State_Idle; }
    bool OnTouchEvent(GUI::sTouchEventData& event) { return m_TouchScroller.OnTouchEvent(event); }
    void OnGesture(GUI::sGestureData& gesture) { m_TouchScroller.OnGesture(gesture); }
    void OnTouchEnter(int) { m_TouchOver = true; }
    void OnTouchLeave(int) { m_TouchOver = false; }
    // Only while no drag runs and a touch is over the list.
    void ScrollToNext();
    void ScrollToPrev();

    int GetSelection() const { return m_Selection; }
    float GetAnimPosition() const { return m_AnimPosition; }
    bool HasChanged() const { return m_Changed; }
    s32 GetState() const { return m_State; }

    cAnimatedSelector m_Selector;
    cTouchScroller m_TouchScroller;
    bool m_Vertical = false;
    s32 m_Selection = 1;
    float m_AnimPosition = 0;
    bool m_Changed = false;
    s32 m_State = State_Idle;
    bool m_TouchOver = false;

private:
    float AxisScrollPosition() const;
    void TakePosition(float position);
    void Kick(float speed);
};
