// States, parameters, event types and the record intake.
#include "TelemetryFixture.h"

#include "Process/PlatformLib/PriorityQueue.h"
#include "support/FatalTrap.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TelemetryTest;

namespace {

// Builds the expected bytes of a record from its parts, so the tests compare whole records and not
// single fields.
class TelemetryDataTest : public TelemetryFixture {
protected:
    // The record's header: type id, sequence number, stamp, value count.
    static std::string Header(int type, unsigned sequence, s64 stamp, int count) {
        // 2 + 4 + 8 + 1 = 15 bytes. Several tests rely on these offsets: the sequence number
        // starts at byte 2, the stamp at 6 and the value count at 14.
        return U16(type) + U32(sequence) + U64(static_cast<unsigned long long>(stamp)) + Bytes({count});
    }
    s64 Stamp() const { return telemetry->GetTimeStamp(); }
    // A tag byte of 0 and eight value bytes, so an integer takes 9 bytes in a record.
    static std::string Int(long long v) { return Bytes({0}) + U64(static_cast<unsigned long long>(v)); }
};

// One list takes the entries of four different events, so their order relative to each other can
// be compared. The telemetry pointer must be set before a value change arrives, because Value
// reads the queue count through it.
struct OrderLog {
    std::vector<std::string> entries;
    GameServerTelemetry* telemetry = nullptr;
    void Config(const s64&, const s64&) { entries.push_back("config"); }
    void Value(const s64& previous, const s64& current) {
        entries.push_back("value " + std::to_string(previous) + ">" + std::to_string(current) + " queued " +
                          std::to_string(telemetry->GetQueuedPacketCount()));
    }
    void Text(Qe::PureString, Qe::PureString text) { entries.push_back("text " + Str(text)); }
    void Changed(Qe::PureString name, GameServerParameterBase*) { entries.push_back("changed " + Str(name)); }
};

} // namespace

TEST_F(TelemetryDataTest, StringStateChangeWritesTheRecordBytes) {
    GameServerStrState state("Nick", 300, "account", kGSStandalone, 0, 999999, Qe::String("a"));
    GameServerStrCollectionState sysid("Names", 301, "account");
    // Read before the first change, since state changes share one event type and its counter may
    // already have advanced. The second record must then carry first + 1.
    const u32 first = GameServerStateChangedEvent::GetType()->GetNextSequenceNumber();
    const s64 stamp = Stamp();
    state.Set(Qe::String("bc"));
    sysid.GetState(2)->Set(Qe::String("bc"));
    const std::vector<std::string> records = QueuedRecords();
    ASSERT_EQ(records.size(), 2u);
    // Three values: the state's id, the old text and the new one. A text is tag 4, a two-byte
    // length and its characters, so the size is 15 + 9 + 4 + 5 = 33.
    const std::string standalone =
        Header(1, first, stamp, 3) + Int(300) + Bytes({4, 0, 1, 'a'}) + Bytes({4, 0, 2, 'b', 'c'});
    EXPECT_EQ(standalone.size(), 33u);
    EXPECT_EQ(records[0], standalone);
    // A member of a collection also writes its index, here 2, after the id, which makes four
    // values. It had no value before, so its old text has length 0.
    EXPECT_EQ(records[1], Header(1, first + 1, stamp, 4) + Int(301) + Int(2) + Bytes({4, 0, 0}) +
                              Bytes({4, 0, 2, 'b', 'c'}));
    // Setting the same value again reports nothing.
    state.Set(Qe::String("bc"));
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 2);
    // Setting an equal value queues nothing but still moves the previous value on, from "a" to
    // "bc".
    EXPECT_EQ(state.GetPrevious(), Qe::String("bc"));
}

TEST_F(TelemetryDataTest, EventParametersEncodeAsTypedValues) {
    GameServerEventType type(50, "Shot", "gameplay_", 0.0f, GSConnectionType_None, 15);
    GameServerBoolState flag("Flag", 7, "account");
    const s64 stamp = Stamp();
    const int before = telemetry->GetAvailableEventData();
    flag.Set(true);
    telemetry->CreateEvent("Shot", "abc", s64(-2), 1.5f, false, &flag);
    const std::vector<std::string> records = QueuedRecords();
    ASSERT_EQ(records.size(), 2u);
    // Skipping 14 bytes leaves the value count and the values: the id 7, then the old false and
    // the new true, each behind tag 3.
    EXPECT_EQ(records[0].substr(14), Bytes({3}) + Int(7) + Bytes({3, 0, 3, 1}));
    // The float is expected in the byte order of this machine's memory, so its bytes are copied
    // and not written out.
    float f = 1.5f;
    std::string floatBytes(reinterpret_cast<const char*>(&f), 4);
    // Five arguments give seven values, because the state passed last expands into its id, old
    // value and new value.
    const std::string expected = Header(50, 0, stamp, 7) + Bytes({4, 0, 3, 'a', 'b', 'c'}) + Int(-2) +
                                 Bytes({1}) + floatBytes + Bytes({3, 0}) + Int(7) + Bytes({3, 1, 3, 1});
    EXPECT_EQ(records[1], expected);
    // The state change takes 15 + 9 + 4 = 28 bytes and the event 50, so the total grows by 78.
    EXPECT_EQ(telemetry->GetAvailableEventData() - before, 28 + static_cast<int>(expected.size()));
    // An unknown name reports nothing.
    telemetry->CreateEvent("NoSuchEvent", s64(1));
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 2);
}

