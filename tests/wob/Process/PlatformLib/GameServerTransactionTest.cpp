/*
 * Runs transactions through their manager against a scripted server and checks both the bytes sent
 * and the way each transaction ends. A full run sends three 'T' messages: kind 0 asks for a start
 * and is answered with an id and a key, kind 1 carries these with the request, and kind 2 is the
 * finish message. A script that returns true takes a message over and answers with its payloads,
 * or with silence if it adds none; false leaves the message to the server's default behaviour. The
 * last test ticks nothing and hands bytes directly to the manager. The manager must be ended
 * before the fixture takes down the connection.
 */
#include "GameServerFixture.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace GameServerTest;

namespace {

// Sends "ping" to service 'P' and keeps the result body.
class PingTransaction : public GameServerTransaction {
public:
    PingTransaction(GameServerTransactionManager* manager, bool requiresSignIn = true)
        : GameServerTransaction(manager, "Ping", 0, requiresSignIn) {}
    RCOReference<WriteBuffer> CreateRequest() override {
        RCOReference<WriteBuffer> request = CreateSendBuffer(kGSTransactionRequest, 'P', 4);
        // Only the body is written here. In the message the server receives, 'T', the kind, the
        // id, the key and 'P' stand in front of these four bytes.
        request->WriteText("ping");
        return request;
    }
    void ProcessResult(ReadBuffer& result) override {
        ++results;
        // The reader already stands behind the id, the key and the result code, so copying from
        // its position keeps just the body, such as "pong".
        body.assign(result.GetData() + result.GetPosition(), static_cast<size_t>(result.GetRemaining()));
    }
    int results = 0;
    std::string body;
};

bool IsStart(const std::string& p) { return p.size() >= 2 && p[0] == 'T' && p[1] == 0; }
bool IsRequest(const std::string& p) { return p.size() >= 2 && p[0] == 'T' && p[1] == 1; }

class GameServerTransactionTest : public GameServerFixture {
protected:
    void SetUp() override {
        GameServerFixture::SetUp();
        manager = new GameServerTransactionManager(connection.Get());
    }
    void TearDown() override {
        // Ends the manager while the connection it was created with still exists; the base class
        // takes that down afterwards.
        End(manager);
        manager.Clear();
        GameServerFixture::TearDown();
    }
    // True for failed transactions too, so tests look at the error separately.
    bool Ended(const RCOReference<PingTransaction>& t) { return t->GetState() == eProcessState::Finished; }
    int Count(bool (*is)(const std::string&)) {
        int n = 0;
        for (const std::string& p : server->Received()) n += is(p) ? 1 : 0;
        return n;
    }
    // Start answers wait in a queue until the test lets them out.
    void HoldStarts() {
        server->SetScript([this](const std::string& p, GameServerAnswer&) { return IsStart(p) && holdStarts; });
    }
    void ReleaseStart(u64 id, u64 key) {
        // The zero byte is added as a char because a string literal would be cut off at it. Id and
        // key take eight bytes each.
        server->Push(std::string("T") + '\0' + FakeGameServer::U64(id) + FakeGameServer::U64(key));
    }

    RCOReference<GameServerTransactionManager> manager;
    bool holdStarts = true;
};

} // namespace

