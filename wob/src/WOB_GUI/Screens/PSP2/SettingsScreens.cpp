/*
 * Connects the menus' sliders and choosers to the player's profile. Values arrive through the
 * properties registered here. The audio and visual setters change the profile in memory at once,
 * and the audio ones also bring the sound manager into line. The arcade-effects screen works on
 * its own copies instead, filled in StartActivation and written back when its SaveSettings
 * override runs. The shared base decides when that happens: it registers for profile changes on
 * activation, and in Deactivated it saves and unregisters. Resets change the profile first and
 * then refresh the menus, so that the controls show the new values.
 */
#include "WOB_GUI/Screens/PSP2/SettingsScreens.h"

#include "shell/UserProfileProcesses.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/GUISFX.h"
#include "shell/SoundManager.h"
#include "shell/UserProfile.h"
#include "table/TableHudLayout.h"

// The strings are the names by which these accessors and functions are found, so renaming one here
// means renaming it wherever a menu refers to it.
tClassRTI<cAudioSettingsScreen> cAudioSettingsScreen::s_ClassRTI("cAudioSettingsScreen", [](tChildRTIClass& rti) {
    using S = cAudioSettingsScreen;
    rti.AddParent<cMenuScreen>();
    rti.AddProperty(new tManualRTIProperty<S, float>("SFXVolume", &S::SetSFXVolume, &S::GetSFXVolume));
    rti.AddProperty(
        new tManualRTIProperty<S, float>("PhysicalSFXVolume", &S::SetPhysicalSFXVolume, &S::GetPhysicalSFXVolume));
    rti.AddProperty(new tManualRTIProperty<S, float>("MusicVolume", &S::SetMusicVolume, &S::GetMusicVolume));
    rti.AddProperty(MakeRTIFunction<&S::PlaySFXSample>("PlaySFXSample"));
    rti.AddProperty(MakeRTIFunction<&S::PlayPhysicalSFXSample>("PlayPhysicalSFXSample"));
    rti.AddProperty(MakeRTIFunction<&S::OnSliderFocused>("OnSliderFocused"));
    rti.AddProperty(MakeRTIFunction<&S::OnResetFocused>("OnResetFocused"));
    rti.AddProperty(MakeRTIFunction<&S::OnResetToDefault>("OnResetToDefault"));
});

tClassRTI<cPSP2VisualSettingsScreen> cPSP2VisualSettingsScreen::s_ClassRTI(
    "cPSP2VisualSettingsScreen", [](tChildRTIClass& rti) {
        using S = cPSP2VisualSettingsScreen;
        rti.AddParent<cMenuScreen>();
        rti.AddProperty(new tManualRTIProperty<S, int>("DMSize", &S::SetDMSize, &S::GetDMSize));
        rti.AddProperty(
            new tManualRTIProperty<S, int>("ScreenOrientation", &S::SetScreenOrientation, &S::GetScreenOrientation));
        rti.AddProperty(new tManualRTIProperty<S, int>("GFXQuality", &S::SetGFXQuality, &S::GetGFXQuality));
        rti.AddProperty(MakeRTIFunction<&S::OnResetToDefault>("OnResetToDefault"));
        // Registered under a different name from the method: ScriptIsPauseMenu takes the string
        // argument, ignores it and forwards to IsPauseMenu.
        rti.AddProperty(MakeRTIFunction<&S::ScriptIsPauseMenu>("IsPauseMenu"));
    });

tClassRTI<cAFXSettingScreen> cAFXSettingScreen::s_ClassRTI("cAFXSettingScreen", [](tChildRTIClass& rti) {
    using S = cAFXSettingScreen;
    rti.AddParent<cMenuScreen>();
    // These are bound to members by offset, with no setter in between. A value written here lands
    // in the screen's copy unchecked, and the profile sees it only in SaveToProfile. The rule
    // between the two thresholds is therefore kept by the step functions, not by the properties.
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("PopupScore", RTI_OFFSET(S, m_PopupScore)));
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("PopupScoreMajor", RTI_OFFSET(S, m_PopupScoreMajor)));
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("BallTrail", RTI_OFFSET(S, m_BallTrail)));
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("IGC", RTI_OFFSET(S, m_IGC)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("SetIGC", RTI_OFFSET(S, m_SetIGC)));
    rti.AddProperty(MakeRTIFunction<&S::OnPopupScoreStep>("OnPopupScoreStep"));
    rti.AddProperty(MakeRTIFunction<&S::OnMajorPopupScoreStep>("OnMajorPopupScoreStep"));
    rti.AddProperty(MakeRTIFunction<&S::IsMajorPopupScoreDisabled>("IsMajorPopupScoreDisabled"));
    rti.AddProperty(MakeRTIFunction<&S::OnResetToDefault>("OnResetToDefault"));
});

QE_MENU_SCREEN_INTERFACE_RECORD(cAudioSettingsScreenInterface, cAudioSettingsScreen);
QE_MENU_SCREEN_INTERFACE_RECORD(cPSP2VisualSettingsScreenInterface, cPSP2VisualSettingsScreen);
QE_MENU_SCREEN_INTERFACE_RECORD(cAFXSettingScreenInterface, cAFXSettingScreen);

