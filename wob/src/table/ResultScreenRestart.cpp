/*
 * Restarts the table after a delay once the GUI hook asks for the screen named "ResultScreen". One
 * float carries both state and time: below zero it is idle, otherwise it is the number of seconds
 * left.
 */
#include "table/ResultScreenRestart.h"

#include "qe/Log.h"
#include "table/GameFlowObject_Table.h"
#include "table/TableGuiHooks.h"

namespace {
Qe::Log log_restart(Qe::log, "tablerestart", Qe::INFO);
} // namespace

void ResultScreenRestart::install() {
    if (m_Installed) return;
    m_Installed = true;
    m_Wait = -1.0f;
    tableGuiHooks.showScreen.add(
        HookRank::Default,
        Qe::Delegate<void(Qe::PureString, Qe::PureString, int)>::create<ResultScreenRestart,
                                                                        &ResultScreenRestart::onShowScreen>(this));
}

void ResultScreenRestart::remove() {
    if (!m_Installed) return;
    m_Installed = false;
    m_Wait = -1.0f;
    tableGuiHooks.showScreen.remove(
        Qe::Delegate<void(Qe::PureString, Qe::PureString, int)>::create<ResultScreenRestart,
                                                                        &ResultScreenRestart::onShowScreen>(this));
}

void ResultScreenRestart::onShowScreen(Qe::PureString, Qe::PureString screen, int) {
    // A request that comes while a countdown runs does not start it afresh, so repeated requests
    // cannot put the restart off.
    if (screen == "ResultScreen" && !isPending()) m_Wait = kDelay;
}

void ResultScreenRestart::process(float dt, GameFlowObject_Table& flow) {
    if (!isPending()) return;
    m_Wait -= dt;
    if (m_Wait > 0.0f) return;
    // Back to idle before Restart runs, so a screen request raised during the restart can start a
    // new countdown.
    m_Wait = -1.0f;
    log_restart.write(Qe::INFO, "the game is over: the table restarts");
    flow.Restart();
}
