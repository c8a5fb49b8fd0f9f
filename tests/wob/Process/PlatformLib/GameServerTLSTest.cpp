// The whole way over loopback TLS, verified against the test CA: login,
// a transaction, the server time and a reconnect after the server hangs up.
#include "GameServerFixture.h"

#include "Process/PlatformLib/GameServerTime.h"
#include "Process/PlatformLib/PlatformLog.h"
#include "qe/Log.h"

#include <mutex>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace GameServerTest;

namespace {

// Smallest useful transaction: it sends two bytes to service 'P' and counts how often a result
// comes back, so a test can tell one successful exchange from none or several.
class EchoTransaction : public GameServerTransaction {
public:
    explicit EchoTransaction(GameServerTransactionManager* manager) : GameServerTransaction(manager, "Echo", 0, true) {}
    RCOReference<WriteBuffer> CreateRequest() override {
        RCOReference<WriteBuffer> request = CreateSendBuffer(kGSTransactionRequest, 'P', 2);
        request->WriteText("hi");
        return request;
    }
    void ProcessResult(ReadBuffer&) override { ++results; }
    int results = 0;
};

class GameServerTLSTest : public GameServerFixture {
protected:
    // The transport is the only thing this fixture changes, so the tests below run the same client
    // code as the fixture's other users, but through a TLS session.
    FakeGameServer::Transport ServerTransport() const override { return FakeGameServer::Transport::Tls; }
    bool SignedIn() const { return connection->GetConnectionState() == eGameServerConnectionState::SignedIn; }
};

} // namespace

TEST_F(GameServerTLSTest, LoginTransactionAndTimeOverVerifiedTLS) {
    server->SetTime(2000, 1, 1, 0, 0, 30, 0);
    Connect(Params("Ann", 0, "device-1"));
    ASSERT_TRUE(Settle([&] { return SignedIn(); }));
    const std::vector<std::string> u = server->ReceivedOn('U');
    ASSERT_GE(u.size(), 3u);
    // The frame opens with its payload length: 0x14 is 20, the number of bytes from 0x55 ('U') to
    // the end. The three header bytes are not counted.
    EXPECT_EQ(FakeGameServer::Frame(u[0]),
              Bytes({0x00, 0x14, 0x00, 0x55, 0x05, 0x02, 0x50, 0x42, 0x05, 0x00, 0xFD, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x07, 0x05, 0x75, 0x73, 0x2D, 0x65, 0x6E}));
    EXPECT_EQ(u[1].substr(0, 3), Bytes({'U', 0, 14}));
    // The client began with user id 0, so the id and the key must both have been taken from the
    // server's answer.
    EXPECT_EQ(connection->GetUserID(), 1000u);
    EXPECT_EQ(Str(connection->GetUserKey()), "key-1000");

    RCOReference<GameServerTransactionManager> manager = new GameServerTransactionManager(connection.Get());
    RCOReference<EchoTransaction> t = new EchoTransaction(manager.Get());
    ASSERT_TRUE(Settle([&] { return t->GetState() == eProcessState::Finished; }));
    EXPECT_FALSE(t->HasError());
    EXPECT_EQ(t->results, 1);
    // The transaction is finished on the client before its last message has crossed the socket, so
    // the arrival needs a wait of its own. The three messages are the start, the request and the
    // finish message, which is kind 2.
    ASSERT_TRUE(Settle([&] { return server->ReceivedOn('T').size() == 3; }));
    EXPECT_EQ(server->ReceivedOn('T')[2].substr(0, 2), std::string("T") + '\2');

    RCOReference<GameServerTime> time = new GameServerTime(connection.Get());
    ASSERT_TRUE(Settle([&] { return time->GetSyncState() == 4; }));
    // The server's clock is about 30 s ahead (less what the test's ticks took).
    EXPECT_GT(time->GetOffset(), 20 * 1000000LL);
    EXPECT_LE(time->GetOffset(), 30 * 1000000LL);
    EXPECT_GT(time->GetTimeStamp(), 0);

    // Shutdown may need some ticks before the process manager lets go of the service. The
    // reference is dropped only after that, and while the connection the service was built on
    // still exists.
    time->Shutdown();
    Settle([&] { return !gProcessManager.IsRegistered(time.Get()); });
    time->Shutdown_AtExit();
    time.Clear();
    End(manager);
}

