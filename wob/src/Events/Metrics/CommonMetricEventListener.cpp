/*
 * Listens to the game's event objects and turns them into telemetry records, and copies profile
 * and table settings into telemetry states. PostSerialize finds the handler list of an event
 * class, adds the matching member function to it and remembers the list, so that Unregister can
 * take this object out again. A raised event then reaches its handler, which reads the event's
 * getters or named properties and hands the values to a Create builder of the catalogue. Two
 * pieces of state tie handlers together: the session begin stamp, which the session end needs, and
 * the startup flag, which holds back table updates until startup has finished.
 */
#include "Events/Metrics/CommonMetricEventListener.h"

#include "Events/CommonEvents.h"
#include "Events/DownloadEvents.h"
#include "Events/EventContext.h"
#include "Events/EventHooks.h"
#include "Events/SessionEvents.h"
#include "Events/StoreEvents.h"
#include "Events/TableEvents.h"
#include "Events/TelemetryHandler.h"
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "Process/PlatformLib/GameServerTime.h"
#include "qe/Log.h"
#include "shell/Globals.h"
#include "shell/UserProfile.h"
#include "table/GameFlowObject_Table.h"
#include "table/TableGuiHooks.h"
#include "table/TableHudLayout.h"

#include <cmath>

// Names cMetricEventListenerBase as the parent in the class record, so that code which knows
// listeners through their records can see this class as one of them.
tClassRTI<cCommonMetricEventListener> cCommonMetricEventListener::s_ClassRTI(
    "cCommonMetricEventListener", [](tChildRTIClass& rti) { rti.AddParent<cMetricEventListenerBase>(); });

using namespace PlatformLib;

namespace {

Qe::Log log_commonMetrics(Qe::log, "telemetry_listener", Qe::INFO);

using CommonRegistration = void (*)(cCommonMetricEventListener*, cEventEmitter::EventType*);

// The handler is a template argument, not a run-time one, so each instantiation is a plain
// function of the same signature. That lets PostSerialize keep the registrations of many different
// handlers in one array of CommonRegistration pointers.
template <void (cCommonMetricEventListener::*Handler)(cObjectPtr)>
void commonRegister(cCommonMetricEventListener* self, cEventEmitter::EventType* list)
{
    list->Register<cCommonMetricEventListener, Handler>(self);
}

// The event object of exactly this class, else null (a handler shared by
// two classes asks for each).
template <class T>
const T* commonEventAs(cObjectPtr event)
{
    // The class records are compared by address, so an object of a class derived from T gives null
    // as well. The exact match is also what makes the static_cast from the stored object pointer
    // valid.
    return event.m_Class == &T::s_ClassRTI ? static_cast<const T*>(event.m_Object) : nullptr;
}

// A property of a record found by name, read as T; `fallback` without it.
template <class T>
T commonProperty(cObjectPtr event, Qe::PureString name, T fallback)
{
    // Checked first because the lookup below goes through m_Class.
    if (event.IsNull() || !event.m_Class) return fallback;
    // The cast gives null in two cases: no property of that name, or one of another value type. An
    // int asked of a property that holds a float therefore ends in the fallback and is not
    // converted.
    const auto* property = dynamic_cast<const tRTIPropertyBase<T>*>(event.m_Class->GetProperty(name));
    return property ? property->GetProperty(event) : fallback;
}

// Identifies the table being played, not the one selected in the menus. The platform's id is
// preferred; a table without one is reported by its play table id, so play id 12 with a platform
// answer of -1 gives 12. With no table running the result is -1.
s64 commonRunningTableUID()
{
    const GameFlowObject_Table* table = EventContext::RunningTable();
    if (!table) return -1;
    const int id = EventContext::PlatformTableId(table->GetPlayTableID());
    return id != -1 ? id : table->GetPlayTableID();
}

// Score of the running game as a signed number, because the records carry s64; 0 when no game
// logic is running.
s64 commonRunningScore()
{
    LogicTable* logic = EventContext::RunningLogicTable();
    if (!logic) return 0;
    const u64 score = logic->GetScore();
    // Scores above the largest s64 are held at that value. A plain cast of 0x8000000000000000
    // would come out as the lowest negative number.
    return score > 0x7FFFFFFFFFFFFFFFull ? 0x7FFFFFFFFFFFFFFFll : static_cast<s64>(score);
}

// Takes the stamp from the telemetry service while there is one and otherwise from EventContext,
// for handlers whose event brings no time of its own.
s64 commonNow()
{
    if (GameServerTelemetry* telemetry = GameServerTelemetry::Find()) return telemetry->GetTimeStamp();
    return EventContext::TimeStamp();
}

// Shared by the pause, resume and restart records, whose builders have the same four parameters.
// The table type does not come from the event: it is worked out when the record is made, from the
// table active at that moment.
template <void (*Create)(s64, s64, s64, TableType)>
void commonTableRecord(const cPinballTableEventBase& e)
{
    Create(e.GetTableUID(), e.GetTimeStamp(), e.GetPlayerNum(), cCommonMetricEventListener::ActiveTableType());
}

// Asks for the four concrete classes one after another, since commonEventAs matches exact classes
// and a request for the common base would find none of them. An event of another class makes no
// record.
template <void (*Create)(s64, s64, s64, s64, float)>
void commonRateUsRecord(cObjectPtr event)
{
    // The four rate-us classes share their base and its data.
    const cRateUsEvent* e = commonEventAs<cRateUsPopupEvent>(event);
    if (!e) e = commonEventAs<cRateUsCompletedEvent>(event);
    if (!e) e = commonEventAs<cRateUsLaterEvent>(event);
    if (!e) e = commonEventAs<cRateUsNeverEvent>(event);
    if (!e) return;
    Create(e->GetTableUID(), e->GetRateUsCounter(), e->GetScore(), e->GetReferenceScore(), e->GetScorePercentage());
}

} // namespace

