// Server bytes are hostile: random and mutated payloads on every channel id,
// in every login step and transaction step, must never make a reader go
// outside the bytes it holds (the build runs under ASan and UBSan).
#include "GameServerFixture.h"

#include "Process/PlatformLib/GameServerTime.h"

#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace GameServerTest;

namespace {

// A transaction whose only result is a running sum. It is driven by hand, so what matters is that
// its reads follow whatever length a payload really has.
class BodyTransaction : public GameServerTransaction {
public:
    explicit BodyTransaction(GameServerTransactionManager* manager) : GameServerTransaction(manager, "Body", 0, true) {}
    RCOReference<WriteBuffer> CreateRequest() override { return CreateSendBuffer(kGSTransactionRequest, 'P', 0); }
    void ProcessResult(ReadBuffer& result) override {
        // What a subclass does: bounded reads of its body.
        while (result.GetRemaining() >= 8) sum += result.ReadUInt64();
        // Up to seven bytes are left here, and the string's own length byte may claim more than
        // remain: 05 61 claims five and has one.
        if (result.GetRemaining() > 0) sum += result.ReadQeString1L().length();
    }
    u64 sum = 0;
};

// Takes what arrives on 'M' and adds up the bytes handed to it, which the last check of the test
// relies on.
struct Sink : GameServerChannel {
    explicit Sink(GameServerConnection* c) : GameServerChannel(c, 'M', "Sink") {}
    void OnDataReceived(ReadBuffer& reply) override { bytes += reply.GetRemaining(); }
    long long bytes = 0;
};

using GameServerInputTest = GameServerFixture;

} // namespace

TEST_F(GameServerInputTest, RandomPayloadsOnEveryChannelInEveryStepFindNothing) {
    // The seed is fixed, so a failing round can be run again with the same payloads. Adding or
    // removing a call to random() changes all payloads after it.
    std::mt19937 random(20261217);
    auto byte = [&] { return static_cast<char>(random() & 0xFF); };
    auto bytes = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += byte();
        return s;
    };
    // Well-formed answers, to be mutated: they reach deeper than noise.
    const std::vector<std::string> templates = {
        std::string("U") + '\0',
        std::string("U") + '\x40' + FakeGameServer::U64(1) + FakeGameServer::Str1L("key"),
        std::string("U") + '\0' + FakeGameServer::Str1L("name"),
        std::string("T") + '\0' + FakeGameServer::U64(1) + FakeGameServer::U64(1),
        std::string("T") + '\0' + FakeGameServer::U64(2) + FakeGameServer::U64(1) + '\0',
        std::string("T") + '\1' + FakeGameServer::U64(1) + FakeGameServer::U64(1) + '\0' + FakeGameServer::U64(9),
        std::string("T") + '\1' + FakeGameServer::U64(2) + FakeGameServer::U64(1) + '\5',
        FakeGameServer::TimeAnswer(2030, 6, 15, 12, 30, 45, 500),
        std::string("M") + "telemetry",
    };
    const char channels[] = {'U', 'T', 'D', 'M'};

    RCOReference<GameServerTransactionManager> manager = new GameServerTransactionManager(connection.Get());
    RCOReference<GameServerTime> time = new GameServerTime(connection.Get());
    Sink sink(connection.Get());
    RCOReference<Process> gate = new Process("gate", false); // never runs: holds the login processes

    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // One login process of each kind in turn owns 'U'.
        RCOReference<Process> login;
        GameServerSigninProcess* signin = nullptr;
        switch (round % 3) {
        case 0: login = new GameServerSetTitleIDProcess(connection.Get(), "PB"); break;
        case 1:
            login = new GameServerRegisterProcess(connection.Get(), Qe::String("Ann"), Qe::String("PB"), 1,
                                                  Qe::String("u"), Qe::String("pw"), Qe::String("{}"), false);
            break;
        default:
            // Kept in a typed pointer as well, because the name bound is checked after each
            // payload. In the other two kinds of round it stays null and the check is skipped.
            signin = new GameServerSigninProcess(connection.Get(), "PB", Qe::String("Alpha"), 1, Qe::String("k"),
                                                 "Ann", 700, 7, false);
            login = signin;
        }
        login->DependsOn(gate.Get());
        login->ProcessState(0.0);
        // Transactions in every step, with ids and keys a payload may hit.
        std::vector<RCOReference<BodyTransaction>> transactions;
        // The ids run 0, 1, 2 and repeat, all with key 1. The templates use ids 1 and 2 with key
        // 1, so even an unmutated one can find a transaction here.
        for (int step = GameServerTransaction::TxIdle; step <= GameServerTransaction::TxDone; ++step) {
            RCOReference<BodyTransaction> t = new BodyTransaction(manager.Get());
            t->Unregister();
            t->SetStep(step);
            t->SetIDAndKey(static_cast<u64>(step % 3), 1);
            manager->AddTransaction(t.Get());
            transactions.push_back(t);
        }
        // Indexing by step works because the loop above pushed one transaction per step in order;
        // it needs TxIdle to be 0.
        manager->SetCurrent(transactions[GameServerTransaction::TxAwaitStart].Get());
        time->Reset();
        time->SetSyncState(2);

        for (int i = 0; i < 25; ++i) {
            std::string payload;
            if (random() % 2) {
                payload = templates[random() % templates.size()];
                const int flips = static_cast<int>(random() % 4);
                for (int f = 0; f < flips && !payload.empty(); ++f) payload[random() % payload.size()] = byte();
                // The new size is below the old one, so a cut loses at least one byte and may
                // leave nothing.
                if (random() % 3 == 0 && !payload.empty()) payload.resize(random() % payload.size());
                if (random() % 4 == 0) payload += bytes(static_cast<int>(random() % 12));
            } else {
                // Four times in five the first byte is a known channel id; otherwise it is any
                // byte, which also tries ids that nobody owns. Up to 39 bytes of noise follow.
                payload = std::string(1, random() % 5 ? channels[random() % 4] : byte()) +
                          bytes(static_cast<int>(random() % 40));
            }
            ReadBuffer reader;
            // An empty payload leaves the reader without a buffer, and that case goes through the
            // dispatch too.
            if (!payload.empty()) reader.Set(DataBuffer::Copy(payload.data(), static_cast<int>(payload.size())));
            connection->HandleReceivedData(nullptr, reader);
            // State 3 would otherwise last for the rest of the round. It goes back to 2 while
            // there are fewer than five samples, and to 0 once there are five.
            if (time->GetSyncState() == 3) time->SetSyncState(time->GetSampleCount() < 5 ? 2 : 0);
            ASSERT_LE(time->GetSampleCount(), 5);
            if (signin) {
                ASSERT_LE(signin->GetUserName().length(), GameServerSigninProcess::kUserNameCapacity);
            }
        }
        // The round's transactions and its login process are let go before the next round builds
        // its own on the same manager and connection.
        for (auto& t : transactions) manager->FinishGameServerTransaction(RCOReference<GameServerTransaction>(t.Get()));
        manager->SetCurrent(nullptr);
        login->Unregister();
    }
    // Without this the test could pass with no payload ever reaching a channel.
    EXPECT_GT(sink.bytes, 0);

    // The time process is wound down while the connection still exists, with at most 100 ticks of
    // 10 ms for it to leave the manager.
    time->Shutdown();
    for (int i = 0; i < 100 && gProcessManager.IsRegistered(time.Get()); ++i) Tick(0.01);
    time->Shutdown_AtExit();
    time.Clear();
    End(manager);
}

} }  // namespace QE_TEST_FILE_SCOPE
