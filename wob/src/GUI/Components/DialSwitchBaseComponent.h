#pragma once
// A strip of options shown inside a rectangle-area node ("Area") that the
// user turns: dragged with a finger, coasting onto the nearest option after
// the release, or stepped one option at a time with the pad. The options
// repeat every total length, so the dial wraps around; the linear variant
// clamps the dial between bounds instead. Concrete switches (carousels,
// choosers) supply and draw the options.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/Scrollers.h"
#include "GUI/GUITouchArea.h"
#include "qe/Array.h"
#include "qe/Vector2.h"

class cDialSwitchBaseComponent;

// Events without a world ray get one from the camera of the scene the
// switch's movie is shown in. A touch on a resting dial is captured but
// not consumed, so what lies behind the switch still gets it.
class cGUIDialSwitchTouchArea : public GUI::cGUITouchArea {
public:
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnTouchEnter(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    void AddTo(GUI::cGUITouchHandler* handler) override;

    cDialSwitchBaseComponent* m_Switch = nullptr;
};

class cDialSwitchBaseComponent : public tBasicNavComponent<cGUIDialSwitchTouchArea> {
public:
    enum : s32 {
        State_Idle = 0,
        State_Dragging = 1,
        State_Linked = 2,
        State_Snapping = 3,
        State_ButtonSwitching = 5,
        State_SizeChange = 6,
    };
    enum : s32 { Axis_Horizontal = 1, Axis_Vertical = 2 };

    struct sOptionInfo {
        float centre = 0;
        float length = 0;
    };
    struct sVisibleOption {
        s32 option = 0;
        float length = 0;
        float centre = 0;  // with the repeat offset it was created with
        void* userData = nullptr;
    };

    static tAbstractClassRTI<cDialSwitchBaseComponent> s_ClassRTI;

    template <class... A>
    explicit cDialSwitchBaseComponent(A&&... args) : tBasicNavComponent(static_cast<A&&>(args)...)
    {
        m_TouchNode.m_Switch = this;
    }
    cDialSwitchBaseComponent(const cDialSwitchBaseComponent&) = delete;
    cDialSwitchBaseComponent& operator=(const cDialSwitchBaseComponent&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void SetupNodes() override;
    void Activate() override;
    void Deactivate() override;
    void Deactivated() override;
    void Update(float dt) override;
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    void OnFocused() override {}
    void OnFocusLost() override {}
    void OnTouchEnter(int) override {}
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData& event) const override { return m_TouchNode.CheckTouch(event); }

    virtual void Next();
    virtual void Prev();
    virtual void StartButtonSwitch(float speed);
    virtual void StepButtonSwitch(int option);
    void AddTo(GUI::cGUITouchHandler* handler) override { handler->AddEventHandler(&m_TouchNode); }
    virtual int GetReferenceOptionIndex() const { return -1; }
    virtual int GetUserData(int) const { return -1; }
    virtual void StartLinkedSwitch() {}
    virtual void LinkedSwitchFinished() {}
    virtual void OnFlick(GUI::sGestureData&) {}
    virtual void OnScrollStarted() {}
    virtual void OnSwitchAnimStart() {}
    virtual void OnScrollFinished() {}
    virtual void OnSizeChangeFinished(bool) {}
    virtual void OnProcessLinkedSwitch(float) {}
    virtual void StartTouchSwitch();
    virtual void FinishTouchSwitch();
    virtual void UpdateScrollerSpeedFromTouch(float dt);
    virtual void UpdateDialAnim(const Qe::Vector2_float& position);
    virtual void UpdateSwitchAnim(float dt);
    virtual void UpdateFlickSwitch(float dt) { UpdateSwitchAnim(dt); }
    virtual void OnDialPositionChanged() { DefaultOnDialPositionChanged(); }

