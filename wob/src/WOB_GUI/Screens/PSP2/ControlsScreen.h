#pragma once
// The nudge control's screens. cControlsScreen is fixed: a sensitivity
// slider on "Root.Controls.Nudge" (id 0) and a button "Root.Controls.Default"
// (id 1) that puts it back to 0.6; it follows profile changes made elsewhere
// while shown. cMobileControlsScreen is a menu screen whose menus reach the
// nudge type and sensitivity through the properties "NudgeType" and
// "NudgeSensitivity" and the functions "IsNudgeSensitivityDisabled" (type
// 17 has no sensitivity) and "OnResetToDefault" (0.6 and the motion-sensor
// nudge, 18). Both write the profile when the player leaves them (not for
// the orientation pass, 255, of the menu screen).
#include "WOB_GUI/Screens/PSP2/MenuScreen.h"

class cGUISlider;
class cMenuButtonComponent;

class cControlsScreen : public cDelayedActivationScreen {
public:
    static tClassRTI<cControlsScreen> s_ClassRTI;
    static constexpr float DefaultSensitivity = 0.6f;

    cControlsScreen() = default;
    ~cControlsScreen() override;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void StartActivation() override;
    void Deactivated() override;
    void OnComponentEvent(int event, int componentId) override;
    void SetupNodes() override;

    // The profile changed elsewhere: the slider follows.
    void OnProfileChanged();

    cGUISlider* GetSlider() const { return m_Slider; }
    cMenuButtonComponent* GetDefaultButton() const { return m_Default; }

    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_ClipArea;

private:
    cGUISlider* m_Slider = nullptr;          // the group owns it
    cMenuButtonComponent* m_Default = nullptr;  // the group owns it
};

class cMobileControlsScreen : public cMenuScreen {
public:
    static tClassRTI<cMobileControlsScreen> s_ClassRTI;
    static constexpr int NudgeMotion = 18;
    static constexpr int NudgeWithoutSensitivity = 17;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Deactivated() override;

    int GetNudgeType() const;
    void SetNudgeType(int type);
    float GetNudgeSensitivity() const;
    void SetNudgeSensitivity(float sensitivity);
    bool IsNudgeSensitivityDisabled(const Qe::PureString&);
    void OnResetToDefault(int);
};

class cMobileControlsScreenInterface : public tGUIMenuInterface<cMobileControlsScreen> {
public:
    static tClassRTI<cMobileControlsScreenInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};
