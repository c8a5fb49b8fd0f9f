/*
 * Plays the client side of the game server protocol against a scripted server, with process time
 * advanced by hand. A test connects or signs in, ticks until a state or a server-side count is
 * reached, and then compares the exact bytes received, the connection's step and its public state.
 * Payloads begin with a channel id; on 'U' the next byte is the command, with 0 for register, 1
 * for sign-in, 2 for keep-alive, 3 for disconnect and 5 for the title id. Other tests skip the
 * network and hand payloads straight to the connection or to a login process. Timing tests note
 * Now() at an event and measure the next one from there.
 */
#include "GameServerFixture.h"

#include "support/FatalTrap.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace GameServerTest;

namespace {

// A service on a channel id that keeps what it receives.
struct RecordingChannel : GameServerChannel {
    // The base class enters the channel with the connection on construction and takes it out on
    // destruction, so a local variable is registered for just its scope.
    RecordingChannel(GameServerConnection* c, char id) : GameServerChannel(c, id, "Recording") {}
    void OnDataReceived(ReadBuffer& reply) override {
        // The reader already stands behind the id byte, so "Mab" is recorded as "ab".
        received.emplace_back(reply.GetData() + reply.GetPosition(), static_cast<size_t>(reply.GetRemaining()));
    }
    std::vector<std::string> received;
};

// Takes the path of a received frame without a socket. When no buffer comes back for the payload,
// the reader stays unset and stands for an empty frame.
void Deliver(GameServerConnection& c, const std::string& payload) {
    RCOReference<DataBuffer> data = DataBuffer::Copy(payload.data(), static_cast<int>(payload.size()));
    ReadBuffer reader;
    if (data) reader.Set(data);
    c.HandleReceivedData(nullptr, reader);
}

// For empty input the reader is left without a buffer, which is how a reply without any bytes is
// presented.
ReadBuffer Reader(const std::string& bytes) {
    ReadBuffer reader;
    if (!bytes.empty()) reader.Set(DataBuffer::Copy(bytes.data(), static_cast<int>(bytes.size())));
    return reader;
}

using GameServerConnectionTest = GameServerFixture;

} // namespace

TEST_F(GameServerConnectionTest, SetTitleIDSendsTheExactRequestAndTenSilentSecondsBringAKeepAlive) {
    // This form carries no credentials, so the connection goes as far as Connected and rests
    // there.
    connection->Connect(Qe::PureString(server->Address().c_str()), "PB", 700);
    EXPECT_EQ(connection->GetConnectionState(), eGameServerConnectionState::Connecting);
    ASSERT_TRUE(TickUntil([&] { return connection->GetConnectionState() == eGameServerConnectionState::Connected; }));
    ASSERT_EQ(server->ReceivedCount(), 1);
    // After the length 0x14 and a zero byte come 20 bytes: 'U', command 5, "PB" with its length,
    // one byte 5, the device id as eight bytes with the highest first, and "us-en" with its
    // length.
    EXPECT_EQ(FakeGameServer::Frame(server->Received()[0]),
              Bytes({0x00, 0x14, 0x00, 0x55, 0x05, 0x02, 0x50, 0x42, 0x05, 0x00, 0xFD, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x07, 0x05, 0x75, 0x73, 0x2D, 0x65, 0x6E}));
    EXPECT_EQ(System::Get()->GetDeviceID(), 0x00FD000000000007ull);

    // Silence is measured from the last send, so at 9.5 s there must be nothing new, and one
    // second later the ten-second mark has passed.
    const double sent = connection->GetLastSendTime();
    TickUntil([&] { return Now() - sent >= 9.5; });
    EXPECT_EQ(server->ReceivedCount(), 1);
    Run(1.0);
    // The server gets the bare command 2 and the connection stays up.
    ASSERT_EQ(server->ReceivedCount(), 2);
    EXPECT_EQ(FakeGameServer::Frame(server->Received()[1]), Bytes({0x00, 0x02, 0x00, 0x55, 0x02}));
    EXPECT_EQ(connection->GetConnectionState(), eGameServerConnectionState::Connected);
}

