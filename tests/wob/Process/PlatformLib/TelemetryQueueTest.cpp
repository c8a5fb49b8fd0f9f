// Event groups at the fake server, resends, rate settings and the saved file.
#include "TelemetryFixture.h"

#include "support/FatalTrap.h"

#include <openssl/evp.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TelemetryTest;

namespace {

// Drives the telemetry service against the fake server and checks the bytes that arrive and the
// state that survives a save. Events become queued records, ticking moves them into one open
// group, and that group is resent until the server accepts it or its resends run out. The server's
// acknowledgement setting steers this: 0 accepts a group, 1 rejects it, and left unset it stays
// silent. Tests about sending sign in and start the service first, while tests about settings or
// file contents hand bytes straight to Configure or LoadFromStream. The last test builds a group
// by hand and needs no service.
class TelemetryQueueTest : public TelemetryFixture {
protected:
    // Signs in before the start, so the service finds user 77 when it begins to work. The extra
    // tick lets it act on that user before a test queues its own records.
    void SignedInAndStarted() {
        ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
        ASSERT_TRUE(StartService());
        Tick(0.1);
    }
    // A record of exactly `size` bytes (one string parameter).
    void Report(GameServerEventType& type, int size, char fill = 'r') {
        // 18 bytes precede the text in such a record: type number 2, sequence number 4, time 8,
        // parameter count 1, then the parameter's kind 1 and its text length 2. A size of 1000
        // therefore gives 982 characters; a size below 18 would wrap to a huge length.
        const std::string text(static_cast<size_t>(size - 18), fill);
        GameServerEvent(&type, Qe::PureString(text.data(), static_cast<s32>(text.size())));
    }
    // Starts behind the format byte and the 8 checksum bytes (1 + 8 = 9), so the value does not
    // depend on itself. The resend counter at byte 11 is covered, which is why a resend needs a
    // new checksum.
    static u64 Checksum(const std::string& group) {
        return static_cast<u64>(MD5(group.data() + 9, static_cast<int>(group.size()) - 9));
    }
};

} // namespace

// With the server rejecting, the same group goes out twice and the two copies can be compared byte
// for byte.
TEST_F(TelemetryQueueTest, AGroupCarriesItsHeaderAndRecordsAndAResendDiffersOnlyInCounterAndChecksum) {
    SignedInAndStarted();
    server->SetTelemetryAck(1);
    GameServerEventType type(70, "Roll", "gameplay_", 0.0f, GSConnectionType_None, 15);
    for (int i = 0; i < 3; ++i) GameServerEvent(&type, s64(i));
    // Joined before anything is sent, because the records leave the queue once they enter a group.
    // Each has one integer parameter and takes 2 + 4 + 8 + 1 + 1 + 8 = 24 bytes, so three take 72.
    std::string records;
    for (const std::string& r : QueuedRecords()) records += r;
    ASSERT_EQ(records.size(), 72u);
    Run(31.0, 0.5); // the send timeout
    std::vector<std::string> groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    const std::string g = groups[0];
    // The 36 header bytes are format 1, checksum 8, title number 2, resend counter 1, user 8,
    // device 8, platform 1, connection type 1, running number 4 and record count 2.
    ASSERT_EQ(g.size(), 36u + 72u);
    EXPECT_EQ(g[0], 4);
    EXPECT_EQ(FakeGameServer::ReadU64(g, 1), Checksum(g));
    EXPECT_EQ(ReadU16(g, 9), 700);
    EXPECT_EQ(g[11], 0);
    EXPECT_EQ(FakeGameServer::ReadU64(g, 12), 77u);
    EXPECT_EQ(FakeGameServer::ReadU64(g, 20), System::Get()->GetDeviceID());
    EXPECT_EQ(g[28], 5);
    EXPECT_EQ(g[29], 4);
    EXPECT_EQ(ReadU32(g, 30), 0u);
    EXPECT_EQ(ReadU16(g, 34), 3);
    EXPECT_EQ(g.substr(36), records);
    Run(31.0, 0.5); // the send timeout again (a small queue waits for it)
    groups = Groups();
    ASSERT_EQ(groups.size(), 2u);
    const std::string& again = groups[1];
    ASSERT_EQ(again.size(), g.size());
    EXPECT_EQ(again[11], 1);
    EXPECT_EQ(FakeGameServer::ReadU64(again, 1), Checksum(again));
    std::string same = again, first = g;
    // Blanks the two fields that may differ, the checksum at bytes 1 to 8 and the counter at byte
    // 11. The full comparison then proves that the header and records are otherwise unchanged.
    same.replace(1, 8, 8, '\0');
    first.replace(1, 8, 8, '\0');
    same[11] = first[11];
    EXPECT_EQ(same, first);
}

