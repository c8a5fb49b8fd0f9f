/*
 * Times a table load from Start to Finished, raises the event with the elapsed seconds, and holds
 * the shared cMetricStat.
 */
#include "Events/SessionEvents.h"

#include "qe/Time.h"

QE_EVENT_RECORD(cPinballExitSessionEvent, nullptr);
QE_EVENT_RECORD(cPinballTableLoadedEvent, nullptr);

void cPinballTableLoadedEvent::Start(bool paused)
{
    m_Running = !paused;
    m_StartTime = Qe::BigTime::uptime().value;
    m_LoadSeconds = 0;
}

void cPinballTableLoadedEvent::Finished()
{
    if (!m_Running) return;
    // Cleared before Trigger, so another Finished without a new Start returns early.
    m_Running = false;
    m_LoadSeconds = (Qe::BigTime::uptime() - Qe::BigTime(m_StartTime)).toSeconds();
    Trigger();
}

cMetricStat& cMetricStat::Get()
{
    static cMetricStat stat;
    return stat;
}
