/*
 * Holds the telemetry catalogue: accessors for states, parameters and event types, an index over
 * each kind, and the builders that make event records. An accessor creates its object on first use
 * and returns the same one afterwards, so registration and record building work on shared objects.
 * Three tables of accessor functions give the Count and At functions their order. InitTelemetry
 * walks these tables and registers the objects with the current telemetry service. The Create
 * functions then construct a GameServerEvent from a type and its values, in a fixed order.
 */
#include "Events/Metrics/GameServerTelemetryCatalogue.h"

#include "Process/PlatformLib/GameServerTelemetry.h"

namespace PlatformLib {

namespace {

// Both range values go into every state of the catalogue, so a change here reaches all of them.
constexpr int kCatalogueRangeA = 0;
constexpr int kCatalogueRangeB = 999999;
// Shared by every event type below; a type that needs another interval has to be given its own
// value in its accessor.
constexpr float kCatalogueEventInterval = 0.1f;
// A plain number initialises the priority, so eGSEventPriority is an arithmetic type and no named
// enumerator is needed.
constexpr eGSEventPriority kCatalogueEventPriority = 15;

} // namespace

// Each accessor's object is a function-local static: made once, even when
// two threads ask at the same moment, and destroyed at process exit.

GameServerStrCollectionState& GameServerTelemetryStates::StateSYSID()
{
    // The name and number belong to this state and are used by no other state here. They are fixed
    // values, not derived from the position in kCatalogueStates, so reordering that table leaves
    // them unchanged. The collection form holds several members under one state, and the shell
    // fills them in.
    static GameServerStrCollectionState state("SYSID", 149, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerStrState& GameServerTelemetryStates::StatePushNotificationToken()
{
    // Written by the profile sync of the common listener, which sets it together with the enabled
    // flag.
    static GameServerStrState state("PushNotificationToken", 151, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerEnumState<ConnectionState>& GameServerTelemetryStates::StateConnectionState()
{
    // The enum type is a template argument, so the value is handled as a ConnectionState and not
    // as a bare number.
    static GameServerEnumState<ConnectionState> state("ConnectionState", 152, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerStrState& GameServerTelemetryStates::StateLanguage()
{
    // Written by the shell, not by the profile sync that fills the settings states.
    static GameServerStrState state("Language", 153, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerBoolState& GameServerTelemetryStates::StatePushNotificationEnabled()
{
    // Set to true by each profile sync, whatever the profile holds.
    static GameServerBoolState state("PushNotificationEnabled", 154, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerFloatState& GameServerTelemetryStates::StatePlayMark()
{
    static GameServerFloatState state("PlayMark", 155, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerStrState& GameServerTelemetryStates::StateFB_json()
{
    static GameServerStrState state("FB_json", 156, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerIntState& GameServerTelemetryStates::StateSelectedCamera()
{
    static GameServerIntState state("SelectedCamera", 178, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerFloatState& GameServerTelemetryStates::StateVolume()
{
    // Receives the effects volume of the profile; music and physical effects go to the two states
    // after it.
    static GameServerFloatState state("Volume", 179, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerFloatState& GameServerTelemetryStates::StateVolumeMusic()
{
    static GameServerFloatState state("VolumeMusic", 180, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerFloatState& GameServerTelemetryStates::StateVolumePhysic()
{
    static GameServerFloatState state("VolumePhysic", 181, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerEnumCollectionState<TableState>& GameServerTelemetryStates::StateTableDownloadFinishedeState()
{
    // The odd spelling stands in the accessor name and in the text given to the state. The two are
    // separate: renaming the function changes just the code, while changing the text changes the
    // name under which the state is registered.
    static GameServerEnumCollectionState<TableState> state("TableDownloadFinishedeState", 182, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerIntState& GameServerTelemetryStates::StateDotMatrixSize()
{
    // Receives the number made by TableHudLayout from the profile's layout, widened to s64.
    static GameServerIntState state("DotMatrixSize", 183, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerIntState& GameServerTelemetryStates::StateGraphicsDetail()
{
    static GameServerIntState state("GraphicsDetail", 184, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerFloatState& GameServerTelemetryStates::StateNudgeSensitivity()
{
    // Takes the profile's nudge value without any scaling on the way.
    static GameServerFloatState state("NudgeSensitivity", 185, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerIntState& GameServerTelemetryStates::StatePopupScore()
{
    // The profile's setting is cast to s64 before it is set here, as integer states are written
    // with that type. The major popup score next to it is treated the same way.
    static GameServerIntState state("PopupScore", 186, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerIntState& GameServerTelemetryStates::StateMajorPopupScore()
{
    static GameServerIntState state("MajorPopupScore", 187, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerBoolState& GameServerTelemetryStates::StateBallTrails()
{
    static GameServerBoolState state("BallTrails", 188, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerBoolState& GameServerTelemetryStates::StateChallengeDisplay()
{
    static GameServerBoolState state("ChallengeDisplay", 189, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerBoolCollectionState& GameServerTelemetryStates::StateTableDownloaded()
{
    // One boolean per table, reached through GetState with the platform's table id. The table sync
    // sets a false as well as a true, so a table that is no longer startable has its member
    // corrected.
    static GameServerBoolCollectionState state("TableDownloaded", 190, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerIntState& GameServerTelemetryStates::StatenumOfDownloadedTables()
{
    // Counts startable tables that are not base tables, so it can be lower than the number of true
    // members in the downloaded collection. The lower-case letter after "State" in the accessor
    // follows the registered name.
    static GameServerIntState state("numOfDownloadedTables", 191, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerIntState& GameServerTelemetryStates::StateNoFriends()
{
    // The number jumps from 191 to 194 here. State numbers have gaps and must be written out for
    // each object, not counted up.
    static GameServerIntState state("NoFriends", 194, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerIntState& GameServerTelemetryStates::StatePushNotificationDataVersion()
{
    static GameServerIntState state("PushNotificationDataVersion", 195, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

GameServerBoolState& GameServerTelemetryStates::StatePushNotificationFirstTimeInitialized()
{
    static GameServerBoolState state("PushNotificationFirstTimeInitialized", 215, "account", kGSStandalone, kCatalogueRangeA, kCatalogueRangeB);
    return state;
}

namespace {

using CatalogueStateAccessor = GameServerStateBase& (*)();

// The order of this table sets the index used by At and the order of registration in
// InitTelemetry; it follows neither the accessors above nor their numbers. A new state needs an
// entry here, or InitTelemetry does not reach it. The lambdas are needed because a pointer to a
// function returning a derived reference does not convert to one returning the base reference.
// Listing functions in place of objects also means that building the table creates no state.
const CatalogueStateAccessor kCatalogueStates[] = {
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateSYSID(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StatePushNotificationToken(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateSelectedCamera(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateConnectionState(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateVolume(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateVolumeMusic(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateVolumePhysic(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateTableDownloadFinishedeState(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateDotMatrixSize(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateGraphicsDetail(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateNudgeSensitivity(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StatePopupScore(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateMajorPopupScore(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateBallTrails(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateChallengeDisplay(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateTableDownloaded(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StatenumOfDownloadedTables(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateNoFriends(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateLanguage(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StatePushNotificationEnabled(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StatePushNotificationFirstTimeInitialized(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StatePlayMark(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StatePushNotificationDataVersion(); },
    []() -> GameServerStateBase& { return GameServerTelemetryStates::StateFB_json(); },
};

} // namespace

// Computed from the table, so an added entry is counted without further change. The 24 entries
// make 0 to 23 the valid indexes for At.
int GameServerTelemetryStates::Count() { return static_cast<int>(sizeof(kCatalogueStates) / sizeof(kCatalogueStates[0])); }

GameServerStateBase& GameServerTelemetryStates::At(int index)
{
    // An index outside the table ends in a fatal error, as there is no neutral state object that
    // could be returned by reference. With 24 entries, 24 is already out of range.
    if (index < 0 || index >= Count()) Qe::fatal("GameServerTelemetryStates::At: no such state");
    // The entry is a function, and calling it creates the state if nobody has asked for it before.
    return kCatalogueStates[index]();
}

GameServerBoolParameter& GameServerTelemetryParameters::ParameterSQ_wifi_only()
{
    // Parameters take a name, a number, the same kGSStandalone mark as the states and a value of
    // their own type. They have no range, and their numbers form a separate run from 86 to 96,
    // plus 129.
    static GameServerBoolParameter parameter("SQ_wifi_only", 86, kGSStandalone, false);
    return parameter;
}

GameServerFloatParameter& GameServerTelemetryParameters::ParameterSQ_wifi_rate_kbps()
{
    // The value is a float literal to match the parameter's type; its counterpart for other
    // connections has its own object and number.
    static GameServerFloatParameter parameter("SQ_wifi_rate_kbps", 87, kGSStandalone, 264.0f);
    return parameter;
}

GameServerFloatParameter& GameServerTelemetryParameters::ParameterSQ_misc_rate_kbps()
{
    static GameServerFloatParameter parameter("SQ_misc_rate_kbps", 88, kGSStandalone, 64.0f);
    return parameter;
}

GameServerIntParameter& GameServerTelemetryParameters::ParameterSQ_send_size_b()
{
    // Send size and packet size are both built with 10240 but are separate parameters, so changing
    // one does not move the other.
    static GameServerIntParameter parameter("SQ_send_size_b", 89, kGSStandalone, 10240);
    return parameter;
}

GameServerIntParameter& GameServerTelemetryParameters::ParameterSQ_packet_size_b()
{
    static GameServerIntParameter parameter("SQ_packet_size_b", 90, kGSStandalone, 10240);
    return parameter;
}

GameServerFloatParameter& GameServerTelemetryParameters::ParameterSQ_send_timeout_sec()
{
    // The name gives the unit as seconds, so this is half a minute.
    static GameServerFloatParameter parameter("SQ_send_timeout_sec", 91, kGSStandalone, 30.0f);
    return parameter;
}

GameServerIntParameter& GameServerTelemetryParameters::ParameterSQ_max_queue_size_kb()
{
    // The name counts in kilobytes, unlike the two size parameters above, whose names end in _b.
    // Comparing them needs a conversion: 1024 here against 10240 there is not a tenth but about a
    // hundred times as much.
    static GameServerIntParameter parameter("SQ_max_queue_size_kb", 92, kGSStandalone, 1024);
    return parameter;
}

GameServerFloatParameter& GameServerTelemetryParameters::ParameterForce_state_send_freq_sec()
{
    // Taken as seconds, as the name says, 72000 is 20 hours.
    static GameServerFloatParameter parameter("Force_state_send_freq_sec", 93, kGSStandalone, 72000.0f);
    return parameter;
}

GameServerStrParameter& GameServerTelemetryParameters::ParameterGame_config_url()
{
    static GameServerStrParameter parameter("Game_config_url", 94, kGSStandalone, Qe::String());
    return parameter;
}

GameServerFloatParameter& GameServerTelemetryParameters::ParameterFPS_report_window_length()
{
    // A separate window from the one for PlayMark below: 3600 here against 60 there, a factor of
    // 60.
    static GameServerFloatParameter parameter("FPS_report_window_length", 95, kGSStandalone, 3600.0f);
    return parameter;
}

GameServerFloatParameter& GameServerTelemetryParameters::ParameterPlayMark_report_window_length()
{
    static GameServerFloatParameter parameter("PlayMark_report_window_length", 96, kGSStandalone, 60.0f);
    return parameter;
}

GameServerStrParameter& GameServerTelemetryParameters::ParameterTestGroupName()
{
    // The literal is wrapped in a Qe::String, the text type this kind of parameter is built from.
    static GameServerStrParameter parameter("TestGroupName", 129, kGSStandalone, Qe::String("BasicDefault"));
    return parameter;
}

namespace {

using CatalogueParameterAccessor = GameServerParameterBase& (*)();

// Works like the table of states: the position gives the index for At, and an entry is needed for
// InitTelemetry to register the parameter. Here the order does follow the accessors and their
// rising numbers, but no code relies on that.
const CatalogueParameterAccessor kCatalogueParameters[] = {
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterSQ_wifi_only(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterSQ_wifi_rate_kbps(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterSQ_misc_rate_kbps(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterSQ_send_size_b(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterSQ_packet_size_b(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterSQ_send_timeout_sec(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterSQ_max_queue_size_kb(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterForce_state_send_freq_sec(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterGame_config_url(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterFPS_report_window_length(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterPlayMark_report_window_length(); },
    []() -> GameServerParameterBase& { return GameServerTelemetryParameters::ParameterTestGroupName(); },
};

} // namespace

// Follows the table's size; the 12 entries give indexes 0 to 11.
int GameServerTelemetryParameters::Count()
{
    return static_cast<int>(sizeof(kCatalogueParameters) / sizeof(kCatalogueParameters[0]));
}

GameServerParameterBase& GameServerTelemetryParameters::At(int index)
{
    // Same rule as for the states: a wrong index stops in the fatal error before the table is
    // read.
    if (index < 0 || index >= Count()) Qe::fatal("GameServerTelemetryParameters::At: no such parameter");
    return kCatalogueParameters[index]();
}

// Returns the address of one static object, the same on each call. InitTelemetry and Create
// therefore meet at the same type object, and whatever registration sets on it holds for the
// records built later.
GameServerEventType* GameServerScreenOpenEvent::GetType()
{
    // The arguments are the type's number, its name, a group text, the interval, the connection
    // type and the priority. The number, name and group differ between types; the last three are
    // the same throughout the catalogue.
    static GameServerEventType type(667, "ScreenOpen", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerScreenOpenWithTableEvent::GetType()
{
    // Has its own type because the record carries a table id after the screen name. The plain,
    // table and parameter forms are told apart by type, not by the number of values.
    static GameServerEventType type(668, "ScreenOpenWithTable", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerScreenOpenWithParamEvent::GetType()
{
    static GameServerEventType type(669, "ScreenOpenWithParam", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerPopupScreenActivatedEvent::GetType()
{
    static GameServerEventType type(670, "PopupScreenActivated", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerStartOpMenuEvent::GetType()
{
    static GameServerEventType type(671, "StartOpMenu", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerTableLoadedEvent::GetType()
{
    // Grouped with "gameplay_" although the types around it use "ui_"; the group is chosen per
    // type and does not follow the position in the file.
    static GameServerEventType type(672, "TableLoaded", "gameplay_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerOpenDashBoardEvent::GetType()
{
    static GameServerEventType type(673, "OpenDashBoard", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerScreenOrientationEvent::GetType()
{
    static GameServerEventType type(674, "ScreenOrientation", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerLeaderboardFilterEvent::GetType()
{
    // The number 794 lies far from its neighbours 674 and 676, so a number cannot be worked out
    // from the position in the list.
    static GameServerEventType type(794, "LeaderboardFilter", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerTableGuidePageEvent::GetType()
{
    static GameServerEventType type(676, "TableGuidePage", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerGameCenterPopUpEvent::GetType()
{
    static GameServerEventType type(677, "GameCenterPopUp", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerRateUsPopUpEvent::GetType()
{
    // The four rate-us types have the consecutive numbers 678 to 681 and the same settings. Their
    // records hold the same five values, so the type is what tells the player's answers apart.
    static GameServerEventType type(678, "RateUsPopUp", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerRateUsCompletedEvent::GetType()
{
    static GameServerEventType type(679, "RateUsCompleted", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerRateUsLaterEvent::GetType()
{
    static GameServerEventType type(680, "RateUsLater", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerRateUsNeverEvent::GetType()
{
    static GameServerEventType type(681, "RateUsNever", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerGameStartEvent::GetType()
{
    // Start, restart and end of a game are numbered 725 to 727, while pause and resume between
    // them in the file have 682 and 683.
    static GameServerEventType type(725, "GameStart", "gameplay_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerPauseGameEvent::GetType()
{
    static GameServerEventType type(682, "PauseGame", "gameplay_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerResumeGameEvent::GetType()
{
    static GameServerEventType type(683, "ResumeGame", "gameplay_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerRestartTableEvent::GetType()
{
    static GameServerEventType type(726, "RestartTable", "gameplay_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerFPS_reportEvent::GetType()
{
    // Belongs to the "ui_" group, not to "gameplay_", even though it stands between the game
    // types.
    static GameServerEventType type(684, "FPS_report", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerGameEndEvent::GetType()
{
    static GameServerEventType type(727, "GameEnd", "gameplay_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerActivatedROEvent::GetType()
{
    // Reports one activated resource owner during play, where the game end type above covers the
    // finished game.
    static GameServerEventType type(685, "ActivatedRO", "gameplay_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerExitGameSessionEvent::GetType()
{
    static GameServerEventType type(686, "ExitGameSession", "gameplay_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerAchievementEvent::GetType()
{
    // The two achievement types use the "progress_" group, which no other type here has.
    static GameServerEventType type(728, "Achievement", "progress_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerBaseAchievementEvent::GetType()
{
    static GameServerEventType type(729, "BaseAchievement", "progress_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerViewTableFeaturesEvent::GetType()
{
    static GameServerEventType type(696, "ViewTableFeatures", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerWatchTrailerEvent::GetType()
{
    static GameServerEventType type(697, "WatchTrailer", "ui_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerTableDownloadStartEvent::GetType()
{
    // The four download types share the "account" group, the same text that the states are built
    // with. Unlike the "ui_" and "gameplay_" texts it has no trailing underscore, and it is passed
    // on just as written.
    static GameServerEventType type(699, "TableDownloadStart", "account", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerTableDownloadFinishedEvent::GetType()
{
    static GameServerEventType type(700, "TableDownloadFinished", "account", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerTableDownloadFailedEvent::GetType()
{
    static GameServerEventType type(701, "TableDownloadFailed", "account", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerTableDownloadSkippedEvent::GetType()
{
    static GameServerEventType type(702, "TableDownloadSkipped", "account", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerSessionEndEvent::GetType()
{
    // The end has number 703 and the begin 704, so the numbers do not show the order in which the
    // two occur.
    static GameServerEventType type(703, "SessionEnd", "session", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerSessionBeginEvent::GetType()
{
    static GameServerEventType type(704, "SessionBegin", "session", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerGameServerConnectEvent::GetType()
{
    static GameServerEventType type(705, "GameServerConnect", "session", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerTimeSyncEvent::GetType()
{
    // 641 is the lowest number among the event types, yet the type stands late in the table;
    // sorting by number would change the indexes.
    static GameServerEventType type(641, "TimeSync", "session", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerPushNotificationReceivedEvent::GetType()
{
    // Both notification types belong to the "store" group and not to "session", although the
    // second one concerns how the game was started.
    static GameServerEventType type(706, "PushNotificationReceived", "store", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerGameStartedFromPushNotificationEvent::GetType()
{
    static GameServerEventType type(707, "GameStartedFromPushNotification", "store", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

GameServerEventType* GameServerBallSearchEvent::GetType()
{
    // Numbered 724, directly before the game start type, but listed last in the table.
    static GameServerEventType type(724, "BallSearch", "gameplay_", kCatalogueEventInterval, GSConnectionType_None,
                                    kCatalogueEventPriority);
    return &type;
}

namespace {

using CatalogueEventTypeAccessor = GameServerEventType* (*)();

// Plain function addresses are enough here, because each GetType has the same return type; the
// states and parameters need lambdas to convert to their base. The position is the index for
// GameServerTelemetryEventTypeAt. A type left out could still build records through its Create,
// but InitTelemetry would not add it to the service.
const CatalogueEventTypeAccessor kCatalogueEventTypes[] = {
    &GameServerScreenOpenEvent::GetType,
    &GameServerScreenOpenWithTableEvent::GetType,
    &GameServerScreenOpenWithParamEvent::GetType,
    &GameServerPopupScreenActivatedEvent::GetType,
    &GameServerStartOpMenuEvent::GetType,
    &GameServerTableLoadedEvent::GetType,
    &GameServerOpenDashBoardEvent::GetType,
    &GameServerScreenOrientationEvent::GetType,
    &GameServerLeaderboardFilterEvent::GetType,
    &GameServerTableGuidePageEvent::GetType,
    &GameServerGameCenterPopUpEvent::GetType,
    &GameServerRateUsPopUpEvent::GetType,
    &GameServerRateUsCompletedEvent::GetType,
    &GameServerRateUsLaterEvent::GetType,
    &GameServerRateUsNeverEvent::GetType,
    &GameServerGameStartEvent::GetType,
    &GameServerPauseGameEvent::GetType,
    &GameServerResumeGameEvent::GetType,
    &GameServerRestartTableEvent::GetType,
    &GameServerFPS_reportEvent::GetType,
    &GameServerGameEndEvent::GetType,
    &GameServerActivatedROEvent::GetType,
    &GameServerExitGameSessionEvent::GetType,
    &GameServerAchievementEvent::GetType,
    &GameServerBaseAchievementEvent::GetType,
    &GameServerViewTableFeaturesEvent::GetType,
    &GameServerWatchTrailerEvent::GetType,
    &GameServerTableDownloadStartEvent::GetType,
    &GameServerTableDownloadFinishedEvent::GetType,
    &GameServerTableDownloadFailedEvent::GetType,
    &GameServerTableDownloadSkippedEvent::GetType,
    &GameServerSessionEndEvent::GetType,
    &GameServerSessionBeginEvent::GetType,
    &GameServerGameServerConnectEvent::GetType,
    &GameServerTimeSyncEvent::GetType,
    &GameServerPushNotificationReceivedEvent::GetType,
    &GameServerGameStartedFromPushNotificationEvent::GetType,
    &GameServerBallSearchEvent::GetType,
};

} // namespace

// Derived from the table like the two other counts; 38 entries, so the last valid index is 37.
int GameServerTelemetryEventTypeCount()
{
    return static_cast<int>(sizeof(kCatalogueEventTypes) / sizeof(kCatalogueEventTypes[0]));
}

GameServerEventType* GameServerTelemetryEventTypeAt(int index)
{
    // A wrong index is fatal here too, although a pointer is returned and null would be possible.
    // Callers such as InitTelemetry can therefore use the result without a test.
    if (index < 0 || index >= GameServerTelemetryEventTypeCount())
        Qe::fatal("GameServerTelemetryEventTypeAt: no such event type");
    return kCatalogueEventTypes[index]();
}

// ---- record builders

void GameServerScreenOpenEvent::Create(Qe::PureString screenName)
{
    // The local is not used after this line: constructing and destroying it is the whole work of
    // the builder. It must not be removed as an unused variable.
    GameServerEvent event(GetType(), screenName);
}

void GameServerScreenOpenWithTableEvent::Create(Qe::PureString screenName, s64 tableId)
{
    // Values go into the record by position and carry no names. Swapping two of the same type
    // would still compile but change what the record says.
    GameServerEvent event(GetType(), screenName, tableId);
}

void GameServerScreenOpenWithParamEvent::Create(Qe::PureString screenName, Qe::PureString param)
{
    // Both values are texts, so the compiler cannot notice if name and parameter are exchanged.
    GameServerEvent event(GetType(), screenName, param);
}

void GameServerPopupScreenActivatedEvent::Create(Qe::PureString screenName)
{
    GameServerEvent event(GetType(), screenName);
}

void GameServerStartOpMenuEvent::Create(s64 tableId)
{
    GameServerEvent event(GetType(), tableId);
}

void GameServerTableLoadedEvent::Create(s64 tableId, bool startFlag, float loadSeconds)
{
    // Mixes an integer, a flag and a float; the arguments keep the types of the parameters, with
    // no cast to a common type.
    GameServerEvent event(GetType(), tableId, startFlag, loadSeconds);
}

void GameServerOpenDashBoardEvent::Create()
{
    // Holds no values; the record says just that the dashboard was opened.
    GameServerEvent event(GetType());
}

void GameServerScreenOrientationEvent::Create(Orientation orientation)
{
    // Enums are stored as s64, so the numbers behind the enumerators are part of the record.
    // Renumbering the enum would change the meaning of the data sent.
    GameServerEvent event(GetType(), static_cast<s64>(orientation));
}

void GameServerLeaderboardFilterEvent::Create(s64 tableId, s64 filter, s64 view)
{
    GameServerEvent event(GetType(), tableId, filter, view);
}

void GameServerTableGuidePageEvent::Create(s64 tableId, s64 page)
{
    GameServerEvent event(GetType(), tableId, page);
}

void GameServerGameCenterPopUpEvent::Create(bool shown)
{
    GameServerEvent event(GetType(), shown);
}

void GameServerRateUsPopUpEvent::Create(s64 tableId, s64 rateUsCounter, s64 score, s64 referenceScore, float scorePercentage)
{
    // The four rate-us builders have one signature, which the listener depends on: it passes them
    // as a template argument to a single helper. Changing the parameters of one means changing all
    // four.
    GameServerEvent event(GetType(), tableId, rateUsCounter, score, referenceScore, scorePercentage);
}

void GameServerRateUsCompletedEvent::Create(s64 tableId, s64 rateUsCounter, s64 score, s64 referenceScore, float scorePercentage)
{
    GameServerEvent event(GetType(), tableId, rateUsCounter, score, referenceScore, scorePercentage);
}

void GameServerRateUsLaterEvent::Create(s64 tableId, s64 rateUsCounter, s64 score, s64 referenceScore, float scorePercentage)
{
    GameServerEvent event(GetType(), tableId, rateUsCounter, score, referenceScore, scorePercentage);
}

void GameServerRateUsNeverEvent::Create(s64 tableId, s64 rateUsCounter, s64 score, s64 referenceScore, float scorePercentage)
{
    GameServerEvent event(GetType(), tableId, rateUsCounter, score, referenceScore, scorePercentage);
}

void GameServerGameStartEvent::Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType, Qe::PureString encodedName)
{
    // The first four values are the same as in the pause, resume and restart records; the encoded
    // name is added after them.
    GameServerEvent event(GetType(), tableId, timeStamp, playerNum, static_cast<s64>(tableType), encodedName);
}

void GameServerPauseGameEvent::Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType)
{
    // This signature is shared with resume and restart because the listener's table helper accepts
    // one builder type for the three.
    GameServerEvent event(GetType(), tableId, timeStamp, playerNum, static_cast<s64>(tableType));
}

void GameServerResumeGameEvent::Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType)
{
    GameServerEvent event(GetType(), tableId, timeStamp, playerNum, static_cast<s64>(tableType));
}

void GameServerRestartTableEvent::Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType)
{
    GameServerEvent event(GetType(), tableId, timeStamp, playerNum, static_cast<s64>(tableType));
}

// The array is taken by reference with its length, so an array of another size is refused by the
// compiler and the fixed indexes 0 to 6 stay within it.
void GameServerFPS_reportEvent::Create(float windowSeconds, float averageFps, const s64 (&frameCounts)[7])
{
    // The counts are handed over one by one, as separate values of the record: two floats followed
    // by seven integers, nine in all. Another frame category would need a change to the array
    // length and to this list.
    GameServerEvent event(GetType(), windowSeconds, averageFps, frameCounts[0], frameCounts[1], frameCounts[2], frameCounts[3], frameCounts[4], frameCounts[5], frameCounts[6]);
}

void GameServerGameEndEvent::Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType, s64 score, s64 bestOneMinuteScore, float playSeconds, float scoreSpeed, s64 resourceOwnerCRC, Qe::PureString usedResourceOwners)
{
    // The longest record, with ten values. The local high-score handler fills score, best minute,
    // play time and speed with zeros, so a reader finds the last two values in the same places for
    // both kinds of game.
    GameServerEvent event(GetType(), tableId, timeStamp, playerNum, static_cast<s64>(tableType), score, bestOneMinuteScore, playSeconds, scoreSpeed, resourceOwnerCRC, usedResourceOwners);
}

void GameServerActivatedROEvent::Create(s64 tableId, s64 resourceOwnerCRC, Qe::PureString usedResourceOwners)
{
    // Carries neither time nor player number, unlike the game start and end records.
    GameServerEvent event(GetType(), tableId, resourceOwnerCRC, usedResourceOwners);
}

void GameServerExitGameSessionEvent::Create(s64 tableId, s64 timeStamp, s64 playerNum, TableType tableType, bool gameEnded)
{
    // The flag comes last, after the four values shared by the game records, and tells whether the
    // game had ended when the session was left.
    GameServerEvent event(GetType(), tableId, timeStamp, playerNum, static_cast<s64>(tableType), gameEnded);
}

void GameServerAchievementEvent::Create(TableType tableType, s64 tableId, s64 achievement)
{
    // The table type comes before the table id here. Code that reads records cannot assume that
    // the first value is a table id.
    GameServerEvent event(GetType(), static_cast<s64>(tableType), tableId, achievement);
}

void GameServerBaseAchievementEvent::Create(TableType tableType, s64 tableId, s64 achievement)
{
    // Same values in the same order as the record above; the type object alone separates the two
    // kinds of achievement.
    GameServerEvent event(GetType(), static_cast<s64>(tableType), tableId, achievement);
}

void GameServerViewTableFeaturesEvent::Create(s64 tableId)
{
    GameServerEvent event(GetType(), tableId);
}

void GameServerWatchTrailerEvent::Create(s64 tableId)
{
    GameServerEvent event(GetType(), tableId);
}

void GameServerTableDownloadStartEvent::Create(s64 tableId)
{
    GameServerEvent event(GetType(), tableId);
}

void GameServerTableDownloadFinishedEvent::Create(s64 tableId, float seconds)
{
    // The time is a float in seconds, measured by the caller; nothing is timed here.
    GameServerEvent event(GetType(), tableId, seconds);
}

void GameServerTableDownloadFailedEvent::Create(s64 tableId, Qe::PureString errorMessageKey, s64 errorCode, float seconds)
{
    // Has the same table id and seconds as the finished record, but the two error values stand
    // between them, so the seconds are the fourth value here and the second there.
    GameServerEvent event(GetType(), tableId, errorMessageKey, errorCode, seconds);
}

void GameServerTableDownloadSkippedEvent::Create(DownloadSkipSource source)
{
    // No range check takes place here; the listener has already dropped kinds outside 0 to 2. No
    // table id is recorded.
    GameServerEvent event(GetType(), static_cast<s64>(source));
}

void GameServerSessionEndEvent::Create(s64 timeStamp, float lengthSeconds)
{
    // The length has to be worked out beforehand, as this builder knows nothing of the session's
    // begin; the listener uses its stored begin stamp for that.
    GameServerEvent event(GetType(), timeStamp, lengthSeconds);
}

void GameServerSessionBeginEvent::Create(s64 timeStamp, Qe::PureString deviceType, Qe::PureString systemVersion, Qe::PureString gameVersionCode)
{
    // The stamp is recorded with its sign as the caller passes it.
    GameServerEvent event(GetType(), timeStamp, deviceType, systemVersion, gameVersionCode);
}

void GameServerGameServerConnectEvent::Create(s64 timeStamp, Qe::PureString deviceType, Qe::PureString systemVersion)
{
    // Same first three values as the session begin record, without the game version code.
    GameServerEvent event(GetType(), timeStamp, deviceType, systemVersion);
}

void GameServerPushNotificationReceivedEvent::Create(Qe::PureString notificationId)
{
    GameServerEvent event(GetType(), notificationId);
}

void GameServerGameStartedFromPushNotificationEvent::Create(Qe::PureString notificationId)
{
    GameServerEvent event(GetType(), notificationId);
}

void GameServerBallSearchEvent::Create(s64 tableId, s64 timeStamp, s64 score, float x, float y, float z)
{
    // The position is split into three separate floats after the integers.
    GameServerEvent event(GetType(), tableId, timeStamp, score, x, y, z);
}

// Makes the whole catalogue known to the current service: states first, then parameters, then
// event types. It may run again for a new service, because the catalogue objects live until
// process exit and are registered anew, not created again.
void InitTelemetry()
{
    // The first call of an accessor registers its object with the service
    // that exists then; later calls (a service made again) register the same
    // objects with the current one, as the service does with its built-ins.
    GameServerTelemetry* telemetry = GameServerTelemetry::Get();
    // The service was fetched before the first accessor runs, so objects that register while they
    // are being made find it in place.
    for (int i = 0; i < GameServerTelemetryStates::Count(); ++i) {
        // On a first run this call creates the state, which registers itself then; the explicit
        // registration below hands over the same address again. On later runs it just fetches the
        // existing object.
        GameServerStateBase& state = GameServerTelemetryStates::At(i);
        // Comes before the registration, so that a state which was registered with an earlier
        // service does not bring its old enable parameter into this one.
        state.ForgetEnableParameter();
        telemetry->RegisterState(&state);
    }
    // Parameters have no such reset and are registered directly.
    for (int i = 0; i < GameServerTelemetryParameters::Count(); ++i)
        telemetry->RegisterParameter(&GameServerTelemetryParameters::At(i));
    for (int i = 0; i < GameServerTelemetryEventTypeCount(); ++i) {
        GameServerEventType* type = GameServerTelemetryEventTypeAt(i);
        // Event types need the same reset as states, for the same reason, and again before they
        // are added.
        type->ForgetEnableParameter();
        telemetry->AddEventType(type);
    }
}

} // namespace PlatformLib