// Counts one first sending plus sixteen resends, 17 groups in all, and then checks that the queue
// goes on with later records.
TEST_F(TelemetryQueueTest, ARejectedGroupIsResentSixteenTimesThenDropped) {
    SignedInAndStarted();
    server->SetTelemetryAck(1);
    GameServerEventType type(71, "Spin", "gameplay_", 0.0f, GSConnectionType_None, 15);
    // Two events, because one 24-byte record stays under the 36 bytes that must be exceeded before
    // a group is made; two give 48.
    GameServerEvent(&type, s64(1));
    GameServerEvent(&type, s64(2));
    ASSERT_TRUE(TickUntil([&] { return Groups().size() >= 17; }, 0.9, 1000));
    // Ticks well past the last resend, so that an eighteenth sending of the dropped group would
    // show up in the count.
    Run(60.0, 0.9);
    const std::vector<std::string> groups = Groups();
    ASSERT_EQ(groups.size(), 17u);
    for (size_t i = 0; i < groups.size(); ++i) {
        // The counter runs from 0 for the first sending to 16 for the last resend, while the
        // running number stays 0 because it is still the same group.
        EXPECT_EQ(u8(groups[i][11]), i);
        EXPECT_EQ(ReadU32(groups[i], 30), 0u);
    }
    EXPECT_EQ(telemetry->GetGroup().recordCount, 0);
    // The dropped records are still to be cleared away; after this call their bytes no longer
    // count as available data.
    telemetry->CollectEventGarbage();
    EXPECT_EQ(telemetry->GetAvailableEventData(), 0);
    // The next records go out under the next running number.
    server->SetTelemetryAck(0);
    GameServerEvent(&type, s64(3));
    GameServerEvent(&type, s64(4)); // a group needs more than 36 bytes queued
    ASSERT_TRUE(TickUntil([&] { return Groups().size() == 18; }, 0.9, 100));
    // The running number counts records, not groups: the dropped group held two, so the next one
    // starts at 2. Dropped records keep their numbers.
    EXPECT_EQ(ReadU32(Groups()[17], 30), 2u);
}

// The server gives no answer at first, so the open group blocks the remaining records until a
// resend is accepted.
TEST_F(TelemetryQueueTest, TwelveKilobytesGoOutOneGroupAtATime) {
    SignedInAndStarted();
    GameServerEventType type(72, "Load", "gameplay_", 0.0f, GSConnectionType_None, 15);
    // Each record has its own fill letter, 'a' to 'l', so the text shows which record a group
    // starts with.
    for (int i = 0; i < 12; ++i) Report(type, 1000, static_cast<char>('a' + i));
    Run(2.0, 0.5); // at least the send size: no waiting for the timeout
    std::vector<std::string> groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_LE(groups[0].size(), 10240u);
    // A packet of 10240 bytes leaves 10204 behind the header. Ten records of 1000 fit (10036 with
    // the header), an eleventh would make 11036.
    EXPECT_EQ(ReadU16(groups[0], 34), 10);
    // Silence: only resends of the same group.
    Run(12.0, 0.5);
    groups = Groups();
    ASSERT_GE(groups.size(), 3u);
    for (const std::string& g : groups) EXPECT_EQ(ReadU32(g, 30), 0u);
    // Accepted: the remaining 2000 bytes wait for the send timeout.
    server->SetTelemetryAck(0);
    // Taken after the server starts accepting but before the next tick, so the next resend is
    // counted as sent + 1.
    const size_t sent = groups.size();
    ASSERT_TRUE(TickUntil([&] { return telemetry->GetGroup().recordCount == 0; }, 0.5, 40));
    Run(10.0, 0.5);
    EXPECT_EQ(Groups().size(), sent + 1); // the acknowledged resend
    ASSERT_TRUE(TickUntil([&] { return Groups().size() == sent + 2; }, 0.5, 80));
    const std::string last = Groups().back();
    // Ten records went before, so this group's running number is 10. Its two records are the
    // eleventh and twelfth, and 'k' is the first text character of the eleventh: 36 header bytes
    // plus 18 bytes ahead of the text.
    EXPECT_EQ(ReadU32(last, 30), 10u);
    EXPECT_EQ(ReadU16(last, 34), 2);
    EXPECT_EQ(last[36 + 18], 'k');
}