TEST_F(GameServerConnectionTest, RegisterSendsTheExactRequestWithAnEscapedDeviceInfo) {
    // User id 0 means that there is no account yet, so a register request comes before the
    // sign-in. The quote in the unique id has to go out raw in its own field but escaped inside
    // the JSON.
    GameServerConnectionParams p = Params("Ann", 0, "a\"b");
    ASSERT_TRUE(SignIn(p));
    const std::vector<std::string> u = server->ReceivedOn('U');
    // The title id request is u[0], the register request u[1] and the sign-in u[2].
    ASSERT_GE(u.size(), 3u);
    // Length bytes are separate literals because a hex escape swallows every hex digit after it:
    // "\x03Ann" would take the 'A' as a digit. The sizes add up: the JSON has 17 bytes, hence
    // 0x11, and the whole payload from 'U' on has 43, hence 0x2B.
    const std::string expected = Bytes({0x00, 0x2B, 0x00, 0x55, 0x00, 0x0E}) + "\x03" "Ann" "\x02" "PB" "\x01" "\x03" "a\"b" +
                                 "\x06" "secret" + Bytes({0x00, 0x11}) + "{\"Common\":\"a\\\"b\"}" + Bytes({0x05, 0x00});
    EXPECT_EQ(FakeGameServer::Frame(u[1]), expected);
    // The sign-in that follows carries the id and key the server issued.
    EXPECT_EQ(connection->GetUserID(), 1000u);
    EXPECT_EQ(Str(connection->GetUserKey()), "key-1000");
    const std::string signin = u[2];
    ASSERT_GE(signin.size(), 2u);
    EXPECT_EQ(signin.substr(1, 2), Bytes({0x01, 0x0E}));
    // Id and key are searched for as one run of bytes, so they must be next to each other and in
    // this order.
    EXPECT_NE(signin.find(FakeGameServer::U64(1000) + FakeGameServer::Str1L("key-1000")), std::string::npos);
}

