#pragma once
// Sliders: a value from 0 to 1 shown by an animation pose or by a thumb on a
// bar, changed by dragging inside a slide area, by holding the pad's left or
// right button, or by the wheel.
//
// Component events: 1 focus gained, 4 value changed (every internal change;
// once per update while dragging), 5 value committed (a drag ended, a held
// pad button was released, the wheel came to rest).
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUITouchArea.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"

class cGUISlider;

// The slider's touch receiver: positions mapped onto 0..1 over the slide
// area; events without a world ray get one from the camera of the slider's
// movie.
class cGUISliderTouchArea : public GUI::cGUITouchArea {
public:
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;

    cBasicNavComponent* m_Component = nullptr;
    // The slider's gestures after the area's own handling; null for none.
    cGUISlider* m_Slider = nullptr;
};

class cGUISlider : public tBasicNavComponent<cGUISliderTouchArea> {
public:
    enum eState : s32 { Inactive = -1, Waiting = 0, Intro = 1, Idle = 2, Dragging = 3, Outro = 5 };
    enum eSlide : s16 { SlideNone = 0, SlideUp = 1, SlideDown = 2 };

    struct sDescriptor {
        s16 increaseButton = 5;
        s16 decreaseButton = 6;
        float step = 0.01f;
        float margin = 0;  // the share of the area at each end that maps to 0 and 1
        s32 dragFilter = GUI::cGUITouchAreaBase::Filter_X;
        bool reversed = false;
    };

    static tClassRTI<cGUISlider> s_ClassRTI;

    cGUISlider();
    cGUISlider(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path,
               const sDescriptor& descriptor, int id, float delay);
    cGUISlider(const cGUISlider&) = delete;
    cGUISlider& operator=(const cGUISlider&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Initialize() override { m_Value = 0; }
    void PostInitialize() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void Disable() override;
    void Enable() override;
    void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie) override;
    void SetupNodes() override;
    Qe::PureUcs2 GetTooltip() override;
    Qe::PureString GetDMDClip() const override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    void OnTouchEnter(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    bool CheckTouch(const GUI::sTouchEventData& event) const override { return m_TouchNode.CheckTouch(event); }
    void AddTo(GUI::cGUITouchHandler* handler) override { handler->AddEventHandler(&m_TouchNode); }

    // Clamped and stored; the next idle update shows it. No event.
    void SetValue(float value);
    float GetValue() const { return m_Value; }
    int GetSliderState() const { return m_SliderState; }
    const cGUIQEMovieNodeOwner& GetAutoNavArea() const { return m_SlideArea; }

    sDescriptor m_Descriptor;
    float m_Value = 0;
    s32 m_SliderState = Inactive;
    s32 m_InClip = -1;
    float m_DelayCounter = 0;
    float m_Delay = 0;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_ScrollAnim;
    cGUIQEMovieNodeOwner m_Caption;
    cGUIQEMovieNodeOwner m_SlideArea;
    cGUIQEMovieNodeOwner m_Data;
    s16 m_SlideDirection = SlideNone;
    bool m_StepPending = false;
    s32 m_HeldButton = -1;
    float m_CommitTimer = -1;
    tWOBAutoNavInterface<cGUISlider> m_AutoNav;
    Qe::String m_CaptionKey;
    Qe::String m_TooltipKey;

protected:
    // Stores the clamped value, poses "ScrollAnim" and raises event 4.
    void SetValue_(float value);
    void ValueFromDrag();
    void InitTouchArea();
    void RunPadSlide();
    void PoseScroll();
    float ScrollLength() const;
    void PlayAnimClip(const char* name);
    bool AnimStopped() const;
};

// The menu set's slider: a thumb placed along "SlideBar".
class cMenuSetSliderComponent : public cMenuSetBasicComponent {
public:
    enum eState : s32 { Inactive = -1, Idle = 0, Dragging = 1 };

    static tClassRTI<cMenuSetSliderComponent> s_ClassRTI;

    cMenuSetSliderComponent();
    cMenuSetSliderComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                            const Qe::PureString& path, int id);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Initialize() override { m_Value = m_ShownValue = 0; }
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    void OnFocused() override;
    void OnFocusLost() override;
    void AddTo(GUI::cGUITouchHandler* handler) override;

    // Where the thumb sits along the bar's x axis (from the bar's centre).
    float ThumbOffset() const;

    s32 m_IncreaseButton = 5;
    s32 m_DecreaseButton = 6;
    s32 m_DragFilter = GUI::cGUITouchAreaBase::Filter_X;
    float m_Step = 0.01f;
    float m_Margin = 0;
    float m_Value = 0;
    float m_ShownValue = 0;
    s32 m_SliderState = Inactive;
    cGUIQEMovieNodeOwner m_Caption;
    cGUIQEMovieNodeOwner m_SlideArea;
    cGUIQEMovieNodeOwner m_SlideBar;
    cGUIQEMovieNodeOwner m_Thumb;
    cGUIQEMovieNodeOwner m_Selection;
    cGUIQEMovieNodeOwner m_Anim;
    GUI::cGUITouchArea m_SlideTouch;
    s16 m_SlideDirection = 0;
    bool m_StepPending = false;
    s32 m_HeldButton = -1;
    tWOBAutoNavInterface<cMenuSetSliderComponent> m_AutoNav;

protected:
    void PlaceThumb();
    void ValueFromDrag();
    void RunPadSlide();
};