// Queues two records before sign-in and two after it. Each pair is 48 bytes, enough for a group of
// its own, so a split by user shows as two groups of two.
TEST_F(TelemetryQueueTest, AGroupNeverMixesUsers) {
    server->SetTelemetryAck(0);
    ASSERT_TRUE(StartService());
    GameServerEventType type(73, "Boot", "gameplay_", 0.0f, GSConnectionType_None, 15);
    GameServerEvent(&type, s64(1)); // no account yet: user 0
    GameServerEvent(&type, s64(2));
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    GameServerEvent(&type, s64(3));
    GameServerEvent(&type, s64(4));
    // Both pairs would fit into one packet with ease, so nothing but the change of user can
    // separate them.
    ASSERT_TRUE(TickUntil([&] { return Groups().size() == 2; }, 0.5, 200));
    const std::vector<std::string> groups = Groups();
    EXPECT_EQ(FakeGameServer::ReadU64(groups[0], 12), 0u);
    EXPECT_EQ(ReadU16(groups[0], 34), 2);
    EXPECT_EQ(FakeGameServer::ReadU64(groups[1], 12), 77u);
    EXPECT_EQ(ReadU16(groups[1], 34), 2);
}

TEST_F(TelemetryQueueTest, WifiOnlyOnAMobileConnectionSendsNothing) {
    // The parameter object has to exist before the configuration arrives, since the setting is
    // read through it.
    GameServerBoolParameter wifiOnly("SQ_wifi_only", 81);
    ASSERT_TRUE(Configure(ConfigText({{"SQ_wifi_only", "True"}})));
    EXPECT_TRUE(telemetry->GetSettings().wifiOnly);
    SetConnectionTypeQuietly(GSConnectionType_Mobile);
    SignedInAndStarted();
    GameServerEventType type(74, "Quiet", "gameplay_", 0.0f, GSConnectionType_None, 15);
    // 20000 bytes pass the send size and the 40 seconds below pass the send timeout, so both
    // reasons to send are met and the connection type alone holds the records back.
    for (int i = 0; i < 20; ++i) Report(type, 1000);
    Run(40.0, 0.5);
    EXPECT_TRUE(Groups().empty());
    // At least 20, not exactly 20, because a changed parameter or state can queue a record of its
    // own.
    EXPECT_GE(telemetry->GetQueuedPacketCount(), 20);
}

// Covers both ends of the range and a value inside it: 100000 is lowered to 65533, 12 and -5 are
// raised to 64, and 4096 passes unchanged.
TEST_F(TelemetryQueueTest, ThePacketSizeIsHeldToWhatOneFrameCarries) {
    GameServerIntParameter packet("SQ_packet_size_b", 82, kGSStandalone, 10240);
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"100000", 65533}, {"12", 64}, {"-5", 64}, {"4096", 4096}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Configure(ConfigText({{"SQ_packet_size_b", c.text}})));
        EXPECT_EQ(telemetry->GetSettings().packetSizeB, c.expected) << c.text;
    }
}

