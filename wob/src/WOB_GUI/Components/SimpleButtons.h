#pragma once
// The simpler buttons: a bare clickable area, a touch-only button made of
// three scene spaces (icon, selected icon, touch rectangle), and the
// tile-style buttons that show focus by a selection node or an icon texture
// and grey themselves out while disabled.
#include "GUI/GUIQETexture.h"
#include "GUI/GUITouchButton.h"
#include "WOB_GUI/Components/ButtonComponents.h"

class cSimpleGUIButtonComponent : public cGUIButtonComponent {
public:
    static tClassRTI<cSimpleGUIButtonComponent> s_ClassRTI;
    using cGUIButtonComponent::cGUIButtonComponent;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void Deactivate() override;
    void Deactivated() override;
};

class cGUIQEPlaneButton : public tBasicTouchComponent<GUI::cGUIQESpaceTouchButton> {
public:
    // The touch button's listener.
    class cTouchButtonInterface : public GUI::cGUIBasicTouchButton::cGUITouchButtonTarget {
    public:
        explicit cTouchButtonInterface(cGUIQEPlaneButton* button) : m_Button(button) {}
        void OnClick(int) override { m_Button->GenerateEvent(0); }
        bool IsEnabled() const override { return m_Button->IsActive(); }
        void OnTouchOver(int, int touch) override { m_Button->OnTouchEnter(touch); }
        void OnTouchLeave(int, int touch) override { m_Button->OnTouchLeave(touch); }

    private:
        cGUIQEPlaneButton* m_Button;
    };

    static tAbstractClassRTI<cGUIQEPlaneButton> s_ClassRTI;

    cGUIQEPlaneButton(GUI::cGUIComponentGroup* group, int id);
    cGUIQEPlaneButton(const cGUIQEPlaneButton&) = delete;
    cGUIQEPlaneButton& operator=(const cGUIQEPlaneButton&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override {}
    void Activate() override;
    void Deactivate() override;
    void Deactivated() override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData& event) const override { return m_TouchNode.CheckTouch(event); }

    // The three spaces must all be given; a button without them stays
    // inert (logged).
    void BindToSpace(Qe::Fp::Space* icon, Qe::Fp::Space* selectedIcon, Qe::Fp::Space* touchRect);
    // Shown at once while active, else at the next activation.
    void ChangeTexture(const cGUIQETexture& texture);
    // Draws the icon or leaves it out while the button is active; it takes
    // touches either way (the next activation draws it again).
    void ShowIcon(bool shown);
    // All three spaces bound (the button is not inert).
    bool Bound() const { return m_IconSpace && m_SelectedSpace && m_TouchNode.m_Space; }

    cTouchButtonInterface m_Listener;
    Qe::Fp::Space* m_IconSpace = nullptr;
    Qe::Fp::Space* m_SelectedSpace = nullptr;
    cGUIQETexture m_DefaultTexture;
    cGUIQETexture m_ChangedTexture;
};

class cMETROButtonComponent : public cGUIButtonComponent {
public:
    static constexpr s32 White = -1;
    static constexpr s32 Grey = static_cast<s32>(0x88888888u);

    static tClassRTI<cMETROButtonComponent> s_ClassRTI;

    cMETROButtonComponent();
    cMETROButtonComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                          const Qe::PureString& path, int id);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void Deactivate() override;
    void Deactivated() override;
    void Enable() override;
    void Disable() override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;

    // Red, green, blue in the low three bytes: the icon's first material
    // and the caption.
    void SetColor(s32 color);

    cGUIQEMovieNodeOwner m_Selection;
    cGUIQEMovieNodeOwner m_Caption;
    cGUIQEMovieNodeOwner m_Icon;
    tWOBAutoNavInterface<cMETROButtonComponent> m_AutoNav;

protected:
    // How focus shows: the selection node, or the back button's icon.
    virtual void ShowFocus(bool focused);
    bool MovieShown() const;
};

class cMETROBackButton : public cMETROButtonComponent {
public:
    static tClassRTI<cMETROBackButton> s_ClassRTI;
    using cMETROButtonComponent::cMETROButtonComponent;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void Deactivate() override { Deactivated(); }
    void Deactivated() override;

protected:
    void ShowFocus(bool focused) override;
};