TEST_F(TelemetryDataTest, ADisabledGroupUsesNoSequenceNumber) {
    // The switch's name is the event's group, "ui_", between "Group_" and "_enabled", which
    // explains the double underscore. Without configuration it is off.
    GameServerBoolParameter enabled("Group_ui__enabled", 90);
    GameServerEventType ui(60, "Tap", "ui_", 0.0f, GSConnectionType_None, 15);
    GameServerEvent(&ui, s64(1));
    // Reading the next number does not use it up. It stays at 0 because the event is dropped
    // before a number is drawn.
    EXPECT_EQ(ui.GetNextSequenceNumber(), 0u);
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 0);
    ASSERT_TRUE(Configure(ConfigText({{"Group_ui__enabled", "yes"}})));
    // Taken after Configure, because the changed parameter queues a record of its own.
    const int queued = telemetry->GetQueuedPacketCount(); // the ParamChanged record
    GameServerEvent(&ui, s64(1));
    EXPECT_EQ(ui.GetNextSequenceNumber(), 1u);
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), queued + 1);
}

TEST_F(TelemetryDataTest, AGroupSwitchRegisteredLaterIsFound) {
    GameServerEventType ui(69, "Swipe", "ui_", 0.0f, GSConnectionType_None, 15);
    GameServerEvent(&ui, s64(1)); // no switch yet: enabled
    EXPECT_EQ(ui.GetNextSequenceNumber(), 1u);
    // Adding the switch turns the group off, as its default is false. The lookup made for the
    // first event found nothing, and that result must not stick.
    GameServerBoolParameter enabled("Group_ui__enabled", 91);
    GameServerEvent(&ui, s64(2));
    EXPECT_EQ(ui.GetNextSequenceNumber(), 1u);
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 1);
}

TEST_F(TelemetryDataTest, PrioritiesLeaveLowestFirstAndInQueuingOrder) {
    GameServerEventType normal(61, "A", "gameplay_", 0.0f, GSConnectionType_None, 15);
    // The last argument is the priority, and a smaller one leaves first: 3 overtakes 15 although
    // its event came second.
    GameServerEventType urgent(62, "B", "gameplay_", 0.0f, GSConnectionType_None, 3);
    GameServerEvent(&normal, s64(1));
    GameServerEvent(&urgent, s64(2));
    GameServerEvent(&normal, s64(3));
    const std::vector<std::string> records = QueuedRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(ReadU16(records[0], 0), 62);
    // An integer's low byte comes last in the record, so back() reads small values directly. The
    // two events of equal priority keep their order, 1 before 3.
    EXPECT_EQ(records[1].back(), 1);
    EXPECT_EQ(records[2].back(), 3);
    // Three records but two priorities in use, so two queues.
    EXPECT_EQ(telemetry->GetQueueCount(), 2);
}

TEST(PriorityQueue, PopsInKeyOrderWhateverThePushOrder) {
    PriorityQueueBase<int> heap;
    Random64 random;
    random.Seed(99);
    std::vector<int> pushed;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 200; ++i) {
            // Just 50 different values for 200 pushes, so duplicates are plentiful and ties get
            // exercised.
            const int v = static_cast<int>(random.GetNext() % 50);
            heap.Push(v);
            pushed.push_back(v);
        }
        // The sorted vector is the model. It includes what earlier rounds left behind, so new
        // values are merged with 100 and then 200 old ones.
        std::sort(pushed.begin(), pushed.end());
        // Popping half makes the heap shrink and grow in turn, and 300 values remain after the
        // third round.
        for (int i = 0; i < 100; ++i) {
            int v = -1;
            ASSERT_TRUE(heap.Pop(v));
            EXPECT_EQ(v, pushed[static_cast<size_t>(i)]);
        }
        pushed.erase(pushed.begin(), pushed.begin() + 100);
    }
    int v = 0;
    while (heap.Pop(v)) {
    }
    // On an empty heap Pop returns false and Peek returns null.
    EXPECT_FALSE(heap.Pop(v));
    EXPECT_EQ(heap.Peek(), nullptr);
}

