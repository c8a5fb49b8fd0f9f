/*
 * Two screens edit the nudge settings kept in the user profile. The fixed screen builds its slider
 * and button in code, links them for navigation, and copies the profile into the slider when
 * activation starts and again whenever the profile changes. The menu screen keeps no copy at all:
 * its getters and setters go straight to the profile, and it refreshes the menus when the type
 * changes. An edit reaches the profile at once, while the forced write waits until the screen is
 * left.
 */
#include "WOB_GUI/Screens/PSP2/ControlsScreen.h"

#include "GUI/GUIScreen.h"
#include "shell/UserProfileProcesses.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Components/Slider.h"
#include "shell/UserProfile.h"

tClassRTI<cControlsScreen> cControlsScreen::s_ClassRTI("cControlsScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cDelayedActivationScreen>();
});

tClassRTI<cMobileControlsScreen> cMobileControlsScreen::s_ClassRTI("cMobileControlsScreen", [](tChildRTIClass& rti) {
    using S = cMobileControlsScreen;
    rti.AddParent<cMenuScreen>();
    rti.AddProperty(new tManualRTIProperty<S, int>("NudgeType", &S::SetNudgeType, &S::GetNudgeType));
    rti.AddProperty(
        new tManualRTIProperty<S, float>("NudgeSensitivity", &S::SetNudgeSensitivity, &S::GetNudgeSensitivity));
    rti.AddProperty(MakeRTIFunction<&S::IsNudgeSensitivityDisabled>("IsNudgeSensitivityDisabled"));
    rti.AddProperty(MakeRTIFunction<&S::OnResetToDefault>("OnResetToDefault"));
});

QE_MENU_SCREEN_INTERFACE_RECORD(cMobileControlsScreenInterface, cMobileControlsScreen);

// ---- the fixed screen ------------------------------------------------------------------------

cControlsScreen::~cControlsScreen() { cUserProfileHandler::Get()->GetProfileChangedEvent().UnregisterEventHandler(this); }

// Runs more than once: from OnInitialize() here, then from the base class after initialization and
// after an orientation change. The nodes must come from the movie shown now, so nothing found
// earlier may be reused.
void cControlsScreen::SetupNodes()
{
    if (!m_Screen) return;
    m_Anim.Set(m_Screen->GetMovie(), Qe::PureString("Root.Anim"));
    m_ClipArea.Set(m_Screen->GetMovie(), Qe::PureString("Root.Controls.ClipArea"));
}

void cControlsScreen::OnInitialize(Qe::LoadRepository&)
{
    if (!m_Screen || !m_ComponentGroup) return;
    SetupNodes();
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    cGUISlider::sDescriptor slider;
    slider.increaseButton = 5;
    slider.decreaseButton = 6;
    slider.step = 0.01f;
    slider.margin = 0.07f;
    m_Slider = new cGUISlider(m_ComponentGroup, movie, Qe::PureString("Root.Controls.Nudge"), slider, 0, 0.05f);
    m_Default = new cMenuButtonComponent(m_ComponentGroup, movie, Qe::PureString("Root.Controls.Default"), 1, 0.1f,
                                         m_ClipArea.IsValid() ? &m_ClipArea : nullptr, true);
    if (m_NavigationLayout) {
        GUI::cGUINavigationNode* nudge = m_Slider->GetNavNode();
        GUI::cGUINavigationNode* reset = m_Default->GetNavNode();
        m_NavigationLayout->SetFirstNode(nudge);
        m_NavigationLayout->SetVChain(nudge, reset, &m_HomeNode);
        m_NavigationLayout->SetVPath(reset, &m_BackNode, reset);
        m_NavigationLayout->SetHLink(&m_HomeNode, &m_BackNode);
        m_NavigationLayout->SetHLink(&m_BackNode, &m_HomeNode);
    }
    if (m_TouchHandler) {
        m_Slider->AddTo(m_TouchHandler);
        m_Default->AddTo(m_TouchHandler);
    }
}

void cControlsScreen::StartActivation()
{
    ActivateButtonLayer();
    WOBPoseScreenIn(m_Anim, m_Screen);
    if (m_Slider) m_Slider->SetValue(userProfile.control_nudgeSensitivity());
    // Paired with the unregistering in Deactivated(), so a hidden screen is not called. The
    // destructor unregisters as well, which covers a screen destroyed while it is still shown.
    cUserProfileHandler::Get()->GetProfileChangedEvent().Register<cControlsScreen, &cControlsScreen::OnProfileChanged>(
        this);
}

void cControlsScreen::OnProfileChanged()
{
    if (m_Slider) m_Slider->SetValue(userProfile.control_nudgeSensitivity());
}

void cControlsScreen::OnComponentEvent(int event, int componentId)
{
    // The ids are those given to the two components in OnInitialize(). The slider stores its value
    // on event 4 alone, the button resets on event 0 or 4.
    if (componentId == 0 && event == 4 && m_Slider) {
        userProfile.SetControl_nudgeSensitivity(m_Slider->GetValue());
    } else if (componentId == 1 && (event == 0 || event == 4)) {
        userProfile.SetControl_nudgeSensitivity(DefaultSensitivity);
        if (m_Slider) m_Slider->SetValue(userProfile.control_nudgeSensitivity());
    }
}

void cControlsScreen::Deactivated()
{
    userProfile.forceWrite(true);
    cDelayedActivationScreen::Deactivated();
    cUserProfileHandler::Get()->GetProfileChangedEvent().UnregisterEventHandler(this);
}

// ---- the menu screen -------------------------------------------------------------------------

int cMobileControlsScreen::GetNudgeType() const { return userProfile.control_nudge(); }

void cMobileControlsScreen::SetNudgeType(int type)
{
    userProfile.setControl_nudge(type);
    // The type decides whether the sensitivity is disabled: 17 makes IsNudgeSensitivityDisabled()
    // return true, 18 false. The menus have to ask again after a change.
    if (m_MenuSet) m_MenuSet->Refresh();
}

float cMobileControlsScreen::GetNudgeSensitivity() const { return userProfile.control_nudgeSensitivity(); }

void cMobileControlsScreen::SetNudgeSensitivity(float sensitivity) { userProfile.SetControl_nudgeSensitivity(sensitivity); }

bool cMobileControlsScreen::IsNudgeSensitivityDisabled(const Qe::PureString&)
{
    return userProfile.control_nudge() == NudgeWithoutSensitivity;
}

void cMobileControlsScreen::OnResetToDefault(int)
{
    // Both values are stored before the single refresh, so the menus do not show a half-reset
    // state.
    userProfile.SetControl_nudgeSensitivity(cControlsScreen::DefaultSensitivity);
    userProfile.setControl_nudge(NudgeMotion);
    if (m_MenuSet) m_MenuSet->Refresh();
}

void cMobileControlsScreen::Deactivated()
{
    // m_LastArg was set by Deactivate(). An orientation pass is not the player leaving, so the
    // write is left for the real exit.
    if (m_LastArg != OrientationPass) userProfile.forceWrite(true);
    cDelayedActivationScreen::Deactivated();
}
