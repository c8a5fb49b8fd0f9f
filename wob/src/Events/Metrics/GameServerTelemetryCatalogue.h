#pragma once
// The game's telemetry catalogue: every state (group "account"), parameter
// and event type the game reports to the game-server telemetry, each made
// once, on first use, and kept to the end of the process. InitTelemetry
// makes them all, first thing at engine start, so every later writer and
// reader finds its entry registered with the telemetry service.
//
//   PlatformLib::GameServerTelemetryStates::StateLanguage().Set(Qe::String("eng"));
//   float window = PlatformLib::GameServerTelemetryParameters::ParameterFPS_report_window_length().Get();
//   PlatformLib::GameServerGameEndEvent::GetType();
#include "Process/PlatformLib/GameServerTelemetryData.h"

namespace PlatformLib {

// No code of the game sets a state of these kinds; they travel as integers.
enum class ConnectionState : s32 { Disconnected = 0, Connecting = 1, Connected = 2 };
enum class TableState : s32 { NotDownloaded = 0, Downloading = 1, Downloaded = 2, Failed = 3 };

// Makes the whole catalogue: the states, then the parameters, then the event
// types, in the catalogue's order. Called first in engine start; calling it
// again (a new telemetry service) registers the same objects with the
// service that is current.
void InitTelemetry();

class GameServerTelemetryStates {
public:
    static GameServerStrCollectionState& StateSYSID();
    static GameServerStrState& StatePushNotificationToken();
    static GameServerEnumState<ConnectionState>& StateConnectionState();
    static GameServerStrState& StateLanguage();
    static GameServerBoolState& StatePushNotificationEnabled();
    static GameServerFloatState& StatePlayMark();
    static GameServerStrState& StateFB_json();
    static GameServerIntState& StateSelectedCamera();
    static GameServerFloatState& StateVolume();
    static GameServerFloatState& StateVolumeMusic();
    static GameServerFloatState& StateVolumePhysic();
    static GameServerEnumCollectionState<TableState>& StateTableDownloadFinishedeState();
    static GameServerIntState& StateDotMatrixSize();
    static GameServerIntState& StateGraphicsDetail();
    static GameServerFloatState& StateNudgeSensitivity();
    static GameServerIntState& StatePopupScore();
    static GameServerIntState& StateMajorPopupScore();
    static GameServerBoolState& StateBallTrails();
    static GameServerBoolState& StateChallengeDisplay();
    static GameServerBoolCollectionState& StateTableDownloaded();
    static GameServerIntState& StatenumOfDownloadedTables();
    static GameServerIntState& StateNoFriends();
    static GameServerIntState& StatePushNotificationDataVersion();
    static GameServerBoolState& StatePushNotificationFirstTimeInitialized();

    // Every state in the order InitTelemetry makes them.
    static int Count();
    static GameServerStateBase& At(int index);
};

class GameServerTelemetryParameters {
public:
    static GameServerBoolParameter& ParameterSQ_wifi_only();
    static GameServerFloatParameter& ParameterSQ_wifi_rate_kbps();
    static GameServerFloatParameter& ParameterSQ_misc_rate_kbps();
    static GameServerIntParameter& ParameterSQ_send_size_b();
    static GameServerIntParameter& ParameterSQ_packet_size_b();
    static GameServerFloatParameter& ParameterSQ_send_timeout_sec();
    static GameServerIntParameter& ParameterSQ_max_queue_size_kb();
    static GameServerFloatParameter& ParameterForce_state_send_freq_sec();
    static GameServerStrParameter& ParameterGame_config_url();
    static GameServerFloatParameter& ParameterFPS_report_window_length();
    static GameServerFloatParameter& ParameterPlayMark_report_window_length();
    static GameServerStrParameter& ParameterTestGroupName();

    // Every parameter in the order InitTelemetry makes them.
    static int Count();
    static GameServerParameterBase& At(int index);
};

// One class per event type of the game's records: the type is made and
// registered on the first GetType. Minimum interval 0.1 s, no connection
// requirement, priority 15.
class GameServerScreenOpenEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerScreenOpenWithTableEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerScreenOpenWithParamEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerPopupScreenActivatedEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerStartOpMenuEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerTableLoadedEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerOpenDashBoardEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerScreenOrientationEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerLeaderboardFilterEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerTableGuidePageEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerGameCenterPopUpEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerRateUsPopUpEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerRateUsCompletedEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerRateUsLaterEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerRateUsNeverEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerGameStartEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerPauseGameEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerResumeGameEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerRestartTableEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerFPS_reportEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerGameEndEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerActivatedROEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerExitGameSessionEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerAchievementEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerBaseAchievementEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerViewTableFeaturesEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerWatchTrailerEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerTableDownloadStartEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerTableDownloadFinishedEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerTableDownloadFailedEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerTableDownloadSkippedEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerSessionEndEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerSessionBeginEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerGameServerConnectEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerTimeSyncEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerPushNotificationReceivedEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerGameStartedFromPushNotificationEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerBallSearchEvent {
public:
    static GameServerEventType* GetType();
};

// Every event type in the order InitTelemetry makes them.
int GameServerTelemetryEventTypeCount();
GameServerEventType* GameServerTelemetryEventTypeAt(int index);

} // namespace PlatformLib