TEST(GameServerDeviceInfo, TheUniqueIDIsJSONEscaped) {
    struct Case {
        std::string uniqueID;
        std::string json;
    };
    const Case cases[] = {
        {"12345", "{\"Common\":\"12345\"}"},
        {"a\"b", "{\"Common\":\"a\\\"b\"}"},
        {"back\\slash", "{\"Common\":\"back\\\\slash\"}"},
        {std::string("line\nbreak\x01", 11), "{\"Common\":\"line\\nbreak\\u0001\"}"},
        {"caf\xc3\xa9/1", "{\"Common\":\"caf\xc3\xa9/1\"}"},
        // Bytes that are not UTF-8 would make the object invalid JSON.
        {"a\xff" "b", "{\"Common\":\"a\xef\xbf\xbd" "b\"}"},
        {"", "{\"Common\":\"\"}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(MakeCommonDeviceInfo(Qe::PureString(c.uniqueID.data(), static_cast<int>(c.uniqueID.size())))),
                  c.json)
            << c.uniqueID;
}

TEST(GameServerInlineBuffers, LongValuesAreCutOnACharacterBoundary) {
    struct Case {
        std::string text;
        int capacity;
        int expected;
    };
    const std::string e = "\xC3\xA9"; // two bytes
    // Capacities count bytes. "a" and two é take 5 bytes: with room for 4 the second é would be
    // split, so 3 are kept, while room for 5 takes all of it, with nothing set aside for a
    // terminator. Two euro signs take 6 bytes, of which 3 fit into 4.
    const Case cases[] = {
        {"PB", 68, 2}, {std::string(68, 'x'), 68, 68}, {std::string(100, 'x'), 68, 68},
        {"a" + e + e, 4, 3}, {"a" + e + e, 5, 5}, {"\xE2\x82\xAC\xE2\x82\xAC", 4, 3}, {"", 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8PrefixLength(Qe::PureString(c.text.data(), static_cast<int>(c.text.size())), c.capacity),
                  c.expected)
            << c.text.size() << " bytes into " << c.capacity;
}

TEST_F(GameServerConnectionTest, LoginProcessesKeepTheirValuesWithinTheirBuffers) {
    // The single "a" puts every two-byte character at an odd offset, so a cut at an even length
    // would fall inside one. The full name has 1 + 400 bytes.
    std::string name = "a";
    for (int i = 0; i < 200; ++i) name += "\xC3\xA9";
    RCOReference<GameServerSigninProcess> signin = new GameServerSigninProcess(
        connection.Get(), Qe::PureString(std::string(100, 'T').c_str()), Qe::String("Alpha"), 5, Qe::String("k"),
        Qe::PureString(name.c_str()), 700, 7, false);
    // Title ids of 100 and of 300 bytes both end up at the same limit of 68.
    EXPECT_EQ(signin->GetTitleID().length(), 68);
    EXPECT_EQ(signin->GetUserName().length(), 255); // "a" and 127 whole characters
    RCOReference<GameServerSetTitleIDProcess> title =
        new GameServerSetTitleIDProcess(connection.Get(), Qe::PureString(std::string(300, 'T').c_str()));
    EXPECT_EQ(title->GetTitleID().length(), 68);
    // These processes were never meant to run, so they are taken out of the process manager by
    // hand.
    signin->Unregister();
    title->Unregister();
}

TEST_F(GameServerConnectionTest, LoginRepliesAreReadAgainstTheBytesTheyHold) {
    // Eight different byte values, so that a wrong byte order or a shifted read shows up in the
    // id.
    const std::string U64 = FakeGameServer::U64(0x0102030405060708ull);
    struct Case {
        const char* what;
        char process; // 'T' title id, 'R' register, 'S' sign-in
        std::string reply;
        int error;
        bool stopped;
        u64 userID;
        std::string keyOrName;
    };
    // Error 4 stands for a reply too short to be read. A register reply needs the code, eight id
    // bytes and a complete key: with 7 id bytes, or a key announced as 9 bytes with 3 present, it
    // fails, and both 0 and 64 count as success. A sign-in reply needs just the code; a name that
    // claims 10 bytes and holds 3 is ignored and the old one stays. An empty reply stops the
    // register process but not the other two.
    const Case cases[] = {
        {"title accepted", 'T', Bytes({0}), 0, true, 0, ""},
        {"title refused", 'T', Bytes({7}), 7, true, 0, ""},
        {"title empty", 'T', "", 4, false, 0, ""},
        {"register 64", 'R', Bytes({64}) + U64 + FakeGameServer::Str1L("key"), 0, true, 0x0102030405060708ull, "key"},
        {"register 0", 'R', Bytes({0}) + U64 + FakeGameServer::Str1L("k2"), 0, true, 0x0102030405060708ull, "k2"},
        {"register 7 bytes after the code", 'R', Bytes({0}) + U64.substr(0, 7), 4, true, 0, ""},
        {"register no key byte", 'R', Bytes({64}) + U64, 4, true, 0, ""},
        {"register key past the end", 'R', Bytes({0}) + U64 + Bytes({9}) + "abc", 4, true, 0, ""},
        {"register error", 'R', Bytes({12}) + U64, 12, true, 0, ""},
        {"register empty", 'R', "", 4, true, 0, ""},
        {"signin one byte after the code", 'S', Bytes({0, 3}), 0, true, 0, "Old"},
        {"signin new name", 'S', Bytes({0}) + FakeGameServer::Str1L("Bob"), 0, true, 0, "Bob"},
        {"signin error keeps reading the name", 'S', Bytes({42}) + FakeGameServer::Str1L("Eve"), 42, true, 0, "Eve"},
        {"signin name past the end", 'S', Bytes({0, 10}) + "abc", 0, true, 0, "Old"},
        {"signin empty", 'S', "", 4, false, 0, "Old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This reference owns the process; channel, reg and signin below are plain pointers to the
        // same object through its different types.
        RCOReference<Process> process;
        GameServerChannel* channel = nullptr;
        GameServerRegisterProcess* reg = nullptr;
        GameServerSigninProcess* signin = nullptr;
        if (c.process == 'T') {
            auto* p = new GameServerSetTitleIDProcess(connection.Get(), "PB");
            process = p;
            channel = p;
        } else if (c.process == 'R') {
            reg = new GameServerRegisterProcess(connection.Get(), Qe::String("Ann"), Qe::String("PB"), 1,
                                                Qe::String("u"), Qe::String("pw"), Qe::String("{}"), false);
            process = reg;
            channel = reg;
        } else {
            signin = new GameServerSigninProcess(connection.Get(), "PB", Qe::String("Alpha"), 5, Qe::String("k"), "Old",
                                                 700, 7, false);
            process = signin;
            channel = signin;
        }
        // Held before its start by a process that never runs: no request
        // goes out, and the reply handling is seen alone.
        RCOReference<Process> gate = new Process("gate", false);
        // The dependency has to be set before the process is stepped, or it would start and send
        // its request.
        process->DependsOn(gate.Get());
        process->ProcessState(0.0);
        ASSERT_EQ(process->GetState(), eProcessState::StartPending);
        ReadBuffer reply = Reader(c.reply);
        // Goes straight to the handler, so the test replies begin with the result code and not
        // with a channel id.
        channel->OnDataReceived(reply);
        EXPECT_EQ(process->GetErrorCode(), c.error);
        // A process that has ended itself shows as StopPending here, because it gets no further
        // step in which to finish.
        EXPECT_EQ(process->GetState() == eProcessState::StopPending, c.stopped);
        if (reg) {
            EXPECT_EQ(reg->GetUserID(), c.userID);
            EXPECT_EQ(Str(reg->GetUserKey()), c.keyOrName);
        }
        if (signin) {
            EXPECT_EQ(Str(signin->GetUserName()), c.keyOrName);
        }
        process->Unregister();
    }
}

TEST_F(GameServerConnectionTest, FramesGoToTheFirstChannelOfTheirIdAndEveryFrameRefreshesTheReceiveTime) {
    RecordingChannel first(connection.Get(), 'M');
    RecordingChannel second(connection.Get(), 'M');
    RecordingChannel other(connection.Get(), 'X');
    // Moves the clock first, so that a refreshed receive time differs from the one set before.
    Tick(5.0);
    Deliver(*connection, "M");
    EXPECT_DOUBLE_EQ(connection->GetLastReceiveTime(), Now());
    Tick(1.0);
    // Even a frame without a channel id counts as a sign of life.
    Deliver(*connection, "");
    EXPECT_DOUBLE_EQ(connection->GetLastReceiveTime(), Now());
    Deliver(*connection, "Mab");
    Deliver(*connection, "Xc");
    Deliver(*connection, "Qzz"); // nobody owns 'Q'
    // The lone "M" delivered earlier is not in the list: a frame that holds nothing but its id is
    // not passed on to the channel.
    EXPECT_EQ(first.received, std::vector<std::string>{"ab"});
    // With two channels on one id the one registered first gets the frame, and the other one
    // nothing.
    EXPECT_TRUE(second.received.empty());
    EXPECT_EQ(other.received, std::vector<std::string>{"c"});
}

TEST_F(GameServerConnectionTest, UnregisteringRemovesTheChannelItselfNotAnotherWithItsId) {
    auto late = std::make_unique<RecordingChannel>(connection.Get(), 'U');
    RecordingChannel successor(connection.Get(), 'U');
    // Both channels have the id 'U'. Were the removal done by id, this could take out the
    // successor and leave a pointer to the destroyed channel in the list.
    late.reset(); // destroyed after its successor registered
    ASSERT_EQ(connection->GetChannelCount(), 1);
    EXPECT_EQ(connection->GetRegisteredChannel(0), &successor);
    Deliver(*connection, "U\x05");
    EXPECT_EQ(successor.received.size(), 1u);
}

TEST_F(GameServerConnectionTest, ChannelsThatOutliveTheConnectionDoNotCallBack) {
    auto channel = std::make_unique<RecordingChannel>(connection.Get(), 'M');
    // The connection goes first here, so it has to clear the pointer in each channel still
    // registered; GetConnection below is null for that reason.
    End(connection);
    connection.Clear();
    EXPECT_EQ(channel->GetConnection(), nullptr);
    channel->Send(channel->CreateSendBuffer(1)); // dropped, no crash
    // The destructor must not try to unregister from the connection, which no longer exists.
    channel.reset();
}

TEST_F(GameServerConnectionTest, SigninCodes66And67RegisterAgainWhenAUniqueIDIsKnown) {
    for (int code : {66, 67}) {
        SCOPED_TRACE(code);
        TearDown();
        SetUp();
        int signins = 0;
        // The counter sits last in the condition, so it moves on sign-in requests alone, and the
        // first of them gets the refusal. Returning true means that the script has answered; false
        // leaves the payload to the server's normal reply.
        server->SetScript([&](const std::string& p, GameServerAnswer& a) {
            if (p.size() >= 2 && p[0] == 'U' && p[1] == 1 && signins++ == 0) {
                a.payloads.push_back(Bytes({'U', code}));
                return true;
            }
            return false;
        });
        // With a known user id the saved credentials are tried first, and the unique id serves for
        // registering once they are refused.
        ASSERT_TRUE(SignIn(Params("Ann", 77, "device-1")));
        std::vector<std::string> u = server->ReceivedOn('U');
        ASSERT_EQ(u.size(), 4u); // title id, sign-in (refused), register, sign-in
        EXPECT_EQ(u[1][1], 1);
        EXPECT_NE(u[1].find(FakeGameServer::U64(77) + FakeGameServer::Str1L("saved-key")), std::string::npos);
        EXPECT_EQ(u[2][1], 0);
        EXPECT_EQ(u[3][1], 1);
        // The second sign-in has to use the issued id 1000 and its key, not the refused 77.
        EXPECT_NE(u[3].find(FakeGameServer::U64(1000) + FakeGameServer::Str1L("key-1000")), std::string::npos);
        EXPECT_EQ(connection->GetUserID(), 1000u);
    }
}

TEST_F(GameServerConnectionTest, SigninCode66WithoutAUniqueIDRetriesTheSameCredentialsAfterTheBackOff) {
    int signins = 0;
    server->SetScript([&](const std::string& p, GameServerAnswer& a) {
        if (p.size() >= 2 && p[0] == 'U' && p[1] == 1 && signins++ == 0) {
            a.payloads.push_back(Bytes({'U', 66}));
            return true;
        }
        return false;
    });
    Connect(Params("Ann", 77, ""));
    // Waits for the moment after the refusal: the step is back at StepConnected, waiting for the
    // delay, while the public state still says SigningIn.
    ASSERT_TRUE(TickUntil([&] { return signins == 1 && connection->GetStep() == GameServerConnection::StepConnected; },
                          0.05));
    EXPECT_EQ(connection->GetConnectionState(), eGameServerConnectionState::SigningIn);
    const double refused = Now();
    ASSERT_TRUE(TickUntil([&] { return signins == 2; }, 0.05));
    // The sign-in delay grew from 0.5 s by a factor in [1, 2) at the first attempt.
    EXPECT_GE(Now() - refused, 0.5 - 0.06);
    EXPECT_LT(Now() - refused, 1.0 + 0.06);
    ASSERT_TRUE(TickUntil([&] { return connection->GetConnectionState() == eGameServerConnectionState::SignedIn; }));
    std::vector<std::string> u = server->ReceivedOn('U');
    ASSERT_EQ(u.size(), 3u); // title id and two sign-ins, no register
    // The retry must be the same request byte for byte, since no new credentials were issued.
    EXPECT_EQ(u[1], u[2]);
}

// Code 42 is neither 66 nor 67, so there is no new registration: the code goes to signinFailed and
// the same user signs in again.
TEST_F(GameServerConnectionTest, AnotherSigninCodeIsReportedAndTheSigninRetried) {
    std::vector<int> failures;
    struct Listener {
        std::vector<int>* out;
        void OnFailed(int code) { out->push_back(code); }
    } listener{&failures};
    connection->signinFailed.Register<Listener, &Listener::OnFailed>(&listener);
    int signins = 0;
    server->SetScript([&](const std::string& p, GameServerAnswer& a) {
        if (p.size() >= 2 && p[0] == 'U' && p[1] == 1 && signins++ == 0) {
            a.payloads.push_back(Bytes({'U', 42}));
            return true;
        }
        return false;
    });
    struct Reports {
        int count = 0;
        void OnUpdated(GameServerConnection*) { ++count; }
    } reports;
    connection->userAuthIDUpdated.Register<Reports, &Reports::OnUpdated>(&reports);
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    EXPECT_EQ(failures, std::vector<int>{42});
    EXPECT_EQ(signins, 2);
    EXPECT_EQ(reports.count, 1); // telemetry hears of the successful sign-in only
}

TEST_F(GameServerConnectionTest, SigninKeepsTheOldNameUnlessTheReplyCarriesOne) {
    // The server's normal sign-in reply brings no new name, so the one from the parameters stays.
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    EXPECT_EQ(Str(connection->GetUserName()), "Ann");
    TearDown();
    SetUp();
    server->SetScript([&](const std::string& p, GameServerAnswer& a) {
        if (p.size() < 2 || p[0] != 'U' || p[1] != 1) return false;
        // The zero is appended as a char, because a literal "U\0" would be read as a C string and
        // lose it.
        a.payloads.push_back(std::string("U") + '\0' + FakeGameServer::Str1L("Server Ann"));
        return true;
    });
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    EXPECT_EQ(Str(connection->GetUserName()), "Server Ann");
}

TEST_F(GameServerConnectionTest, ConnectWithParamsIsIgnoredOnceSignedInAndMovesStraightOnWhenConnected) {
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    ASSERT_EQ(connection->GetStep(), GameServerConnection::StepSignedIn);
    // None of the new values may be taken over, not even for a later reconnect, which the id and
    // name checks below confirm.
    Connect(Params("Zed", 5, "other"));
    EXPECT_EQ(connection->GetStep(), GameServerConnection::StepSignedIn);
    EXPECT_EQ(connection->GetConnectionState(), eGameServerConnectionState::SignedIn);
    EXPECT_EQ(connection->GetUserID(), 77u);
    EXPECT_EQ(Str(connection->GetUserName()), "Ann");

    TearDown();
    SetUp();
    std::vector<eGameServerConnectionState> states;
    struct Listener {
        std::vector<eGameServerConnectionState>* out;
        void OnState(eGameServerConnectionState s) { out->push_back(s); }
    } listener{&states};
    connection->stateChanged.Register<Listener, &Listener::OnState>(&listener);
    connection->Connect(Qe::PureString(server->Address().c_str()), "PB", 700);
    ASSERT_TRUE(TickUntil([&] { return connection->GetConnectionState() == eGameServerConnectionState::Connected; }));
    ASSERT_EQ(connection->GetStep(), GameServerConnection::StepConnected);
    // The connection is already up and rests at StepConnected, so the credentials lead directly to
    // StepSignin over the existing session.
    Connect(Params("Ann", 77, ""));
    EXPECT_EQ(connection->GetStep(), GameServerConnection::StepSignin);
    EXPECT_EQ(connection->GetConnectionState(), eGameServerConnectionState::Connecting);
    Connect(Params("Ann", 0, "device-1")); // from step 4 only: now ignored
    EXPECT_EQ(connection->GetStep(), GameServerConnection::StepSignin);
    ASSERT_TRUE(TickUntil([&] { return connection->GetConnectionState() == eGameServerConnectionState::SignedIn; }));
    using S = eGameServerConnectionState;
    // The second Connecting comes from the parameters given while connected. No Disconnected
    // stands between the entries, so the session was never dropped.
    EXPECT_EQ(states, (std::vector<S>{S::Connecting, S::Connected, S::Connecting, S::SigningIn, S::SignedIn}));
}

TEST_F(GameServerConnectionTest, ThirtyOneSilentSecondsDisconnectAndTheReconnectComesHalfASecondLater) {
    // The server takes keep-alives without a word.
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    // The silence is counted from the last thing received, not from the client's own keep-alives.
    const double heard = connection->GetLastReceiveTime();
    // Coarse steps of 0.5 s bring the clock near the limit, and steps of 0.05 s then find the
    // moment of the loss closely enough for the bounds below.
    TickUntil([&] { return Now() - heard >= 30.5; }, 0.5);
    EXPECT_EQ(connection->GetConnectionState(), eGameServerConnectionState::SignedIn);
    EXPECT_EQ(server->SessionCount(), 1);
    ASSERT_TRUE(TickUntil([&] { return connection->GetConnectionState() != eGameServerConnectionState::SignedIn; },
                          0.05));
    const double lost = Now();
    EXPECT_GT(lost - heard, 31.0);
    // Two of the fine ticks are allowed for noticing that the limit has passed.
    EXPECT_LE(lost - heard, 31.1);
    // The credentials stay for the reconnect; no disconnect command went out.
    EXPECT_EQ(connection->GetUserID(), 77u);
    for (const std::string& p : server->ReceivedOn('U')) EXPECT_NE(p, Bytes({'U', 3}));
    // A second session at the server is the sign that the client has come back.
    ASSERT_TRUE(TickUntil([&] { return server->SessionCount() == 2; }, 0.05));
    EXPECT_GE(Now() - lost, 0.5);
    EXPECT_LE(Now() - lost, 0.5 + 0.25);
    ASSERT_TRUE(TickUntil([&] { return connection->GetConnectionState() == eGameServerConnectionState::SignedIn; }));
}

TEST_F(GameServerConnectionTest, FailedReconnectsBackOffByTheSeededFactorUntilPastSixtySeconds) {
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    // Refused attempts still raise the server's session count, which is how the loop below sees
    // each one.
    server->SetRefuseConnections(true);
    server->CloseSession();
    ASSERT_TRUE(TickUntil([&] { return connection->GetConnectionState() == eGameServerConnectionState::Disconnected; },
                          0.05));
    // From here on the same draws as a generator of the same seed.
    Singleton<Random64>::Get()->Seed(kRandomSeed);
    Random64 draws(kRandomSeed);
    double delay = 0.5;
    // The wait runs one step behind the delay: the first attempt comes after the base 0.5 s, and
    // the delay grown at that attempt is the wait before the next.
    double expectedWait = 0.5; // after a good connection
    int sessions = server->SessionCount();
    double last = Now();
    bool stayed = false;
    for (int attempt = 0; attempt < 40 && !stayed; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(TickUntil([&] { return server->SessionCount() > sessions; }, 0.05, 100000));
        sessions = server->SessionCount();
        EXPECT_NEAR(Now() - last, expectedWait, 0.3);
        // Growth ends at the first delay of 60 s or more, and no number is drawn any more. A delay
        // of 50 s times 1.5 would become 75 s and stay there; a value below 60 times a factor
        // below 2 stays under 120.
        stayed = delay >= 60.0;
        if (!stayed) delay *= draws.GetFloat32(1.0f, 2.0f);
        EXPECT_DOUBLE_EQ(connection->GetReconnectDelay(), delay);
        expectedWait = delay;
        // The next wait counts from the return to StepIdle, so the time is taken there and not at
        // the attempt itself.
        ASSERT_TRUE(TickUntil(
            [&] { return connection->GetStep() == GameServerConnection::StepIdle; }, 0.05));
        last = Now();
    }
    EXPECT_TRUE(stayed);
    EXPECT_GE(connection->GetReconnectDelay(), 60.0);
    EXPECT_LT(connection->GetReconnectDelay(), 120.0);
    // Back from the background, the next attempt comes quickly again.
    System::Get()->GetGamePausedEvent().Trigger();
    EXPECT_EQ(connection->GetReconnectDelay(), 0.5);
    EXPECT_EQ(connection->GetReconnectTimer(), 0.5);
    EXPECT_EQ(connection->GetSigninDelay(), 0.5);
}

TEST_F(GameServerConnectionTest, DisconnectSendsNoDisconnectCommandAndSignsOutWithoutReconnecting) {
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    connection->Disconnect(false);
    EXPECT_EQ(connection->GetConnectionState(), eGameServerConnectionState::Disconnected);
    // Ten times the first reconnect wait of 0.5 s, so an attempt to come back would have shown as
    // a second session.
    Run(5.0);
    for (const std::string& p : server->Received()) EXPECT_NE(p, Bytes({'U', 3}));
    EXPECT_EQ(server->SessionCount(), 1);
    EXPECT_EQ(connection->GetStep(), GameServerConnection::StepIdle);
    EXPECT_FALSE(connection->GetReconnect());
}

TEST_F(GameServerConnectionTest, StoppingTheConnectionWhileSignedInSendsTheDisconnectCommand) {
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    // Emptied first, so that the disconnect command must be the first thing the server gets from
    // here on.
    server->ClearReceived();
    connection->Stop();
    // Stopping takes several ticks; the bound of 100, or 1 s of process time, keeps a process that
    // never finishes from hanging the test.
    for (int i = 0; i < 100 && connection->GetState() != eProcessState::Finished; ++i) Tick(0.01);
    ASSERT_EQ(connection->GetState(), eProcessState::Finished);
    ASSERT_GE(server->ReceivedCount(), 1);
    // A length of 2, a zero byte, then 'U' and command 3.
    EXPECT_EQ(FakeGameServer::Frame(server->Received()[0]), Bytes({0x00, 0x02, 0x00, 0x55, 0x03}));
}

TEST_F(GameServerConnectionTest, NoNetworkStopsTheConnectionAndItComesBackWithTheNetwork) {
    ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
    NetworkStatus::SetNetworkType(NetworkStatus::kNone);
    // The new network type is handed on by this call, and the connection reacts in the tick that
    // follows.
    Online::Get()->UpdateNetworkType();
    Tick();
    EXPECT_EQ(connection->GetConnectionState(), eGameServerConnectionState::Disconnected);
    // Without a network no reconnect is tried, however long the usual delay has been over.
    Run(10.0);
    EXPECT_EQ(server->SessionCount(), 1);
    NetworkStatus::SetNetworkType(NetworkStatus::kWifi);
    Online::Get()->UpdateNetworkType();
    ASSERT_TRUE(TickUntil([&] { return connection->GetConnectionState() == eGameServerConnectionState::SignedIn; }));
    // The return uses a new session and the kept credentials, without another call to Connect.
    EXPECT_EQ(server->SessionCount(), 2);
}

TEST_F(GameServerConnectionTest, AStepOutOfRangeIsFatal) {
    connection->SetStep(12);
    EXPECT_FATAL(connection->OnWork(0.1));
    connection->SetStep(-1);
    EXPECT_FATAL(connection->OnWork(0.1));
    // Back to a valid step, so that later work on this connection does not run into the same fatal
    // check.
    connection->SetStep(0);
}

TEST(GameServerConnectionStateNames, EveryStateHasItsText) {
    using S = eGameServerConnectionState;
    EXPECT_STREQ(GetGameServerConnectionStateName(S::Disconnected), "Disconnected");
    EXPECT_STREQ(GetGameServerConnectionStateName(S::Connecting), "Connecting");
    EXPECT_STREQ(GetGameServerConnectionStateName(S::Connected), "Connected");
    EXPECT_STREQ(GetGameServerConnectionStateName(S::SigningIn), "SigningIn");
    EXPECT_STREQ(GetGameServerConnectionStateName(S::SignedIn), "SignedIn");
    // A value outside the enumeration gets a printable text rather than a null pointer.
    EXPECT_STREQ(GetGameServerConnectionStateName(static_cast<S>(9)), "?");
}

} }  // namespace QE_TEST_FILE_SCOPE