TEST_F(GameServerTransactionTest, ASignedInTransactionRunsItsExchangesAndSendsTheFinishMessage) {
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    // Drops the sign-in traffic, so the messages examined below come from the transaction alone.
    server->ClearReceived();
    server->SetScript([](const std::string& p, GameServerAnswer& a) {
        // 19 bytes are 'T', the kind, 16 for id and key, and at least the service byte.
        if (!IsRequest(p) || p.size() < 19) return false;
        // The reply repeats the request's id and key, by which the manager finds the transaction.
        // The zero after them is the code for success, and the rest is the body.
        a.payloads.push_back(std::string("T") + '\1' + p.substr(2, 16) + '\0' + "pong");
        return true;
    });
    RCOReference<PingTransaction> t = new PingTransaction(manager.Get());
    ASSERT_TRUE(TickUntil([&] { return Ended(t); }));
    EXPECT_FALSE(t->HasError());
    EXPECT_EQ(t->results, 1);
    EXPECT_EQ(t->body, "pong");
    const std::vector<std::string> sent = server->ReceivedOn('T');
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(FakeGameServer::Frame(sent[0]), Bytes({0, 10, 0, 'T', 0}) + FakeGameServer::U64(0));
    // The default server issued id 1 and key 7919.
    const std::string idKey = FakeGameServer::U64(1) + FakeGameServer::U64(7919);
    EXPECT_EQ(sent[1], std::string("T") + '\1' + idKey + "P" + "ping");
    // 0x13 is 19: 'T', the kind, 16 bytes of id and key, and a closing zero.
    EXPECT_EQ(FakeGameServer::Frame(sent[2]), Bytes({0x00, 0x13, 0x00, 0x54, 0x02}) + idKey + Bytes({0}));
    EXPECT_EQ(manager->GetTransactionCount(), 0);
}

TEST_F(GameServerTransactionTest, TwoTransactionsOfOneTickStartOneAfterTheOther) {
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    HoldStarts();
    server->ClearReceived();
    RCOReference<PingTransaction> first = new PingTransaction(manager.Get());
    RCOReference<PingTransaction> second = new PingTransaction(manager.Get());
    Run(1.0);
    // Start answers carry a new id and key but nothing that names the transaction they are for.
    // Two open starts could not be told apart, so the second transaction has to stay idle until
    // the first has its answer.
    EXPECT_EQ(Count(IsStart), 1);
    EXPECT_EQ(first->GetStep(), GameServerTransaction::TxAwaitStart);
    EXPECT_EQ(second->GetStep(), GameServerTransaction::TxIdle);
    // Exactly 16 bytes after the kind: accepted.
    ReleaseStart(5, 55);
    Run(0.3);
    EXPECT_EQ(first->GetTransactionID(), 5u);
    EXPECT_EQ(first->GetTransactionKey(), 55u);
    EXPECT_EQ(Count(IsStart), 2);
    EXPECT_EQ(second->GetStep(), GameServerTransaction::TxAwaitStart);
    ReleaseStart(6, 66);
    ASSERT_TRUE(TickUntil([&] { return Ended(first) && Ended(second); }));
    EXPECT_FALSE(first->HasError());
    EXPECT_FALSE(second->HasError());
    EXPECT_EQ(first->results + second->results, 2);
}

