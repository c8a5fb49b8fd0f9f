// The configuration exchange, the start from files, users, snapshots,
// connection types and the hooks of the connection and the time service.
#include "TelemetryFixture.h"

#include "support/FatalTrap.h"
#include "support/FreshProcess.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TelemetryTest;

namespace {

// Checks how the service is configured, follows users, takes snapshots, reacts to outside events
// and stops. A configuration reaches it through Receive, which takes a whole reply with its code
// and also caches it, through Configure, which hands over the body alone, or through sealed files
// read at the start. Files must therefore be in place before StartService. Several tests call the
// service's methods directly without starting it, so that nothing but the call under test can
// change the queue. The final test runs in its own process and follows the complete shutdown.
class TelemetryServiceTest : public TelemetryFixture {
protected:
    // Builds the file with the same code that saves real ones, so the service can unseal it at its
    // start. The stream is a temporary, so the file is flushed and closed before the method
    // returns.
    void WriteSealed(const std::string& path, const std::string& body) {
        RCOReference<DataBuffer> data = DataBuffer::Copy(body.data(), static_cast<int>(body.size()));
        RCOReference<DataBuffer> file = SaveFileJob::BuildFile(data.Get(), FileSecurity_Sealed);
        std::ofstream(path, std::ios::binary).write(file->GetData(), file->GetLength());
    }
    std::string CachePath(const char* name) { return Str(System::Get()->GetExternalCacheFilePath(name)); }
    // Puts reply code 0 in front of the body, which is what OnDataReceived expects behind the
    // channel byte.
    static std::string Configuration(const std::string& text) { return Bytes({0}) + ConfigBody(text); }
};

} // namespace

// Sets up each step of the lookup. For a plain name the system map wins over the game map. An
// indexed name is looked up with its index first, so "Name:3" from the game map beats the plain
// "Name" of the system map, and an empty or missing entry falls back to the plain name.
TEST_F(TelemetryServiceTest, SystemParametersHideGameParametersAndIndexedNamesFallBack) {
    GameServerStrParameter plain("Name", 100);
    GameServerStrParameter third("Name", 101, 3);
    GameServerStrParameter fourth("Name", 102, 4);
    ASSERT_TRUE(Configure(ConfigText({{"Name", "system"}, {"Name:4", ""}}, {{"Name", "game"}, {"Name:3", "three"}})));
    // INT_MIN stands for a name without an index.
    EXPECT_EQ(Str(telemetry->GetConfigParam("Name", INT_MIN)), "system");
    EXPECT_EQ(plain.Get(), Qe::String("system"));
    EXPECT_EQ(third.Get(), Qe::String("three"));
    EXPECT_EQ(fourth.Get(), Qe::String("system")); // "Name:4" is empty
    EXPECT_EQ(Str(telemetry->GetConfigParam("Missing", INT_MIN)), "");
}

// A good reply first sets a known value and writes the cache. Each bad reply must then leave the
// value, the version and the missing cache file as they are.
TEST_F(TelemetryServiceTest, AReplyThatIsNotTakenChangesNothingAndIsNotSaved) {
    GameServerIntParameter speed("SQ_send_size_b", 103, kGSStandalone, 10240);
    Receive(Configuration(ConfigText({{"SQ_send_size_b", "2000"}})));
    ASSERT_EQ(telemetry->GetSettings().sendSizeB, 2000);
    ASSERT_TRUE(CacheFileExists("SystemConfigCache.dat"));
    // Removed so that a cache file found later can only have been written by one of the bad
    // replies.
    std::remove(CachePath("SystemConfigCache.dat").c_str());
    const int version = telemetry->GetConfigVersion();
    const std::string other = "Other:GameServerTime = {\n\tOffset = \"1s\"\n}\n";
    // The last text gets its zero byte appended on its own, because a string made from a literal
    // ends at the first zero.
    const std::string cases[] = {
        Bytes({0}),                                             // too short
        Bytes({0}) + U32(0) + "x",                               // length 0
        Bytes({0}) + U32(1000) + ConfigText({{"SQ_send_size_b", "1"}}), // longer than the reply
        Configuration(other),                                   // no TelemetryClient
        Configuration("garbage { [ = \""),                       // not configuration text
        Configuration(std::string("QEP") + '\0' + "broken package"),
    };
    for (const std::string& reply : cases) {
        Receive(reply);
        EXPECT_EQ(telemetry->GetConfigVersion(), version);
        EXPECT_EQ(telemetry->GetSettings().sendSizeB, 2000);
        EXPECT_FALSE(CacheFileExists("SystemConfigCache.dat"));
    }
    // Unknown reply codes are ignored.
    Receive(Bytes({9, 1, 2, 3}));
    EXPECT_EQ(telemetry->GetConfigVersion(), version);
}