// A rounded setting that is not a number, or lies past the int range,
// keeps the value it had before.
TEST_F(TelemetryQueueTest, ASettingThatIsNoWholeNumberKeepsItsValue) {
    GameServerFloatParameter timeout("SQ_send_timeout_sec", 84, kGSStandalone, 30.0f);
    ASSERT_TRUE(Configure(ConfigText({{"SQ_send_timeout_sec", "44.6"}})));
    // 44.6 rounds to 45. This becomes the value the rejected texts below must leave in place.
    ASSERT_EQ(telemetry->GetSettings().sendTimeoutSec, 45);
    // -3e9 lies below the smallest int, and 2147483648 is one above the largest, so a check that
    // lets the upper bound itself through would fail here.
    for (const char* text : {"nan", "inf", "-inf", "1e30", "-3e9", "2147483648"}) {
        ASSERT_TRUE(Configure(ConfigText({{"SQ_send_timeout_sec", text}})));
        EXPECT_EQ(telemetry->GetSettings().sendTimeoutSec, 45) << text;
    }
    ASSERT_TRUE(Configure(ConfigText({{"SQ_send_timeout_sec", "-2147483000"}})));
    // Floats of this size are 128 apart, and -2147483000 lies nearest to -2147483008. The result
    // still fits an int, so it is taken.
    EXPECT_EQ(telemetry->GetSettings().sendTimeoutSec, -2147483008) << "the nearest float, rounded";
}

// Fills the parts of the file that vary in length: a state's text, a parameter, an open group and
// a queued record. The computed length must match what is really written.
TEST_F(TelemetryQueueTest, SaveToStreamFillsExactlyTheComputedLength) {
    SignedInAndStarted();
    GameServerStrState nick("Nick", 90, "account");
    GameServerIntParameter speed("Speed", 91);
    nick.Set(Qe::String("player"));
    GameServerEventType type(75, "Save", "gameplay_", 0.0f, GSConnectionType_None, 4);
    for (int i = 0; i < 5; ++i) GameServerEvent(&type, s64(i), "text");
    Run(31.0, 0.5); // one group open, unacknowledged
    ASSERT_GT(telemetry->GetGroup().recordCount, 0);
    // Queued while the group is open, so the file has both a group and a waiting record to save.
    GameServerEvent(&type, s64(9));
    const int length = telemetry->GetDataLength();
    RCOReference<WriteBuffer> out(new WriteBuffer(length));
    telemetry->SaveToStream(*out);
    EXPECT_EQ(out->GetPosition(), length);
    // The lock was given back.
    std::thread other([&] { EXPECT_TRUE(telemetry->GetLock().Lock(false)); telemetry->GetLock().Unlock(); });
    // The thread uses the test's objects by reference and must end before they go; destroying a
    // std::thread that is still joinable would also end the program.
    other.join();
}

