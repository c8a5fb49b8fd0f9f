// The telemetry catalogue: what InitTelemetry registers and in which order,
// the initial values before any configuration and after the shipped one,
// the event types' settings, and what setting a state sends, as bytes.
#include "wob/Events/support/EventsRig.h"

#include "Events/InstallEvents.h"
#include "shell/ShellHooks.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace EventsTest;
using namespace PlatformLib;

// The fixture shares one telemetry service with the rest of the program, so a test would inherit
// what an earlier one set. Reset on both sides prevents that: it reads the initial values back
// into the catalogue's states and parameters, then moves the record mark, so Records() answers
// just what was queued since. A test may therefore count records from zero, though the service's
// queue still holds the older ones.
class TelemetryCatalogue : public ::testing::Test {
protected:
    void SetUp() override { EventsTelemetry::Reset(); }
    void TearDown() override { EventsTelemetry::Reset(); }
    // Bound when the fixture is constructed, before SetUp. The service is made on first use with
    // the catalogue registered and is not deleted, so the reference stays valid across tests.
    GameServerTelemetry& telemetry = EventsTelemetry::Service();
};

TEST_F(TelemetryCatalogue, StatesAreMadeInTheirOrderAndOnlyStandaloneOnesAreRegistered)
{
    // Rows stand in the order the states are made, which is not the order of their ids: 215 sits
    // between 154 and 155. The type column uses the numbers the rig's InitialValue switches on: 0
    // integer, 1 float, 2 string, 3 bool.
    const struct {
        const char* name;
        int id;
        int type;
    } expected[] = {
        {"SYSID", 149, 2}, {"PushNotificationToken", 151, 2}, {"SelectedCamera", 178, 0}, {"ConnectionState", 152, 0},
        {"Volume", 179, 1}, {"VolumeMusic", 180, 1}, {"VolumePhysic", 181, 1}, {"TableDownloadFinishedeState", 182, 0},
        {"DotMatrixSize", 183, 0}, {"GraphicsDetail", 184, 0}, {"NudgeSensitivity", 185, 1}, {"PopupScore", 186, 0},
        {"MajorPopupScore", 187, 0}, {"BallTrails", 188, 3}, {"ChallengeDisplay", 189, 3}, {"TableDownloaded", 190, 3},
        {"numOfDownloadedTables", 191, 0}, {"NoFriends", 194, 0}, {"Language", 153, 2},
        {"PushNotificationEnabled", 154, 3}, {"PushNotificationFirstTimeInitialized", 215, 3}, {"PlayMark", 155, 1},
        {"PushNotificationDataVersion", 195, 0}, {"FB_json", 156, 2},
    };
    // Must stop the test on a mismatch, because the loop indexes both the catalogue and the table
    // up to 23.
    ASSERT_EQ(GameServerTelemetryStates::Count(), 24);
    for (int i = 0; i < 24; ++i) {
        GameServerStateBase& state = GameServerTelemetryStates::At(i);
        EXPECT_EQ(Str(state.GetName()), expected[i].name);
        EXPECT_EQ(state.GetID(), expected[i].id) << expected[i].name;
        EXPECT_EQ(state.GetType(), expected[i].type) << expected[i].name;
        EXPECT_EQ(Str(state.GetGroup()), "account");
        EXPECT_EQ(state.GetIndex(), kGSStandalone);
        EXPECT_EQ(state.GetRangeB(), 999999);
        // Compares addresses, not contents: looking a state up by name has to lead to the very
        // object the catalogue holds.
        EXPECT_EQ(telemetry.GetState(expected[i].name), &state) << expected[i].name;
    }
    // The accessors answer the same object every time.
    EXPECT_EQ(&GameServerTelemetryStates::StateSYSID(), &GameServerTelemetryStates::At(0));
    // A member of a collection is never in the registry; the collection is.
    GameServerStrState* member = GameServerTelemetryStates::StateSYSID().GetState(7);
    // The member carries its key as index, where the collection itself reports kGSStandalone.
    // Looking up "SYSID" still finds the collection although member 7 now exists.
    EXPECT_EQ(member->GetIndex(), 7);
    EXPECT_EQ(telemetry.GetState("SYSID"), &GameServerTelemetryStates::StateSYSID());
    // Reset writes a collection back as a 16-bit count of zero, so it has no members here.
    EXPECT_EQ(GameServerTelemetryStates::StateTableDownloadFinishedeState().GetCount(), 0);
    EXPECT_TRUE(GameServerTelemetryStates::StateTableDownloadFinishedeState().IsCollection());
}