// Damages a good body with one to five random bytes and cuts about a third of the results. The
// fixed seed makes a failing round repeatable.
TEST_F(TelemetryServiceTest, RandomlyDamagedRepliesNeverBreakTheService) {
    GameServerIntParameter size("SQ_send_size_b", 104, kGSStandalone, 10240);
    const std::string good = ConfigBody(ConfigText({{"SQ_send_size_b", "3000"}, {"Group_x_enabled", "no"}},
                                                   {{"Name:1", "a"}, {"Other", "b"}}));
    Random64 random(3301);
    for (int round = 0; round < 2000; ++round) {
        std::string bad = good;
        const int edits = 1 + static_cast<int>(random.GetNext() % 5);
        for (int e = 0; e < edits; ++e) bad[random.GetNext() % bad.size()] = static_cast<char>(random.GetNext());
        // Cut after the edits, as an empty string would make the modulo in the edit loop a
        // division by zero.
        if (random.GetNext() % 3 == 0) bad.resize(random.GetNext() % bad.size());
        ReadBuffer r(DataBuffer::Copy(bad.data(), static_cast<int>(bad.size())));
        const int version = telemetry->GetConfigVersion();
        const bool taken = telemetry->ProcessConfig(r);
        // Some damage leaves a body that is still readable, so either result is accepted. What
        // must hold is that the version rises by one for a body that was taken and stays for one
        // that was refused.
        EXPECT_EQ(telemetry->GetConfigVersion(), version + (taken ? 1 : 0));
    }
}

TEST_F(TelemetryServiceTest, WithoutSavedFilesTheShippedConfigurationConfigures) {
    GameServerIntParameter size("SQ_send_size_b", 105, kGSStandalone, 10240);
    // A writable array, because mkdtemp puts the chosen letters in place of the X characters.
    char folder[] = "/tmp/telemetry-data-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    WriteSealed(std::string(folder) + "/SystemConfig.dat", ConfigBody(ConfigText({{"SQ_send_size_b", "4444"}})));
    System::Get()->SetGameDataFolder(folder);
    // The result is kept and checked after the clean-up: an ASSERT that fails here would return at
    // once and leave the folder set for later tests and on the disk.
    const bool started = StartService();
    System::Get()->SetGameDataFolder(Qe::PureString());
    std::system((std::string("rm -rf ") + folder).c_str());
    ASSERT_TRUE(started);
    EXPECT_EQ(size.Peek(), 4444);
    EXPECT_EQ(telemetry->GetSettings().sendSizeB, 4444);
}

TEST_F(TelemetryServiceTest, TheCachedReplyBeatsTheShippedConfiguration) {
    GameServerIntParameter size("SQ_send_size_b", 106, kGSStandalone, 10240);
    // Written before the start, which is when the service reads its files.
    WriteSealed(CachePath("SystemConfigCache.dat"), ConfigBody(ConfigText({{"SQ_send_size_b", "5555"}})));
    ASSERT_TRUE(StartService());
    EXPECT_EQ(size.Peek(), 5555);
}

// Watches the number of requests around the events that cause one: none without a signed-in user,
// one after sign-in, and a second when an hour has passed.
TEST_F(TelemetryServiceTest, ConfigurationRequestsFollowSignInAndTheHour) {
    // Keep-alives are answered (with an empty acknowledgement), so the link
    // lives through the hour.
    server->SetScript([](const std::string& p, GameServerAnswer& a) {
        // Returning false leaves a message to the server's usual handling; true means that the
        // answer given here is the whole answer.
        if (p.size() < 2 || p[0] != 'U' || p[1] != 2) return false;
        a.payloads.push_back(Bytes({'M', 1, 0}));
        return true;
    });
    ASSERT_TRUE(StartService());
    EXPECT_EQ(ConfigRequests(), 0);
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    Tick(0.1);
    EXPECT_EQ(ConfigRequests(), 1);
    // Stops just short of the hour. The 12 seconds further down bring the total to about 3602,
    // past the 3600 at which the next request is due.
    Run(3590.0, 2.0);
    EXPECT_EQ(ConfigRequests(), 1);
    // A single session shows that the link was not dropped and signed in again, which would have
    // caused a request by itself.
    EXPECT_EQ(server->SessionCount(), 1);
    Run(12.0, 2.0);
    EXPECT_EQ(ConfigRequests(), 2);
}