// Saves one open group and two queued records, wipes what the surviving state and event type
// objects remember, and lets a second service rebuild it from the file.
TEST_F(TelemetryQueueTest, AFreshServiceRestoresTheSavedQueueUsersValuesAndOpenGroup) {
    SignedInAndStarted();
    GameServerEventType normal(76, "Keep", "gameplay_", 0.0f, GSConnectionType_None, 15);
    GameServerEventType urgent(77, "Urgent", "gameplay_", 0.0f, GSConnectionType_None, 3);
    GameServerIntState level("Level", 92, "account");
    level.Set(5);
    GameServerEvent(&normal, s64(1));
    Run(31.0, 0.5); // a group goes out and stays open
    ASSERT_EQ(Groups().size(), 1u);
    const u16 groupRecords = telemetry->GetGroup().recordCount;
    ASSERT_EQ(groupRecords, 2); // the level change and the event
    GameServerEvent(&normal, s64(2));
    GameServerEvent(&urgent, s64(3));
    // Kept to compare with the restored queue, in heap key order: the urgent record of priority 3
    // comes before the normal one of priority 15, though it was queued later.
    const std::vector<std::string> queued = QueuedRecords();
    ASSERT_EQ(queued.size(), 2u);
    telemetry->Save();
    ASSERT_TRUE(CacheFileExists("GameStateCache.dat"));
    const unsigned next = normal.GetNextSequenceNumber();

    // A new run: the old service is gone, a new one starts from the file.
    telemetry->OnExit(); // exiting: the stop writes no file over it
    EndTelemetry();
    telemetry = new GameServerTelemetry(connection.Get(), nullptr);
    // The state and the event types registered with the old service when they were made, so the
    // new one has to be told of them before it reads the file.
    telemetry->RegisterState(&level);
    telemetry->AddEventType(&normal);
    telemetry->AddEventType(&urgent);
    // A saved integer is a kind byte 0 and eight value bytes, nine in all. Reading it sets the
    // state to 0 without queueing a change, so the 5 expected later can come only from the file.
    const std::string zero = Bytes({0}) + U64(0);
    ReadBuffer zeroReader(DataBuffer::Copy(zero.data(), 9));
    level.Read(zeroReader, 4);
    ASSERT_EQ(level.Get(), 0);
    // Empties the table of sequence numbers and has the event type load from it, so the number
    // checked after the start must come from the file.
    GameServerEventType::NextIDMap().Init(32);
    normal.Load();
    ASSERT_TRUE(StartService());
    EXPECT_FALSE(CacheFileExists("GameStateCache.dat")); // deleted once read
    EXPECT_EQ(normal.GetNextSequenceNumber(), next);
    ASSERT_EQ(telemetry->GetQueuedPacketCount(), 2);
    EXPECT_EQ(QueuedRecords(), queued);
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(telemetry->GetQueuedPacket(i).userID, 77u);
    // Heap positions count from 1, and the first holds the record to be sent next: the lower
    // number, 3, goes ahead of 15.
    const GSEventPacket& head = telemetry->GetQueuedPacket(1);
    EXPECT_EQ(head.GetPriority(), 3);
    EXPECT_EQ(telemetry->GetGroup().recordCount, groupRecords);
    EXPECT_EQ(telemetry->GetGroup().userID, 77u);
    Tick(0.1); // the user check switches to the loaded user 77
    EXPECT_EQ(level.Get(), 5);
    // The restored group is resent as it was.
    server->SetTelemetryAck(0);
    ASSERT_TRUE(TickUntil([&] { return Groups().size() >= 2; }, 0.5, 40));
    const std::vector<std::string> groups = Groups();
    // The headers may differ in counter and checksum, so the records behind the 36 bytes and the
    // running number are compared.
    EXPECT_EQ(groups[1].substr(36), groups[0].substr(36));
    EXPECT_EQ(ReadU32(groups[1], 30), ReadU32(groups[0], 30));
}

// In version 3 a packet is stored as priority, length and record, with no user number between them
// as in version 4. The loader therefore gives it to the signed-in user 77.
TEST_F(TelemetryQueueTest, AVersionThreeFileGoesToTheCurrentUser) {
    SignedInAndStarted();
    GameServerIntParameter bonus("Bonus", 93);
    // Type 70, sequence number 4, time 1 and one integer parameter of 9, which makes 24 bytes.
    const std::string record = U16(70) + U32(4) + U64(1) + Bytes({1, 0}) + U64(9);
    // Begins with version 3, 10 records queued and 4 sent, then one event type (70) whose next
    // number is 5, then one packet of priority 7. Further on, parameter 93 has a value of 9 bytes:
    // the kind byte and the number 42.
    const std::string file = Bytes({3}) + U32(10) + U32(4) + U16(1) + U16(70) + U32(5) + U32(1) + Bytes({7}) +
                             U16(static_cast<int>(record.size())) + record + U16(1) + U16(93) + U16(9) +
                             Bytes({0}) + U64(42) + U16(0) + U64(946684800) + U32(0);
    ReadBuffer r(DataBuffer::Copy(file.data(), static_cast<int>(file.size())));
    ASSERT_TRUE(telemetry->LoadFromStream(r));
    EXPECT_EQ(telemetry->GetFileVersion(), 3);
    ASSERT_EQ(telemetry->GetQueuedPacketCount(), 1);
    EXPECT_EQ(telemetry->GetQueuedPacket(1).userID, 77u);
    EXPECT_EQ(telemetry->GetQueuedPacket(1).GetPriority(), 7);
    EXPECT_EQ(QueuedRecords()[0], record);
    EXPECT_EQ(bonus.Peek(), 42);
    EXPECT_EQ(telemetry->GetRecordsQueued(), 10u);
    EXPECT_EQ(telemetry->GetSentRecords(), 4u);
}

