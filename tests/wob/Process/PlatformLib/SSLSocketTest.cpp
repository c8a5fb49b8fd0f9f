/*
 * Runs TLS connections over loopback and checks that they succeed or fail according to the peer's
 * certificate. The fixture puts the test CA into the process-wide SSL settings before each test
 * and takes it out afterwards. Channel tests move forward by ticking the process manager, while
 * socket tests poll the socket directly. In both, result 0 means done, 2 means not finished yet, 4
 * means closed and 5 means failed.
 */
#include "Process/PlatformLib/SSLSocket.h"

#include "Process/PlatformLib/TCPChannel.h"
#include "net/LoopbackServer.h"
#include "net/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;
using NetTest::Connection;
using NetTest::LoopbackServer;
using NetTest::TestCertificates;

namespace {

// Tries up to 5000 times with a pause of at least a millisecond, so it gives up after five seconds
// or more, with one last try at the end. The predicate may have side effects: callers tick the
// process manager or receive data in it, once per round.
template <class F>
bool WaitFor(F done) {
    for (int i = 0; i < 5000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Copies each payload into a string, so a test can look at it after the handler has returned.
struct Collector {
    std::vector<std::string> frames;
    void OnFrame(TCPChannel*, ReadBuffer& payload) {
        frames.emplace_back(payload.GetData(), static_cast<size_t>(payload.GetLength()));
    }
};

struct TLSTest : ::testing::Test {
    double now = 0.0;
    void SetUp() override {
        JobManager::Get();
        // Continues from the manager's last time, so that the ticks of one test do not step back
        // behind those of an earlier one.
        now = gProcessManager.GetLastTime();
        Singleton<SSLConf>::Get()->SetCAFile(TestCertificates::Get().caFile.c_str());
    }
    void TearDown() override { Singleton<SSLConf>::Get()->SetCAFile(""); }
    // Ticks in real time (the handshake runs against a real peer), bounded.
    template <class F>
    bool RunUntil(F done) {
        return WaitFor([&] {
            // Each round moves the manager's clock on by one millisecond, while the pause in
            // WaitFor gives the real peer time to answer.
            gProcessManager.UpdateAt(now += 0.001);
            return done();
        });
    }
};

} // namespace

TEST_F(TLSTest, AChannelMakesARoundTripWithAVerifiedPeerAndSendsTheServerName) {
    struct Case {
        const char* host;
        // TLS server names carry host names and not address literals, so the server should see no
        // name when the client connects to 127.0.0.1.
        const char* serverName;
    } cases[] = {{"localhost", "localhost"}, {"127.0.0.1", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        LoopbackServer server(TestCertificates::Get().serverPem, LoopbackServer::Echo);
        // The channel's frame handler points at this object. Declared before the channel, it is
        // destroyed after the channel's reference is gone.
        Collector collector;
        RCOReference<TCPChannel> channel(new TCPChannel(server.Address(c.host).c_str(), true));
        channel->SetFrameHandler(TCPChannel::FrameHandler::create<Collector, &Collector::OnFrame>(&collector));
        // Waits until the channel has left all three start-up states rather than for Working
        // itself, so a failed handshake ends the wait at once and the next check shows the state
        // reached.
        ASSERT_TRUE(RunUntil([&] { return channel->GetState() != eProcessState::Starting &&
                                          channel->GetState() != eProcessState::StartPending &&
                                          channel->GetState() != eProcessState::New; }));
        ASSERT_EQ(channel->GetState(), eProcessState::Working);
        RCOReference<WriteBuffer> buffer = TCPChannel::CreateSendBuffer(11);
        buffer->Write(11, "over TLS ok");
        ASSERT_TRUE(channel->Send(buffer));
        ASSERT_TRUE(RunUntil([&] { return !collector.frames.empty(); }));
        EXPECT_EQ(collector.frames[0], "over TLS ok");
        EXPECT_EQ(server.LastServerName(), c.serverName);
        channel->Stop();
        ASSERT_TRUE(RunUntil([&] { return channel->GetState() == eProcessState::Finished; }));
        EXPECT_TRUE(channel->GetSocket()->IsClosed());
    }
}

TEST_F(TLSTest, APeerThatFailsTheCheckEndsTheChannelWith5BeforeAnyByteMoves) {
    struct Case {
        const char* what;
        std::string certificate;
        const char* host;
        bool systemStore;
    } cases[] = {
        {"untrusted CA", TestCertificates::Get().untrustedServerPem, "localhost", false},
        {"another name", TestCertificates::Get().otherNamePem, "localhost", false},
        {"an address not in the certificate", TestCertificates::Get().otherNamePem, "127.0.0.1", false},
        {"test CA not trusted by the system", TestCertificates::Get().serverPem, "localhost", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The certificate in this case is one the other tests accept, so the missing test CA is
        // what must make it fail.
        if (c.systemStore) Singleton<SSLConf>::Get()->SetCAFile("");
        std::atomic<int> sessions{0};
        // The handler counts sessions the server got to serve; a count of 0 shows that the client
        // gave up before any application data could flow.
        LoopbackServer server(c.certificate, [&](Connection&) { ++sessions; });
        RCOReference<TCPChannel> channel(new TCPChannel(server.Address(c.host).c_str(), true));
        ASSERT_TRUE(RunUntil([&] { return channel->GetState() == eProcessState::Finished; }));
        EXPECT_EQ(channel->GetErrorCode(), 5);
        EXPECT_EQ(sessions.load(), 0);
        // The setting is shared by the whole process, so it is put back before the next case runs.
        Singleton<SSLConf>::Get()->SetCAFile(TestCertificates::Get().caFile.c_str());
    }
}

// The client socket's own check: with the peer's CA trusted, the handshake
// succeeds only when the certificate names the host asked for (a name, or an
// address literal matched as an IP address).
TEST_F(TLSTest, TheHandshakeNeedsACertificateForTheHostAskedFor) {
    struct Case {
        const char* what;
        std::string certificate;
        const char* host;
        bool connects;
    } cases[] = {
        {"named host", TestCertificates::Get().serverPem, "localhost", true},
        {"address in the certificate", TestCertificates::Get().serverPem, "127.0.0.1", true},
        {"certificate for another name", TestCertificates::Get().otherNamePem, "localhost", false},
        {"address not in the certificate", TestCertificates::Get().otherNamePem, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds the connection open, so that the outcome comes from the certificate check and not
        // from a peer that hung up early.
        LoopbackServer server(c.certificate, [](Connection& connection) { connection.Hold(2000); });
        RCOReference<SSLSocket> client(new SSLSocket(""));
        ASSERT_EQ(client->Create(false), 0);
        ASSERT_EQ(client->Connect(Qe::PureString(server.Address(c.host).c_str())), 0);
        int result = 2;
        ASSERT_TRUE(WaitFor([&] { return (result = client->IsConnected()) != 2; }));
        // A case that should connect must give exactly 0; for the others any other final code
        // passes. The handshake step must agree, as step 2 is reached only by the cases that
        // connect.
        EXPECT_EQ(result == 0, c.connects) << result;
        EXPECT_EQ(client->GetHandshakeStep() == 2, c.connects);
        client->Close(false);
        server.Stop();
    }
}

TEST_F(TLSTest, TheServerSideServesAsThePeerAndAClosedPeerReads4AndResetsTheHandshake) {
    RCOReference<SSLSocket> server(new SSLSocket(TestCertificates::Get().serverPem.c_str()));
    ASSERT_EQ(server->Create(true), 0);
    // Port 0 lets the system choose a free port, which is read back below for the client to
    // connect to.
    ASSERT_EQ(server->Bind(0), 0);
    EXPECT_TRUE(server->IsServer());
    const int port = server->GetListenPort();
    ASSERT_GT(port, 0);

    std::string serverGot;
    // The server side blocks in Listen and Receive, so it runs on a thread of its own while the
    // client polls on this one.
    std::thread peer([&] {
        if (server->Listen() != 0) return;
        // The server's buffering layer fills a blocking read completely:
        // ask for exactly what the client sends.
        char buffer[5];
        int received = 0;
        // Asks for the bytes still missing: after 3 of the 5, the next call asks for 2. Asking for
        // more could block for good, since the client waits for the reply before it sends anything
        // else.
        while (serverGot.size() < 5 &&
               server->Receive(buffer, 5 - static_cast<int>(serverGot.size()), received) == 0)
            serverGot.append(buffer, static_cast<size_t>(received));
        int sent = 0;
        char reply[] = "world";
        server->Send(reply, 5, sent);
        server->Close(false);
    });

    RCOReference<SSLSocket> client(new SSLSocket(""));
    ASSERT_EQ(client->Create(false), 0);
    const std::string address = "localhost:" + std::to_string(port);
    ASSERT_EQ(client->Connect(Qe::PureString(address.c_str())), 0);
    int result = 2;
    ASSERT_TRUE(WaitFor([&] { return (result = client->IsConnected()) != 2; }));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(client->GetHandshakeStep(), 2);
    int sent = 0;
    char hello[] = "hello";
    ASSERT_EQ(client->Send(hello, 5, sent), 0);
    EXPECT_EQ(sent, 5);
    std::string got;
    char buffer[64];
    int received = 0;
    // Result 0 adds data and polls on, 2 just waits, and anything else ends the loop. The reply is
    // therefore gathered first, and the server's close then ends the loop with 4.
    ASSERT_TRUE(WaitFor([&] {
        result = client->Receive(buffer, sizeof(buffer), received);
        if (result == 0) got.append(buffer, static_cast<size_t>(received));
        return result != 0 && result != 2;
    }));
    // The peer thread writes serverGot, so it has to be joined before the string is read here.
    peer.join();
    EXPECT_EQ(serverGot, "hello");
    EXPECT_EQ(got, "world");
    EXPECT_EQ(result, 4);
    EXPECT_EQ(client->GetHandshakeStep(), 0);
    client->Close(false);
}

TEST_F(TLSTest, TheLockTableStaysWithinItsBound) {
    Singleton<SSLConf>::Get();
    EXPECT_GE(GetSSLLockCount(), 1);
    EXPECT_LE(GetSSLLockCount(), 255);
}

} }  // namespace QE_TEST_FILE_SCOPE