// Follows the full exchange: sign-in sends the request, the server replies with its text, and the
// reply sets the parameter and is cached.
TEST_F(TelemetryServiceTest, TheServersReplyConfiguresAndIsCached) {
    GameServerFloatParameter resend("Resend_delay_sec", 107, kGSStandalone, 5.0f);
    server->SetTelemetryConfig(ConfigText({{"Resend_delay_sec", "7.6"}}));
    ASSERT_TRUE(StartService());
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    // The setting is rounded to whole seconds, 7.6 to 8, while the parameter itself keeps 7.6.
    ASSERT_TRUE(TickUntil([&] { return telemetry->GetSettings().resendDelaySec == 8; }, 0.1, 20));
    EXPECT_FLOAT_EQ(resend.Peek(), 7.6f);
    EXPECT_TRUE(CacheFileExists("SystemConfigCache.dat"));
}

// Goes from user 77 to user 88 and back. Values set under one user must return with that user,
// whatever the other has set in between.
TEST_F(TelemetryServiceTest, ASwitchOfUserRestoresTheValuesStoredForIt) {
    ASSERT_TRUE(StartService());
    GameServerIntState level("Level", 108, "account");
    GameServerStrState untouched("Untouched", 109, "account");
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    // The service notices a new user in its update, so a tick must pass between the sign-in and
    // the first change of a value.
    Tick(0.1);
    level.Set(5);
    untouched.Set(Qe::String("kept"));
    connection->Disconnect(false);
    // The connection needs time to close; the next sign-in starts from the idle step.
    ASSERT_TRUE(TickUntil([&] { return connection->GetStep() == GameServerConnection::StepIdle; }));
    // Counted before the second sign-in, so the comparison shows that a new user brings a new
    // request.
    const int requests = ConfigRequests();
    ASSERT_TRUE(SignIn(Params("Bob", 88, "")));
    Tick(0.1);
    // A user without stored values takes over the current ones, they are not reset.
    EXPECT_EQ(level.Get(), 5); // nothing stored for Bob yet
    EXPECT_GT(ConfigRequests(), requests);
    level.Set(9);
    untouched.Set(Qe::String("bob"));
    connection->Disconnect(false);
    ASSERT_TRUE(TickUntil([&] { return connection->GetStep() == GameServerConnection::StepIdle; }));
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    Tick(0.1);
    // User 88 had set 9 and "bob", so 5 and "kept" must come from what was stored for user 77.
    EXPECT_EQ(level.Get(), 5);
    EXPECT_EQ(untouched.Get(), Qe::String("kept"));
    EXPECT_EQ(telemetry->GetCurrentUser()->userID, 77u);
}

// Moves the clock by hand and calls the check directly, without a running service.
TEST_F(TelemetryServiceTest, SnapshotsFollowTheirPeriod) {
    GameServerFloatParameter period("Force_state_send_freq_sec", 110, kGSStandalone, 86400.0f);
    GameServerIntState a("A", 111, "account");
    GameServerBoolState b("B", 112, "account");
    const int states = 3; // with the connection type
    // One second short of the 86400-second period; the next step of two seconds passes it.
    gClockMicroseconds += 86399LL * 1000000;
    telemetry->CheckSendStates();
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 0);
    gClockMicroseconds += 2LL * 1000000;
    telemetry->CheckSendStates();
    int stateChanged = 0, paramChanged = 0;
    // Type number 1 marks a state record, and the rest are counted as parameters. The conditional
    // yields the counter itself, so the increment reaches the chosen one.
    for (const std::string& r : QueuedRecords()) (ReadU16(r, 0) == 1 ? stateChanged : paramChanged)++;
    EXPECT_EQ(stateChanged, states);
    // The one parameter is the period declared above, which makes four records with the three
    // states.
    EXPECT_EQ(paramChanged, 1);
    telemetry->CheckSendStates(); // not again the same day
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), states + 1);

    ASSERT_TRUE(Configure(ConfigText({{"Force_state_send_freq_sec", "0"}})));
    // Counted after the configuration, because the changed parameter can queue a record of its
    // own. A period of 0 turns snapshots off, even with three days gone by.
    const int queued = telemetry->GetQueuedPacketCount();
    gClockMicroseconds += 3LL * 86400 * 1000000;
    telemetry->CheckSendStates();
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), queued);
}