// ---- the common visit ------------------------------------------------------------------------

cSettingsScreenBase::~cSettingsScreenBase()
{
    // Covers a screen destroyed while still shown, when Deactivated has not run: the event would
    // otherwise keep a handler pointing at a dead object.
    cUserProfileHandler::Get()->GetProfileChangedEvent().UnregisterEventHandler(this);
}

void cSettingsScreenBase::StartActivation()
{
    cMenuScreen::StartActivation();
    cUserProfileHandler::Get()->GetProfileChangedEvent().Register<cSettingsScreenBase,
                                                                         &cSettingsScreenBase::OnProfileChanged>(this);
}

void cSettingsScreenBase::OnProfileChanged()
{
    // The menus read their values again through the properties; there may be no menu set yet when
    // the event arrives.
    if (m_MenuSet) m_MenuSet->Refresh();
}

// Virtual because a screen that keeps its own copies has to move them into the profile before the
// write; cAFXSettingScreen does so.
void cSettingsScreenBase::SaveSettings() { userProfile.forceWrite(true); }

void cSettingsScreenBase::Deactivated()
{
    // The setters have only changed the profile in memory, so this is where a visit's changes are
    // written out. An orientation pass is not the end of the visit and writes nothing.
    if (m_LastArg != OrientationPass) SaveSettings();
    cMenuScreen::Deactivated();
    cUserProfileHandler::Get()->GetProfileChangedEvent().UnregisterEventHandler(this);
}

// ---- audio -----------------------------------------------------------------------------------

namespace {

// The profile took the value; the sound manager follows when it differs.
void SettingsVoiceVolume(int type, float volume)
{
    // The type is the sound manager's voice type: 0 for effects, 1 for physical effects, 2 for
    // music. The three setters and the reset loop rely on the same numbering.
    if (volume != sfxManager.getVolume(type)) sfxManager.setVolume(type, volume);
}

} // namespace

void cAudioSettingsScreen::StartActivation()
{
    cBackgroundMusicHandler::Get().UnmuteMusic();
    cSettingsScreenBase::StartActivation();
}

float cAudioSettingsScreen::GetSFXVolume() const { return userProfile.sfxVolume(); }

void cAudioSettingsScreen::SetSFXVolume(float volume)
{
    userProfile.setSfxVolume(volume);
    SettingsVoiceVolume(0, volume);
}

float cAudioSettingsScreen::GetPhysicalSFXVolume() const { return userProfile.physicalSfxVolume(); }

void cAudioSettingsScreen::SetPhysicalSFXVolume(float volume)
{
    userProfile.setPhysicalSfxVolume(volume);
    SettingsVoiceVolume(1, volume);
}

float cAudioSettingsScreen::GetMusicVolume() const { return userProfile.musicVolume(); }

void cAudioSettingsScreen::SetMusicVolume(float volume)
{
    userProfile.setMusicVolume(volume);
    SettingsVoiceVolume(2, volume);
}

void cAudioSettingsScreen::PlaySFXSample(int) { WOBPlayMenuSound(gGUISFX.m_Press); }

void cAudioSettingsScreen::PlayPhysicalSFXSample(int)
{
    // An index of -1 means there is no slingshot sound, and nothing is played.
    if (gGUISFX.m_Slingshot != -1) sfxManager.play(gGUISFX.m_Slingshot, 1.0f, 1, false);
}

void cAudioSettingsScreen::OnSliderFocused(int) { ActivateButtonLayer(m_SliderButtonSet); }

// Ends the state set by OnSliderFocused: the layer is activated without the empty slider set.
void cAudioSettingsScreen::OnResetFocused(int) { ActivateButtonLayer(); }

void cAudioSettingsScreen::OnResetToDefault(int)
{
    // The profile's defaults come from setDefaultVolumes and the sound manager's from
    // DefaultVolume below. The two must stay the same value, or the sliders and the sound would
    // disagree after a reset.
    userProfile.setDefaultVolumes();
    // The voices follow at once: sound would otherwise keep its old levels
    // while the sliders show the defaults.
    for (int type = 0; type < 3; ++type) SettingsVoiceVolume(type, DefaultVolume);
    if (m_MenuSet) m_MenuSet->Refresh();
}

// ---- visual ----------------------------------------------------------------------------------

int cPSP2VisualSettingsScreen::GetDMSize() const { return TableHudLayout(userProfile.tableHudLayout()).dmSize(); }

void cPSP2VisualSettingsScreen::SetDMSize(int size)
{
    // Starts from the stored layout word and changes only the size in it, so the rest of the HUD
    // layout goes back as it was.
    TableHudLayout layout(userProfile.tableHudLayout());
    layout.setDMSize(size);
    userProfile.setTableHudLayout(layout.get());
}

int cPSP2VisualSettingsScreen::GetScreenOrientation() const { return userProfile.screenOrientation(); }

