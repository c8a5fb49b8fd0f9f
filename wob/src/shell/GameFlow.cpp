/*
 * Runs the application's states through one stage switcher. A requested state waits in m_Pending
 * until process finds the switcher free; once current, it receives the frame calls and events,
 * which are dropped while there is no current object. Shutdown must first bring a running switch
 * to its end, because the loader thread may still be working on it.
 */
#include "shell/GameFlow.h"

#include "qe/Fatal.h"
#include "shell/ShellHooks.h"

#include <thread>

GameFlow gameFlow;

// m_Owned is declared before m_FlowManager, so it exists when the reference binds to it. The other
// constructor leaves it null, and the destructor then deletes no switcher.
GameFlow::GameFlow() : m_Owned(new Qe::FlowManager), m_FlowManager(*m_Owned) {
    m_FlowManager.uploadBudget = Qe::SmallTime(UploadBudget);
}

GameFlow::GameFlow(Qe::FlowManager& flowManager) : m_FlowManager(flowManager) {
    m_FlowManager.uploadBudget = Qe::SmallTime(UploadBudget);
}

GameFlow::~GameFlow() {
    delete m_Pending;
    delete m_Owned;
}

void GameFlow::start(GameFlowObject& first) {
    // A flow started again (the engine initialised once more) runs until
    // it quits anew.
    m_Quit = false;
    m_FlowManager.change(first);
}

void GameFlow::changeTo(GameFlowObject* next) {
    // Passing the pending object again must not delete it, since it is stored again below. Null
    // just drops the pending change.
    if (m_Pending && m_Pending != next) delete m_Pending;
    m_Pending = next;
}

void GameFlow::process(float dt) {
    if (m_Pending && !m_FlowManager.isChanging()) {
        GameFlowObject* next = m_Pending;
        // Forgotten before the hand-over: a later changeTo would otherwise delete an object the
        // switcher already has.
        m_Pending = nullptr;
        m_FlowManager.change(*next);
    }
    const int result = m_FlowManager.process();
    if (result == Qe::FlowManager::ChangeAddFailed) Qe::fatal("GameFlow: the next flow object could not be built (addTo failed)");
    // A cancelled switch (ChangeCancelled) leaves the current object running.
    if (GameFlowObject* current = getCurrent()) current->process(dt);
}

void GameFlow::setUploadBudgeted(bool budgeted) {
    m_FlowManager.uploadBudget = Qe::SmallTime(budgeted ? UploadBudget : -1);
}

void GameFlow::waitForLoader() {
    Qe::FlowManager& f = m_FlowManager;
    for (;;) {
        int state;
        {
            Qe::MutexLock lock(f.stateMutex);
            state = f.state;
        }
        // Idle with an incoming object counts too: the change has been handed over, but the loader
        // has not yet taken it up.
        const bool loaderOwns = (state == Qe::FlowManager::Idle && f.incoming) || state == Qe::FlowManager::Loading ||
                                state == Qe::FlowManager::Initializing;
        if (!loaderOwns) return;
        std::this_thread::yield();
    }
}

void GameFlow::shutdown() {
    delete m_Pending;
    m_Pending = nullptr;
    m_FlowManager.stopChange();
    // A cancelled switch ends at once; one past loading completes within a
    // few steps (the bound only guards against a switcher that never ends).
    for (int i = 0; i < 100000 && m_FlowManager.isChanging(); ++i) {
        // Waiting first lets each process call find the loader's work done, so turns of the
        // bounded loop are not spent on polling.
        waitForLoader();
        m_FlowManager.process();
    }
    // The running stage's meshes and materials leave the contexts while
    // they still exist.
    m_FlowManager.currentUploads.removeFrom(Qe::SmallTime(-1));
    if (Qe::FlowObject* current = m_FlowManager.current) {
        // Cleared before the teardown, so getCurrent gives null while the object is being taken
        // apart.
        m_FlowManager.current = nullptr;
        current->removeFrom();
        current->destroy();
        delete current;
    }
}

void GameFlow::prerender() {
    if (GameFlowObject* current = getCurrent()) current->prerender();
}

void GameFlow::render() {
    if (GameFlowObject* current = getCurrent()) current->render();
}

void GameFlow::quit() {
    shellHooks.onSessionEnd();
    shellHooks.onTelemetryGameExit();
    m_FlowManager.stopChange();
    m_Quit = true;
}

void GameFlow::onPauseRequest(bool pause) {
    GameFlowObject* current = getCurrent();
    if (!current) return;
    current->onPauseRequest(pause);
    if (pause) shellHooks.onSessionEnd();
}

void GameFlow::onResume() {
    if (GameFlowObject* current = getCurrent()) current->onResume();
}

void GameFlow::onResolutionChanged() {
    if (GameFlowObject* current = getCurrent()) current->onResolutionChanged();
}