// Goes through the accepted network numbers and finds exactly one change record for each.
TEST_F(TelemetryServiceTest, NetworkTypesMapOntoConnectionTypes) {
    struct Case {
        NetworkType network;
        int connection;
    } cases[] = {{2, 4}, {255, 2}, {0, 0}, {1, 5}, {3, 1}, {4, 2}, {5, 3}};
    // Starts from a value that no network maps to, so the first case is a change as well.
    // Neighbouring cases also differ in their result (4, 2, 0, 5, 1, 2, 3); two equal ones in a
    // row would break the count.
    SetConnectionTypeQuietly(static_cast<eGSConnectionType>(9));
    for (const Case& c : cases) {
        const int queued = telemetry->GetQueuedPacketCount();
        telemetry->OnConnectionTypeChanged(0, c.network);
        EXPECT_EQ(GameServerTelemetryDefaultStates::StateConnectionType().Get(), c.connection) << c.network;
        EXPECT_EQ(telemetry->GetQueuedPacketCount(), queued + 1) << c.network;
    }
    const std::string last = QueuedRecords().back();
    // The parameters begin behind 15 bytes: type 2, sequence number 4, time 8 and parameter count
    // 1. The last two of the three integers are the old and the new connection type, 2 from the
    // case before and 3 from the last one.
    EXPECT_EQ(last.substr(15), Bytes({0}) + U64(1) + Bytes({0}) + U64(2) + Bytes({0}) + U64(3));
    // Network number 6 has no connection type and is a fatal error, not a fallback to some
    // default.
    EXPECT_FATAL(telemetry->OnConnectionTypeChanged(0, 6));
}

// Checks the two hooks in turn: a sign-in fills the first entry of the collection with the device
// text, and a time synchronisation queues an event.
TEST_F(TelemetryServiceTest, TheHooksReportSignInAndTimeSync) {
    GameServerStrCollectionState sysid("SYSID", 113, "account");
    ASSERT_TRUE(SignIn(Params("Ann", 0, "device-xyz")));
    ASSERT_EQ(sysid.GetCount(), 1);
    EXPECT_EQ(sysid.GetState(1)->Get(), Qe::String("device-xyz"));

    // The first service was made without a time service, so it is ended and replaced by one that
    // has it.
    EndTelemetry();
    RCOReference<GameServerTime> time(new GameServerTime(connection.Get()));
    telemetry = new GameServerTelemetry(connection.Get(), time.Get());
    // Made after the second service, so that it registers with that one.
    GameServerEventType sync(114, "TimeSync", "session", 0.0f, GSConnectionType_None, 15);
    time->timeSynchronized(2.5, 2500000.0);
    const std::vector<std::string> records = QueuedRecords();
    ASSERT_EQ(records.size(), 1u);
    float seconds = 2.5f, microseconds = 2500000.0f;
    // Compared from byte 14, the parameter count: two parameters, each a kind byte 1 and the four
    // bytes of a float as they lie in memory, unlike the integers, which go high byte first.
    EXPECT_EQ(records[0].substr(14), Bytes({2, 1}) + std::string(reinterpret_cast<char*>(&seconds), 4) +
                                         Bytes({1}) + std::string(reinterpret_cast<char*>(&microseconds), 4));
    // The telemetry service is hooked to the time service and is ended before it. TearDown then
    // finds no telemetry service left and skips its own stop.
    EndTelemetry();
    time->Shutdown();
    for (int i = 0; i < 100 && gProcessManager.IsRegistered(time.Get()); ++i) Tick(0.01);
    time->Shutdown_AtExit();
}