// The handler lists hold this object's bare address, so it has to leave them before its memory
// goes away.
cCommonMetricEventListener::~cCommonMetricEventListener() { Unregister(); }

// Works on a listener that was never registered or has already left: the list array is then empty
// and the flag false, so nothing happens.
void cCommonMetricEventListener::Unregister()
{
    // Handlers are removed by object address, which must be the same pointer that was given at
    // registration.
    for (int i = 0; i < m_Lists.count; ++i) m_Lists[i]->UnregisterEventHandler(static_cast<void*>(this));
    m_Lists.removeAll();
    // The listener may outlive the TelemetryHandler singleton, so its existence is asked first and
    // Get is not called once it has gone.
    if (m_BallSearchRegistered && Singleton<TelemetryHandler>::Exists())
        Singleton<TelemetryHandler>::Get()->GetBallSearchEvent().UnregisterEventHandler(static_cast<void*>(this));
    m_BallSearchRegistered = false;
}

// Builds a table of class, record and registration function, then walks it once. Classes known at
// compile time bring their record along, while the menus' classes are looked up by name at run
// time.
void cCommonMetricEventListener::PostSerialize()
{
    // Leaving first keeps a repeated call from adding a second handler to the same list, which
    // would make two records out of one event.
    Unregister();
    struct Entry {
        const char* className;
        cClassRTIBase* record; // null: found by name (the menus' classes)
        CommonRegistration registration;
    };
    using L = cCommonMetricEventListener;
// The stringised class name serves the log line here and the lookup in the named form below. This
// form needs the class to be declared; the named form uses the name as text alone and so works for
// classes this library cannot include.
#define QE_COMMON_HANDLER(Class, Method) Entry{#Class, &Class::s_ClassRTI, &commonRegister<&L::Method>}
#define QE_COMMON_NAMED_HANDLER(Class, Method) Entry{#Class, nullptr, &commonRegister<&L::Method>}
    // The two session start classes share one handler and so do the two resume classes; those
    // handlers find out themselves which class arrived. A new event needs an entry here, or its
    // handler is not called through these lists.
    const Entry entries[] = {
        QE_COMMON_NAMED_HANDLER(cPinballOnEnterScreenEvent, OnEnterScreenEvent),
        QE_COMMON_NAMED_HANDLER(cPinballOnEnterScreenWithTableNameEvent, OnEnterScreenWithTableNameEvent),
        QE_COMMON_NAMED_HANDLER(cPinballOnEnterScreenWithParamEvent, OnEnterScreenWithParamEvent),
        QE_COMMON_NAMED_HANDLER(cPinballPopupScreenActivatedEvent, OnPopupScreenActivated),
        QE_COMMON_HANDLER(cPinballSingleGameSessionStartEvent, OnGameStartEvent),
        QE_COMMON_HANDLER(cPinballLocalHSGameSessionStartEvent, OnGameStartEvent),
        QE_COMMON_HANDLER(cPinballResumeSingleGameEvent, OnGameResumeEvent),
        QE_COMMON_HANDLER(cPinballResumeLocalHSGameEvent, OnGameResumeEvent),
        QE_COMMON_HANDLER(cPinballSingleGameEndEvent, OnSingleGameEndEvent),
        QE_COMMON_HANDLER(cPinballLocalHSGameEndEvent, OnLocalHSGameEndEvent),
        QE_COMMON_HANDLER(cPinballRestartTableEvent, OnRestartTableEvent),
        QE_COMMON_HANDLER(cPinballExitSessionEvent, OnExitSessionEvent),
        QE_COMMON_HANDLER(cPinballPauseGameEvent, OnPauseGameEvent),
        QE_COMMON_HANDLER(cPinballWatchTrailerEvent, OnWatchTrailerEvent),
        QE_COMMON_HANDLER(cPinballViewTableFeaturesEvent, OnViewTableFeaturesEvent),
        QE_COMMON_HANDLER(cPinballAchievementTableEvent, OnTableAchievementEvent),
        QE_COMMON_HANDLER(cPinballAchievementGameEvent, OnGameAchievementEvent),
        QE_COMMON_HANDLER(cStartupFinishedEvent, OnStartupFinished),
        QE_COMMON_HANDLER(cTablesChangedEvent, OnTablesChanged),
        QE_COMMON_HANDLER(cProfileChangedLiteEvent, OnProfileChanged),
        QE_COMMON_HANDLER(cRateUsPopupEvent, OnRateUsPopup),
        QE_COMMON_HANDLER(cRateUsCompletedEvent, OnRateUsCompleted),
        QE_COMMON_HANDLER(cRateUsLaterEvent, OnRateUsLater),
        QE_COMMON_HANDLER(cRateUsNeverEvent, OnRateUsNever),
        QE_COMMON_HANDLER(cPinballTableDownloadSkippedEvent, OnDownloadSkipped),
        QE_COMMON_NAMED_HANDLER(cScreenOrientationChangedEvent, OnScreenOrientationChangedEvent),
        QE_COMMON_NAMED_HANDLER(cOpenDashboardMenuEvent, OnOpenDashboardEvent),
        QE_COMMON_NAMED_HANDLER(cPinballStartOPMenuEvent, OnStartOperatorMenu),
        QE_COMMON_HANDLER(cLeaderboardFilterChangedEvent, OnLeaderboardFilterChangedEvent),
        QE_COMMON_HANDLER(cPinballDownloadTableEvent, OnTableDownloadStartEvent),
        QE_COMMON_HANDLER(cPinballDownloadTableFinishedEvent, OnTableDownloadFinishedEvent),
        QE_COMMON_HANDLER(cPinballDownloadTableFailedEvent, OnTableDownloadFailedEvent),
        QE_COMMON_HANDLER(cPinballContentProgressEvent, OnProgressContentEvent),
        QE_COMMON_HANDLER(cPinballTableLoadedEvent, OnPinballTableLoadedEvent),
        QE_COMMON_HANDLER(cSessionBeginEvent, OnSessionBeginEvent),
        QE_COMMON_HANDLER(cSessionEndEvent, OnSessionEndEvent),
        QE_COMMON_HANDLER(cGameServerConnectEvent, OnGameServerConnectEvent),
        QE_COMMON_HANDLER(cFPSStatEvent, OnFPSStatEvent),
        QE_COMMON_HANDLER(cTableGuidePageChangedEvent, OnTableGuidePageChangedEvent),
        QE_COMMON_HANDLER(cGameCenterPopUpEvent, OnGameCenterPopUpEvent),
        QE_COMMON_HANDLER(cPushNotificationReceivedEvent, OnPushNotificationReceived),
        QE_COMMON_HANDLER(cStartWithPushNotificationEvent, OnStartWithPushNotification),
    };
#undef QE_COMMON_HANDLER
#undef QE_COMMON_NAMED_HANDLER
    for (const Entry& entry : entries) {
        // A null record in the entry means the class has to be searched for by its name.
        cClassRTIBase* record = entry.record ? entry.record : cEventEmitter::FindRecord(entry.className);
        cEventEmitter::EventType* list = cEventEmitter::EventOf(record);
        // An event class that this program does not have is logged and passed over, and the
        // entries after it still register.
        if (!list) {
            log_commonMetrics.write(Qe::DEBUG, "cCommonMetricEventListener: no event class %n in this program",
                                    Qe::PureString(entry.className));
            continue;
        }
        // A class record may not have been set up yet at this point, so it is initialised on
        // demand before the handler is added.
        if (!record->IsInitialized()) record->InitClass();
        entry.registration(this, list);
        // Noted after the registration, so the array and GetRegisteredCount cover just the classes
        // that were found.
        m_Lists.add(list);
    }
    // Ball search is an event member of TelemetryHandler that delivers a position, not a class
    // with a record. It therefore has no place in m_Lists and is tracked by its own flag.
    Singleton<TelemetryHandler>::Get()->GetBallSearchEvent()
        .Register<cCommonMetricEventListener, &cCommonMetricEventListener::OnBallSearchEvent>(this);
    m_BallSearchRegistered = true;
}

