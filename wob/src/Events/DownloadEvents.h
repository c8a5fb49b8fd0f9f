#pragma once
// Table downloads (start, success, failure), how long loading a table took,
// and the menu actions worth measuring: a leaderboard filter or view change,
// a table-guide page, the platform game-service view. Tables are reported by
// the catalogue's platform table id of their context id; "the active table"
// is the one selected in the menus (gActiveTableID).
#include "Events/EventEmitterRTIClass.h"

#include "qe/String.h"
#include "qe/Ucs2.h"

// The download request for a table was sent.
class cPinballDownloadTableEvent {
    QE_EVENT_CLASS(cPinballDownloadTableEvent)
public:
    cPinballDownloadTableEvent() = default;
    explicit cPinballDownloadTableEvent(int contextId) : m_ContextId(contextId) {}
    virtual ~cPinballDownloadTableEvent() = default;
    // The active table's display name (not this download's table): empty
    // when the active table has no catalogue entry.
    Qe::PureUcs2 GetTableName() const;
    int GetTableUID() const;
    int GetContextID() const { return m_ContextId; }

private:
    s32 m_ContextId = -1;
};

// A download's timer, kept by its process: Start when the request is sent,
// Finished(code) then Trigger on success.
class cPinballDownloadTableFinishedEvent {
    QE_EVENT_CLASS(cPinballDownloadTableFinishedEvent)
public:
    virtual ~cPinballDownloadTableFinishedEvent() = default;
    void Start(int contextId);
    // Stores the code and the end time; does not trigger.
    void Finished(int errorCode);
    float GetElapsedTimeInSeconds() const { return m_EndTime - m_StartTime; }
    Qe::PureUcs2 GetTableName() const;
    int GetTableUID() const;
    int GetErrorCode() const { return m_ErrorCode; }
    int GetContextID() const { return m_ContextId; }

private:
    s32 m_ContextId = -1;
    s32 m_ErrorCode = 0;
    float m_StartTime = 0.0f;
    float m_EndTime = 0.0f;
};

class cPinballDownloadTableFailedEvent {
    QE_EVENT_CLASS(cPinballDownloadTableFailedEvent)
public:
    cPinballDownloadTableFailedEvent() = default;
    cPinballDownloadTableFailedEvent(int contextId, const Qe::String& errorMessageKey, float elapsedSeconds,
                                     int errorCode)
        : m_ContextId(contextId), m_ErrorMessageKey(errorMessageKey), m_ElapsedSeconds(elapsedSeconds),
          m_ErrorCode(errorCode)
    {
    }
    virtual ~cPinballDownloadTableFailedEvent() = default;
    int GetTableUID() const;
    int GetContextID() const { return m_ContextId; }
    const Qe::String& GetErrorMessageKey() const { return m_ErrorMessageKey; }
    float GetElapsedTimeInSeconds() const { return m_ElapsedSeconds; }
    int GetErrorCode() const { return m_ErrorCode; }

private:
    s32 m_ContextId = -1;
    Qe::String m_ErrorMessageKey;
    float m_ElapsedSeconds = 0.0f;
    s32 m_ErrorCode = 0;
};

// The loading screen's timer: Start at its activation, Finished when it goes
// away after loading a table. One Start gives at most one trigger.
class cPinballTableLoadedEvent {
    QE_EVENT_CLASS(cPinballTableLoadedEvent)
public:
    virtual ~cPinballTableLoadedEvent() = default;
    void Start(bool flag);
    // Triggers the first time after a Start (or ever, without one: then
    // with no elapsed time).
    void Finished();
    float GetElapsedTimeInSeconds() const { return m_EndTime - m_StartTime; }
    // The active table's platform table id; -1 when none.
    int GetTableUID() const;
    bool GetStartFlag() const { return m_StartFlag; }
    bool IsFinished() const { return m_Finished; }

private:
    float m_StartTime = 0.0f;
    float m_EndTime = 0.0f;
    bool m_Finished = false;
    bool m_StartFlag = false;
};

class cLeaderboardFilterChangedEvent {
    QE_EVENT_CLASS(cLeaderboardFilterChangedEvent)
public:
    cLeaderboardFilterChangedEvent() = default;
    cLeaderboardFilterChangedEvent(int contextId, int filter, int view)
        : m_ContextId(contextId), m_Filter(filter), m_View(view)
    {
    }
    // From an info pane: filter 99, the view from the pane's exact name
    // ("LocalLBPane" 1, "LBPane" 2, "SuperscorePane" 3, "WizardscorePane" 4,
    // any other 0).
    cLeaderboardFilterChangedEvent(int contextId, const Qe::String& paneName);
    virtual ~cLeaderboardFilterChangedEvent() = default;
    // -1 for context id -1, else the catalogue's platform table id.
    int GetTableUID() const;
    int GetContextID() const { return m_ContextId; }
    int GetFilter() const { return m_Filter; }
    int GetView() const { return m_View; }

private:
    s32 m_ContextId = -1;
    s32 m_Filter = 0;
    s32 m_View = 0;
};

class cTableGuidePageChangedEvent {
    QE_EVENT_CLASS(cTableGuidePageChangedEvent)
public:
    cTableGuidePageChangedEvent() = default;
    explicit cTableGuidePageChangedEvent(int page) : m_Page(page) {}
    virtual ~cTableGuidePageChangedEvent() = default;
    int GetPage() const { return m_Page; }
    // The active table's platform table id; -1 when none.
    int GetTableUID() const;

private:
    s32 m_Page = 0;
};

// The player asked for the platform game-service view: shown, or sign-in
// started instead.
class cGameCenterPopUpEvent {
    QE_EVENT_CLASS(cGameCenterPopUpEvent)
public:
    cGameCenterPopUpEvent() = default;
    explicit cGameCenterPopUpEvent(bool shown) : m_Shown(shown) {}
    virtual ~cGameCenterPopUpEvent() = default;
    bool GetShown() const { return m_Shown; }

private:
    bool m_Shown = false;
};
