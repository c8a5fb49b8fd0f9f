#pragma once
// Events of a table session as the menus see it: the player leaves a
// running table for the menus, and a table has finished loading (with the
// seconds the load took, from the loading screen's start). The metric
// statistics are flushed when the loading screen goes.
#include "Events/EventEmitterRTIClass.h"

// The player leaves a running table for the main menu.
class cPinballExitSessionEvent {
    QE_EVENT_CLASS(cPinballExitSessionEvent)
public:
    virtual ~cPinballExitSessionEvent() = default;
};

// A table's load: Start when the loading screen starts, Finished when it
// goes fires the event with the seconds in between.
class cPinballTableLoadedEvent {
    QE_EVENT_CLASS(cPinballTableLoadedEvent)
public:
    virtual ~cPinballTableLoadedEvent() = default;
    // Starts the clock (`paused`: the clock waits for a later Start).
    void Start(bool paused);
    // Fires once per Start; nothing without one.
    void Finished();
    bool IsRunning() const { return m_Running; }
    double GetLoadSeconds() const { return m_LoadSeconds; }

private:
    s64 m_StartTime = 0;
    double m_LoadSeconds = 0;
    bool m_Running = false;
};

// The metric statistics of the session; they are kept by the telemetry
// handler, which sends what it holds when asked to flush.
class cMetricStat {
public:
    static cMetricStat& Get();
    // Counts the flushes (the telemetry handler sends on its own beat).
    void OnFlush() { ++m_Flushes; }
    int GetFlushCount() const { return m_Flushes; }

private:
    int m_Flushes = 0;
};