TableType cCommonMetricEventListener::ActiveTableType()
{
    // The id is tested first, so a negative id, with no table active, counts as not installed
    // without asking the hook.
    return gActiveTableID >= 0 && eventHooks.IsStartable(gActiveTableID) ? TableType::Installed
                                                                         : TableType::NotInstalled;
}

// The low 24 bits of a stamp are the fraction of a second, so 1 << 24 units make one second. A
// begin of -(10 << 24) and an end of 40 << 24 have magnitudes 10 and 40 seconds apart from zero
// and give 30.0.
float cCommonMetricEventListener::SessionSeconds(s64 begin, s64 end)
{
    // Magnitudes in 64 bits: the negation of the lowest value stays in range
    // through unsigned arithmetic.
    const u64 from = begin < 0 ? 0ull - static_cast<u64>(begin) : static_cast<u64>(begin);
    const u64 to = end < 0 ? 0ull - static_cast<u64>(end) : static_cast<u64>(end);
    // Besides giving 0 for an end that is not later, this keeps the unsigned subtraction below
    // from wrapping round to a huge number.
    if (to <= from) return 0.0f;
    // The shift drops the fraction before the conversion, so a session of 1.9 seconds is reported
    // as 1.0.
    return static_cast<float>((to - from) >> 24);
}

