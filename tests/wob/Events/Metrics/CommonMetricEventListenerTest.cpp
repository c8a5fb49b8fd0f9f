// The common telemetry listener: the records its handlers build, read back
// as bytes from the recording telemetry service, and the profile and table
// states its sync operations keep.
#include "wob/Events/support/EventsRig.h"

#include "Events/CommonEvents.h"
#include "Events/DownloadEvents.h"
#include "Events/Metrics/CommonMetricEventListener.h"
#include "Events/SessionEvents.h"
#include "Events/TableEvents.h"
#include "Events/TelemetryHandler.h"
#include "shell/UserProfile.h"

#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace EventsTest;
using namespace PlatformLib;

// The expected bytes of a float: the type byte 1, then its bit pattern with the lowest byte first.
// 1.0f is 0x3F800000 and gives 01 00 00 80 3F, five bytes in all.
std::string Float(float v)
{
    u32 bits;
    std::memcpy(&bits, &v, 4);
    std::string s(1, '\x01');
    for (int shift = 0; shift <= 24; shift += 8) s += static_cast<char>((bits >> shift) & 0xFF);
    return s;
}
// Two bytes: the type byte 3, then 1 or 0.
std::string Bool(bool v) { return std::string{'\x03', static_cast<char>(v ? 1 : 0)}; }

// A catalogue with the facts the table sync reads, in entry order.
struct SyncEntry {
    int contextId, platformId;
    bool startable, base, group;
};
// The hooks set below are lambdas without captures, so the entries they read must be reachable
// without a fixture object. The list outlives a case, and SetUp empties it.
std::vector<SyncEntry>& SyncEntries()
{
    static std::vector<SyncEntry> entries;
    return entries;
}
// Gives the first entry with this context ID, or null for an unknown one, which the hooks test
// before they read a flag. The pointer must not be kept, since adding an entry can move the
// vector's storage.
const SyncEntry* SyncFind(int contextId)
{
    for (const SyncEntry& e : SyncEntries())
        if (e.contextId == contextId) return &e;
    return nullptr;
}

// Feeds events to one listener and compares the record bytes that come out. The catalogue and
// SyncEntries are separate sources: the first supplies names and platform IDs, the second answers
// the hooks about what is installed, base or a group. A case that needs both has to fill both with
// matching IDs.
class CommonListener : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventsTelemetry::Reset();
        SyncEntries().clear();
        eventHooks.entryCount = [] { return static_cast<int>(SyncEntries().size()); };
        // An index outside the list gives -1 and does not read past the vector.
        eventHooks.contextIdAt = [](int i) {
            return i >= 0 && i < static_cast<int>(SyncEntries().size()) ? SyncEntries()[i].contextId : -1;
        };
        eventHooks.isStartable = [](int c) { return SyncFind(c) && SyncFind(c)->startable; };
        eventHooks.isBaseTable = [](int c) { return SyncFind(c) && SyncFind(c)->base; };
        eventHooks.isGroup = [](int c) { return SyncFind(c) && SyncFind(c)->group; };
        // Registers the listener's handlers; constructing it is not enough for events to reach it.
        listener.PostSerialize();
    }
    void TearDown() override { EventsTelemetry::Reset(); }

    // The records sent since the last call, each type's held-back record
    // (the 0.1 s interval) included.
    static std::vector<std::string> Sent()
    {
        for (int i = 0; i < GameServerTelemetryEventTypeCount(); ++i) GameServerTelemetryEventTypeAt(i)->CheckDelayedEvent(true);
        std::vector<std::string> records = EventsTelemetry::Records();
        // Moves the start of the next reading, so it has to come after the copy of the records
        // above.
        EventsTelemetry::Mark();
        return records;
    }
    // For steps that must send exactly one record. With any other number it reports the failure
    // and returns an empty string, so records[0] is not read from an empty list.
    static std::string OnlyRecord(int type)
    {
        const std::vector<std::string> records = Sent();
        EXPECT_EQ(records.size(), 1u);
        if (records.size() != 1) return std::string();
        EXPECT_EQ(EventsTelemetry::TypeOf(records[0]), type);
        return EventsTelemetry::Values(records[0]);
    }
    // An encoded integer takes nine bytes whatever its value, which the substr offsets in the
    // cases below rely on.
    static std::string I(long long v) { return EventsTelemetry::Int(v); }

    TestCatalogue catalogue; // before the listener: its hooks outlive it
    cCommonMetricEventListener listener;
};

