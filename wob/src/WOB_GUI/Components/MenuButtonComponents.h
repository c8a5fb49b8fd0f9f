#pragma once
// The configured menus' buttons: a caption with an optional icon, a tooltip
// that pops up when a finger rests on the button, a greyed (desaturated)
// look when disabled, and an appear/disappear animation with a per-button
// delay so a menu's buttons come in one after another. Scripts reach them
// through "SetCaption", "SetTooltip", "SetIcon", "SetAnimDelay", "Enable"
// and "Disable". Beside it: the tile-style menu button and the menu set's
// button, chooser base and on/off switch.
//
// Component events: 0 selected, 1 focus gained; the menu-set chooser also
// raises 4 (selection changed).
#include "GUI/GUITouchButton.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Components/ButtonComponents.h"

#include <memory>

class cMenuSetBasicComponent : public cGUIButtonComponent {
public:
    static tAbstractClassRTI<cMenuSetBasicComponent> s_ClassRTI;
    using cGUIButtonComponent::cGUIButtonComponent;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};

class cMenuButtonComponent : public tBasicNavComponent<tBasicTouchNode<cBasicNavComponent, false> > {
public:
    static constexpr int MaxKey = 64;
    enum eAppear : s32 { AppearWaiting = 0, AppearPlaying = 1, AppearSettled = 2 };
    enum eTooltip : s8 { TipIdle = 0, TipWaiting = 1, TipAppearing = 2, TipShown = 3, TipHiding = 4 };

    static tClassRTI<cMenuButtonComponent> s_ClassRTI;

    cMenuButtonComponent();
    cMenuButtonComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                         const Qe::PureString& path, int id, float delay, cGUIQEMovieNodeOwner* owner = nullptr,
                         bool activateWithGroup = true);
    cMenuButtonComponent(const cMenuButtonComponent&) = delete;
    cMenuButtonComponent& operator=(const cMenuButtonComponent&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void Disable() override;
    void Enable() override;
    void SetupNodes() override;
    Qe::PureUcs2 GetTooltip() override;
    Qe::PureString GetDMDClip() const override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    bool CheckTouch(const GUI::sTouchEventData& event) const override;

    // Stores the key; while active shows its text (hidden until the button
    // comes in when it still waits for its delay).
    void SetCaption(const Qe::PureString& key);
    // forgetKey: the caption is literal text from now on.
    void SetCaption(const Qe::PureUcs2& text, bool forgetKey);
    void SetTooltipKey(const Qe::PureString& key);
    void SetIcon(bool shown);
    void SetAnimDelay(float seconds) { m_Delay = seconds; }
    // The "saturation" of the saturation node's material, written only
    // while the movie is shown and only when it changes.
    void SetSaturation(float saturation);
    float GetSaturation() const { return m_Saturation; }
    void ScriptEnable() { Enable(); }
    void ScriptDisable() { Disable(); }

    int GetAppearState() const { return m_AppearState; }
    s8 GetTooltipState() const { return m_TooltipState; }
    const Qe::String& GetCaptionKey() const { return m_CaptionKey; }
    const cGUIQEMovieNodeOwner& GetAutoNavArea() const { return m_Caption; }

    Qe::String m_CaptionKey;
    Qe::String m_TooltipKey;
    cGUIQEMovieNodeOwner m_Caption;
    cGUIQEMovieNodeOwner m_Area;
    cGUIQEMovieNodeOwner m_Touch;
    cGUIQEMovieNodeOwner m_Btn;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner* m_Owner = nullptr;  // stored, not used
    cGUIQEMovieNodeOwner m_Data;
    cGUIQEMovieNodeOwner m_SaturationNode;
    cGUIQEMovieNodeOwner m_Icon;
    s32 m_AppearState = AppearSettled;
    s32 m_ClipIndex = -1;
    float m_DelayTimer = 0;
    float m_Delay = 0;
    cGUIQEMovieNodeOwner m_Tooltip;
    cGUIQEMovieNodeOwner m_TooltipAnim;
    float m_TooltipTimer = 0;
    s8 m_TooltipState = TipIdle;
    tWOBAutoNavInterface<cMenuButtonComponent> m_AutoNav;

protected:
    bool m_Bound = false;
    bool m_Refused = false;
    float m_Saturation = 1.0f;

    bool RequireNode(cGUIQEMovieNodeOwner& handle, const char* name);
    void OptionalNode(cGUIQEMovieNodeOwner& handle, const char* name);
    void ShowSelf(bool shown);
    void PlayClip(const char* name);
    void StartTooltip();
    void FinishTooltip();
    void UpdateTooltip(float dt);
    void CaptionAlpha(float alpha);
};

