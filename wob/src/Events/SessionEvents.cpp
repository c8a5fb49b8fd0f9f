#include "Events/SessionEvents.h"

#include "Events/EventContext.h"
#include "Events/EventProperties.h"
#include "Process/PlatformLib/System.h"

namespace {

void sessionEventBaseProperties(tChildRTIClass& rti)
{
    rti.AddProperty(EventReadOnly("TimeStamp", &cSessionEventsEventBase::GetTimeStamp));
}

void sessionEventChild(tChildRTIClass& rti) { rti.AddParent<cSessionEventsEventBase>(); }

} // namespace

QE_EVENT_RECORD(cSessionEventsEventBase, &sessionEventBaseProperties);
QE_EVENT_RECORD(cSessionBeginEvent, [](tChildRTIClass& rti) {
    rti.AddParent<cSessionEventsEventBase>();
    rti.AddProperty(EventReadOnly("DeviceType", &cSessionBeginEvent::GetDeviceType));
    rti.AddProperty(EventReadOnly("OSVersion", &cSessionBeginEvent::GetOSVersion));
});
QE_EVENT_RECORD(cSessionEndEvent, &sessionEventChild);
QE_EVENT_RECORD(cGameServerConnectEvent, [](tChildRTIClass& rti) {
    rti.AddParent<cSessionEventsEventBase>();
    rti.AddProperty(EventReadOnly("DeviceType", &cGameServerConnectEvent::GetDeviceType));
    rti.AddProperty(EventReadOnly("OSVersion", &cGameServerConnectEvent::GetOSVersion));
});
QE_EVENT_RECORD(cFPSStatEvent, nullptr);
QE_EVENT_RECORD(cPushNotificationReceivedEvent, nullptr);
QE_EVENT_RECORD(cStartWithPushNotificationEvent, nullptr);
QE_EVENT_RECORD(cPushNotificationVersionChangedEvent, nullptr);
QE_EVENT_RECORD(cPinballTableDownloadSkippedEvent, nullptr);
QE_EVENT_RECORD(cSkillzOpenEvent, nullptr);
QE_EVENT_RECORD(cSkillzClosedEvent, nullptr);
QE_EVENT_RECORD(cSkillzMatchStart, nullptr);
QE_EVENT_RECORD(cSkillzMatchAborted, nullptr);
QE_EVENT_RECORD(cSkillzMatchFinished, nullptr);

cSessionEventsEventBase::cSessionEventsEventBase() : m_TimeStamp(EventContext::TimeStamp()) {}

const Qe::String& cSessionBeginEvent::GetDeviceType() const { return PlatformLib::System::Get()->GetDeviceName(); }

const Qe::String& cSessionBeginEvent::GetOSVersion() const { return PlatformLib::System::Get()->GetOSVersion(); }

const Qe::String& cSessionBeginEvent::GetGameVersionCode() const
{
    return PlatformLib::System::Get()->GetGameVersionCode();
}

cFPSStatEvent::cFPSStatEvent(float reportWindowLength, float averageFps,
                             const Qe::EmbeddedArray<cFPSStatModule::sFPSCategory, kCategoryCount>& categories)
    : m_ReportWindowLength(reportWindowLength), m_AverageFPS(averageFps)
{
    for (int i = 0; i < kCategoryCount; ++i) m_FrameCounts[i] = categories[i].count;
}
