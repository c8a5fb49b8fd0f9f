/*
 * Checks how the time service turns the server's 'D' answers into an offset from the device clock,
 * and what it reports before, during and after that. Time comes from a fake clock which the tests
 * move by ticks, so offsets can be compared to the microsecond. Start signs in and creates the
 * service, AnswerAhead decides what the server replies, and Synchronise ticks until sync state 4,
 * which takes five accepted answers. In state 2 a request is out, and an accepted answer leads to
 * state 3. Some tests skip the server and pass bytes straight to OnDataReceived or Load. A service
 * must be shut down before its reference is replaced or the connection is torn down.
 */
#include "GameServerFixture.h"

#include "Process/PlatformLib/GameServerTime.h"
#include "support/FatalTrap.h"

#include <ctime>
#include <fstream>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace GameServerTest;

namespace {

// The calendar fields of the fake clock plus `ahead` seconds, as a 'D'
// answer.
std::string ClockAnswer(double ahead) {
    // With `ahead` 2.5 this adds 2500000 microseconds, so the answer shows two more whole seconds
    // and 500 more milliseconds.
    const long long us = gClockMicroseconds.load() + static_cast<long long>(ahead * 1e6);
    const std::time_t seconds = static_cast<std::time_t>(us / 1000000);
    std::tm f{};
    gmtime_r(&seconds, &f);
    // The tm fields count years from 1900 and months from 0, hence the two corrections. The answer
    // holds whole milliseconds, so any finer part of the clock is cut off here; the tests avoid
    // that loss by starting on a whole second.
    return FakeGameServer::TimeAnswer(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec,
                                      static_cast<int>(us % 1000000 / 1000));
}

bool IsTimeRequest(const std::string& p) { return !p.empty() && p[0] == 'D'; }

struct SyncReport {
    int count = 0;
    double seconds = 0.0;
    double microseconds = 0.0;
    void OnSync(double s, double us) {
        ++count;
        seconds = s;
        microseconds = us;
    }
};

class GameServerTimeTest : public GameServerFixture {
protected:
    // The service goes first because it was built on the connection that the base class tears
    // down. The pointer is null when a test made no service or has already dropped it.
    void TearDown() override {
        if (time) {
            time->Shutdown();
            // Bounded, so a service that never leaves the process manager cannot hang the test
            // run.
            for (int i = 0; i < 100 && gProcessManager.IsRegistered(time.Get()); ++i) Tick(0.01);
            time->Shutdown_AtExit();
            time.Clear();
        }
        GameServerFixture::TearDown();
    }

    // Signed in, the clock on a whole second, then the service is made.
    // Callers assert the result: without it there is no service to test.
    [[nodiscard]] bool Start() {
        if (!SignIn(Params("Ann", 77, ""))) {
            ADD_FAILURE() << "not signed in";
            return false;
        }
        WholeSecond();
        // A tick of zero length runs the processes once on the clock just set without moving it
        // off the whole second.
        Tick(0.0);
        time = new GameServerTime(connection.Get());
        // The event is given a pointer to `report`, which must outlive the service; TearDown drops
        // the service while the fixture's members still exist. Registering before the next tick
        // means no synchronisation can be missed.
        time->timeSynchronized.Register<SyncReport, &SyncReport::OnSync>(&report);
        return true;
    }
    // The division drops the fraction and the added second keeps the clock from going backwards:
    // 12.3 s becomes 13 s, and 12.0 s also becomes 13 s.
    static void WholeSecond() { gClockMicroseconds = (gClockMicroseconds.load() / 1000000 + 1) * 1000000; }

    // Every time request is answered at once, `ahead` seconds ahead of the
    // device clock.
    void AnswerAhead(double ahead, int limit = 1000) {
        // Counting restarts with each call, so `answered` covers only the series that follows it.
        answered = 0;
        server->SetScript([this, ahead, limit](const std::string& p, GameServerAnswer& a) {
            if (!IsTimeRequest(p)) return false;
            // Requests past the limit are still counted and still claimed by returning true, but
            // get no reply. With limit 4 the fifth request stays open, and with limit 0 the very
            // first one does.
            if (answered < limit) a.payloads.push_back(ClockAnswer(ahead));
            ++answered;
            return true;
        });
    }
    bool Synchronise() {
        // Ticks of zero length keep the clock still between request and answer, so no travel time
        // enters the offset.
        return TickUntil([&] { return time->GetSyncState() == 4; }, 0.0, 200);
    }
    // Positive when `a` is later than `b`.
    s64 Microseconds(const DateTime& a, const DateTime& b) { return (a - b).m_Microseconds; }
    void WriteConfig(const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a service reads it.
        std::ofstream(Str(System::Get()->GetExternalCacheFilePath("GameServerTime.cfg"))) << text;
    }