// Loads the same saved file cut after each possible length, then 3000 damaged copies of it.
TEST_F(TelemetryQueueTest, AFileCutAnywhereOrMutatedLoadsAsFarAsItIsSound) {
    SignedInAndStarted();
    GameServerStrState nick("Nick", 94, "account");
    GameServerStrCollectionState names("Names", 95, "account");
    nick.Set(Qe::String("someone"));
    names.GetState(3)->Set(Qe::String("three"));
    GameServerEventType type(78, "Cut", "gameplay_", 0.0f, GSConnectionType_None, 15);
    for (int i = 0; i < 4; ++i) GameServerEvent(&type, s64(i), "abc");
    Run(31.0, 0.5);
    GameServerEvent(&type, s64(7));
    const int length = telemetry->GetDataLength();
    RCOReference<WriteBuffer> out(new WriteBuffer(length));
    telemetry->SaveToStream(*out);
    const std::string file = BufferBytes(*out);
    const int packets = telemetry->GetQueuedPacketCount();
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        ReadBuffer r(DataBuffer::Copy(file.data(), static_cast<int>(cut)));
        // A single byte, the version, is enough for a load to succeed; an empty file fails. The
        // packet count stays within the saved number over all these loads, so a load replaces the
        // queue and does not add to it.
        EXPECT_EQ(telemetry->LoadFromStream(r), cut > 0);
        EXPECT_LE(telemetry->GetQueuedPacketCount(), packets);
    }
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), packets);
    EXPECT_GT(telemetry->GetGroup().recordCount, 0);
    // The fixed seed repeats the same damage in each run, so a failing round can be reproduced.
    Random64 random(1217);
    for (int round = 0; round < 3000; ++round) {
        std::string bad = file;
        const int edits = 1 + static_cast<int>(random.GetNext() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random.GetNext() % bad.size();
            // About a third of the edits write 0xFF, which turns length and count fields into very
            // large values far more often than random bytes would.
            bad[at] = static_cast<char>(random.GetNext() % 3 == 0 ? 0xFF : random.GetNext());
        }
        // The cut comes after the edits because it may leave nothing, and choosing a position
        // modulo a size of 0 would be a division by zero.
        if (random.GetNext() % 4 == 0) bad.resize(random.GetNext() % bad.size());
        ReadBuffer r(DataBuffer::Copy(bad.data(), static_cast<int>(bad.size())));
        telemetry->LoadFromStream(r);
        for (int i = 1; i <= telemetry->GetQueuedPacketCount(); ++i)
            ASSERT_LE(telemetry->GetQueuedPacket(i).buffer->GetLength(), telemetry->GetMaxRecordSize());
        // Whatever the damage, a restored record stays within the record limit and the group
        // within the packet limit, as the sending code relies on them.
        ASSERT_LE(telemetry->GetGroup().size, GameServerTelemetry::kMaxPacketSize);
    }
}

TEST_F(TelemetryQueueTest, ASavedRecordNoGroupCanCarryIsDropped) {
    const std::string good = U16(70) + U32(1) + U64(1) + Bytes({0});
    // One byte too long: a packet of 10240 less the 36-byte header holds 10204, and this record
    // has 10205. The good record behind it shows that the loader skips the long one by its full
    // length and stays in step.
    const std::string huge(10240 - 36 + 1, 'h');
    const std::string file = Bytes({4}) + U32(0) + U32(0) + U16(0) + U32(2) + Bytes({15}) + U64(0) +
                             U16(static_cast<int>(huge.size())) + huge + Bytes({15}) + U64(0) +
                             U16(static_cast<int>(good.size())) + good + Bytes({0});
    ReadBuffer r(DataBuffer::Copy(file.data(), static_cast<int>(file.size())));
    ASSERT_TRUE(telemetry->LoadFromStream(r));
    ASSERT_EQ(telemetry->GetQueuedPacketCount(), 1);
    EXPECT_EQ(QueuedRecords()[0], good);
}

// Step 7 lies outside the steps of both the start and the stop, so the two calls must each end in
// a fatal error.
TEST_F(TelemetryQueueTest, StartAndStopStepsOutsideTheirRangeAreFatal) {
    telemetry->SetStartStep(7);
    EXPECT_FATAL(telemetry->OnStart(0.0));
    EXPECT_FATAL(telemetry->OnStop(0.0));
    // Set back before TearDown shuts the service down, which would otherwise meet the bad step
    // again.
    telemetry->SetStartStep(0);
}

