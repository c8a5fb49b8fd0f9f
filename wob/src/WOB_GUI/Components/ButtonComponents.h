#pragma once
// The menus' buttons: the navigable button base with its layout object, the
// animated button most screens use (it comes in after a stagger delay, shows
// a selection, clicks with the press sound, shows a tooltip when a finger
// rests on it and leaves in the same staggered order), the button that
// repeats while held, and the button whose focus belongs to another
// screen's layout.
//
// Component events: 0 clicked, 1 focus gained, 2 focus lost.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Layout/GUILayout.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "qe/Matrix.h"
#include "qe/SharedPointer.h"

namespace Qe::Fp {
class Space;
}

// The menu sounds the buttons play; they go through the menu sound player.
namespace WOBButtonSound {
void Press();
bool IsPressPlaying();
void Popup();
void Step();
} // namespace WOBButtonSound

// Texts and sounds of the menu components, through the GUI parameter
// holder (nothing without one).
Qe::PureUcs2 WOBMenuText(const Qe::PureString& key);
Qe::PureUcs2 WOBMenuEmptyText();
void WOBPlayMenuSound(int id);
// The tooltip of a component: its own key's text when set, else that of
// the key under "Tooltip" in its "Data" node, else the empty text.
Qe::PureUcs2 WOBComponentTooltip(const Qe::String& key, const cGUIQEMovieNodeOwner& data);
// The text under "DMD" in the "Data" node, else empty.
Qe::PureString WOBComponentDMDClip(const cGUIQEMovieNodeOwner& data);
// The clip player of an anim node that has its animation, else null.
class cGameGUIQEAnim;
cGameGUIQEAnim* WOBClipPlayer(const cGUIQEMovieNodeOwner& anim);

class cGUIButtonComponent;
class cButtonSetButton;
class cCrossPromotionBase;
class cGUIQETexture;

// A cross promotion on its button: the one held while it stays available,
// else one the promotion manager offers; its picture goes on the button's
// "Icon" (through `texture`) and the button shows, or without one the
// button hides at once. The promotion shown, or null.
cCrossPromotionBase* WOBShowPromotion(cButtonSetButton& button, Qe::SharedPointer<cCrossPromotionBase>& held,
                                      cGUIQETexture& texture);

// The child `name` of a component's node (an empty handle when there is
// none).
void WOBOptionalChild(const cGUIQEMovieNodeOwner& node, cGUIQEMovieNodeOwner& handle, const char* name);
// The same for a child the movie must have: a miss answers false and is
// logged once per component (`refused` remembers), naming its `kind`.
bool WOBRequireChild(const cGUIQEMovieNodeOwner& node, cGUIQEMovieNodeOwner& handle, const char* name,
                     const char* kind, bool& refused);

// A button as a layout leaf: measured from its area (scaled down or up to
// the constraint) and placed on the layout's reference space.
class cLayoutButton : public GUI::cGUILayoutObjectInterface {
public:
    static tAbstractClassRTI<cLayoutButton> s_ClassRTI;

    explicit cLayoutButton(cGUIButtonComponent* button) : m_Button(button) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnMeasure(const GUI::sGUILayoutMeasureParam& param) override;
    void OnLayout(const GUI::sGUILayoutRefPosition& position, const GUI::sGUILayoutSize& size) override;
    GUI::cGUILayoutParam* GetParams() const override { return &m_Params; }

    // Within 0.0001 of 0 gives 0, else the nearest hundredth, sign kept.
    static float Snap(float value);

    cGUIButtonComponent* m_Button;
    mutable GUI::cGUILayoutParam m_Params;
    bool m_Scaled = false;
    float m_Scale = 1.0f;
};

class cGUIButtonComponent : public tBasicNavComponent<tBasicTouchNode<cBasicNavComponent, false> > {
public:
    enum : s32 {
        StatePressSound = 0x80,
        StateClickHeld = 0x100,  // a click waits for the press sound to end
    };

    static tAbstractClassRTI<cGUIButtonComponent> s_ClassRTI;

    cGUIButtonComponent();
    cGUIButtonComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                        const Qe::PureString& path, int id);
    cGUIButtonComponent(const cGUIButtonComponent&) = delete;
    cGUIButtonComponent& operator=(const cGUIButtonComponent&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // The confirm button pressed clicks (event 0).
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    // A tap or the release of a scroll on the button's touch clicks.
    void OnGesture(GUI::sGestureData& gesture) override;
    // The ray meets "Area".
    bool CheckTouch(const GUI::sTouchEventData& event) const override;
    void SetupNodes() override;

    virtual float GetWidth() const;
    virtual float GetHeight() const;
    // Hangs the button's model under `space` at `matrix`.
    virtual void SetLayoutPosition(Qe::Fp::Space* space, const Qe::Matrix_float& matrix);
    virtual bool NeedPivotCorrection() const { return true; }

    const cGUIQEMovieNodeOwner& GetAutoNavArea() const { return m_Area; }
    GUI::cGUILayoutObjectInterface* GetLayoutObject() { return &m_Layout; }
    // The required nodes were found (else the button stays inert, logged).
    bool IsBound() const { return m_Bound; }

    cGUIQEMovieNodeOwner m_Area;
    cLayoutButton m_Layout;

protected:
    // Looks up a required node below the button's; a miss is logged once
    // and leaves the button unbound.
    bool Require(cGUIQEMovieNodeOwner& handle, const char* name);
    void Optional(cGUIQEMovieNodeOwner& handle, const char* name);
    // The gesture is a click on this button: unconsumed, a tap or a scroll
    // release, on the held touch. Marks it consumed.
    bool TakeClickGesture(GUI::sGestureData& gesture);
    void ShowNode(bool shown);

    bool m_Bound = false;
    bool m_Refused = false;
};

