#pragma once
// The menu sound player (global gGUISFX): registers the fixed list of menu
// sounds with the sound manager, plays them on a pool of four voices (a new
// sound takes a free voice, else the one the cursor points at, so at most
// four menu sounds sound at once) and starts and stops the menu music.
// Main thread only.
#include "qe/Array.h"
#include "shell/SoundManager.h"

class cGUISFX {
public:
    static constexpr int VoiceCount = 4;

    // Registers the waves (a missing file gives the fallback id the table
    // in the docs names); "music" only on a device that is not limited.
    void Initialize();
    // Plays a sound on one of the four voices; -1 plays nothing.
    void PlaySFX(int id);
    // Whether one of the four voices plays that sound.
    bool IsSFXPlaying(int id) const;
    void StartMenuMusic();
    void CheckMenuMusic();
    void StopMenuMusic();
    void LoadMenuMusicIfNotLoaded();
    // Stops and drops every voice (process exit, tests).
    void Release();

    // Sound ids (-1 none), in registration-independent field order.
    Sfx m_Failed = -1;
    Sfx m_Failed2 = -1;
    Sfx m_Step = -1;  // the default step sound
    Sfx m_Step2 = -1;
    Sfx m_Press = -1;
    Sfx m_PressCopy = -1;
    Sfx m_Popup = -1;
    Sfx m_Home = -1;
    Sfx m_PageTurn = -1;
    Sfx m_PageTurnBack = -1;
    Sfx m_PageTurn4 = -1;
    Sfx m_PageTurn4Back = -1;
    Sfx m_HotSeatResult = -1;
    Sfx m_HotSeatResult2 = -1;
    Sfx m_Trophy = -1;
    Sfx m_SettingsSwitch = -1;
    Sfx m_PressCopy2 = -1;
    Sfx m_Slingshot = -1;
    Sfx m_ScoreCount = -1;
    Sfx m_ScoreHit2 = -1;
    Sfx m_ScoreHit1 = -1;
    Sfx m_Music = -1;

    // When set, every sound PlaySFX is asked for is appended, played or
    // not (tests record the menu sounds with it).
    Qe::DynamicArray<int>* m_Journal = nullptr;

    SfxInstance m_MusicVoice;
    bool m_MusicWanted = false;
    SfxInstance m_Voices[VoiceCount];
    int m_Cursor = 0;
};

extern cGUISFX gGUISFX;
