#pragma once
// An analogue stick drawn on the screen: a round pad (the node "Area") in
// which a knob follows the finger. The finger's offset from the pad centre
// becomes a value of length at most 1; the concrete stick moves the knob and
// passes the value on. In driven mode touches are off and the owner sets the
// knob and the value.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUITouchArea.h"

// Takes second fingers; events without a world ray get one from the camera
// of the scene the stick's movie is shown in.
class OnScreenStickTouchArea : public GUI::cGUITouchArea {
public:
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    bool HandleMultiTouch() const override { return true; }
};

class cOnScreenStickBaseComponent : public tBasicTouchComponent<OnScreenStickTouchArea> {
public:
    enum eMode : s32 { Mode_Free = 0, Mode_Emulating = 1, Mode_Driven = 2 };

    static tAbstractClassRTI<cOnScreenStickBaseComponent> s_ClassRTI;

    using tBasicTouchComponent::tBasicTouchComponent;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    // A stick without an "Area" takes no touches (logged).
    void SetupNodes() override;
    void Activate() override;
    void Deactivate() override;
    void Deactivated() override;
    void Update(float dt) override;
    void OnTouchEnter(int) override {}
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData&) const override { return false; }
    virtual void StartDrivenMode();
    virtual void SetDrivenStickPos(const Qe::Vector2_float& position, const Qe::Vector2_float& value);
    virtual void FinishDrivenMode();
    virtual void StartEmulation();
    virtual void Emulate(const Qe::Vector2_float& offset);
    virtual void FinishEmulation();
    // The concrete stick moves its knob and uses the value.
    virtual void OnStickPositionChanged() = 0;
    // The concrete stick moves its knob to the stick position.
    virtual void MoveStickToPosition() = 0;

    // The value for an offset from the pad centre: within the travel range
    // scaled by it, beyond it the unit direction. A stick without travel
    // (knob as large as the pad) gives the unit direction, (0, 0) at the
    // centre.
    void SetStickPos(const Qe::Vector2_float& offset);

    OnScreenStickTouchArea& GetTouchArea() { return m_TouchNode; }
    const Qe::Vector2_float& GetStickPosition() const { return m_StickPosition; }
    const Qe::Vector2_float& GetStickValue() const { return m_StickValue; }
    s32 GetMode() const { return m_Mode; }

    cGUIQEMovieNodeOwner m_Area;
    float m_OuterRadius = 0;
    float m_KnobRadius = 0;
    Qe::Vector2_float m_StickPosition;
    Qe::Vector2_float m_StickValue;
    s32 m_Mode = Mode_Free;
};