    RCOReference<GameServerTime> time;
    SyncReport report;
    int answered = 0;
};

} // namespace

TEST_F(GameServerTimeTest, BeforeSynchronisationStampsAreTheNegatedDeviceClock) {
    time = new GameServerTime(connection.Get());
    // A stamp holds seconds since 1 January of year 1 above a 24-bit fraction. The fake clock
    // starts at 1 January 2000, which is 730119 days of 86400 s, or 63082281600 s. The minus sign
    // marks a stamp made without server time.
    EXPECT_EQ(time->GetTimeStamp(), -(63082281600LL << 24));
    Tick(1.5);
    // After 1.5 s the whole part has grown by one and the fraction is half of 2^24, which is 2^23.
    EXPECT_EQ(time->GetTimeStamp(), -((63082281601LL << 24) + (1LL << 23)));
    EXPECT_EQ(Microseconds(time->GetUTCTime(false), GetDeviceUTCDateTime()), 0);
}

TEST_F(GameServerTimeTest, FiveAnswersWithoutTravelTimeGiveTheServerOffset) {
    ASSERT_TRUE(Start());
    AnswerAhead(2.5);
    ASSERT_TRUE(Synchronise());
    EXPECT_EQ(answered, 5);
    EXPECT_EQ(time->GetOffset(), 2500000);
    EXPECT_EQ(report.count, 1);
    EXPECT_DOUBLE_EQ(report.seconds, 2.5);
    EXPECT_DOUBLE_EQ(report.microseconds, 2500000.0);
    EXPECT_EQ(Microseconds(time->GetUTCTime(false), GetDeviceUTCDateTime()), 2500000);
    EXPECT_EQ(time->GetTimeStamp(), time->GetUTCTime(false).ToQeTime());
    EXPECT_GT(time->GetTimeStamp(), 0);
    // The clock runs on with the device: still 2.5 s ahead later.
    Run(7.0, 1.0);
    EXPECT_EQ(Microseconds(time->GetUTCTime(false), GetDeviceUTCDateTime()), 2500000);
    EXPECT_EQ(answered, 5); // synchronised: no more requests
}

// Zero is a measured result like any other: the state must reach 4 and the event must fire, so an
// offset of 0 cannot be read as "not synchronised yet".
TEST_F(GameServerTimeTest, AnAnswerEqualToTheDeviceClockGivesOffsetZero) {
    ASSERT_TRUE(Start());
    AnswerAhead(0.0);
    ASSERT_TRUE(Synchronise());
    EXPECT_EQ(time->GetOffset(), 0);
    EXPECT_EQ(report.count, 1);
    EXPECT_DOUBLE_EQ(report.seconds, 0.0);
    EXPECT_DOUBLE_EQ(report.microseconds, 0.0);
}

TEST_F(GameServerTimeTest, WithTwoSecondRoundTripsAStampIsCreditedOneSecondOfTravel) {
    ASSERT_TRUE(Start());
    // Claims each time request without answering it, which leaves the moment of the answer to the
    // loop below.
    server->SetScript([](const std::string& p, GameServerAnswer&) { return IsTimeRequest(p); });
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The request has to be out before the clock is read for the answer; otherwise the two
        // seconds that follow would not be its round trip.
        ASSERT_TRUE(TickUntil([&] { return server->ReceivedOn('D').size() == static_cast<size_t>(i + 1); }, 0.0, 50));
        // Answered half-way, when the server's clock read device + 1 s + 2.5 s.
        const std::string answer = ClockAnswer(3.5);
        Tick(1.0);
        Tick(1.0);
        // Sent at device time T and answered at T + 2 s with the stamp T + 3.5 s. Half the round
        // trip is added to the stamp, giving T + 4.5 s at arrival, so the offset is 2.5 s.
        server->Push(answer);
        // The fifth answer completes the series, so state 4 is accepted in place of a sample
        // count.
        ASSERT_TRUE(TickUntil([&] { return time->GetSampleCount() == i + 1 || time->GetSyncState() == 4; }, 0.0, 10));
    }
    ASSERT_EQ(time->GetSyncState(), 4);
    EXPECT_EQ(time->GetOffset(), 2500000);
}