// The tile-style menu button.
class cMETROMenuButtonComponent : public tBasicNavComponent<tBasicTouchNode<cBasicNavComponent, false> > {
public:
    static tClassRTI<cMETROMenuButtonComponent> s_ClassRTI;

    cMETROMenuButtonComponent();
    cMETROMenuButtonComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                              const Qe::PureString& path, int id, float delay);
    ~cMETROMenuButtonComponent() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void SetupNodes() override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    bool CheckTouch(const GUI::sTouchEventData& event) const override;

    // The icon put on "Icon" at the next activation.
    void SetIconTexture(const Qe::PureString& name);
    const cGUIQEMovieNodeOwner& GetAutoNavArea() const { return m_Caption; }
    int GetPressDevice() const { return m_PressDevice; }

    cGUIQEMovieNodeOwner m_Caption;
    cGUIQEMovieNodeOwner m_Area;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_Icon;
    cGUIQETexture m_IconTexture;
    s32 m_AppearState = 2;
    float m_DelayTimer = 0;
    float m_Delay = 0;
    bool m_Leaving = false;
    s32 m_PressDevice = -1;
    tWOBAutoNavInterface<cMETROMenuButtonComponent> m_AutoNav;
};

// The menu set's button: "Area" and "Anim", no appear delay or caption.
class cMenuSetButtonComponent : public cMenuSetBasicComponent {
public:
    static tClassRTI<cMenuSetButtonComponent> s_ClassRTI;
    using cMenuSetBasicComponent::cMenuSetBasicComponent;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void Deactivate() override;
    void Deactivated() override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    void OnFocused() override;
    void OnFocusLost() override;

    cGUIQEMovieNodeOwner m_Anim;
};

// A selector over a count of entries, stepped by the pad or its touch
// buttons; the option cross-fades by 0.2 a frame.
class cMenuSetChooserBaseComponent : public cMenuSetBasicComponent {
public:
    static tAbstractClassRTI<cMenuSetChooserBaseComponent> s_ClassRTI;

    cMenuSetChooserBaseComponent();
    cMenuSetChooserBaseComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                 const Qe::PureString& path, int id);
    ~cMenuSetChooserBaseComponent() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGesture(GUI::sGestureData& gesture) override;

    virtual void SetOption() = 0;
    virtual void SetOptionAlpha(float alpha) = 0;
    virtual void SetOptionPos() = 0;

    void SetSelected(int index);
    int GetSelected() const { return m_Selected; }
    void OnClicked(int id);
    float GetOptionAlpha() const { return m_Alpha; }

    s32 m_Count = 2;
    s32 m_NextButtonId = 5;
    s32 m_PrevButtonId = 6;
    s32 m_Selected = -1;
    float m_Alpha = 1.0f;
    float m_FullAlpha = 1.0f;
    s32 m_Fade = 0;  // 0 none, 1 out, 2 in
    cGUIQEMovieNodeOwner m_Name;
    cGUIQEMovieNodeOwner m_Anim;

    class cTarget : public GUI::cGUIBasicTouchButton::cGUITouchButtonTarget {
    public:
        explicit cTarget(cMenuSetChooserBaseComponent* owner) : m_Owner(owner) {}
        void OnClick(int id) override { m_Owner->OnClicked(id); }
        bool IsEnabled() const override { return true; }
        cMenuSetChooserBaseComponent* m_Owner;
    };
    cTarget m_Target;
    std::unique_ptr<GUI::cGUIAnimatedTouchButton> m_PrevButton;
    std::unique_ptr<GUI::cGUIAnimatedTouchButton> m_NextButton;

protected:
    void Step(int step);
};

// An on/off switch: index 0 is off.
class cMenuSetSwitchComponent : public cMenuSetChooserBaseComponent {
public:
    static tClassRTI<cMenuSetSwitchComponent> s_ClassRTI;
    using cMenuSetChooserBaseComponent::cMenuSetChooserBaseComponent;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetOption() override;
    void SetOptionAlpha(float) override {}
    void SetOptionPos() override {}
};
