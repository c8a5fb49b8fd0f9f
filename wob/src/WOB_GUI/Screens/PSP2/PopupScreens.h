#pragma once
// The screens of the pop-up screen layer.
//
// cPopupScreenBase is the logic every pop-up derives from: the window
// ("Root.Anim") and a darkening overlay ("Root.DarkenAnim") play "in" and
// "out"; it waits for a pop-up still closing before it opens, fires
// cPinballPopupScreenActivatedEvent once per opening (not again after a
// rotation), optionally goes back on GUI button 1 or 12, and answers the
// box that opened it with Close(result). Keys: "UseAutoNav" (true),
// "BackEnabled" (false).
//
// cProgressWaitPopupScreen shows a cProgressWaitMBoxInstance: a title, a
// bar ("Root.Window.ProgressAnim" posed at the progress), a percentage
// ("Root.Window.ProgressText") and a cancel button ("Root.Window.Cancel")
// when the box has a cancel key.
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "WOB_GUI/MsgBox/GUIPopupScreenInstances.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "qe/Ucs2.h"
#include "qe/Vector2.h"

class cGUIPopupScreenLayer;
class cMenuButtonComponent;

class cPopupScreenBase : public cOrientedScreenHandler {
public:
    static tClassRTI<cPopupScreenBase> s_ClassRTI;

    cPopupScreenBase();
    ~cPopupScreenBase() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnPostInitialize() override;
    void Activate(int parameter) override;
    // Not ready while another pop-up of the collection is still on it.
    bool OnPreActivate(float dt) override;
    void StartActivation() override;
    bool OnActivate(float dt) override;
    void Deactivate(int parameter) override;
    bool OnDeactivate(float dt) override;
    void Deactivated() override;
    void SetupNodes() override;
    virtual bool OnKeyEvent(GUI::sButtonEventData&) { return false; }
    virtual void OnGainKeyboardFocus();
    virtual void OnLoseKeyboardFocus();
    // With "BackEnabled": one pop-up screen back, or the pop-up closes
    // (result 1 to the collection; the box, unanswered, ends with 6).
    virtual void OnDefaultBack();
    virtual void TriggerActivationEvent() const;

    // Writes the answer into the box the layer shows and closes the pop-up
    // with it.
    void Close(int result);
    GUI::cGUINavigationNode* DoNavigation(GUI::cGUINavigationNode* current, Qe::Vector2_float direction);

    // The keyboard handler's names for the focus calls.
    void OnFocused() { OnGainKeyboardFocus(); }
    void OnFocusLost() { OnLoseKeyboardFocus(); }

    // The layer showing this screen, null outside one.
    cGUIPopupScreenLayer* GetLayer() const;
    // The parameter of the last real opening (-1 before the first); the
    // rotation pass (255) keeps it.
    int GetActivationParameter() const { return m_ActivationParameter; }
    int GetDeactivationParameter() const { return m_DeactivationParameter; }
    bool IsActivationEventFired() const { return m_ActivationEventFired; }

    bool m_UseAutoNav = true;
    bool m_BackEnabled = false;

protected:
    bool m_ActivationEventFired = false;
    int m_ActivationParameter = -1;
    int m_DeactivationParameter = -1;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_DarkenAnim;
    GUI::tGUIFocusableKeyboardEventHandler<cPopupScreenBase> m_KeyboardHandler{this, 0, 0};
};

class cProgressWaitPopupScreen : public cPopupScreenBase, public cProgressWaitScreenView {
public:
    static tClassRTI<cProgressWaitPopupScreen> s_ClassRTI;
    static constexpr int CancelId = 0;

    cProgressWaitPopupScreen();
    ~cProgressWaitPopupScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void StartActivation() override;
    void OnUpdate(float) override {}
    void Deactivated() override;
    void OnComponentEvent(int event, int id) override;
    void SetupNodes() override;

    // cProgressWaitScreenView: the box changed while shown.
    void ShowProgress() override;
    void ShowCancelButton() override;

    cProgressWaitMBoxInstance* GetInstance() const { return m_Instance.Get(); }
    cMenuButtonComponent* GetCancelButton() const { return m_CancelButton; }
    // The percentage on display (empty without "Root.Window.ProgressText").
    Qe::PureUcs2 GetPercentText() const { return m_PercentText; }

private:
    void ShowTitle();

    PlatformLib::RCOReference<cProgressWaitMBoxInstance> m_Instance;
    cGUIQEMovieNodeOwner m_Title;
    cGUIQEMovieNodeOwner m_ProgressText;
    cGUIQEMovieNodeOwner m_ProgressAnim;
    cMenuButtonComponent* m_CancelButton = nullptr;
    Qe::Ucs2 m_PercentText;
};
