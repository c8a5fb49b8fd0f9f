#pragma once
// The application object (global gApplet): language codes, device class,
// the cursor-request count, presence, the menus' switches, and the game
// object cWOBGame that starts the online subsystems through the shell hooks.
#include "qe/String.h"

class cWOBGame {
public:
    // The push-notification manager, its main-menu handlers, the debug
    // achievement unlocker, the platform user process (onGameInit hooks).
    void Init();
    // After the game data is loaded: game server, achievements, friends
    // (onGameDataLoaded hooks).
    void OnGameDataLoaded();
    // Once, when the main menu first comes up (onStartupFinished hooks);
    // later calls do nothing.
    void OnStartupFinished();
    bool IsStartupFinished() const { return m_StartupFinished; }

private:
    bool m_StartupFinished = false;
};

class cApplet {
public:
    // Creates the presence handler (onAppletInit hooks).
    void Init();

    // Three-letter code ("eng", or "fr" and the like); the second code may
    // be empty.
    Qe::PureString GetLanguage() const { return m_Language; }
    Qe::PureString GetSecondLanguage() const { return m_SecondLanguage; }
    void SetLanguage(Qe::PureString code) { m_Language = code; }
    void SetSecondLanguage(Qe::PureString code) { m_SecondLanguage = code; }
    // English, French, Italian, German or Spanish.
    bool IsEFIGS() const;
    // False only for right-to-left languages.
    bool IsTextFromLeftToRight() const;

    // A path prefix, possibly empty.
    Qe::PureString GetGameDataFolder() const { return m_GameDataFolder; }
    void SetGameDataFolder(Qe::PureString folder) { m_GameDataFolder = Qe::String(folder); }

    bool IsLimitedDevice() const { return m_LimitedDevice; }
    void SetLimitedDevice(bool limited) { m_LimitedDevice = limited; }

    // Cursor-show requests; the cursor shows while any is held. The count
    // never goes below 0.
    void ShowCursor() { ++m_CursorRequests; }
    void HideCursor() {
        if (m_CursorRequests > 0) --m_CursorRequests;
    }
    int GetCursorRequests() const { return m_CursorRequests; }
    bool IsCursorShown() const { return m_CursorRequests > 0; }

    // Forwards to the presence process (setPresence hooks).
    void SetPresence(Qe::PureString key);

    cWOBGame& GetGame() { return m_Game; }

    // The GUI swaps its confirm and back buttons while set.
    bool m_XOSwitch = false;
    // Set by the main menu the first time it is initialised.
    bool m_MainMenuReached = false;

private:
    Qe::EmbeddedString<8> m_Language = "eng";
    Qe::EmbeddedString<8> m_SecondLanguage;
    Qe::String m_GameDataFolder;
    bool m_LimitedDevice = false;
    int m_CursorRequests = 0;
    cWOBGame m_Game;
};

extern cApplet gApplet;
