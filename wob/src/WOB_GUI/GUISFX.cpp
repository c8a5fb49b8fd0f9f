/*
 * Registers the menu's waves as sound ids and plays them on a small ring of voices, with the menu
 * music on a voice of its own. Initialize has to run before PlaySFX, because the id fields hold -1
 * until then and -1 plays nothing. Music follows m_MusicWanted: StartMenuMusic sets it,
 * CheckMenuMusic acts on it and StopMenuMusic clears it.
 */
#include "WOB_GUI/GUISFX.h"

#include "qe/Print.h"
#include "shell/Applet.h"

cGUISFX gGUISFX;

namespace {

Sfx addGuiWave(const char* name, Sfx fallback)
{
    return sfxManager.addWave(Qe::ConstString(name), SfxManager::Style_Gui, fallback);
}

} // namespace

void cGUISFX::Initialize()
{
    // The order matters, since a field used as a fallback has to be filled first: m_PageTurn4Back
    // falls back to m_PageTurn4, and that one to m_PageTurn.
    m_Failed = addGuiWave("failed", -1);
    m_Failed2 = addGuiWave("failed02", -1);
    m_Step = addGuiWave("button_navigation", -1);
    m_Step2 = addGuiWave("button_navigation2", m_Step);
    m_Press = addGuiWave("button_press", -1);
    m_PageTurn = addGuiWave("pageturn02", -1);
    m_PageTurnBack = addGuiWave("pageturn02r", m_PageTurn);
    m_PageTurn4 = addGuiWave("pageturn04", m_PageTurn);
    m_PageTurn4Back = addGuiWave("pageturn04r", m_PageTurn4);
    m_HotSeatResult = addGuiWave("hotseat_result", m_PageTurn);
    m_HotSeatResult2 = addGuiWave("hotseat_result", m_HotSeatResult);
    m_Trophy = addGuiWave("trophy", m_PageTurn);
    m_SettingsSwitch = addGuiWave("settings_onoff", -1);
    // The table package's slingshot sound, under no prefix.
    Qe::String slingshot;
    slingshot.format("%nsfx.qep|sligshot_right", Qe::PureString(""));
    m_Slingshot = sfxManager.addWave(Qe::ConstString(slingshot), SfxManager::Style_Gui, -1);
    m_ScoreCount = addGuiWave("sr_count", -1);
    m_ScoreHit2 = addGuiWave("sr_clack2", -1);
    m_ScoreHit1 = addGuiWave("sr_clack1", -1);
    m_Music = gApplet.IsLimitedDevice() ? -1 : addGuiWave("music", -1);
    m_Popup = addGuiWave("popup", -1);
    m_Home = addGuiWave("home", -1);
    m_PressCopy = m_Press;
    m_PressCopy2 = m_Press;
    m_Cursor = 0;
    m_MusicWanted = false;
}

void cGUISFX::PlaySFX(int id)
{
    if (id == -1) return;
    if (m_Journal) m_Journal->add(id);
    int chosen = m_Cursor;
    if (m_Voices[m_Cursor].isPlaying()) {
        int free = -1;
        int same = -1;
        // With the cursor on busy voice 1 the slots are tried as 2, 3, 0, 1. The first idle one
        // wins; if none is idle, a voice already playing this id is restarted, and failing that
        // the cursor's own voice is cut off.
        for (int step = 1; step <= VoiceCount; ++step) {
            const int slot = (m_Cursor + step) % VoiceCount;
            const SfxInstance& voice = m_Voices[slot];
            if (!voice.isPlaying()) {
                free = slot;
                break;
            }
            if (voice.soundId() == id) same = slot;
        }
        chosen = free >= 0 ? free : (same >= 0 ? same : m_Cursor);
    }
    SfxInstance& voice = m_Voices[chosen];
    if (voice.isValid()) {
        voice.stop();
        voice.markFinished();
        voice.release();
    }
    voice = sfxManager.play(id, 1.0f, SfxManager::Type_Sfx, true);
    if (chosen == m_Cursor) m_Cursor = (m_Cursor + 1) % VoiceCount;
}

bool cGUISFX::IsSFXPlaying(int id) const
{
    for (const SfxInstance& voice : m_Voices)
        if (voice.isPlaying() && voice.soundId() == id) return true;
    return false;
}

void cGUISFX::StartMenuMusic()
{
    if (!gApplet.IsLimitedDevice()) m_MusicWanted = true;
    CheckMenuMusic();
}

void cGUISFX::CheckMenuMusic()
{
    // Can be called again and again: it does nothing while the music plays and starts it anew once
    // the voice has ended.
    if (!m_MusicWanted || gApplet.IsLimitedDevice() || m_MusicVoice.isPlaying()) return;
    m_MusicVoice = sfxManager.playMusic(m_Music);
}

void cGUISFX::StopMenuMusic()
{
    if (gApplet.IsLimitedDevice()) return;
    m_MusicWanted = false;
    if (m_MusicVoice.isValid()) {
        m_MusicVoice.stop();
        m_MusicVoice.markFinished();
        m_MusicVoice.release();
    }
    // The wave goes too, so LoadMenuMusicIfNotLoaded has to register it again before the music can
    // be started another time.
    if (m_Music != -1) sfxManager.destroyWave(m_Music);
    m_Music = -1;
}

void cGUISFX::LoadMenuMusicIfNotLoaded()
{
    if (m_Music == -1 && !gApplet.IsLimitedDevice()) m_Music = addGuiWave("music", -1);
}

void cGUISFX::Release()
{
    for (SfxInstance& voice : m_Voices) {
        if (voice.isValid()) voice.stop();
        voice.release();
    }
    if (m_MusicVoice.isValid()) m_MusicVoice.stop();
    m_MusicVoice.release();
    m_Cursor = 0;
}
