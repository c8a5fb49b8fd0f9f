#pragma once
// The three data-less events of start-up, profile and catalogue.
#include "Events/EventEmitterRTIClass.h"

// The menus reached the menu that start-up leads to.
class cStartupFinishedEvent {
    QE_EVENT_CLASS(cStartupFinishedEvent)
public:
    virtual ~cStartupFinishedEvent() = default;
};

// A profile load or save finished.
class cProfileChangedLiteEvent {
    QE_EVENT_CLASS(cProfileChangedLiteEvent)
public:
    virtual ~cProfileChangedLiteEvent() = default;
    // The profile's settings into the telemetry's account states (push
    // token, dot-matrix size, pop-ups, trails, volumes, nudge).
    static void SyncProfile2MetricStates();
};

// The table catalogue was merged again.
class cTablesChangedEvent {
    QE_EVENT_CLASS(cTablesChangedEvent)
public:
    virtual ~cTablesChangedEvent() = default;
    // The catalogue into the telemetry's table states: each entry's
    // "TableDownloaded" member (groups skipped) and the number of installed
    // tables other than the base table, "numOfDownloadedTables".
    static void SyncTables2MetricStates();
};

// Wires the shell's moments to the common events: the profile's finished
// loads and saves and the game object's start-up end. Called once by the
// program's start; calling it again changes nothing.
void installCommonEvents();
// Takes them out again.
void removeCommonEvents();