// ---- menus ----------------------------------------------------------------------------

void cCommonMetricEventListener::OnEnterScreenEvent(cObjectPtr event)
{
    // An event without the property still makes a record, with a default-constructed name.
    GameServerScreenOpenEvent::Create(commonProperty<Qe::PureString>(event, "ScreenName", {}));
}

void cCommonMetricEventListener::OnEnterScreenWithTableNameEvent(cObjectPtr event)
{
    // The table is the one active while the event is handled; the event itself is asked just for
    // the screen name.
    GameServerScreenOpenWithTableEvent::Create(commonProperty<Qe::PureString>(event, "ScreenName", {}),
                                               EventContext::ActiveTableUID());
}

void cCommonMetricEventListener::OnEnterScreenWithParamEvent(cObjectPtr event)
{
    GameServerScreenOpenWithParamEvent::Create(commonProperty<Qe::PureString>(event, "ScreenName", {}),
                                               commonProperty<Qe::PureString>(event, "Param", {}));
}

void cCommonMetricEventListener::OnPopupScreenActivated(cObjectPtr event)
{
    GameServerPopupScreenActivatedEvent::Create(commonProperty<Qe::PureString>(event, "ScreenName", {}));
}

void cCommonMetricEventListener::OnScreenOrientationChangedEvent(cObjectPtr event)
{
    // Without the property the orientation is reported as 0. The number is cast as it comes, so
    // the event's values have to agree with the Orientation enum.
    GameServerScreenOrientationEvent::Create(static_cast<Orientation>(commonProperty<int>(event, "Orientation", 0)));
}