// The record fits when it is queued, but not after the limit drops: 1024 less the 36 header bytes
// leaves 988, and it has 2000. It must make way for the records that fit.
TEST_F(TelemetryQueueTest, ARecordQueuedBeforeThePacketSizeShrankIsDroppedNotStuck) {
    GameServerIntParameter packet("SQ_packet_size_b", 83, kGSStandalone, 10240);
    SignedInAndStarted();
    server->SetTelemetryAck(0);
    GameServerEventType type(80, "Wide", "gameplay_", 0.0f, GSConnectionType_None, 15);
    Report(type, 2000, 'w');
    ASSERT_TRUE(Configure(ConfigText({{"SQ_packet_size_b", "1024"}})));
    GameServerEvent(&type, s64(1));
    GameServerEvent(&type, s64(2));
    ASSERT_TRUE(TickUntil([&] { return !Groups().empty(); }, 0.5, 100));
    const std::string g = Groups()[0];
    EXPECT_EQ(ReadU16(g, 34), 3); // the ParamChanged record and the two small ones
    EXPECT_EQ(g.find("www"), std::string::npos);
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 0);
}

// The group's check value covers exactly the bytes behind itself: from the
// title number (byte 9 of the group) to the last record byte, wherever the
// group starts in the buffer. The expected value comes from OpenSSL's MD5,
// folded as the format says: the digest's two halves read as little-endian
// 64-bit numbers and added.
TEST(TelemetryGroup, TheChecksumCoversTheBytesFromTheTitleNumberToTheEnd) {
    // recordCount is the number written into the header, while count is the number of buffers held
    // in records. Built by hand, the group needs both set to 2.
    GSEventGroup group;
    group.titleNumber = 700;
    group.userID = 77;
    group.deviceID = 0x0102030405060708ull;
    group.platform = 5;
    group.connectionType = 4;
    group.runningNumber = 9;
    group.recordCount = 2;
    for (const char* text : {"first record", "second"}) {
        group.records[group.count] = new WriteBuffer(0);
        group.records[group.count]->WriteText(text);
        ++group.count;
    }
    auto folded = [](const std::string& bytes) {
        unsigned char digest[16];
        unsigned int n = 0;
        // EXPECT and not ASSERT, because the lambda returns a value and a failing ASSERT returns
        // without one.
        EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr), 1);
        u64 first = 0, second = 0;
        // Runs from the highest byte down, so digest[0] ends up lowest: bytes 01 02 00 ... give
        // 0x0201. The sum wraps at 64 bits.
        for (int i = 7; i >= 0; --i) {
            first = first << 8 | digest[i];
            second = second << 8 | digest[8 + i];
        }
        return first + second;
    };
    // With five bytes in front, a checksum counted from the start of the buffer instead of the
    // group would come out wrong.
    for (int start : {0, 5}) {
        SCOPED_TRACE(start);
        RCOReference<WriteBuffer> out(new WriteBuffer(0));
        for (int i = 0; i < start; ++i) out->WriteUInt8(0xEE);
        group.Write(*out);
        const std::string all(out->GetData(), static_cast<size_t>(out->GetLength()));
        EXPECT_EQ(all.substr(0, static_cast<size_t>(start)), std::string(static_cast<size_t>(start), '\xEE'));
        const std::string g = all.substr(static_cast<size_t>(start));
        // "first record" has 12 bytes and "second" has 6, so with the header the group takes 54.
        ASSERT_EQ(g.size(), static_cast<size_t>(GSEventGroup::kHeaderSize) + 12 + 6);
        EXPECT_EQ(g[0], GSEventGroup::kFormatVersion);
        EXPECT_EQ(ReadU16(g, 9), 700);
        EXPECT_EQ(g.substr(36), "first recordsecond");
        EXPECT_EQ(FakeGameServer::ReadU64(g, 1), folded(g.substr(9)));
    }
    group.Empty();
}

} }  // namespace QE_TEST_FILE_SCOPE