// The file is removed after each save, so its presence at the next check proves a new write.
TEST_F(TelemetryServiceTest, PausingSavesAndExitingStopsLaterSaves) {
    GameServerEventType type(115, "Pause", "gameplay_", 0.0f, GSConnectionType_None, 15);
    GameServerEvent(&type, s64(1));
    System::Get()->GetGamePausedEvent().Trigger();
    EXPECT_TRUE(CacheFileExists("GameStateCache.dat"));
    std::remove(CachePath("GameStateCache.dat").c_str());
    telemetry->OnExit();
    EXPECT_TRUE(CacheFileExists("GameStateCache.dat"));
    std::remove(CachePath("GameStateCache.dat").c_str());
    // The same trigger wrote the file above; after OnExit it must not, or a late pause could
    // replace the final save.
    System::Get()->GetGamePausedEvent().Trigger();
    EXPECT_FALSE(CacheFileExists("GameStateCache.dat"));
}

// The program's end: the service stops through its own stop (a started
// service saves its queue), leaves the process manager, and the job
// manager's worker threads are joined, so no thread of the platform
// library outlives it; a save given afterwards runs on the caller. In a
// process of its own: the manager stays stopped.
TEST(TelemetryShutdown, TheServiceSavesStopsAndLeavesNoWorkerThreadRunning) {
    QeTest::inFreshProcess([] {
        // On Linux /proc/self/task has one directory for each thread of the process, so the count
        // includes worker threads that no object in the test knows of.
        const auto threads = [] {
            int n = 0;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory();
            return n;
        };
        char name[] = "/tmp/telemetry-shutdown-XXXXXX";
        const std::string folder = mkdtemp(name);
        // The folders are set before the service exists, so its files land in the temporary folder
        // and can be removed as a whole at the end.
        setDocumentPathOverride(Qe::PureString(folder.c_str()));
        System::Get()->SetCacheFolder(Qe::PureString(folder.c_str()));
        Qe::fileSystem->setNMaxOpenedFiles(16);
        // Counted before the service and the first job, as the number to which the process must
        // return.
        const int alone = threads();
        RCOReference<GameServerTelemetry> telemetry(new GameServerTelemetry(nullptr, nullptr));
        double now = 1.0;
        // There is no fixture to tick here, so the process manager is driven directly, with a time
        // that grows by 0.1 per step and a limit of 20 steps.
        for (int i = 0; i < 20 && telemetry->Process::GetState() != eProcessState::Working; ++i)
            gProcessManager.UpdateAt(now += 0.1);
        ASSERT_EQ(telemetry->Process::GetState(), eProcessState::Working);
        // A save on the file worker: the job manager's thread.
        RCOReference<SaveFileJob> save(new SaveFileJob(Qe::PureString((folder + "/a.dat").c_str()),
                                                       DataBuffer::Copy("a", 1), FileSecurity_Plain));
        save->StartQueued();
        save->WaitUntilDone();
        // Makes sure that a worker really ran. Without one, the thread count after the shutdown
        // would prove nothing.
        ASSERT_GT(JobManager::Get()->GetQueueCount(), 0);
        EXPECT_GT(threads(), alone);

        // Does the whole stop in one call. The checks below follow without another update, so the
        // service must be finished and both processes unregistered when it returns.
        GameServerTelemetry::ShutdownService();
        EXPECT_EQ(telemetry->Process::GetState(), eProcessState::Finished);
        EXPECT_FALSE(gProcessManager.IsRegistered(telemetry.Get()));
        EXPECT_FALSE(gProcessManager.IsRegistered(JobManager::Get()));
        EXPECT_EQ(JobManager::Get()->GetQueueCount(), 0);
        EXPECT_EQ(threads(), alone) << "a worker thread still runs";
        EXPECT_TRUE(std::filesystem::exists(folder + "/GameStateCache.dat")) << "the queue was not saved";
        EXPECT_EQ(GameServerTelemetry::Find(), telemetry.Get()) << "the stopped service stays the instance";

        RCOReference<SaveFileJob> late(new SaveFileJob(Qe::PureString((folder + "/b.dat").c_str()),
                                                       DataBuffer::Copy("b", 1), FileSecurity_Plain));
        late->StartQueued();
        // Checked without a wait, because no worker is left to finish the job later; it must have
        // run inside StartQueued.
        EXPECT_TRUE(late->IsDone()) << "a save after the end runs on the caller";
        EXPECT_FALSE(late->HasError());
        EXPECT_EQ(threads(), alone);
        // Once more does nothing.
        GameServerTelemetry::ShutdownService();
        std::filesystem::remove_all(folder);
    });
}

} }  // namespace QE_TEST_FILE_SCOPE