TEST_F(CommonListener, GameEndsCarryTheTablesResultOrZerosForHotSeat)
{
    // 7 is the context ID the game uses and 701 the platform ID; the records carry the latter.
    catalogue.Add(7, 701, u"Mars");
    SyncEntries().push_back({7, 701, true, false, false});
    gActiveTableID = 7;
    {
        RunningTable table(0, u"Mars");
        table.Logic().crc = 0xABCD;
        table.Logic().report = "ro1;ro2";
        std::string stamp;
        EventCatch stamps({&cPinballSingleGameEndEvent::s_ClassRTI});
        // The event is a temporary with a time stamp the case cannot know beforehand, so a second
        // handler copies the stamp during the trigger for use in the expected bytes.
        stamps.inspect = [&](cObjectPtr e) { stamp = I(static_cast<cPinballSingleGameEndEvent*>(e.m_Object)->GetTimeStamp()); };
        cPinballSingleGameEndEvent(1234, 95, 13, 600, 0).Trigger();
        // The values are not in the constructor's order: 1234 is followed by 600, and 95 and 13
        // come after them as floats. The checksum and the report text are taken from the running
        // table's logic, not from the event.
        EXPECT_EQ(OnlyRecord(727), I(701) + stamp + I(1) + I(1) + I(1234) + I(600) + Float(95.0f) + Float(13.0f) +
                                       I(0xABCD) + EventsTelemetry::Text("ro1;ro2"));
    }
    {
        RunningTable table(2, u"Mars");
        std::string stamp;
        EventCatch stamps({&cPinballLocalHSGameEndEvent::s_ClassRTI});
        stamps.inspect = [&](cObjectPtr e) { stamp = I(static_cast<cPinballLocalHSGameEndEvent*>(e.m_Object)->GetTimeStamp()); };
        // Not installed now: table type 2.
        SyncEntries().clear();
        cPinballLocalHSGameEndEvent().Trigger();
        // This event brings no result, so the numbers are 0 and the text is empty. The platform ID
        // 701 is still found, because it comes from the catalogue and not from the entries just
        // cleared.
        EXPECT_EQ(OnlyRecord(727), I(701) + stamp + I(2) + I(2) + I(0) + I(0) + Float(0.0f) + Float(0.0f) + I(0) +
                                       EventsTelemetry::Text(""));
    }
}

TEST_F(CommonListener, OnlyTheThreeKnownSkipSourcesAreSent)
{
    for (int source : {0, 1, 2}) {
        cPinballTableDownloadSkippedEvent(source).Trigger();
        EXPECT_EQ(OnlyRecord(702), I(source));
    }
    // The nearest values on both sides of the known range: they are dropped, not clamped to 0 or
    // 2.
    for (int source : {3, -1}) {
        cPinballTableDownloadSkippedEvent(source).Trigger();
        EXPECT_TRUE(Sent().empty()) << source;
    }
}

// Session events stamped by hand: a begin before the clock was
// synchronised (negated), an end earlier than its begin, none at all.
TEST_F(CommonListener, SessionLengthsAreMeasuredBetweenTheStampsMagnitudes)
{
    // Derives only to set the stamp. The type has no record of its own, so its trigger still runs
    // the handlers of cSessionBeginEvent; End works the same way.
    struct Begin : cSessionBeginEvent {
        explicit Begin(s64 t) { m_TimeStamp = t; }
    };
    struct End : cSessionEndEvent {
        explicit End(s64 t) { m_TimeStamp = t; }
    };
    // Time stamps count in units of 1/2^24 second, so 100 * second must come out as 100.0 in the
    // record.
    const s64 second = s64(1) << 24;
    End(100 * second).Trigger();
    EXPECT_EQ(OnlyRecord(703), I(100 * second) + Float(100.0f)) << "no begin: measured from 0";
    Begin(-1000 * second).Trigger();
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(listener.GetSessionBeginTime(), -1000 * second);
    // The begin counts as 1000 despite its sign: 1500.5 - 1000 is 500.5, and the record holds the
    // whole seconds, 500.
    End(1500 * second + second / 2).Trigger();
    EXPECT_EQ(OnlyRecord(703), I(1500 * second + second / 2) + Float(500.0f));
    Begin(2000 * second).Trigger();
    Sent();
    // 1500 - 2000 would be negative; the length sent is 0.
    End(1500 * second).Trigger();
    EXPECT_EQ(OnlyRecord(703), I(1500 * second) + Float(0.0f));
}