TEST_F(GameServerTransactionTest, StartAndRequestResponsesEndTheirTransactionWithTheirCodes) {
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    struct Case {
        const char* what;
        std::string startTail;   // after id and key; "-" for a short response
        int requestCode;         // -1: no request response
        int error;
    };
    // The byte after id and key is optional: missing or 1 means accepted, 0 means refused and
    // gives error 14. A start response cut to seven bytes gives error 4. A code other than zero in
    // the request response becomes the transaction's error unchanged, here 9.
    const Case cases[] = {
        {"accepted byte 1", "\x01", 0, 0},
        {"refused", std::string(1, '\0'), -1, 14},
        {"short start response", "-", -1, 4},
        {"request refused by the server", "", 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->SetScript([&](const std::string& p, GameServerAnswer& a) {
            if (IsStart(p)) {
                a.payloads.push_back(c.startTail == "-" ? std::string("T") + '\0' + FakeGameServer::U64(3).substr(0, 7)
                                                        : std::string("T") + '\0' + FakeGameServer::U64(3) +
                                                              FakeGameServer::U64(4) + c.startTail);
                return true;
            }
            if (IsRequest(p)) {
                if (c.requestCode >= 0)
                    a.payloads.push_back(std::string("T") + '\1' + p.substr(2, 16) + static_cast<char>(c.requestCode));
                return true;
            }
            return false;
        });
        RCOReference<PingTransaction> t = new PingTransaction(manager.Get());
        ASSERT_TRUE(TickUntil([&] { return Ended(t); }));
        EXPECT_EQ(t->GetErrorCode(), c.error);
        // ProcessResult runs only for a successful response; a refused request must not deliver a
        // body.
        EXPECT_EQ(t->results, c.error == 0 ? 1 : 0);
        // A failed transaction has to free the manager's current place as well, or the next case
        // could never start.
        EXPECT_EQ(manager->GetCurrent(), nullptr);
        EXPECT_EQ(manager->GetTransactionCount(), 0);
    }
}

TEST_F(GameServerTransactionTest, TheConnectionStateDecidesWhetherATransactionMayRun) {
    struct Case {
        const char* what;
        bool requiresSignIn;
        int holdTitle;   // 1: the title id is never answered (Connecting)
        bool account;    // sign in with an account (else Connected)
        int holdSignin;  // 1: the sign-in is never answered (SigningIn)
        double failsAfter; // seconds; -1 when it succeeds
        int error;
    };
    // A transaction that needs a sign-in is given about two seconds when the connection is only
    // Connected, then ends with error 3. During SigningIn it fails at once with the same error.
    // Without that need it runs in both states, but Connecting ends it with error 2.
    const Case cases[] = {
        {"needs sign-in, Connected", true, 0, false, 0, 2.0, 3},
        {"needs sign-in, SigningIn", true, 0, true, 1, 0.0, 3},
        {"no sign-in, Connecting", false, 1, false, 0, 0.0, 2},
        {"no sign-in, Connected", false, 0, false, 0, -1.0, 0},
        {"no sign-in, SigningIn", false, 0, true, 1, -1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a connection that has not signed in yet, so the fixture is rebuilt by
        // hand.
        TearDown();
        SetUp();
        server->SetScript([&](const std::string& p, GameServerAnswer&) {
            if (p.size() < 2 || p[0] != 'U') return false;
            // Claiming one of these messages without an answer freezes the connection in the state
            // the case asks for: kind 5 for Connecting, kind 1 for SigningIn.
            return (p[1] == 5 && c.holdTitle) || (p[1] == 1 && c.holdSignin);
        });
        if (c.account)
            Connect(Params("Ann", 77, ""));
        else
            connection->Connect(Qe::PureString(server->Address().c_str()), "PB", 700);
        using S = eGameServerConnectionState;
        const S wanted = c.holdTitle ? S::Connecting : c.account ? S::SigningIn : S::Connected;
        ASSERT_TRUE(TickUntil([&] {
            return connection->GetConnectionState() == wanted && (c.holdTitle || connection->GetStep() >= 4);
        }));
        if (c.holdTitle) Run(0.5); // the title id is out and unanswered
        ASSERT_EQ(connection->GetConnectionState(), wanted);
        // Empties the list so that the counts below see only what this transaction sends.
        server->ClearReceived();
        RCOReference<PingTransaction> t = new PingTransaction(manager.Get(), c.requiresSignIn);
        const double created = Now();
        // Steps of 0.05 s are fine enough for the tolerance of 0.2 s on the failure time.
        ASSERT_TRUE(TickUntil([&] { return Ended(t); }, 0.05));
        EXPECT_EQ(t->GetErrorCode(), c.error);
        if (c.failsAfter >= 0) {
            EXPECT_NEAR(Now() - created, c.failsAfter, 0.2);
            EXPECT_EQ(Count(IsStart), 0);
        }
        // The finish message goes out only while signed in.
        for (const std::string& p : server->ReceivedOn('T')) EXPECT_NE(p[1], 2);
    }
}

TEST_F(GameServerTransactionTest, ThirtySecondsWithoutAResponseEndWithError13) {
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    // Only the request is left unanswered. The start gets its default answer, so the transaction
    // has an id and a key when it times out.
    server->SetScript([](const std::string& p, GameServerAnswer&) { return IsRequest(p); });
    RCOReference<PingTransaction> t = new PingTransaction(manager.Get());
    const double created = Now();
    // 200 ticks of 0.5 s allow 100 s, well past the limit. The end may be seen up to 1.5 s late,
    // which is three ticks.
    ASSERT_TRUE(TickUntil([&] { return Ended(t); }, 0.5, 200));
    EXPECT_EQ(t->GetErrorCode(), 13);
    EXPECT_GT(Now() - created, 30.0);
    EXPECT_LE(Now() - created, 31.5);
    // It was started: the finish message carries its id and key.
    const std::vector<std::string> sent = server->ReceivedOn('T');
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().substr(0, 2), std::string("T") + '\2');
}

TEST_F(GameServerTransactionTest, ResponsesAreRoutedByIdAndKeyOnlyToTransactionsWaitingForThem) {
    RCOReference<PingTransaction> awaitingStart = new PingTransaction(manager.Get());
    RCOReference<PingTransaction> awaitingResult = new PingTransaction(manager.Get());
    // Taken out of the process manager so that nothing moves them on; the test sets their steps
    // and adds them to the manager itself.
    awaitingStart->Unregister();
    awaitingResult->Unregister();
    manager->AddTransaction(awaitingStart.Get());
    manager->AddTransaction(awaitingResult.Get());
    awaitingStart->SetStep(GameServerTransaction::TxAwaitStart);
    awaitingResult->SetStep(GameServerTransaction::TxAwaitResult);
    // Only this transaction is given an id and a key. The other one is still waiting for its own,
    // which is why the first response below uses zeros for both.
    awaitingResult->SetIDAndKey(8, 88);
    // Passes the bytes as the manager receives them, without the leading 'T', so they begin with
    // the kind. An empty string leaves the reader without a buffer.
    auto deliver = [&](const std::string& bytes) {
        ReadBuffer reader;
        if (!bytes.empty()) reader.Set(DataBuffer::Copy(bytes.data(), static_cast<int>(bytes.size())));
        manager->OnDataReceived(reader);
    };
    const std::string T1 = std::string("\x01");
    // A code-0 response for a transaction still waiting for its start.
    deliver(T1 + FakeGameServer::U64(0) + FakeGameServer::U64(0) + '\0' + "x");
    EXPECT_EQ(awaitingStart->GetStep(), GameServerTransaction::TxAwaitStart);
    EXPECT_EQ(awaitingStart->results, 0);
    // Wrong key, unknown id, too short, an unknown kind: dropped.
    deliver(T1 + FakeGameServer::U64(8) + FakeGameServer::U64(89) + '\0');
    deliver(T1 + FakeGameServer::U64(9) + FakeGameServer::U64(88) + '\0');
    // Id and key match, but the code byte after them is missing. Such a response must not reach
    // the transaction; the manager records error 4 instead.
    deliver(T1 + FakeGameServer::U64(8) + FakeGameServer::U64(88));
    EXPECT_EQ(manager->GetErrorCode(), 4);
    deliver(std::string("\x07") + FakeGameServer::U64(8) + FakeGameServer::U64(88) + '\0');
    deliver("");
    EXPECT_EQ(awaitingResult->GetStep(), GameServerTransaction::TxAwaitResult);
    EXPECT_EQ(awaitingResult->results, 0);
    // Here id, key and step all fit, so this is the one response that is delivered. It also shows
    // that the dropped ones did no harm to the waiting transaction.
    deliver(T1 + FakeGameServer::U64(8) + FakeGameServer::U64(88) + '\0' + "body");
    EXPECT_EQ(awaitingResult->GetStep(), GameServerTransaction::TxDone);
    EXPECT_EQ(awaitingResult->body, "body");
    // Neither transaction is driven by ticks any more, so both are finished by hand before
    // TearDown ends the manager.
    manager->FinishGameServerTransaction(awaitingStart);
    manager->FinishGameServerTransaction(awaitingResult);
}

} }  // namespace QE_TEST_FILE_SCOPE