TEST_F(GameServerTLSTest, AServerThatHangsUpIsReconnectedAndSignedInAgain) {
    Connect(Params("Ann", 77, ""));
    ASSERT_TRUE(Settle([&] { return SignedIn(); }));
    server->CloseSession();
    ASSERT_TRUE(Settle([&] { return !SignedIn(); }));
    // Checked with no further tick after the loss is noticed, since later ticks may already begin
    // the reconnect.
    EXPECT_EQ(connection->GetConnectionState(), eGameServerConnectionState::Disconnected);
    // The session count is needed as well as the state: 2 shows that this sign-in belongs to a new
    // session and not to the one that was closed.
    ASSERT_TRUE(Settle([&] { return SignedIn() && server->SessionCount() == 2; }, 20000));
    // Both sessions signed in with the saved account.
    int signins = 0;
    for (const std::string& p : server->ReceivedOn('U'))
        if (p.size() > 2 && p[1] == 1) {
            ++signins;
            EXPECT_NE(p.find(FakeGameServer::U64(77) + FakeGameServer::Str1L("saved-key")), std::string::npos);
        }
    // One sign-in for each session; a repeated or a missing one would change the count.
    EXPECT_EQ(signins, 2);
}

namespace {
// Keeps every log line of the program while installed.
struct LogCollector : Qe::LogOutput {
    LogCollector() : Qe::LogOutput(Qe::DEBUG) {}
    void output(const Qe::LogEntry& entry) override {
        // Lines can be logged from more than one thread, and appending to the string unguarded
        // would then be a data race.
        std::lock_guard<std::mutex> hold(lock);
        // An entry without text may have a null data pointer, which must not be passed to append.
        text.append(entry.text.data() ? entry.text.data() : "", static_cast<size_t>(entry.text.length()));
        text += '\n';
    }
    std::mutex lock;
    std::string text;
};
} // namespace

TEST_F(GameServerTLSTest, ThePasswordKeyAndDeviceIdNeverReachTheLog) {
    // The first empty slot (delivery stops at an empty one).
    int slot = 0;
    while (slot < Qe::Log::OutputSlots && Qe::log.output(slot)) ++slot;
    ASSERT_LT(slot, Qe::Log::OutputSlots);
    LogCollector collector;
    Qe::log.setOutput(slot, &collector);
    Qe::Log::update();
    // A control line. If the collector received nothing, the searches for secrets below would
    // succeed without proving anything, so this text has to be found first.
    LogMessage(eLogLevel::Warning, "log capture check");
    GameServerConnectionParams p = Params("Ann", 0, "device-1");
    p.password = Qe::String("pw-never-logged");
    Connect(p);
    // The outcome is only stored here. An ASSERT returns from the test at once, which would leave
    // the log holding a pointer to the destroyed collector; the asserts therefore wait until the
    // slot is cleared.
    const bool signedIn = Settle([&] { return SignedIn(); });
    server->CloseSession(); // a loss and a reconnect with the issued key
    Settle([&] { return !SignedIn(); });
    const bool again = Settle([&] { return SignedIn() && server->SessionCount() == 2; }, 20000);
    Qe::log.setOutput(slot, nullptr);
    ASSERT_TRUE(signedIn);
    ASSERT_TRUE(again);
    ASSERT_NE(collector.text.find("log capture check"), std::string::npos);
    EXPECT_EQ(collector.text.find("pw-never-logged"), std::string::npos);
    EXPECT_EQ(collector.text.find(Str(connection->GetUserKey())), std::string::npos);
    EXPECT_EQ(collector.text.find("000000000007"), std::string::npos);
    EXPECT_EQ(collector.text.find("FD000000000007"), std::string::npos);
}

} }  // namespace QE_TEST_FILE_SCOPE