void cCommonMetricEventListener::OnOpenDashboardEvent(cObjectPtr) { GameServerOpenDashBoardEvent::Create(); }

// Reports the running table, unlike the screen records, which use the menus' active one; -1 if
// none is running.
void cCommonMetricEventListener::OnStartOperatorMenu(cObjectPtr) { GameServerStartOpMenuEvent::Create(commonRunningTableUID()); }

// ---- table and game -----------------------------------------------------------------

void cCommonMetricEventListener::OnGameStartEvent(cObjectPtr event)
{
    // Both start classes are read through cPinballTableEventBase. The shared table helper does not
    // fit here because this record also carries the encoded table name.
    const cPinballTableEventBase* e = commonEventAs<cPinballSingleGameSessionStartEvent>(event);
    if (!e) e = commonEventAs<cPinballLocalHSGameSessionStartEvent>(event);
    if (!e) return;
    GameServerGameStartEvent::Create(e->GetTableUID(), e->GetTimeStamp(), e->GetPlayerNum(), ActiveTableType(),
                                     e->GetTableEncodedName());
}

void cCommonMetricEventListener::OnGameResumeEvent(cObjectPtr event)
{
    const cPinballTableEventBase* e = commonEventAs<cPinballResumeSingleGameEvent>(event);
    if (!e) e = commonEventAs<cPinballResumeLocalHSGameEvent>(event);
    if (e) commonTableRecord<&GameServerResumeGameEvent::Create>(*e);
}

void cCommonMetricEventListener::OnSingleGameEndEvent(cObjectPtr event)
{
    const cPinballSingleGameEndEvent* e = commonEventAs<cPinballSingleGameEndEvent>(event);
    if (!e) return;
    // Kept in a local that lives until Create has returned, since the builder takes the text as a
    // PureString.
    const Qe::String report = e->GetUsedResourceOwners();
    GameServerGameEndEvent::Create(e->GetTableUID(), e->GetTimeStamp(), e->GetPlayerNum(), ActiveTableType(),
                                   e->GetScore(), e->GetBestOneMinuteScore(), static_cast<float>(e->GetTime()),
                                   static_cast<float>(e->GetScoreSpeed()), e->GetTSCRC(), report);
}