class cButtonSetButton : public cGUIButtonComponent {
public:
    enum eButtonState : s32 {
        Idle = 0,
        Waiting = 1,
        Playing = 2,
        Selected = 3,
        TouchPressed = 4,
        ConfirmPressed = 5,
        HeldClick = 6,
    };
    enum eTooltipState : s8 { TipHidden = 0, TipCounting = 1, TipShowing = 2, TipShown = 3, TipHiding = 4 };

    static tClassRTI<cButtonSetButton> s_ClassRTI;

    cButtonSetButton();
    cButtonSetButton(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                     const Qe::PureString& path, int id, float delay);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void Enable() override;
    Qe::PureUcs2 GetTooltip() override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;

    virtual void OnActivate();
    virtual void OnDeactivate();
    virtual void ChangeState(int state) { m_ButtonState = state; }

    // The caption, shrunk to fit.
    void SetText(const Qe::Ucs2& text);
    // The visual selection: 0 idle, 3 selected, 4 or 5 pressed.
    void SetFocusState(int state);

    int GetButtonState() const { return m_ButtonState; }
    s8 GetTooltipState() const { return m_TooltipState; }

    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_AnimFlash;
    cGUIQEMovieNodeOwner m_Icon;
    cGUIQEMovieNodeOwner m_Selection;
    cGUIQEMovieNodeOwner m_Tooltip;
    cGUIQEMovieNodeOwner m_TooltipAnim;
    cGUIQEMovieNodeOwner m_Data;
    cGUIQEMovieNodeOwner m_LogoFader;
    cGUIQEMovieNodeOwner m_Caption;
    float m_DelayCounter = 0;
    float m_Delay = 0;
    float m_TooltipTimer = 0;
    s8 m_TooltipState = TipHidden;
    s8 m_HitClip = -1;
    s8 m_DefaultClip = -1;
    s8 m_SelectClip = -1;
    int m_ButtonState = Idle;
    Qe::Fp::Space* m_Particles = nullptr;
    tWOBAutoNavInterface<cButtonSetButton> m_AutoNav;
    // The click is raised only once the press sound has finished.
    bool m_ClickWaitsForSound = false;

protected:
    // The press: sound, then the click now or held for the sound.
    void Click();
    void StartTooltip();
    void FinishTooltip();
    void UpdateTooltip(float dt);
    void PlayClip(int clip, bool reverse = false);
    int ClipIndex(const char* name) const;
    bool AnimPlaying() const;
    void ShowParticles(bool shown);
};

class cPressableGUIButton : public cButtonSetButton {
public:
    static tClassRTI<cPressableGUIButton> s_ClassRTI;
    using cButtonSetButton::cButtonSetButton;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnGesture(GUI::sGestureData& gesture) override;
    void Update(float dt) override;
    void OnTouchLeave(int touch) override;
    void Deactivated() override;

    s32 m_PressTouch = -1;
    float m_RepeatTimer = 0;
    float m_RepeatInterval = 0;
    bool m_Pressed = false;
};

class cGUIMultiScreenButton : public cButtonSetButton {
public:
    // The button's stop in another screen's navigation layout: a screen
    // holds one for the layer handler's back button and one for its home
    // button; the handler fills in the button when it shows it.
    class cScreenNavNode : public GUI::cGUINavigationNode {
    public:
        static tClassRTI<cScreenNavNode> s_ClassRTI;

        cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
        // Only while the screen uses the button.
        bool IsNavigationActive() const override { return m_Active && m_Button && m_Button->IsNavigationActive(); }
        bool IsFocused() const override { return m_Button && m_Button->IsFocused(); }
        bool OnButtonEvent(GUI::sButtonEventData& event) override { return m_Button && m_Button->OnButtonEvent(event); }
        void OnFocused() override
        {
            if (m_Button) m_Button->OnFocused();
        }
        void OnFocusLost() override
        {
            if (m_Button) m_Button->OnFocusLost();
        }

        cGUIMultiScreenButton* m_Button = nullptr;
        bool m_Active = false;
    };

    static tClassRTI<cGUIMultiScreenButton> s_ClassRTI;
    using cButtonSetButton::cButtonSetButton;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void SetScreenNavNode(cScreenNavNode* node);
    void ClearScreenNavNode() { m_ScreenNavNode = nullptr; }

    cScreenNavNode* m_ScreenNavNode = nullptr;
};