    // The concrete switch's options: InitOptions builds them and sets the
    // total length.
    virtual void InitOptions() = 0;
    virtual void DeactivateVisibleOptions(bool deactivated) = 0;
    virtual void DeactivateVisibleOption(int visibleIndex) = 0;
    // Fills length, centre (the option's plus the offset) and user data.
    virtual void SetupVisibleOption(sVisibleOption& option, float repeatOffset) = 0;
    virtual void UpdateVisibleOption(const sVisibleOption& option, float offsetFromAreaCentre, float dialPosition) = 0;
    virtual int GetOptionNum() const = 0;
    virtual sOptionInfo GetOptionInfo(int option) const = 0;

    // The visible index of the option (or its repeat one total length either
    // way) nearest the dial, its position written out; -1 when none is
    // within 1000.
    int FindNearestTarget(float& position) const;
    void UpdateDialPosToReference(int option, float f, const Qe::Vector2_float& p);
    void RemoveVisibleOptions(int first, int n);
    void AddVisibleOptionTo(Qe::DynamicArray<sVisibleOption>& list, int option, int k);
    void AddVisibleOption(int option, float offset, int k, float dialPosition);
    // Fills `list` with the options (repeated every total length) that
    // overlap a .. a + b. Nothing without options or a positive length.
    void AddOptionsTo(Qe::DynamicArray<sVisibleOption>& list, float a, float b);
    void DefaultOnDialPositionChanged();
    // Options and a positive total length: the dial has something to show.
    bool HasStrip() const;

    s32 GetSwitchState() const { return m_SwitchState; }
    float GetDialPosition() const { return m_DialPosition; }
    float GetAreaLength() const { return m_AreaLength; }
    s32 GetTargetOption() const { return m_TargetOption; }
    const Qe::DynamicArray<sVisibleOption>& GetVisibleOptions() const { return m_VisibleOptions; }
    const cSmoothScroller& GetScroller() const { return m_Scroller; }

    s32 m_SwitchState = State_Idle;
    s32 m_Axis = 0;
    s32 m_FilterOverride = -1;
    s32 m_TouchAreaType = 0;
    cGUIQEMovieNodeOwner m_Area;
    float m_AreaLength = 0;
    float m_DialPosition = 0;
    float m_TouchStartPosition = 0;
    float m_TotalLength = 0;
    bool m_FirstActivation = false;
    bool m_TargetSet = false;
    bool m_TouchLocked = false;
    bool m_Scrolling = false;
    float m_StepTolerance = 0;
    s32 m_TargetOption = -1;
    float m_SwitchSpeed = 0;
    cDialSwitchBaseComponent* m_LinkedSwitch = nullptr;
    Qe::DynamicArray<sVisibleOption> m_VisibleOptions;
    Qe::DynamicArray<sVisibleOption> m_NewOptions;
    cSmoothScroller m_Scroller;

protected:
    bool Tracking() const { return m_TouchNode.IsProcessing(); }
    bool Dragging() const { return Tracking() && m_TouchNode.m_Dragging; }
    float AxisOf(const Qe::Vector2_float& v) const { return m_Axis == Axis_Horizontal ? v.x : v.y; }
    void EndSwitchAnim();
};

// The dial and its targets stay between bounds: strips that do not wrap.
class cLinearSwitchBaseComponent : public cDialSwitchBaseComponent {
public:
    static tAbstractClassRTI<cLinearSwitchBaseComponent> s_ClassRTI;

    using cDialSwitchBaseComponent::cDialSwitchBaseComponent;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void StartButtonSwitch(float speed) override;
    void StepButtonSwitch(int option) override;
    void FinishTouchSwitch() override;
    void UpdateDialAnim(const Qe::Vector2_float& position) override;
    void UpdateSwitchAnim(float dt) override;
    void UpdateFlickSwitch(float dt) override { UpdateSwitchAnim(dt); }

    float m_MinTarget = 0;
    float m_MaxTarget = 0;
    float m_MinDialPosition = 0;
    float m_MaxDialPosition = 0;
    s8 m_FirstOption = 0;
    s8 m_LastOption = 0;
};