void cPSP2VisualSettingsScreen::SetScreenOrientation(int orientation)
{
    // screenOrientation() hands out a reference into the profile, so this assignment is the store.
    // The cast keeps the low eight bits only: 256 would be stored as 0.
    userProfile.screenOrientation() = static_cast<u8>(orientation);
}

void cPSP2VisualSettingsScreen::OnResetToDefault(int)
{
    userProfile.screenOrientation() = 0;
    userProfile.resetTableHudLayoutToDefault();
    if (m_MenuSet) m_MenuSet->Refresh();
}

// ---- arcade effects --------------------------------------------------------------------------

void cAFXSettingScreen::StartActivation()
{
    // The copies must be filled before the base activation, so that menus set up from there on
    // read this visit's values and not those of the last one.
    LoadFromProfile();
    cSettingsScreenBase::StartActivation();
}

void cAFXSettingScreen::LoadFromProfile()
{
    m_PopupScore = userProfile.popupScore();
    const int major = userProfile.majorPopupScore();
    // The profile marks "no major threshold" with the largest int, the screen with 0. 2147483647
    // is read as 0 here and turned back in SaveToProfile; a threshold such as 5000 passes both
    // ways unchanged.
    m_PopupScoreMajor = major == NoMajorPopupScore ? 0 : major;
    m_BallTrail = userProfile.ballTrailEnabled() ? 1 : 0;
    m_IGC = userProfile.competitionNotifyEnabled() ? 1 : 0;
    m_Loaded = true;
}

void cAFXSettingScreen::SaveToProfile()
{
    // Without a load the members hold their initial zeros or an earlier visit's values, which must
    // not overwrite the profile. The flag is cleared below, so a second call writes nothing.
    if (m_Loaded) {
        userProfile.setPopupScore(m_PopupScore);
        userProfile.setMajorPopupScore(m_PopupScoreMajor == 0 ? NoMajorPopupScore : m_PopupScoreMajor);
        userProfile.setBallTrailEnabled(m_BallTrail != 0);
        // Unless "SetIGC" is set, the profile keeps its own value whatever the chooser shows.
        if (m_SetIGC) userProfile.setCompetitionNotifyEnabled(m_IGC != 0);
        // This method stands in for the base SaveSettings, so it has to force the write itself.
        userProfile.forceWrite(true);
    }
    m_Loaded = false;
}

namespace {

// One step of a chooser's index, wrapped to the other end.
int SettingsWrap(int i, int count)
{
    // Not a modulo: any overshoot lands on the opposite end. With four options, 4 becomes 0 and -1
    // becomes 3. The count must be above 0, which both callers check first.
    if (i < 0) return count - 1;
    if (i > count - 1) return 0;
    return i;
}

} // namespace

int cAFXSettingScreen::OnPopupScoreStep(int index, int step, cGUIChooserBase* chooser)
{
    const int count = chooser ? chooser->GetOptionCount() : 0;
    if (count <= 0) return index;
    int i = index;
    // At most once round the options: the loop ends on an index it has
    // seen even when the chooser's index was outside them.
    for (int n = 0; n < count; ++n) {
        i = SettingsWrap(i + step, count);
        if (i == index) break;
        // Skips ordinary thresholds above the major one. With options 0, 100, 500, 1000 and a
        // major of 500, a step up from 500 passes over 1000 and stops at 0. A major of 0 sets no
        // limit.
        if (m_PopupScoreMajor == 0 || chooser->GetOption(i).data <= m_PopupScoreMajor) break;
    }
    if (i >= 0 && i < count) m_PopupScore = chooser->GetOption(i).data;
    // Without ordinary popups there are no major ones either; OnMajorPopupScoreStep and
    // IsMajorPopupScoreDisabled follow the same rule.
    if (m_PopupScore == 0) m_PopupScoreMajor = 0;
    if (m_MenuSet) m_MenuSet->Refresh();
    return i;
}

int cAFXSettingScreen::OnMajorPopupScoreStep(int index, int step, cGUIChooserBase* chooser)
{
    // With popups off the major chooser is held at index 0.
    if (m_PopupScore == 0) return 0;
    const int count = chooser ? chooser->GetOptionCount() : 0;
    if (count <= 0) return index;
    int i = index;
    for (int n = 0; n < count; ++n) {
        i = SettingsWrap(i + step, count);
        if (i == index) return index;
        const int value = chooser->GetOption(i).data;
        // A major threshold below the ordinary one is skipped, except 0 for none. With options 0,
        // 100, 500, 1000 and an ordinary threshold of 500, a step up from index 0 passes over 100
        // and returns index 2. Only the index is returned; m_PopupScoreMajor is not written here.
        if (value < m_PopupScore && value != 0) continue;
        return i;
    }
    return index;
}

void cAFXSettingScreen::OnResetToDefault(int)
{
    userProfile.resetArcadeFXToDefault(m_SetIGC);
    // Reloading replaces the screen's copies. Without it the old choices would stay on show and be
    // saved over the defaults when the player leaves.
    LoadFromProfile();
    if (m_MenuSet) m_MenuSet->Refresh();
}