TEST_F(CommonListener, ABallSearchWithoutARunningTableSendsNoTableAndNoScore)
{
    Singleton<TelemetryHandler>::Get()->OnBallSearch(Qe::Vector3_float(1.5f, -2.0f, 0.25f));
    const std::string values = OnlyRecord(724);
    // Three integers of nine bytes and three floats of five, 42 bytes. The second integer, at
    // offset 9, is left out of the comparisons; offset 18 starts the score, and the position
    // follows it.
    ASSERT_EQ(values.size(), 9u * 3 + 5 * 3);
    EXPECT_EQ(values.substr(0, 9), I(-1));
    EXPECT_EQ(values.substr(18), I(0) + Float(1.5f) + Float(-2.0f) + Float(0.25f));
    catalogue.Add(7, 701, u"Mars");
    gActiveTableID = 7;
    RunningTable table(0, u"Mars");
    table.Logic().score = 4200;
    // Goes through the same handler object as before; only the running table makes the record
    // carry 701 and the score 4200.
    Singleton<TelemetryHandler>::Get()->OnBallSearch(Qe::Vector3_float(0.0f, 0.0f, 0.0f));
    const std::string running = OnlyRecord(724);
    EXPECT_EQ(running.substr(0, 9), I(701));
    EXPECT_EQ(running.substr(18, 9), I(4200));
}

TEST_F(CommonListener, RateUsLeaderboardAndExitRecordsTakeTheEventsValues)
{
    catalogue.Add(7, 701, u"Mars");
    RunningTable table(0, u"Mars");
    cRateUsLaterEvent(30, 120).Trigger();
    // The last value is the first argument as a percentage of the second: 30 of 120 is 25.0.
    EXPECT_EQ(OnlyRecord(GameServerRateUsLaterEvent::GetType()->GetID()),
              I(701) + I(userProfile.rateUsCounter()) + I(30) + I(120) + Float(25.0f));
    cLeaderboardFilterChangedEvent(7, Qe::String("SuperscorePane")).Trigger();
    // The context ID 7 is turned into the platform ID 701, and the pane's name is not sent as
    // text: the record is made of three integers.
    EXPECT_EQ(OnlyRecord(794), I(701) + I(99) + I(3));
    cPinballExitSessionEvent().Trigger();
    const std::string exit = OnlyRecord(GameServerExitGameSessionEvent::GetType()->GetID());
    EXPECT_EQ(exit.substr(0, 9), I(701));
    // A Bool takes two bytes, so this reads the last value without knowing the length of those
    // before it.
    EXPECT_EQ(exit.substr(exit.size() - 2), Bool(true)) << "no game in progress";
}

TEST_F(CommonListener, AllHandlersRegisterOnceAndLeaveWithTheListener)
{
    // The number of handlers depends on whether this record exists in the running program: 42 with
    // it, 35 without it.
    const bool menus = cEventEmitter::FindRecord("cPinballOnEnterScreenEvent") != nullptr;
    EXPECT_EQ(listener.GetRegisteredCount(), menus ? 42 : 35);
    TelemetryHandler::BallSearchEvent& search = Singleton<TelemetryHandler>::Get()->GetBallSearchEvent();
    // Counts are compared with a starting value and not with fixed numbers, so handlers that
    // others have on the same lists do not matter.
    const int before = search.GetDelegateCount();
    const int ends = cPinballSingleGameEndEvent::s_ClassRTI.m_Event.GetDelegateCount();
    listener.PostSerialize();
    EXPECT_EQ(listener.GetRegisteredCount(), menus ? 42 : 35) << "registering again moves, never doubles";
    EXPECT_EQ(search.GetDelegateCount(), before);
    {
        // The inner scope ends the second listener's life; its destructor must take off exactly
        // its own handlers, which brings both counts back to where they were.
        cCommonMetricEventListener second;
        second.PostSerialize();
        EXPECT_EQ(search.GetDelegateCount(), before + 1);
        EXPECT_EQ(cPinballSingleGameEndEvent::s_ClassRTI.m_Event.GetDelegateCount(), ends + 1);
    }
    EXPECT_EQ(search.GetDelegateCount(), before);
    EXPECT_EQ(cPinballSingleGameEndEvent::s_ClassRTI.m_Event.GetDelegateCount(), ends);
}