void cCommonMetricEventListener::OnLocalHSGameEndEvent(cObjectPtr event)
{
    const cPinballLocalHSGameEndEvent* e = commonEventAs<cPinballLocalHSGameEndEvent>(event);
    if (!e) return;
    const Qe::String report = e->GetUsedResourceOwners();
    // The four zeros stand in the places of score, best one-minute score, play time and score
    // speed, so this record has the same layout as the one of a single game.
    GameServerGameEndEvent::Create(e->GetTableUID(), e->GetTimeStamp(), e->GetPlayerNum(), ActiveTableType(), 0, 0,
                                   0.0f, 0.0f, e->GetTSCRC(), report);
}

void cCommonMetricEventListener::OnRestartTableEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPinballRestartTableEvent>(event))
        commonTableRecord<&GameServerRestartTableEvent::Create>(*e);
}

void cCommonMetricEventListener::OnExitSessionEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPinballExitSessionEvent>(event))
        GameServerExitGameSessionEvent::Create(e->GetTableUID(), e->GetTimeStamp(), e->GetPlayerNum(), ActiveTableType(),
                                               e->GetGameEnded());
}

void cCommonMetricEventListener::OnPauseGameEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPinballPauseGameEvent>(event))
        commonTableRecord<&GameServerPauseGameEvent::Create>(*e);
}

void cCommonMetricEventListener::OnWatchTrailerEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPinballWatchTrailerEvent>(event)) GameServerWatchTrailerEvent::Create(e->GetTableUID());
}

void cCommonMetricEventListener::OnViewTableFeaturesEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPinballViewTableFeaturesEvent>(event))
        GameServerViewTableFeaturesEvent::Create(e->GetTableUID());
}

void cCommonMetricEventListener::OnTableAchievementEvent(cObjectPtr event)
{
    // The achievement builders take the table type first and the table id second, the reverse of
    // the game builders.
    if (const auto* e = commonEventAs<cPinballAchievementTableEvent>(event))
        GameServerAchievementEvent::Create(ActiveTableType(), e->GetTableUID(), e->GetAchievementId());
}

void cCommonMetricEventListener::OnGameAchievementEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPinballAchievementGameEvent>(event))
        GameServerBaseAchievementEvent::Create(ActiveTableType(), e->GetTableUID(), e->GetAchievementId());
}

void cCommonMetricEventListener::OnProgressContentEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPinballContentProgressEvent>(event))
        GameServerActivatedROEvent::Create(e->GetTableUID(), e->GetResourceOwnerCRC(), e->GetResourceOwnerUsageReport());
}

void cCommonMetricEventListener::OnBallSearchEvent(Qe::Vector3_float position)
{
    // The event brings just a position; table, time and score are gathered here while it is
    // handled.
    GameServerBallSearchEvent::Create(EventContext::ActiveTableUID(), commonNow(), commonRunningScore(), position.x,
                                      position.y, position.z);
}

// ---- profile and catalogue states ---------------------------------------------------

void cCommonMetricEventListener::OnStartupFinished(cObjectPtr)
{
    // Opens the gate for OnTablesChanged. The full sync that follows covers changes which arrived
    // before startup had finished and were passed over.
    m_StartupFinished = true;
    cTablesChangedEvent::SyncTables2MetricStates();
}

void cCommonMetricEventListener::OnTablesChanged(cObjectPtr)
{
    // Changes before startup has finished are ignored. Nothing is lost by that, as
    // OnStartupFinished writes the complete set.
    if (m_StartupFinished) cTablesChangedEvent::SyncTables2MetricStates();
}

// Has no startup gate, so profile states are written even while the table states are still held
// back.
void cCommonMetricEventListener::OnProfileChanged(cObjectPtr) { cProfileChangedLiteEvent::SyncProfile2MetricStates(); }

// ---- rate us ------------------------------------------------------------------------

