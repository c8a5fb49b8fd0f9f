#pragma once
// The common telemetry listener: when the metric configuration lists it,
// every event of the game it serves becomes one game-server telemetry
// record (through the record builders of the catalogue), and the profile
// and table states the server sees follow the profile and the catalogue.
//
// Its handlers register in a fixed order, one per event class, the ball
// search of the table's TelemetryHandler last. The menus' event classes
// live above this library: they are found by name, and their data read
// through their records' properties ("ScreenName", "Param",
// "Orientation"); a program without the menus simply has no such records.
#include "Events/Metrics/GameServerTelemetryCatalogue.h"
#include "Events/Metrics/MetricSystem.h"
#include "qe/Array.h"
#include "qe/Vector.h"

class cCommonMetricEventListener : public cMetricEventListenerBase {
public:
    static tClassRTI<cCommonMetricEventListener> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    cCommonMetricEventListener() = default;
    ~cCommonMetricEventListener() override;
    cCommonMetricEventListener(const cCommonMetricEventListener&) = delete;
    cCommonMetricEventListener& operator=(const cCommonMetricEventListener&) = delete;

    // Registers every handler (again: moved to the end of each list).
    void PostSerialize() override;

    // 1 when the menus' active table is installed and startable, else 2.
    static PlatformLib::TableType ActiveTableType();
    // Seconds between two game-server stamps: between their magnitudes, so
    // a begin stamped before the clock was synchronised (negated) still
    // measures the session; 0 when the end is earlier.
    static float SessionSeconds(s64 begin, s64 end);

    bool IsStartupFinished() const { return m_StartupFinished; }
    s64 GetSessionBeginTime() const { return m_SessionBeginTime; }
    // The event classes the handlers are registered on, in order (the ball
    // search is not among them).
    int GetRegisteredCount() const { return m_Lists.count; }

    void OnEnterScreenEvent(cObjectPtr event);
    void OnEnterScreenWithTableNameEvent(cObjectPtr event);
    void OnEnterScreenWithParamEvent(cObjectPtr event);
    void OnPopupScreenActivated(cObjectPtr event);
    void OnGameStartEvent(cObjectPtr event);
    void OnGameResumeEvent(cObjectPtr event);
    void OnSingleGameEndEvent(cObjectPtr event);
    void OnLocalHSGameEndEvent(cObjectPtr event);
    void OnRestartTableEvent(cObjectPtr event);
    void OnExitSessionEvent(cObjectPtr event);
    void OnPauseGameEvent(cObjectPtr event);
    void OnWatchTrailerEvent(cObjectPtr event);
    void OnViewTableFeaturesEvent(cObjectPtr event);
    void OnTableAchievementEvent(cObjectPtr event);
    void OnGameAchievementEvent(cObjectPtr event);
    void OnStartupFinished(cObjectPtr event);
    void OnTablesChanged(cObjectPtr event);
    void OnProfileChanged(cObjectPtr event);
    void OnRateUsPopup(cObjectPtr event);
    void OnRateUsCompleted(cObjectPtr event);
    void OnRateUsLater(cObjectPtr event);
    void OnRateUsNever(cObjectPtr event);
    void OnDownloadSkipped(cObjectPtr event);
    void OnScreenOrientationChangedEvent(cObjectPtr event);
    void OnOpenDashboardEvent(cObjectPtr event);
    void OnStartOperatorMenu(cObjectPtr event);
    void OnLeaderboardFilterChangedEvent(cObjectPtr event);
    void OnTableDownloadStartEvent(cObjectPtr event);
    void OnTableDownloadFinishedEvent(cObjectPtr event);
    void OnTableDownloadFailedEvent(cObjectPtr event);
    void OnProgressContentEvent(cObjectPtr event);
    void OnPinballTableLoadedEvent(cObjectPtr event);
    void OnSessionBeginEvent(cObjectPtr event);
    void OnSessionEndEvent(cObjectPtr event);
    void OnGameServerConnectEvent(cObjectPtr event);
    void OnFPSStatEvent(cObjectPtr event);
    void OnTableGuidePageChangedEvent(cObjectPtr event);
    void OnGameCenterPopUpEvent(cObjectPtr event);
    void OnPushNotificationReceived(cObjectPtr event);
    void OnStartWithPushNotification(cObjectPtr event);
    void OnBallSearchEvent(Qe::Vector3_float position);

private:
    void Unregister();

    bool m_StartupFinished = false;
    s64 m_SessionBeginTime = 0;
    bool m_BallSearchRegistered = false;
    Qe::DynamicArray<cEventEmitter::EventType*> m_Lists;
};
