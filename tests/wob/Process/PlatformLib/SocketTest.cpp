/*
 * Exercises plain and TLS sockets against the real network stack on the loopback interface. Calls
 * answer with small result codes: 0 for success, 2 for not ready yet, 3 when descriptors run out,
 * 4 for a closed socket and 5 for a failure. Sockets made here are non-blocking, so the tests
 * repeat a call until it stops answering 2. The later tests look after descriptors: high numbers,
 * dead peers, and closing them when a socket or channel ends.
 */
#include "Process/PlatformLib/Socket.h"

#include "Process/PlatformLib/SSLSocket.h"
#include "Process/PlatformLib/TCPChannel.h"
#include "net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;
using NetTest::Connection;
using NetTest::ClosedPort;
using NetTest::LoopbackServer;

namespace {

std::string Text(Qe::PureString s) { return s.data() ? std::string(s.data(), static_cast<size_t>(s.length())) : ""; }

// fcntl fails on a closed descriptor. Numbers are reused, so the answer holds only while nothing
// else has opened a file in between.
bool DescriptorIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Polls until `done` holds; real sockets need real time, so this waits in
// small steps and gives up after two seconds.
template <class F>
bool WaitFor(F done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Connects to loopback and waits for the outcome. A start that answers 0 or 2 is polled further
// and any other code is returned at once; a final 2 means the wait ran out.
int ConnectPlain(LinuxSocket& socket, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u16>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int started = socket.Connect(address);
    if (started != 0 && started != 2) return started;
    int result = 2;
    WaitFor([&] { return (result = socket.IsConnected()) != 2; });
    return result;
}

// Raised from inside a signal handler, hence an atomic counter.
std::atomic<int> gPipeSignals{0};
void countPipe(int) { ++gPipeSignals; }

} // namespace

TEST(SocketTest, ParseAddressSplitsAtTheFirstColon) {
    struct Case {
        const char* address;
        const char* host;
        // A missing colon and a missing port differ: "localhost" gets the port "0", while "host:"
        // gets an empty one. The lookup test below refuses an empty port.
        const char* port;
    } cases[] = {
        {"h:1:2", "h", "1:2"},
        {"game.example:4000", "game.example", "4000"},
        {"localhost", "localhost", "0"},
        {":80", "", "80"},
        {"host:", "host", ""},
    };
    for (const Case& c : cases) {
        Qe::PureString host, port;
        SocketBase::ParseAddress(c.address, host, port);
        EXPECT_EQ(Text(host), c.host) << c.address;
        EXPECT_EQ(Text(port), c.port) << c.address;
    }
}

TEST(SocketTest, OperatingSystemErrorsMapToTheFiveResultCodes) {
    struct Case {
        int error;
        int code;
    } cases[] = {{0, 0}, {EISCONN, 0}, {EMFILE, 3}, {EINPROGRESS, 2}, {EAGAIN, 2}, {EWOULDBLOCK, 2},
                 {ECONNREFUSED, 5}, {EPIPE, 5}, {ENETUNREACH, 5}};
    for (const Case& c : cases) EXPECT_EQ(MapSocketError(c.error), c.code) << c.error;
}

TEST(SocketTest, AnAddressThatCannotBeLookedUpIsAFailureNeverSuccess) {
    // ":80" has an empty host: the system look-up itself fails (without
    // asking a name server) and reports through its own codes, not errno.
    for (const char* address : {"127.0.0.1:port", "127.0.0.1:70000", "127.0.0.1:", "127.0.0.1:-1", ":80"}) {
        sockaddr_in out{};
        EXPECT_EQ(SocketBase::GetNetworkAddress(address, out), 5) << address;
    }
    sockaddr_in out{};
    ASSERT_EQ(SocketBase::GetNetworkAddress("127.0.0.1:4000", out), 0);
    EXPECT_EQ(ntohs(out.sin_port), 4000);
    EXPECT_EQ(ntohl(out.sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST(SocketTest, SocketsWithoutAConnectionAnswerClosedOrFailed) {
    RCOReference<LinuxSocket> plain(new LinuxSocket());
    char byte = 0;
    int n = 0;
    EXPECT_TRUE(plain->IsClosed());
    // A plain socket that was not created answers 5 here but 4 to sending, receiving and
    // connecting. The TLS socket below answers 4 to this call as well.
    EXPECT_EQ(plain->IsConnected(), 5);
    EXPECT_EQ(plain->Send(&byte, 1, n), 4);
    EXPECT_EQ(plain->Receive(&byte, 1, n), 4);
    sockaddr_in address{};
    EXPECT_EQ(plain->Connect(address), 4);

    RCOReference<SSLSocket> secure(new SSLSocket(""));
    // Creating a TLS client socket succeeds, yet it still counts as closed until it connects.
    EXPECT_EQ(secure->Create(false), 0);
    EXPECT_TRUE(secure->IsClosed());
    EXPECT_EQ(secure->IsConnected(), 4);
    EXPECT_EQ(secure->Send(&byte, 1, n), 4);
    EXPECT_EQ(secure->Receive(&byte, 1, n), 4);
    EXPECT_EQ(secure->Listen(), 4);
}

TEST(SocketTest, ANonBlockingSocketConnectsSendsAndReceivesOverLoopback) {
    LoopbackServer server("", LoopbackServer::Echo);
    RCOReference<LinuxSocket> socket(new LinuxSocket());
    ASSERT_EQ(socket->Create(false), 0);
    EXPECT_NE(fcntl(socket->GetDescriptor(), F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(ConnectPlain(*socket, server.Port()), 0);
    // Starts at -1 to show that even an empty send, with a null pointer, writes the count.
    int sent = -1;
    EXPECT_EQ(socket->Send(nullptr, 0, sent), 0);
    EXPECT_EQ(sent, 0);
    char hello[] = "hello";
    ASSERT_EQ(socket->Send(hello, 5, sent), 0);
    EXPECT_EQ(sent, 5);
    char back[8] = {};
    int received = 0;
    int result = 2;
    // The echo takes time to come back, so 2 is expected for the first rounds.
    WaitFor([&] { return (result = socket->Receive(back, sizeof(back), received)) != 2; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(back, static_cast<size_t>(received)), "hello");
    // Back to blocking changes nothing at the descriptor.
    EXPECT_EQ(socket->SetBlockingMode(true), 0);
    EXPECT_NE(fcntl(socket->GetDescriptor(), F_GETFL) & O_NONBLOCK, 0);
    socket->Close(false);
}

TEST(SocketTest, AConnectToAPortNobodyListensOnFailsWith5) {
    RCOReference<LinuxSocket> socket(new LinuxSocket());
    ASSERT_EQ(socket->Create(false), 0);
    EXPECT_EQ(ConnectPlain(*socket, ClosedPort()), 5);
}

TEST(SocketTest, ADescriptorAboveTheSelectLimitIsPolledSafely) {
    std::vector<int> filler;
    // The system hands out the lowest free number, so filling the low ones pushes the next socket
    // past FD_SETSIZE, where a descriptor no longer fits the set that select uses. The loop stops
    // early once it is more than 10 beyond that limit.
    while (filler.size() < 1100) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) GTEST_SKIP() << "cannot open enough descriptors";
        filler.push_back(fd);
        if (fd > FD_SETSIZE + 10) break;
    }
    LoopbackServer server("", LoopbackServer::Echo);
    RCOReference<LinuxSocket> socket(new LinuxSocket());
    ASSERT_EQ(socket->Create(false), 0);
    EXPECT_GT(socket->GetDescriptor(), FD_SETSIZE);
    EXPECT_EQ(ConnectPlain(*socket, server.Port()), 0);
    socket->Close(false);
    for (int fd : filler) close(fd);
}

TEST(SocketTest, AWriteToADeadPeerFailsWithoutRaisingSIGPIPE) {
    struct sigaction counting {}, previous{};
    counting.sa_handler = countPipe;
    // By default this signal would end the test process. Counting it instead lets the test report
    // a failure, and the earlier handler is put back at the end.
    sigaction(SIGPIPE, &counting, &previous);
    gPipeSignals = 0;
    LoopbackServer server("", [](Connection& c) { c.Close(); });
    RCOReference<LinuxSocket> socket(new LinuxSocket());
    ASSERT_EQ(socket->Create(false), 0);
    ASSERT_EQ(ConnectPlain(*socket, server.Port()), 0);
    char data[1024] = {};
    int result = 0;
    // The first sends may still succeed, because the system accepts the data before it learns that
    // the peer has gone. The loop therefore keeps sending until a real error comes back.
    WaitFor([&] {
        int sent = 0;
        result = socket->Send(data, sizeof(data), sent);
        return result != 0 && result != 2;
    });
    EXPECT_EQ(result, 5);
    EXPECT_EQ(gPipeSignals.load(), 0);
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST(SocketTest, ADroppedSocketClosesItsDescriptor) {
    RCOReference<LinuxSocket> socket(new LinuxSocket());
    ASSERT_EQ(socket->Create(false), 0);
    // The number is noted first, since the socket object is gone after the reference is cleared.
    const int fd = socket->GetDescriptor();
    ASSERT_TRUE(DescriptorIsOpen(fd));
    socket.Clear();
    EXPECT_FALSE(DescriptorIsOpen(fd));
}

TEST(SocketTest, AChannelWhosePeerClosesStopsWith4AndClosesItsDescriptor) {
    JobManager::Get();
    LoopbackServer server("", [](Connection& c) { c.Close(); });
    RCOReference<TCPChannel> channel(new TCPChannel(server.Address().c_str(), false));
    // The channel owns this socket, so the raw pointer is good only while the channel reference is
    // held; the check after the loop depends on that.
    auto* socket = static_cast<LinuxSocket*>(channel->GetSocket());
    const int fd = socket->GetDescriptor();
    double now = gProcessManager.GetLastTime();
    ASSERT_TRUE(WaitFor([&] {
        gProcessManager.UpdateAt(now += 0.001);
        return channel->GetState() == eProcessState::Finished;
    }));
    EXPECT_EQ(channel->GetErrorCode(), 4);
    EXPECT_TRUE(socket->IsClosed());
    // Confirms that the channel already had a real descriptor when it was made, so the closed
    // state above is a change and not the starting state.
    EXPECT_GE(fd, 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