TEST_F(GameServerTimeTest, OnlyWholeAnswersInRangeAreTaken) {
    time = new GameServerTime(connection.Get());
    // A leap day with each time field at its maximum. The leading 'D' is cut off because
    // OnDataReceived gets only the body: two bytes of year, one each for month, day, hour, minute
    // and second, then two of milliseconds.
    const std::string good = FakeGameServer::TimeAnswer(2024, 2, 29, 23, 59, 59, 999).substr(1);
    struct Case {
        const char* what;
        std::string answer;
        bool taken;
    };
    // Replaces one byte of the valid body. Index 2 is the month, 3 the day, 4 the hour, 5 the
    // minute and 6 the second.
    auto with = [&](int at, int value) {
        std::string a = good;
        a[static_cast<size_t>(at)] = static_cast<char>(value);
        return a;
    };
    // Bytes after the ninth are ignored, while a shorter body is refused as a whole. The highest
    // year taken is 4095.
    const Case cases[] = {
        {"nine bytes", good, true},
        {"ten bytes", good + "x", true},
        {"eight bytes", good.substr(0, 8), false},
        {"empty", "", false},
        {"month 13", with(2, 13), false},
        {"month 0", with(2, 0), false},
        {"day 0", with(3, 0), false},
        {"day 32", with(3, 32), false},
        {"hour 24", with(4, 24), false},
        {"minute 60", with(5, 60), false},
        {"second 60", with(6, 60), false},
        {"millisecond 1000", good.substr(0, 7) + FakeGameServer::U16(1000), false},
        {"year 0", FakeGameServer::U16(0) + good.substr(2), false},
        {"year 4096", FakeGameServer::U16(4096) + good.substr(2), false},
        {"year 4095", FakeGameServer::U16(4095) + good.substr(2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        time->Reset();
        // Set by hand in place of sending a request, because answers count only in this state.
        time->SetSyncState(2);
        ReadBuffer reader;
        if (!c.answer.empty()) reader.Set(DataBuffer::Copy(c.answer.data(), static_cast<int>(c.answer.size())));
        time->OnDataReceived(reader);
        EXPECT_EQ(time->GetSampleCount(), c.taken ? 1 : 0);
        // A refused answer leaves the state at 2, as if nothing had arrived.
        EXPECT_EQ(time->GetSyncState(), c.taken ? 3 : 2);
    }
    // Outside state 2 nothing is taken.
    time->Reset();
    ReadBuffer reader(DataBuffer::Copy(good.data(), static_cast<int>(good.size())));
    time->OnDataReceived(reader);
    EXPECT_EQ(time->GetSampleCount(), 0);
}

TEST_F(GameServerTimeTest, AConnectionLostBeforeTheFifthAnswerRestartsTheSeries) {
    ASSERT_TRUE(Start());
    AnswerAhead(2.5, 4);
    // The fifth request is counted on arrival but not answered, so the series stands at four
    // samples with one request open.
    ASSERT_TRUE(TickUntil([&] { return answered == 5; }, 0.0, 100));
    ASSERT_EQ(time->GetSampleCount(), 4);
    ASSERT_EQ(time->GetSyncState(), 2);
    connection->Disconnect(true);
    Tick(0.1);
    EXPECT_EQ(time->GetSampleCount(), 0);
    EXPECT_EQ(time->GetSyncState(), 0);
    AnswerAhead(1.0);
    ASSERT_TRUE(TickUntil([&] { return time->GetSyncState() == 4; }));
    // AnswerAhead set the count back to zero, so five new requests prove that the four earlier
    // samples were thrown away and not topped up.
    EXPECT_EQ(answered, 5);
    EXPECT_EQ(server->SessionCount(), 2);
}

TEST_F(GameServerTimeTest, AfterTheGameResumesStampsAreNegativeUntilFiveMoreAnswers) {
    ASSERT_TRUE(Start());
    AnswerAhead(2.5);
    ASSERT_TRUE(Synchronise());
    ASSERT_GT(time->GetTimeStamp(), 0);
    WholeSecond();
    Tick(0.0);
    AnswerAhead(-1.0);
    // The expectations that follow hold without a tick in between: the event itself puts the
    // service back to state 0.
    System::Get()->GetGameResumedEvent().Trigger();
    EXPECT_EQ(time->GetSyncState(), 0);
    EXPECT_LT(time->GetTimeStamp(), 0);
    // Until synchronised again the time follows the device clock.
    EXPECT_EQ(Microseconds(time->GetUTCTime(false), GetDeviceUTCDateTime()), 0);
    EXPECT_EQ(time->GetOffset(), 2500000); // kept
    // Four of the five samples are in, and the stamp must still be negative; a partial series
    // never counts as server time.
    ASSERT_TRUE(TickUntil([&] { return time->GetSampleCount() == 4; }, 0.0, 100));
    EXPECT_LT(time->GetTimeStamp(), 0);
    ASSERT_TRUE(Synchronise());
    EXPECT_EQ(answered, 5);
    EXPECT_GT(time->GetTimeStamp(), 0);
    EXPECT_EQ(time->GetOffset(), -1000000);
}

TEST_F(GameServerTimeTest, AStoredOffsetBeyondWhatASyncMeasuresIsIgnored) {
    struct Case {
        const char* what;
        s64 stored;
        s64 expected;
    };
    // Both limits are themselves accepted, and one microsecond more is already ignored. The
    // smallest 64-bit number is a case of its own because it has no positive counterpart, so a
    // range check that negates it would overflow.
    const s64 limit = GameServerTime::kMaxOffset;
    const Case cases[] = {
        {"at the limit ahead", limit, limit},
        {"at the limit behind", -limit, -limit},
        {"just beyond ahead", limit + 1, 0},
        {"near the largest number", 0x7FFF000000000000LL, 0},
        {"the smallest number", static_cast<s64>(0x8000000000000000ULL), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        time = new GameServerTime(connection.Get());
        const std::string stored = FakeGameServer::U64(static_cast<u64>(c.stored));
        ReadBuffer in(DataBuffer::Copy(stored.data(), 8));
        time->Load(in);
        EXPECT_EQ(time->GetOffset(), c.expected);
        // The result is not compared; the call makes the clock arithmetic run with the offset that
        // Load left in place.
        time->GetUTCTime(false);
        time->Shutdown();
        Tick(0.01);
        time->Shutdown_AtExit();
        time.Clear();
    }
}

TEST_F(GameServerTimeTest, TheStoredOffsetAppliesOnlyWhileUnsynchronised) {
    time = new GameServerTime(connection.Get());
    const std::string stored = FakeGameServer::U64(static_cast<u64>(-3000000LL));
    ReadBuffer in(DataBuffer::Copy(stored.data(), 8));
    time->Load(in);
    EXPECT_EQ(time->GetOffset(), -3000000);
    EXPECT_EQ(Microseconds(time->GetUTCTime(false), GetDeviceUTCDateTime()), -3000000);
    // One byte short of the eight that an offset takes, so Load must leave the earlier offset
    // alone.
    ReadBuffer shortInput(DataBuffer::Copy(stored.data(), 7));
    time->Load(shortInput);
    EXPECT_EQ(time->GetOffset(), -3000000);

    // Start assigns a new service to `time`, so the first one has to be shut down and released
    // before that.
    time->Shutdown();
    Tick(0.01);
    time->Shutdown_AtExit();
    time.Clear();
    ASSERT_TRUE(Start());
    AnswerAhead(2.5);
    ASSERT_TRUE(Synchronise());
    const DateTime before = time->GetUTCTime(false);
    ReadBuffer again(DataBuffer::Copy(stored.data(), 8));
    time->Load(again);
    // A measured offset wins over a stored one: Load after synchronisation changes neither the
    // offset nor the time.
    EXPECT_EQ(time->GetOffset(), 2500000);
    EXPECT_TRUE(time->GetUTCTime(false) == before);
    RCOReference<WriteBuffer> out = new WriteBuffer(8);
    time->Save(*out);
    // Save writes the same eight bytes that Load reads, so a saved offset can be loaded again.
    EXPECT_EQ(std::string(out->GetData(), 8), FakeGameServer::U64(2500000));
    EXPECT_EQ(time->GetDataLength(), 8);
    EXPECT_STREQ(time->GetID(), "GameServerTime");
}

TEST_F(GameServerTimeTest, TheDebugSettingsCountOnlyWhenEnabled) {
    struct Case {
        const char* what;
        std::string config;
        bool deviceClock;          // GetUTCTime(true) is the device clock once synchronised
        s64 debugShift;            // else its shift from GetUTCTime(false), in microseconds
    };
    // "2h 30m" is 9000 s. 870000 weeks are more than 16000 years, far outside the years an answer
    // can carry. Writing "TRUE" in capitals also shows that case does not matter.
    const Case cases[] = {
        {"disabled", "EnableDebugTime = \"false\"\nUseLocalTime = \"false\"\nOffset = \"2h 30m\"\n", false, 0},
        {"enabled, local time by default", "EnableDebugTime = \"TRUE\"\nOffset = \"2h 30m\"\n", true, 0},
        {"enabled with an offset", "EnableDebugTime = \"true\"\nUseLocalTime = \"false\"\nOffset = \"2h 30m\"\n", false,
         9000LL * 1000000},
        // Beyond what a sync can measure: ignored, as a stored offset is.
        {"enabled with an offset of 870000 weeks",
         "EnableDebugTime = \"true\"\nUseLocalTime = \"false\"\nOffset = \"870000w\"\n", false, 0},
        {"enabled with an offset of 870000 weeks back",
         "EnableDebugTime = \"true\"\nUseLocalTime = \"false\"\nOffset = \"-870000w\"\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh connection and service. Calling TearDown first and SetUp second
        // keeps the pairs balanced, since the test framework has already run one SetUp and will
        // run the last TearDown.
        TearDown();
        SetUp();
        // Written before Start, so that the file is in place when the new service reads its
        // settings.
        WriteConfig("GameServerTime:GameServerTime = {\n" + c.config + "}\n");
        ASSERT_TRUE(Start());
        // With limit 0 the first request stays open, which holds the service in state 2 for the
        // check before synchronisation.
        AnswerAhead(2.5, 0);
        ASSERT_TRUE(TickUntil([&] { return time->GetSyncState() == 2; }, 0.0, 20));
        // Read, but the offset waits for synchronisation.
        if (!c.deviceClock) {
            EXPECT_TRUE(time->GetUTCTime(true) == time->GetUTCTime(false));
        }
        // The open request was already claimed by the script and would never be answered by the
        // next one, so its answer is pushed by hand. The new script serves the other four.
        server->Push(ClockAnswer(2.5)); // the request that is out
        AnswerAhead(2.5);
        ASSERT_TRUE(Synchronise());
        if (c.deviceClock) {
            EXPECT_EQ(Microseconds(time->GetUTCTime(true), GetDeviceUTCDateTime()), 0);
        } else {
            EXPECT_EQ(Microseconds(time->GetUTCTime(true), time->GetUTCTime(false)), c.debugShift);
        }
        // Stamps never see the debug settings.
        EXPECT_EQ(time->GetTimeStamp(), time->GetUTCTime(false).ToQeTime());
    }
}

TEST_F(GameServerTimeTest, AMissingConfigurationKeepsTheDebugSettingsOff) {
    ASSERT_TRUE(Start());
    time->LoadConfig();
    EXPECT_FALSE(time->GetUseLocalTime());
    EXPECT_EQ(time->GetDebugOffset().m_Microseconds, 0);
    // The setting is valid but sits under another name before the colon, so it must not be picked
    // up.
    WriteConfig("Other:GameServerTime = { EnableDebugTime = \"true\" }\n");
    time->LoadConfig();
    EXPECT_FALSE(time->GetUseLocalTime());
}

TEST_F(GameServerTimeTest, ASyncStateOutOfRangeIsFatal) {
    time = new GameServerTime(connection.Get());
    time->SetSyncState(5);
    EXPECT_FATAL(time->OnWork(0.1));
    // Back to a valid state, because TearDown ticks the service again and would otherwise run into
    // the fatal check.
    time->SetSyncState(0);
}

} }  // namespace QE_TEST_FILE_SCOPE
