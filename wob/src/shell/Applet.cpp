/*
 * Passes the start-up and presence calls on to the shell hooks, and answers two language questions
 * by comparing the current code with fixed lists.
 */
#include "shell/Applet.h"

#include "shell/ShellHooks.h"

cApplet gApplet;

void cWOBGame::Init() { shellHooks.onGameInit(); }

void cWOBGame::OnGameDataLoaded() { shellHooks.onGameDataLoaded(); }

void cWOBGame::OnStartupFinished() {
    if (m_StartupFinished) return;
    // Set before the hook runs, so a call from inside it returns at once.
    m_StartupFinished = true;
    shellHooks.onStartupFinished();
}

void cApplet::Init() { shellHooks.onAppletInit(); }

bool cApplet::IsEFIGS() const {
    const Qe::PureString code = m_Language;
    return code == "eng" || code == "fr" || code == "ger" || code == "ita" || code == "spa";
}

bool cApplet::IsTextFromLeftToRight() const {
    const Qe::PureString code = m_Language;
    return !(code == "ara" || code == "heb" || code == "per" || code == "urd");
}

void cApplet::SetPresence(Qe::PureString key) { shellHooks.setPresence(key); }
