#pragma once
// The game flow (global gameFlow): it holds the application's current state
// (boot, menus, a table) as a flow object and moves between states through
// one stage switcher, whose load repository is the one the whole application
// names its resources into.
//
// changeTo() only notes the next object; process() hands it to the switcher
// once no switch is under way, so a change asked for during a switch is
// taken when that switch has ended.
#include "qe/Flow.h"

class GameFlowObject : public Qe::FlowObject {
public:
    // The loading steps (loader thread, then main thread), as the switcher
    // calls them; empty by default.
    int addTo(Qe::LoadRepository&) override { return 0; }
    void initialize(Qe::UploadRepository&) override {}
    void upload() override {}
    void postInitialize() override {}
    void removeFrom() override {}
    void destroy() override {}

    // While current, on the main thread.
    virtual void process(float dt) { (void)dt; }
    virtual void prerender() {}
    virtual void render() {}
    virtual void onPauseRequest(bool pause) { (void)pause; }
    virtual void onResume() {}
    virtual void onResolutionChanged() {}
};

class GameFlow {
public:
    // 1/128 s of uploads per frame.
    static constexpr s32 UploadBudget = 0x20000;

    GameFlow();
    // Drops a pending object; the switcher destroys its stages.
    ~GameFlow();
    GameFlow(const GameFlow&) = delete;
    GameFlow& operator=(const GameFlow&) = delete;

    // The first change at start-up, made at once (no switch can be under way);
    // a flow that had quit runs again.
    void start(GameFlowObject& first);
    // Notes the next object (owned from here on). A pending object not yet
    // taken is replaced and deleted.
    void changeTo(GameFlowObject* next);
    bool isChangePending() const { return m_Pending != nullptr; }
    bool isChanging() { return m_FlowManager.isChanging(); }
    // Blocks while the switcher's loader thread owns the switch (starting,
    // loading, initialising), so the next process() finds it advanced.
    // Headless runs call it before every frame: their frame numbers then
    // mean the same in every run, however busy the machine is.
    void waitForLoader();
    // Uploads of an incoming object: at most UploadBudget of time per frame
    // (true, the default), or all in the frame they start (false), so
    // that the frame an object starts in does not depend on the machine's
    // speed. Headless runs take the latter.
    void setUploadBudgeted(bool budgeted);
    // At the end of the program, while the GL context is still current: the
    // switch under way is stopped and finished, then the current object
    // ends (removeFrom, destroy) and a pending one is dropped.
    void shutdown();

    // Takes a pending change when the switcher is free, runs the switcher
    // (a stage that cannot be built is fatal; a cancelled switch is not),
    // then the current object.
    void process(float dt);
    void prerender();
    void render();

    // Session end, then telemetry hears the game exits; stops the switch and
    // ends the loop.
    void quit();
    bool hasQuit() const { return m_Quit; }
    // The current object hears the request first; a pause then ends the
    // session (not without a current object).
    void onPauseRequest(bool pause);
    void onResume();
    void onResolutionChanged();

    GameFlowObject* getCurrent() const { return static_cast<GameFlowObject*>(m_FlowManager.current); }
    Qe::LoadRepository& getLoadRepository() { return m_FlowManager.loadRepository; }
    Qe::UploadRepository& getUploadRepository() { return m_FlowManager.currentUploads; }
    Qe::FlowManager& getFlowManager() { return m_FlowManager; }

protected:
    // Tests give the flow a switcher of their own.
    explicit GameFlow(Qe::FlowManager& flowManager);

private:
    Qe::FlowManager* m_Owned = nullptr;
    Qe::FlowManager& m_FlowManager;
    GameFlowObject* m_Pending = nullptr;
    bool m_Quit = false;
};

extern GameFlow gameFlow;
