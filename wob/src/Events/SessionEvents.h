#pragma once
// The application's usage session and its surroundings: a session begins (at
// start-up and on every return to the foreground) and ends (to the
// background, on termination or quitting), the game-server connection, the
// periodic frame-rate report, push notifications, a refused table download
// and the outside tournament service. The session events stamp the
// game-server time when they are built (negative while the clock is not
// synchronised; carried unchanged).
#include "Events/EventEmitterRTIClass.h"
#include "Events/Metrics/MetricStat.h"

#include "qe/Array.h"
#include "qe/String.h"

class cSessionEventsEventBase {
    QE_EVENT_CLASS(cSessionEventsEventBase)
public:
    cSessionEventsEventBase();
    virtual ~cSessionEventsEventBase() = default;
    long long GetTimeStamp() const { return m_TimeStamp; }

protected:
    long long m_TimeStamp = 0;
};

class cSessionBeginEvent : public cSessionEventsEventBase {
    QE_EVENT_CLASS(cSessionBeginEvent)
public:
    // The platform's texts, read when asked.
    const Qe::String& GetDeviceType() const;
    const Qe::String& GetOSVersion() const;
    const Qe::String& GetGameVersionCode() const;
};

class cSessionEndEvent : public cSessionEventsEventBase {
    QE_EVENT_CLASS(cSessionEndEvent)
};

class cGameServerConnectEvent : public cSessionEventsEventBase {
    QE_EVENT_CLASS(cGameServerConnectEvent)
public:
    cGameServerConnectEvent() = default;
    cGameServerConnectEvent(const Qe::String& deviceType, const Qe::String& osVersion)
        : m_DeviceType(deviceType), m_OSVersion(osVersion)
    {
    }
    const Qe::String& GetDeviceType() const { return m_DeviceType; }
    const Qe::String& GetOSVersion() const { return m_OSVersion; }

private:
    Qe::String m_DeviceType;
    Qe::String m_OSVersion;
};

// The end of a frame-rate report window: its length, the average frame rate
// and the frame count of each of the 7 categories, category 0 first.
class cFPSStatEvent {
    QE_EVENT_CLASS(cFPSStatEvent)
public:
    static constexpr int kCategoryCount = cFPSStatModule::kCategoryCount;

    cFPSStatEvent() = default;
    cFPSStatEvent(float reportWindowLength, float averageFps,
                  const Qe::EmbeddedArray<cFPSStatModule::sFPSCategory, kCategoryCount>& categories);
    virtual ~cFPSStatEvent() = default;
    float GetReportWindowLength() const { return m_ReportWindowLength; }
    float GetAverageFPS() const { return m_AverageFPS; }
    long long GetFrameCount(int category) const
    {
        return category >= 0 && category < kCategoryCount ? m_FrameCounts[category] : 0;
    }

private:
    float m_ReportWindowLength = 0.0f;
    float m_AverageFPS = 0.0f;
    long long m_FrameCounts[kCategoryCount] = {};
};

class cPushNotificationReceivedEvent {
    QE_EVENT_CLASS(cPushNotificationReceivedEvent)
public:
    cPushNotificationReceivedEvent() = default;
    explicit cPushNotificationReceivedEvent(const Qe::String& notificationId) : m_NotificationId(notificationId) {}
    virtual ~cPushNotificationReceivedEvent() = default;
    const Qe::String& GetNotificationId() const { return m_NotificationId; }

private:
    Qe::String m_NotificationId;
};

class cStartWithPushNotificationEvent {
    QE_EVENT_CLASS(cStartWithPushNotificationEvent)
public:
    cStartWithPushNotificationEvent() = default;
    explicit cStartWithPushNotificationEvent(const Qe::String& notificationId) : m_NotificationId(notificationId) {}
    virtual ~cStartWithPushNotificationEvent() = default;
    const Qe::String& GetNotificationId() const { return m_NotificationId; }

private:
    Qe::String m_NotificationId;
};

// Nothing raises it yet; its record exists for listeners.
class cPushNotificationVersionChangedEvent {
    QE_EVENT_CLASS(cPushNotificationVersionChangedEvent)
public:
    virtual ~cPushNotificationVersionChangedEvent() = default;
    long long GetValue() const { return m_Value; }

private:
    long long m_Value = 0;
};

// The player refused a table download in its question box.
class cPinballTableDownloadSkippedEvent {
    QE_EVENT_CLASS(cPinballTableDownloadSkippedEvent)
public:
    cPinballTableDownloadSkippedEvent() = default;
    explicit cPinballTableDownloadSkippedEvent(int skipKind) : m_SkipKind(skipKind) {}
    virtual ~cPinballTableDownloadSkippedEvent() = default;
    int GetSkipKind() const { return m_SkipKind; }

private:
    s32 m_SkipKind = 0;
};

// The outside tournament service: nothing raises these; their records exist
// so that listeners can be configured for them.
class cSkillzOpenEvent {
    QE_EVENT_CLASS(cSkillzOpenEvent)
public:
    virtual ~cSkillzOpenEvent() = default;
};

class cSkillzClosedEvent {
    QE_EVENT_CLASS(cSkillzClosedEvent)
public:
    virtual ~cSkillzClosedEvent() = default;
};

class cSkillzMatchStart {
    QE_EVENT_CLASS(cSkillzMatchStart)
public:
    virtual ~cSkillzMatchStart() = default;
};

class cSkillzMatchAborted {
    QE_EVENT_CLASS(cSkillzMatchAborted)
public:
    virtual ~cSkillzMatchAborted() = default;
};

class cSkillzMatchFinished {
    QE_EVENT_CLASS(cSkillzMatchFinished)
public:
    virtual ~cSkillzMatchFinished() = default;
    long long GetValue() const { return m_Value; }

private:
    long long m_Value = 0;
};