TEST_F(CommonListener, TheProfileSyncKeepsOnlyTheLayoutsOwnBits)
{
    using States = GameServerTelemetryStates;
    // The profile is global, so the old values are put back at the end. The checks between are
    // EXPECT, which lets a failing case still reach those lines.
    const unsigned short savedLayout = userProfile.tableHudLayout();
    const int savedPopup = userProfile.popupScore();
    userProfile.setTableHudLayout(0xFFFF);
    userProfile.setPopupScore(-3);
    cProfileChangedLiteEvent().Trigger();
    // 0xFFFF loses bits 5 to 8 and bit 15 and becomes 0x7E1F; the negative pop-up score below
    // passes through unchanged.
    EXPECT_EQ(States::StateDotMatrixSize().Get(), 0x7E1F);
    EXPECT_EQ(States::StatePopupScore().Get(), -3);
    EXPECT_TRUE(States::StatePushNotificationEnabled().Get());
    EXPECT_EQ(Str(States::StatePushNotificationToken().Get()), "");
    EXPECT_FLOAT_EQ(States::StateVolumePhysic().Get(), userProfile.physicalSfxVolume());
    EXPECT_FLOAT_EQ(States::StateNudgeSensitivity().Get(), userProfile.control_nudgeSensitivity());
    userProfile.setTableHudLayout(savedLayout);
    userProfile.setPopupScore(savedPopup);
}

TEST_F(CommonListener, TheTableSyncWaitsForTheStartupAndCountsInstalledTablesButTheBase)
{
    using States = GameServerTelemetryStates;
    GameServerBoolCollectionState& downloaded = States::StateTableDownloaded();
    // An empty catalogue: 0 and no member.
    cTablesChangedEvent::SyncTables2MetricStates();
    EXPECT_EQ(States::StatenumOfDownloadedTables().Get(), 0);
    EXPECT_EQ(downloaded.GetCount(), 0);
    // One entry for each way the sync can treat a table. Only entry 2 counts as downloaded, while
    // entries 1, 2 and 3 become members of the collection.
    SyncEntries() = {{1, 101, true, true, false},   // the installed base table
                     {2, 102, true, false, false},  // installed
                     {3, 103, false, false, false}, // downloadable
                     {4, 104, true, false, true}};  // a group
    for (const SyncEntry& e : SyncEntries()) catalogue.Add(e.contextId, e.platformId, u"T");
    cTablesChangedEvent().Trigger();
    EXPECT_EQ(downloaded.GetCount(), 0) << "before the start-up finished";
    EXPECT_EQ(States::StatenumOfDownloadedTables().Get(), 0);
    cStartupFinishedEvent().Trigger();
    EXPECT_EQ(States::StatenumOfDownloadedTables().Get(), 1);
    // The group is left out altogether. The base table is a member and true although it is missing
    // from the number above, and the table that is not installed is a member with the value false.
    EXPECT_EQ(downloaded.GetCount(), 3);
    EXPECT_TRUE(downloaded.GetState(101)->Get());
    EXPECT_TRUE(downloaded.GetState(102)->Get());
    EXPECT_FALSE(downloaded.GetState(103)->Get());
    SyncEntries().push_back({5, 105, true, false, false});
    catalogue.Add(5, 105, u"T");
    // With the start-up done, the change event alone is enough: the number goes from 1 to 2 and
    // the collection from 3 to 4 members.
    cTablesChangedEvent().Trigger();
    EXPECT_EQ(States::StatenumOfDownloadedTables().Get(), 2);
    EXPECT_EQ(downloaded.GetCount(), 4);
}

} }  // namespace QE_TEST_FILE_SCOPE