TEST_F(TelemetryDataTest, ASecondEventWithinTheIntervalIsQueuedLaterWithItsFirstNumberAndStamp) {
    GameServerEventType type(63, "Bump", "gameplay_", 0.1f, GSConnectionType_None, 15);
    GameServerEvent(&type, s64(1));
    // 20 ms is inside the interval of 0.1 seconds, so the second event has to be held back by its
    // type.
    gClockMicroseconds += 20000;
    // The stamp of the moment the second event is raised. It must survive the delay, although the
    // record is queued 200 ms later.
    const s64 stamp = Stamp();
    GameServerEvent(&type, s64(2));
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 1);
    EXPECT_GT(type.GetDelayedSize(), 0);
    telemetry->CheckDelayedEvents(false); // still within the interval
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 1);
    gClockMicroseconds += 200000;
    telemetry->CheckDelayedEvents(false);
    const std::vector<std::string> records = QueuedRecords();
    ASSERT_EQ(records.size(), 2u);
    // The number 1 was drawn when the event was raised, not when it left the delay buffer.
    EXPECT_EQ(ReadU32(records[1], 2), 1u);
    EXPECT_EQ(records[1].substr(6, 8), U64(static_cast<unsigned long long>(stamp)));
    // Shows that the clock has moved on, so the equal stamps above are not a coincidence.
    EXPECT_NE(Stamp(), stamp);
    EXPECT_EQ(type.GetDelayedSize(), 0);
}

TEST_F(TelemetryDataTest, AClockSetBackDoesNotHoldEvents) {
    GameServerEventType type(79, "Back", "gameplay_", 0.1f, GSConnectionType_None, 15);
    gClockMicroseconds += 3600LL * 1000000;
    GameServerEvent(&type, s64(1));
    // Half an hour back puts the last event in the future. A plain comparison of elapsed time with
    // the interval would then hold events for that half hour.
    gClockMicroseconds -= 1800LL * 1000000;
    GameServerEvent(&type, s64(2));
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 2);
    EXPECT_EQ(type.GetDelayedSize(), 0);
}

TEST_F(TelemetryDataTest, WhileTheQueueIsFullOnlyTheLastEventSurvives) {
    GameServerIntParameter limit("SQ_max_queue_size_kb", 80, kGSStandalone, 1024);
    // Lowers the limit from the default of 1024 to 1 KB, so a single record with 1100 characters
    // is enough to fill the queue.
    ASSERT_TRUE(Configure(ConfigText({{"SQ_max_queue_size_kb", "1"}})));
    EXPECT_EQ(telemetry->GetSettings().maxQueueSizeKB, 1);
    GameServerEventType big(64, "Big", "gameplay_", 0.0f, GSConnectionType_None, 15);
    const std::string filler(1100, 'x');
    GameServerEvent(&big, Qe::PureString(filler.data(), static_cast<s32>(filler.size())));
    const int queued = telemetry->GetQueuedPacketCount();
    GameServerEventType small(65, "Small", "gameplay_", 0.0f, GSConnectionType_None, 15);
    // Each event draws a number and replaces the one held before it. Numbers 0 and 1 are therefore
    // lost, and the held record has number 2 and value 3.
    for (int i = 1; i <= 3; ++i) GameServerEvent(&small, s64(i));
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), queued);
    EXPECT_EQ(small.GetNextSequenceNumber(), 3u);
    // 15 header bytes and one integer of 9, so a single record is held and not three.
    ASSERT_EQ(small.GetDelayedSize(), 15 + 9);
    const std::string delayed(small.GetDelayedData(), 24);
    EXPECT_EQ(ReadU32(delayed, 2), 2u);
    EXPECT_EQ(delayed.back(), 3);
}

TEST_F(TelemetryDataTest, ARecordNoGroupCanCarryIsRefusedAtIntake) {
    GameServerEventType type(66, "Huge", "gameplay_", 0.0f, GSConnectionType_None, 15);
    // The 15 are the record header and the 3 the text's tag and length. A record may thus have
    // 10240 - 36 = 10204 bytes and its text 10186; this one has 10187.
    const std::string text(10240 - 36 - 15 - 3 + 1, 'y'); // one byte too long
    GameServerEvent(&type, Qe::PureString(text.data(), static_cast<s32>(text.size())));
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 0);
    // The size is checked before a number is drawn, so a refused record leaves no gap in the
    // sequence.
    EXPECT_EQ(type.GetNextSequenceNumber(), 0u);
    GameServerEvent(&type, Qe::PureString(text.data(), static_cast<s32>(text.size() - 1)));
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), 1);
}

