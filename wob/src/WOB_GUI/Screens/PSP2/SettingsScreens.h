#pragma once
// The settings screens of the main menu and the pause menu: menu screens
// whose sliders and choosers reach the player's settings through the
// screens' properties and functions. Each listens to the profile-changed
// event while shown (its menus follow a change made elsewhere) and writes the
// profile once when the player leaves it (not for the orientation pass).
//
// cAudioSettingsScreen: "SFXVolume", "PhysicalSFXVolume", "MusicVolume"
// (the profile's volumes; a value the sound manager does not have yet also
// goes to its voice type 0, 1 or 2); "PlaySFXSample", "PlayPhysicalSFXSample",
// "OnSliderFocused" (no shortcut buttons while a slider has the focus),
// "OnResetFocused", "OnResetToDefault" (every volume 0.5, in the profile and
// in the sound manager).
//
// cPSP2VisualSettingsScreen: "DMSize" (bits 3-4 of the HUD layout word),
// "ScreenOrientation", "GFXQuality" (answers 0, ignores writes);
// "OnResetToDefault", "IsPauseMenu".
//
// cAFXSettingScreen: "PopupScore", "PopupScoreMajor" (0: none), "BallTrail",
// "IGC" (read from the profile at every activation; "IGC" is saved only with
// "SetIGC"); the choosers' step functions "OnPopupScoreStep" and
// "OnMajorPopupScoreStep" keep a major threshold none or at least the
// ordinary one; "IsMajorPopupScoreDisabled", "OnResetToDefault".
#include "WOB_GUI/Screens/PSP2/MenuScreen.h"

class cGUIChooserBase;

// What every settings screen does around its visit: listens to the
// profile-changed event while shown (the menus refresh), and when left
// (not for the orientation pass) saves through `SaveSettings`.
class cSettingsScreenBase : public cMenuScreen {
public:
    ~cSettingsScreenBase() override;
    void StartActivation() override;
    void Deactivated() override;
    void OnProfileChanged();

protected:
    // The profile written at once.
    virtual void SaveSettings();
};

class cAudioSettingsScreen : public cSettingsScreenBase {
public:
    static tClassRTI<cAudioSettingsScreen> s_ClassRTI;
    static constexpr float DefaultVolume = 0.5f;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Unmutes the music first.
    void StartActivation() override;

    float GetSFXVolume() const;
    void SetSFXVolume(float volume);
    float GetPhysicalSFXVolume() const;
    void SetPhysicalSFXVolume(float volume);
    float GetMusicVolume() const;
    void SetMusicVolume(float volume);
    void PlaySFXSample(int);
    void PlayPhysicalSFXSample(int);
    void OnSliderFocused(int);
    void OnResetFocused(int);
    void OnResetToDefault(int);

    // Empty: nothing on the button layer while a slider is focused.
    cButtonLayer::cButtonSet m_SliderButtonSet;
};

class cPSP2VisualSettingsScreen : public cSettingsScreenBase {
public:
    static tClassRTI<cPSP2VisualSettingsScreen> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    int GetDMSize() const;
    void SetDMSize(int size);
    int GetScreenOrientation() const;
    void SetScreenOrientation(int orientation);
    int GetGFXQuality() const { return 0; }
    void SetGFXQuality(int) {}
    void OnResetToDefault(int);
    bool ScriptIsPauseMenu(const Qe::PureString&) { return IsPauseMenu(); }
};

class cAFXSettingScreen : public cSettingsScreenBase {
public:
    static tClassRTI<cAFXSettingScreen> s_ClassRTI;
    static constexpr int NoMajorPopupScore = 2147483647;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Reads the profile first.
    void StartActivation() override;

    void LoadFromProfile();
    // Only after a load; "IGC" only with "SetIGC".
    void SaveToProfile();
    int OnPopupScoreStep(int index, int step, cGUIChooserBase* chooser);
    int OnMajorPopupScoreStep(int index, int step, cGUIChooserBase* chooser);
    bool IsMajorPopupScoreDisabled(const Qe::PureString&) { return m_PopupScore == 0; }
    void OnResetToDefault(int);

    s32 m_PopupScore = 0;
    s32 m_PopupScoreMajor = 0;
    s32 m_BallTrail = 0;
    s32 m_IGC = 0;
    bool m_SetIGC = false;
    bool m_Loaded = false;

protected:
    void SaveSettings() override { SaveToProfile(); }
};

class cAudioSettingsScreenInterface : public tGUIMenuInterface<cAudioSettingsScreen> {
public:
    static tClassRTI<cAudioSettingsScreenInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};

class cPSP2VisualSettingsScreenInterface : public tGUIMenuInterface<cPSP2VisualSettingsScreen> {
public:
    static tClassRTI<cPSP2VisualSettingsScreenInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};

class cAFXSettingScreenInterface : public tGUIMenuInterface<cAFXSettingScreen> {
public:
    static tClassRTI<cAFXSettingScreenInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};
