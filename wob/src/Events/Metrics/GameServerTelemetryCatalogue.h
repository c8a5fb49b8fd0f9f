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
// The kind of table a record names: the active table's catalogue entry is
// installed and startable, or it is not (no active table counts as not).
enum class TableType : s32 { Installed = 1, NotInstalled = 2 };
// Where the player skipped a table download; the wire's three values.
enum class DownloadSkipSource : s32 { Source0 = 0, Source1 = 1, Source2 = 2 };
// The GUI's orientation code (0 to 3), as the menus report it.
enum class Orientation : s32 { Orientation0 = 0, Orientation1 = 1, Orientation2 = 2, Orientation3 = 3 };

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
// requirement, priority 15. Create builds one record of the type from its
// parameters in wire order (integers and enumerations travel as 64-bit
// integers) and hands it to the type for queueing; texts are only viewed
// until then.
class GameServerScreenOpenEvent {
public:
    static GameServerEventType* GetType();
    static void Create(Qe::PureString screenName);
};
class GameServerScreenOpenWithTableEvent {
public:
    static GameServerEventType* GetType();
    static void Create(Qe::PureString screenName, s64 tableId);
};
class GameServerScreenOpenWithParamEvent {
public:
    static GameServerEventType* GetType();
    static void Create(Qe::PureString screenName, Qe::PureString param);
};
class GameServerPopupScreenActivatedEvent {
public:
    static GameServerEventType* GetType();
    static void Create(Qe::PureString screenName);
};
class GameServerStartOpMenuEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId);
};
class GameServerTableLoadedEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, bool startFlag, float loadSeconds);
};
class GameServerOpenDashBoardEvent {
public:
    static GameServerEventType* GetType();
    static void Create();
};
class GameServerScreenOrientationEvent {
public:
    static GameServerEventType* GetType();
    static void Create(Orientation orientation);
};
class GameServerLeaderboardFilterEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 filter, s64 view);
};
class GameServerTableGuidePageEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 page);
};
class GameServerGameCenterPopUpEvent {
public:
    static GameServerEventType* GetType();
    static void Create(bool shown);
};
class GameServerRateUsPopUpEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 rateUsCounter, s64 score, s64 referenceScore, float scorePercentage);
};
class GameServerRateUsCompletedEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 rateUsCounter, s64 score, s64 referenceScore, float scorePercentage);
};
class GameServerRateUsLaterEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 rateUsCounter, s64 score, s64 referenceScore, float scorePercentage);
};
class GameServerRateUsNeverEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 rateUsCounter, s64 score, s64 referenceScore, float scorePercentage);
};
class GameServerGameStartEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType, Qe::PureString encodedName);
};
class GameServerPauseGameEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType);
};
class GameServerResumeGameEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType);
};
class GameServerRestartTableEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType);
};
class GameServerFPS_reportEvent {
public:
    static GameServerEventType* GetType();
    static void Create(float windowSeconds, float averageFps, const s64 (&frameCounts)[7]);
};
class GameServerGameEndEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType, s64 score, s64 bestOneMinuteScore, float playSeconds, float scoreSpeed, s64 resourceOwnerCRC, Qe::PureString usedResourceOwners);
};
class GameServerActivatedROEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 resourceOwnerCRC, Qe::PureString usedResourceOwners);
};
class GameServerExitGameSessionEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType, bool gameEnded);
};
class GameServerAchievementEvent {
public:
    static GameServerEventType* GetType();
    static void Create(TableType tableType, s64 tableId, s64 achievement);
};
class GameServerBaseAchievementEvent {
public:
    static GameServerEventType* GetType();
    static void Create(TableType tableType, s64 tableId, s64 achievement);
};
class GameServerViewTableFeaturesEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId);
};
class GameServerWatchTrailerEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId);
};
class GameServerTableDownloadStartEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId);
};
class GameServerTableDownloadFinishedEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, float seconds);
};
class GameServerTableDownloadFailedEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, Qe::PureString errorMessageKey, s64 errorCode, float seconds);
};
class GameServerTableDownloadSkippedEvent {
public:
    static GameServerEventType* GetType();
    static void Create(DownloadSkipSource source);
};
class GameServerSessionEndEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 timeStamp, float lengthSeconds);
};
class GameServerSessionBeginEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 timeStamp, Qe::PureString deviceType, Qe::PureString systemVersion, Qe::PureString gameVersionCode);
};
class GameServerGameServerConnectEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 timeStamp, Qe::PureString deviceType, Qe::PureString systemVersion);
};
class GameServerTimeSyncEvent {
public:
    static GameServerEventType* GetType();
};
class GameServerPushNotificationReceivedEvent {
public:
    static GameServerEventType* GetType();
    static void Create(Qe::PureString notificationId);
};
class GameServerGameStartedFromPushNotificationEvent {
public:
    static GameServerEventType* GetType();
    static void Create(Qe::PureString notificationId);
};
class GameServerBallSearchEvent {
public:
    static GameServerEventType* GetType();
    static void Create(s64 tableId, s64 timeStamp, s64 score, float x, float y, float z);
};

// Every event type in the order InitTelemetry makes them.
int GameServerTelemetryEventTypeCount();
GameServerEventType* GameServerTelemetryEventTypeAt(int index);

} // namespace PlatformLib