TEST_F(TelemetryDataTest, AvailableDataFallsOnlyWhenGarbageCollectionReclaimsUnheldRecords) {
    GameServerEventType type(67, "Tick", "gameplay_", 0.0f, GSConnectionType_None, 15);
    GameServerEvent(&type, s64(1));
    GameServerEvent(&type, s64(2));
    // Two records of 15 + 9 bytes. The collection that follows must leave the total alone, because
    // the queue still holds both.
    EXPECT_EQ(telemetry->GetAvailableEventData(), 48);
    telemetry->CollectEventGarbage(); // both still queued
    EXPECT_EQ(telemetry->GetAvailableEventData(), 48);
}

TEST_F(TelemetryDataTest, RegistryLooksUpByNameAndKind) {
    GameServerIntParameter first("Speed", 10);
    // Registering a name twice is allowed, and the later object is the one found.
    GameServerIntParameter second("Speed", 11);
    GameServerStrCollectionState names("SYSID", 12, "account");
    GameServerStrState single("Single", 13, "account");
    EXPECT_EQ(telemetry->GetParameter("Speed"), &second);
    EXPECT_EQ(telemetry->GetIntParameter("Speed"), &second);
    // A lookup for one kind returns null when the name belongs to another kind, so callers never
    // get an object of the wrong type.
    EXPECT_EQ(telemetry->GetBoolParameter("Speed"), nullptr);
    EXPECT_EQ(telemetry->GetStrCollectionState("SYSID"), &names);
    EXPECT_EQ(telemetry->GetStrCollectionState("Single"), nullptr);
    EXPECT_EQ(telemetry->GetState("Nothing"), nullptr);
    EXPECT_EQ(Str(single.ToString()), "State[Name='Single', Value=]");
    EXPECT_EQ(Str(names.GetState(4)->ToString()), "State[Name='SYSID', Dim=4, Value=]");
}

TEST_F(TelemetryDataTest, CollectionsRefuseValueAccess) {
    GameServerStrCollectionState names("Names", 20, "account");
    RCOReference<WriteBuffer> out(new WriteBuffer(64));
    // A collection has no value of its own; values belong to the members reached through GetState.
    // Using it like a single state is fatal and not quietly ignored.
    EXPECT_FATAL(names.Set(Qe::String("x")));
    EXPECT_FATAL(names.Get());
    EXPECT_FATAL(names.EventWrite(*out));
}

TEST_F(TelemetryDataTest, CollectionsRoundTripTheirMembersAndReadOnlyWhatIsThere) {
    GameServerStrCollectionState names("Names", 21, "account");
    names.GetState(1)->Set(Qe::String("one"));
    // An index may be negative and must come back with its sign.
    names.GetState(-5)->Set(Qe::String("minus"));
    RCOReference<WriteBuffer> out(new WriteBuffer(64));
    names.Write(*out);
    // The announced size has to match what Write produces: 2 bytes of count, then 4 + 3 + 3 for
    // "one" and 4 + 3 + 5 for "minus", 24 in all.
    EXPECT_EQ(out->GetPosition(), names.GetDataSize());
    // Only the part up to the write position counts; the rest of the 64-byte buffer was never
    // written.
    const std::string bytes = BufferBytes(*out).substr(0, static_cast<size_t>(out->GetPosition()));
    GameServerStrCollectionState copy("Copy", 22, "account");
    ReadBuffer r(DataBuffer::Copy(bytes.data(), static_cast<int>(bytes.size())));
    const int queued = telemetry->GetQueuedPacketCount();
    copy.Read(r, 4);
    EXPECT_EQ(telemetry->GetQueuedPacketCount(), queued); // nothing reported
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetState(-5)->Get(), Qe::String("minus"));
    // Reading sets the previous value as well as the current one, so loading does not look like a
    // change.
    EXPECT_EQ(copy.GetState(-5)->GetPrevious(), Qe::String("minus"));
    // A count of 65535 over a few bytes reads what is there.
    const std::string lying = U16(65535) + U32(3) + Bytes({4, 0, 1, 'z'});
    ReadBuffer l(DataBuffer::Copy(lying.data(), static_cast<int>(lying.size())));
    copy.Read(l, 4);
    // One member and not three: reading replaces what the collection held before.
    ASSERT_EQ(copy.GetCount(), 1);
    EXPECT_EQ(copy.GetState(3)->Get(), Qe::String("z"));
}