void cCommonMetricEventListener::OnRateUsPopup(cObjectPtr event) { commonRateUsRecord<&GameServerRateUsPopUpEvent::Create>(event); }
void cCommonMetricEventListener::OnRateUsCompleted(cObjectPtr event)
{
    commonRateUsRecord<&GameServerRateUsCompletedEvent::Create>(event);
}
void cCommonMetricEventListener::OnRateUsLater(cObjectPtr event) { commonRateUsRecord<&GameServerRateUsLaterEvent::Create>(event); }
void cCommonMetricEventListener::OnRateUsNever(cObjectPtr event) { commonRateUsRecord<&GameServerRateUsNeverEvent::Create>(event); }

// ---- downloads, leaderboard, guide ---------------------------------------------------

void cCommonMetricEventListener::OnDownloadSkipped(cObjectPtr event)
{
    const auto* e = commonEventAs<cPinballTableDownloadSkippedEvent>(event);
    // Kinds 0 to 2 are the accepted range for the cast to DownloadSkipSource. A kind of 3 or -1
    // makes no record at all.
    if (!e || e->GetSkipKind() < 0 || e->GetSkipKind() > 2) return;
    GameServerTableDownloadSkippedEvent::Create(static_cast<DownloadSkipSource>(e->GetSkipKind()));
}

void cCommonMetricEventListener::OnLeaderboardFilterChangedEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cLeaderboardFilterChangedEvent>(event))
        GameServerLeaderboardFilterEvent::Create(e->GetTableUID(), e->GetFilter(), e->GetView());
}

void cCommonMetricEventListener::OnTableDownloadStartEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPinballDownloadTableEvent>(event))
        GameServerTableDownloadStartEvent::Create(e->GetTableUID());
}

void cCommonMetricEventListener::OnTableDownloadFinishedEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPinballDownloadTableFinishedEvent>(event))
        GameServerTableDownloadFinishedEvent::Create(e->GetTableUID(), e->GetElapsedTimeInSeconds());
}

void cCommonMetricEventListener::OnTableDownloadFailedEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPinballDownloadTableFailedEvent>(event))
        GameServerTableDownloadFailedEvent::Create(e->GetTableUID(), e->GetErrorMessageKey(), e->GetErrorCode(),
                                                   e->GetElapsedTimeInSeconds());
}

void cCommonMetricEventListener::OnPinballTableLoadedEvent(cObjectPtr event)
{
    // The loaded event supplies the start flag and the time taken; the table id comes from the
    // active table.
    if (const auto* e = commonEventAs<cPinballTableLoadedEvent>(event))
        GameServerTableLoadedEvent::Create(EventContext::ActiveTableUID(), e->GetStartFlag(), e->GetElapsedTimeInSeconds());
}

void cCommonMetricEventListener::OnTableGuidePageChangedEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cTableGuidePageChangedEvent>(event))
        GameServerTableGuidePageEvent::Create(EventContext::ActiveTableUID(), e->GetPage());
}

// ---- session and platform -----------------------------------------------------------

void cCommonMetricEventListener::OnSessionBeginEvent(cObjectPtr event)
{
    const auto* e = commonEventAs<cSessionBeginEvent>(event);
    if (!e) return;
    GameServerSessionBeginEvent::Create(e->GetTimeStamp(), e->GetDeviceType(), e->GetOSVersion(), e->GetGameVersionCode());
    // Stored with its sign, since SessionSeconds works on magnitudes. It has to be set before the
    // session end arrives, because the length is measured from it.
    m_SessionBeginTime = e->GetTimeStamp();
}

void cCommonMetricEventListener::OnSessionEndEvent(cObjectPtr event)
{
    // If no session begin was handled, the stored begin is still 0 and the length counts from
    // stamp zero.
    if (const auto* e = commonEventAs<cSessionEndEvent>(event))
        GameServerSessionEndEvent::Create(e->GetTimeStamp(), SessionSeconds(m_SessionBeginTime, e->GetTimeStamp()));
}

void cCommonMetricEventListener::OnGameServerConnectEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cGameServerConnectEvent>(event))
        GameServerGameServerConnectEvent::Create(e->GetTimeStamp(), e->GetDeviceType(), e->GetOSVersion());
}

