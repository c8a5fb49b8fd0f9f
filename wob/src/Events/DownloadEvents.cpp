/*
 * Defines the events for table downloads, loading times and menu actions, and the values handlers
 * read from them. Table names and ids are looked up when a getter is called, not when the event is
 * made: ids come from a stored context id or the table selected in the menus, names from that
 * selection. The two timed events read the uptime clock: Start sets both ends and Finished moves
 * the later one.
 */
#include "Events/DownloadEvents.h"

#include "Events/EventContext.h"
#include "Events/EventProperties.h"

QE_EVENT_RECORD(cPinballDownloadTableEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(EventUcs2ReadOnly("TableName", &cPinballDownloadTableEvent::GetTableName));
});
// Name and code are properties of the record; the elapsed time, table id and context id are
// reached through the C++ getters.
QE_EVENT_RECORD(cPinballDownloadTableFinishedEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(EventUcs2ReadOnly("TableName", &cPinballDownloadTableFinishedEvent::GetTableName));
    rti.AddProperty(EventReadOnly("ErrorCode", &cPinballDownloadTableFinishedEvent::GetErrorCode));
});
QE_EVENT_RECORD(cPinballDownloadTableFailedEvent, nullptr);
QE_EVENT_RECORD(cPinballTableLoadedEvent, nullptr);
QE_EVENT_RECORD(cLeaderboardFilterChangedEvent, nullptr);
QE_EVENT_RECORD(cTableGuidePageChangedEvent, nullptr);
QE_EVENT_RECORD(cGameCenterPopUpEvent, nullptr);

Qe::PureUcs2 cPinballDownloadTableEvent::GetTableName() const { return EventContext::ActiveTableName(); }

int cPinballDownloadTableEvent::GetTableUID() const { return EventContext::PlatformTableId(m_ContextId); }

void cPinballDownloadTableFinishedEvent::Start(int contextId)
{
    m_ContextId = contextId;
    // Both ends are set, so the elapsed time reads 0 until Finished: a start at 12.0 and an end at
    // 15.5 give 3.5 seconds.
    m_StartTime = m_EndTime = EventContext::UptimeSeconds();
}

void cPinballDownloadTableFinishedEvent::Finished(int errorCode)
{
    m_ErrorCode = errorCode;
    m_EndTime = EventContext::UptimeSeconds();
}

Qe::PureUcs2 cPinballDownloadTableFinishedEvent::GetTableName() const { return EventContext::ActiveTableName(); }

int cPinballDownloadTableFinishedEvent::GetTableUID() const { return EventContext::PlatformTableId(m_ContextId); }

int cPinballDownloadTableFailedEvent::GetTableUID() const { return EventContext::PlatformTableId(m_ContextId); }

void cPinballTableLoadedEvent::Start(bool flag)
{
    m_StartFlag = flag;
    m_Finished = false;
    m_StartTime = m_EndTime = EventContext::UptimeSeconds();
}

void cPinballTableLoadedEvent::Finished()
{
    // A repeated call neither moves the end time nor triggers. The flag is set before Trigger, so
    // a handler that calls Finished again also returns here; Start clears it.
    if (m_Finished) return;
    m_Finished = true;
    m_EndTime = EventContext::UptimeSeconds();
    // Never started: the load took no time that was measured, rather than
    // the whole uptime of the program.
    if (m_StartTime == 0.0f) m_StartTime = m_EndTime;
    Trigger();
}

int cPinballTableLoadedEvent::GetTableUID() const { return EventContext::ActiveTableUID(); }

namespace {

int leaderboardViewOfPane(Qe::PureString paneName)
{
    static const struct {
        const char* name;
        int view;
    } kPaneViews[] = {{"LocalLBPane", 1}, {"LBPane", 2}, {"SuperscorePane", 3}, {"WizardscorePane", 4}};
    for (const auto& pane : kPaneViews)
        if (paneName == Qe::PureString(pane.name)) return pane.view;
    return 0;
}

} // namespace

cLeaderboardFilterChangedEvent::cLeaderboardFilterChangedEvent(int contextId, const Qe::String& paneName)
    : m_ContextId(contextId), m_Filter(99), m_View(leaderboardViewOfPane(paneName))
{
}

int cLeaderboardFilterChangedEvent::GetTableUID() const
{
    // Context id -1 is answered here, without asking the catalogue.
    return m_ContextId == -1 ? -1 : EventContext::PlatformTableId(m_ContextId);
}

int cTableGuidePageChangedEvent::GetTableUID() const { return EventContext::ActiveTableUID(); }