TEST_F(TelemetryDataTest, ParametersParseTheirConfigurationText) {
    // Each text goes to a bool and an int parameter alike. A nonzero number such as 2 or -17 means
    // true, words are matched without regard to case, and "maybe" leaves the bool as it was. Text
    // that is no number gives 0, not the default of 5.
    struct Case {
        const char* text;
        bool boolBefore;
        bool boolAfter;
        long long intAfter;
    } cases[] = {
        {"yes", false, true, 0}, {"2", false, true, 2},    {"0", true, false, 0},
        {"maybe", true, true, 0}, {"FALSE", true, false, 0}, {"-17", false, true, -17},
    };
    GameServerBoolParameter flag("Flag", 30);
    GameServerIntParameter number("Number", 31, kGSStandalone, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Through a neutral text first, so every case is a change of text.
        ASSERT_TRUE(Configure(ConfigText({{"Flag", c.boolBefore ? "true" : "false"}, {"Number", "5"}})));
        flag.Get();
        number.Get();
        // Stops here if the starting value is wrong, since "maybe" can only be judged against a
        // known one.
        ASSERT_EQ(flag.Peek(), c.boolBefore);
        ASSERT_TRUE(Configure(ConfigText({{"Flag", c.text}, {"Number", c.text}})));
        EXPECT_EQ(flag.Get(), c.boolAfter);
        EXPECT_EQ(number.Get(), c.intAfter);
    }
}

TEST_F(TelemetryDataTest, AConfigurationChangeRaisesItsEventsInOrder) {
    GameServerIntParameter number("Number", 40, kGSStandalone, 1);
    OrderLog log;
    log.telemetry = telemetry.Get();
    number.configChanged.Register<OrderLog, &OrderLog::Config>(&log);
    number.valueChanged.Register<OrderLog, &OrderLog::Value>(&log);
    telemetry->configTextChanged.Register<OrderLog, &OrderLog::Text>(&log);
    telemetry->parameterChanged.Register<OrderLog, &OrderLog::Changed>(&log);
    ASSERT_TRUE(Configure(ConfigText({{"Number", "7"}})));
    // "queued 1" shows that the ParamChanged record is already in the queue when the value
    // handlers run. The general parameterChanged event comes last.
    const std::vector<std::string> expected = {"config", "text 7", "value 1>7 queued 1", "changed Number"};
    EXPECT_EQ(log.entries, expected);
    const std::vector<std::string> records = QueuedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(ReadU16(records[0], 0), 2); // ParamChanged
    // The same text again changes nothing.
    log.entries.clear();
    ASSERT_TRUE(Configure(ConfigText({{"Number", "7"}})));
    EXPECT_TRUE(log.entries.empty());
    // A handler added after a configured change hears the change at once.
    OrderLog late;
    late.telemetry = telemetry.Get();
    number.valueChanged.Register<OrderLog, &OrderLog::Value>(&late);
    ASSERT_EQ(late.entries.size(), 1u);
    // Compares the first nine characters only, which leaves out the queue count.
    EXPECT_EQ(late.entries[0].substr(0, 9), "value 1>7");
}

TEST_F(TelemetryDataTest, SequenceNumbersContinueThroughTheSavedMap) {
    // The saved ids live for the process: an earlier case's ids are dropped.
    GameServerEventType::NextIDMap().Init(32);
    GameServerEventType type(68, "Count", "gameplay_", 0.0f, GSConnectionType_None, 15);
    for (int i = 0; i < 5; ++i) GameServerEvent(&type, s64(i));
    // Five events used the numbers 0 to 4, so 5 is stored. Save writes the shared map and not the
    // types themselves, so this step must come first.
    type.SaveNextID();
    RCOReference<WriteBuffer> out(new WriteBuffer(1024));
    GameServerEventType::Save(*out);
    const std::string saved = BufferBytes(*out).substr(0, static_cast<size_t>(out->GetPosition()));
    // Empties the map to imitate a new start. Loading then finds no entry and puts the counter
    // back to 0, which proves that the 5 further down comes from the saved bytes.
    GameServerEventType::NextIDMap().Init(32);
    type.Load();
    EXPECT_EQ(type.GetNextSequenceNumber(), 0u);
    ReadBuffer r(DataBuffer::Copy(saved.data(), static_cast<int>(saved.size())));
    // Fills the shared map only. The type takes its number over in the call after it, so the two
    // loads must run in this order.
    GameServerEventType::Load(r);
    type.Load();
    EXPECT_EQ(type.GetNextSequenceNumber(), 5u);
}

} }  // namespace QE_TEST_FILE_SCOPE