TEST_F(TelemetryCatalogue, ParametersReadTheirInitialValuesUntilTheServerSaysOtherwise)
{
    GameServerTelemetryParameters::ParameterFPS_report_window_length();
    EXPECT_EQ(telemetry.GetFloatParameter("FPS_report_window_length")->Get(), 3600.0f);
    EXPECT_EQ(telemetry.GetFloatParameter("PlayMark_report_window_length")->Get(), 60.0f);
    // The second argument differs from the expected text, so a lookup that merely handed that
    // argument back would fail here.
    EXPECT_EQ(Str(telemetry.GetStrParameterValue("TestGroupName", "")), "BasicDefault");
    EXPECT_EQ(telemetry.GetFloatParameter("SQ_wifi_rate_kbps")->Get(), 264.0f);
    EXPECT_EQ(telemetry.GetFloatParameter("Force_state_send_freq_sec")->Get(), 72000.0f);
    EXPECT_EQ(telemetry.GetIntParameter("SQ_send_size_b")->Get(), 10240);
    EXPECT_FALSE(telemetry.GetBoolParameter("SQ_wifi_only")->Get());
    EXPECT_EQ(Str(telemetry.GetStrParameterValue("Game_config_url", "x")), "");
    // The order matters beyond this test: the rig's ParameterInitial writes the initial values by
    // the same index. A parameter added in the middle needs a row here and a writer at the
    // matching place there.
    const struct {
        const char* name;
        int id;
    } ids[] = {{"SQ_wifi_only", 86}, {"SQ_wifi_rate_kbps", 87}, {"SQ_misc_rate_kbps", 88}, {"SQ_send_size_b", 89},
               {"SQ_packet_size_b", 90}, {"SQ_send_timeout_sec", 91}, {"SQ_max_queue_size_kb", 92},
               {"Force_state_send_freq_sec", 93}, {"Game_config_url", 94}, {"FPS_report_window_length", 95},
               {"PlayMark_report_window_length", 96}, {"TestGroupName", 129}};
    ASSERT_EQ(GameServerTelemetryParameters::Count(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(Str(GameServerTelemetryParameters::At(i).GetName()), ids[i].name);
        EXPECT_EQ(GameServerTelemetryParameters::At(i).GetID(), ids[i].id);
        EXPECT_EQ(telemetry.GetParameter(ids[i].name), &GameServerTelemetryParameters::At(i));
    }

    // The shipped configuration (what sysconfig seals into SystemConfig.dat).
    const char* data = std::getenv("QE_TEST_DATA");
    std::ifstream in(std::string(data ? data : "data") + "/telemetry/SystemConfig.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves the stream empty, so a wrong data directory stops the
    // test here and not in the parser.
    ASSERT_FALSE(text.str().empty());
    // Configure puts a four-byte big-endian length before the text, the form ProcessConfig reads.
    ASSERT_TRUE(EventsTelemetry::Configure(text.str()));
    // The rate was 264 before, so 256 can only come from the file. The service's settings, which
    // hold it as a whole number, have to follow the parameter.
    EXPECT_EQ(telemetry.GetFloatParameter("SQ_wifi_rate_kbps")->Get(), 256.0f);
    EXPECT_EQ(telemetry.GetSettings().wifiRateKbps, 256);
    // What it does not name keeps its value.
    EXPECT_EQ(telemetry.GetFloatParameter("FPS_report_window_length")->Get(), 3600.0f);
}

TEST_F(TelemetryCatalogue, EveryServerWordParsesByKind)
{
    // The first list goes into the SystemParameters section, the second into GameParameters; both
    // sections must reach the parameters.
    ASSERT_TRUE(EventsTelemetry::Configure(EventsTelemetry::ConfigText(
        {{"SQ_wifi_only", "Yes"}, {"SQ_send_size_b", "many"}, {"SQ_misc_rate_kbps", "fast"}},
        {{"TestGroupName", "GroupB"}, {"PlayMark_report_window_length", "12.5"}})));
    EXPECT_TRUE(telemetry.GetBoolParameter("SQ_wifi_only")->Get());
    // A word that is no number is stored as 0 and does not leave the old value standing: the
    // initial values were 10240 here and 64 for the rate below.
    EXPECT_EQ(telemetry.GetIntParameter("SQ_send_size_b")->Get(), 0);
    EXPECT_EQ(telemetry.GetFloatParameter("SQ_misc_rate_kbps")->Get(), 0.0f);
    EXPECT_EQ(Str(telemetry.GetStrParameterValue("TestGroupName", "")), "GroupB");
    EXPECT_EQ(telemetry.GetFloatParameter("PlayMark_report_window_length")->Get(), 12.5f);
}

TEST_F(TelemetryCatalogue, EventTypesCarryTheirIdsGroupsAndSettings)
{
    // Holds the static GetType functions, not their results, so a type is asked for when its row
    // is checked.
    const struct {
        GameServerEventType* (*type)();
        int id;
        const char* name;
        const char* group;
    } cases[] = {
        {&GameServerLeaderboardFilterEvent::GetType, 794, "LeaderboardFilter", "ui_"},
        {&GameServerGameStartEvent::GetType, 725, "GameStart", "gameplay_"},
        {&GameServerBallSearchEvent::GetType, 724, "BallSearch", "gameplay_"},
        {&GameServerTableDownloadStartEvent::GetType, 699, "TableDownloadStart", "account"},
        {&GameServerTimeSyncEvent::GetType, 641, "TimeSync", "session"},
        {&GameServerGameStartedFromPushNotificationEvent::GetType, 707, "GameStartedFromPushNotification", "store"},
        {&GameServerFPS_reportEvent::GetType, 684, "FPS_report", "ui_"},
    };
    for (const auto& c : cases) {
        GameServerEventType* type = c.type();
        EXPECT_EQ(type->GetID(), c.id);
        EXPECT_EQ(Str(type->GetName()), c.name);
        EXPECT_EQ(Str(type->GetGroup()), c.group);
        EXPECT_EQ(type->GetPriority(), 15);
        EXPECT_EQ(telemetry.GetEventTypeByName(c.name), type);
    }
    // Guards the two positions below: 38 types means 37 is the last index.
    ASSERT_EQ(GameServerTelemetryEventTypeCount(), 38);
    EXPECT_EQ(GameServerTelemetryEventTypeAt(0), GameServerScreenOpenEvent::GetType());
    EXPECT_EQ(GameServerTelemetryEventTypeAt(37), GameServerBallSearchEvent::GetType());
    // The minimum interval: a second record of a type within 0.1 s is held
    // back as the type's delayed record.
    GameServerEventType* type = GameServerScreenOpenEvent::GetType();
    // The type object outlives the tests, so a record held back earlier has to go before the count
    // starts.
    type->ClearDelayedEvent();
    // Constructing the event is what submits it; no further call is needed. "A" goes to the queue
    // and "B", following at once, is held by the type.
    GameServerEvent first(type, Qe::String("A"));
    GameServerEvent second(type, Qe::String("B"));
    EXPECT_EQ(EventsTelemetry::Records().size(), 1u);
    EXPECT_GT(type->GetDelayedSize(), 0);
    // Otherwise "B" would stay with the type after this test.
    type->ClearDelayedEvent();
}

TEST_F(TelemetryCatalogue, SettingAStateSendsOneRecordOfItsChange)
{
    // A key asked for the first time holds "".
    GameServerStrState* member = GameServerTelemetryStates::StateSYSID().GetState(7);
    EXPECT_EQ(Str(member->Get()), "");
    // A member's change is sent as four values: the collection's id, the key, the old value and
    // the new one.
    member->Set(Qe::String("abc"));
    std::vector<std::string> records = EventsTelemetry::Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(EventsTelemetry::TypeOf(records[0]), 1);
    EXPECT_EQ(EventsTelemetry::ValueCount(records[0]), 4);
    // Compared as encoded bytes. Int(149) is a zero tag and eight big-endian bytes ending in 0x95;
    // Text("abc") is 0x04, the length as 00 03, then the letters.
    EXPECT_EQ(EventsTelemetry::Values(records[0]), EventsTelemetry::Int(149) + EventsTelemetry::Int(7) +
                                                       EventsTelemetry::Text("") + EventsTelemetry::Text("abc"));
    // The same value again sends nothing.
    member->Set(Qe::String("abc"));
    // Reset left this state at 0, so this too is no change.
    GameServerTelemetryStates::StateNoFriends().Set(0);
    EXPECT_EQ(EventsTelemetry::Records().size(), 1u);
    // A standalone state: its id, the old and the new value.
    GameServerTelemetryStates::StateSelectedCamera().Set(3);
    // Records() returns a copy, so it must be fetched again to see the new record.
    records = EventsTelemetry::Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(EventsTelemetry::Values(records[1]),
              EventsTelemetry::Int(178) + EventsTelemetry::Int(0) + EventsTelemetry::Int(3));
}

TEST_F(TelemetryCatalogue, ASwitchedOffGroupChangesTheValueButSendsNothing)
{
    {
        // The block sets how long the switch exists: the parameter turns the group "account" off
        // from its construction to the closing brace. Both states set below belong to that group.
        GameServerBoolParameter enabled("Group_account_enabled", 990);
        GameServerTelemetryStates::StateLanguage().Set(Qe::String("deu"));
        // A collection's member follows the switch of its collection's group.
        GameServerTelemetryStates::StateSYSID().GetState(2)->Set(Qe::String("player"));
        EXPECT_EQ(Str(GameServerTelemetryStates::StateLanguage().Get()), "deu");
        EXPECT_TRUE(EventsTelemetry::Records().empty());
    }
    // The switch gone, the group sends again.
    GameServerTelemetryStates::StateLanguage().Set(Qe::String("eng"));
    EXPECT_EQ(EventsTelemetry::Records().size(), 1u);
}

TEST_F(TelemetryCatalogue, TheShellsMomentsWriteTheirStates)
{
    installTelemetry();
    installTelemetry();  // once is enough
    EXPECT_EQ(shellHooks.onInitializeFirst.count(), 1);
    // The hook's arguments are the key within SYSID and the text stored under it.
    shellHooks.setTelemetrySysId(10, "-1");
    shellHooks.onLanguageApplied("fra");
    EXPECT_EQ(Str(GameServerTelemetryStates::StateSYSID().GetState(10)->Get()), "-1");
    EXPECT_EQ(Str(GameServerTelemetryStates::StateLanguage().Get()), "fra");
    // The catalogue is the first thing engine start makes.
    ASSERT_FALSE(shellHooks.onInitializeFirst.isEmpty());
    // Runs on a catalogue that is already registered; the name must still lead to the same state
    // object afterwards.
    shellHooks.onInitializeFirst();
    EXPECT_EQ(telemetry.GetState("FB_json"), &GameServerTelemetryStates::StateFB_json());
    // The hooks are global, so handlers left installed would answer in later tests.
    removeTelemetry();
    EXPECT_TRUE(shellHooks.onInitializeFirst.isEmpty());
    EXPECT_TRUE(shellHooks.setTelemetrySysId.isEmpty());
}

} }  // namespace QE_TEST_FILE_SCOPE