void cCommonMetricEventListener::OnFPSStatEvent(cObjectPtr event)
{
    const auto* e = commonEventAs<cFPSStatEvent>(event);
    if (!e) return;
    // Copied into a plain array because the builder takes a reference to exactly seven counts. If
    // kCategoryCount were another number, the call below would not compile.
    s64 counts[cFPSStatEvent::kCategoryCount];
    for (int i = 0; i < cFPSStatEvent::kCategoryCount; ++i) counts[i] = e->GetFrameCount(i);
    GameServerFPS_reportEvent::Create(e->GetReportWindowLength(), e->GetAverageFPS(), counts);
}

void cCommonMetricEventListener::OnGameCenterPopUpEvent(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cGameCenterPopUpEvent>(event)) GameServerGameCenterPopUpEvent::Create(e->GetShown());
}

void cCommonMetricEventListener::OnPushNotificationReceived(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cPushNotificationReceivedEvent>(event))
        GameServerPushNotificationReceivedEvent::Create(e->GetNotificationId());
}

void cCommonMetricEventListener::OnStartWithPushNotification(cObjectPtr event)
{
    if (const auto* e = commonEventAs<cStartWithPushNotificationEvent>(event))
        GameServerGameStartedFromPushNotificationEvent::Create(e->GetNotificationId());
}

// ---- the sync operations of the common events ---------------------------------------

void cProfileChangedLiteEvent::SyncProfile2MetricStates()
{
    using States = GameServerTelemetryStates;
    // No push service on this platform: the token is the empty text.
    States::StatePushNotificationToken().Set(Qe::String());
    // A constant, not read from the profile.
    States::StatePushNotificationEnabled().Set(true);
    // Only the layout's own bit fields survive the round trip.
    const TableHudLayout layout(userProfile.tableHudLayout());
    // Sends the number as TableHudLayout gives it back, not the raw profile value.
    States::StateDotMatrixSize().Set(static_cast<s64>(layout.get()));
    States::StateBallTrails().Set(userProfile.ballTrailEnabled());
    States::StateChallengeDisplay().Set(userProfile.competitionNotifyEnabled());
    States::StatePopupScore().Set(static_cast<s64>(userProfile.popupScore()));
    States::StateMajorPopupScore().Set(static_cast<s64>(userProfile.majorPopupScore()));
    States::StateNudgeSensitivity().Set(userProfile.control_nudgeSensitivity());
    // The general volume state carries the effects volume; physical effects and music have states
    // of their own below.
    States::StateVolume().Set(userProfile.sfxVolume());
    States::StateVolumePhysic().Set(userProfile.physicalSfxVolume());
    States::StateVolumeMusic().Set(userProfile.musicVolume());
}

void cTablesChangedEvent::SyncTables2MetricStates()
{
    s64 downloaded = 0;
    // The count is read again after every entry, as the catalogue may
    // change while its states are set.
    for (int i = 0; i < eventHooks.EntryCount(); ++i) {
        const int contextId = eventHooks.ContextIdAt(i);
        // Entries without a context id and group entries get no state and are not counted.
        if (contextId < 0 || eventHooks.IsGroup(contextId)) continue;
        const bool installed = eventHooks.IsStartable(contextId);
        // A startable base table has its state set to true but does not count as downloaded. Three
        // startable tables, one of them a base table, give a total of 2.
        if (installed && !eventHooks.IsBaseTable(contextId)) ++downloaded;
        // The hook questions above use the context id, but the server's state is keyed by the
        // platform's table id, so the id is translated here.
        GameServerTelemetryStates::StateTableDownloaded().GetState(eventHooks.PlatformTableId(contextId))->Set(installed);
    }
    // Written after the loop, so the total belongs to the same pass as the individual table
    // states.
    GameServerTelemetryStates::StatenumOfDownloadedTables().Set(downloaded);
}
