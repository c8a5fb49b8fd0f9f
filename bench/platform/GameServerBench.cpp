// Game-server transactions over loopback TLS against the fake game server:
// a signed-in connection runs one transaction after another (start exchange,
// request exchange, finish message), ticking the process manager as fast as
// it goes. Beside it, in the same run and against the same server, a bare
// OpenSSL client sends the same frames and reads the same answers with
// blocking calls; it runs last (the fake server serves one session at a
// time, so the game connection signs out first) and reports
// tx_ratio = ours / bare.
//
// The idle benchmark ticks the signed-in connection with its channel, the
// transaction manager and the synchronised time service, and counts the heap
// allocations the ticks make.
#include "Process/PlatformLib/GameServer.h"
#include "Process/PlatformLib/GameServerTime.h"
#include "Process/PlatformLib/Job.h"
#include "Process/PlatformLib/Online.h"
#include "Process/PlatformLib/SSLSocket.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "net/FakeGameServer.h"
#include "net/TestCertificates.h"

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace PlatformLib;
using NetTest::FakeGameServer;
using NetTest::TestCertificates;

// Counts the heap allocations of the main thread while counting is on.
namespace {
thread_local bool tCounting = false;
thread_local long long tAllocations = 0;
void* countedAllocation(std::size_t n) {
    if (tCounting) ++tAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t n) { return countedAllocation(n); }
void* operator new[](std::size_t n) { return countedAllocation(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class BenchTransaction : public GameServerTransaction {
public:
    explicit BenchTransaction(GameServerTransactionManager* manager) : GameServerTransaction(manager, "Bench", 0, true) {}
    RCOReference<WriteBuffer> CreateRequest() override {
        RCOReference<WriteBuffer> request = CreateSendBuffer(kGSTransactionRequest, 'P', 4);
        request->WriteText("ping");
        return request;
    }
    void ProcessResult(ReadBuffer&) override {}
};

FakeGameServer& Server() {
    static FakeGameServer* server = [] {
        Singleton<SSLConf>::Get()->SetCAFile(TestCertificates::Get().caFile.c_str());
        auto* s = new FakeGameServer(FakeGameServer::Transport::Tls);
        s->SetRecording(false);
        s->SetTime(2030, 1, 1, 0, 0, 0, 0);
        return s;
    }();
    return *server;
}

struct Session {
    RCOReference<GameServerConnection> connection;
    RCOReference<GameServerTransactionManager> manager;
    RCOReference<GameServerTime> time;
    bool ready = false;
};

// One signed-in connection for the whole program.
Session& SignedIn() {
    static Session session = [] {
        Session s;
        FakeGameServer& server = Server();
        JobManager::Get();
        NetworkStatus::SetNetworkType(NetworkStatus::kWifi);
        Online::Get()->UpdateNetworkType();
        s.connection = new GameServerConnection();
        s.manager = new GameServerTransactionManager(s.connection.Get());
        s.time = new GameServerTime(s.connection.Get());
        GameServerConnectionParams p;
        p.serverAddress = Qe::String(server.Address().c_str());
        p.titleID = Qe::String("PB");
        p.titleNumber = 700;
        p.userName = Qe::String("Bench");
        p.userID = 77;
        p.userKey = Qe::String("bench-key");
        s.connection->Connect(p);
        for (long long spins = 0; spins < 50000000LL && (s.time->GetSyncState() != 4 ||
                                                         s.connection->GetConnectionState() !=
                                                             eGameServerConnectionState::SignedIn);
             ++spins)
            gProcessManager.Update();
        s.ready = s.time->GetSyncState() == 4;
        return s;
    }();
    return session;
}

double gOursPerSecond = 0.0;

void BM_GameServer_Transactions(benchmark::State& state) {
    Session& s = SignedIn();
    if (!s.ready) {
        state.SkipWithError("the connection did not sign in");
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RCOReference<BenchTransaction> t = new BenchTransaction(s.manager.Get());
        // Between ticks the processor goes to the server thread when it is
        // waiting for one, as a blocking read would give it.
        for (long long spins = 0; t->GetState() != eProcessState::Finished && spins < 100000000LL; ++spins) {
            gProcessManager.Update();
            std::this_thread::yield();
        }
        if (t->HasError() || t->GetState() != eProcessState::Finished) {
            state.SkipWithError("a transaction failed");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.counters["tx_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    gOursPerSecond = seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0.0;
}
BENCHMARK(BM_GameServer_Transactions)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GameServer_IdleTick(benchmark::State& state) {
    Session& s = SignedIn();
    if (!s.ready) {
        state.SkipWithError("the connection did not sign in");
        return;
    }
    for (int i = 0; i < 1000; ++i) gProcessManager.Update(); // warm-up
    tAllocations = 0;
    tCounting = true;
    for (auto _ : state) gProcessManager.Update();
    tCounting = false;
    state.counters["allocations_per_tick"] =
        benchmark::Counter(static_cast<double>(tAllocations) / static_cast<double>(state.iterations() ? state.iterations() : 1));
}
BENCHMARK(BM_GameServer_IdleTick)->Unit(benchmark::kMicrosecond);

// Reads one frame (header and payload) with blocking calls.
bool ReadFrame(SSL* ssl, std::string& payload) {
    unsigned char header[3];
    for (int at = 0; at < 3;) {
        const int n = SSL_read(ssl, header + at, 3 - at);
        if (n <= 0) return false;
        at += n;
    }
    const int length = header[0] << 8 | header[1];
    payload.resize(static_cast<size_t>(length));
    for (int at = 0; at < length;) {
        const int n = SSL_read(ssl, payload.data() + at, length - at);
        if (n <= 0) return false;
        at += n;
    }
    return true;
}

bool WriteFrame(SSL* ssl, const std::string& payload) {
    const std::string frame = FakeGameServer::Frame(payload);
    return SSL_write(ssl, frame.data(), static_cast<int>(frame.size())) == static_cast<int>(frame.size());
}

void BM_GameServer_BareOpenSSL(benchmark::State& state) {
    FakeGameServer& server = Server();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_load_verify_locations(context, TestCertificates::Get().caFile.c_str(), nullptr);
    const std::string address = server.Address();
    const int port = std::atoi(address.substr(address.rfind(':') + 1).c_str());
    // The fake server serves one session at a time: the game connection
    // steps aside while this client runs.
    Session& s = SignedIn();
    if (s.connection) {
        s.connection->Disconnect(false);
        for (int i = 0; i < 100000 && s.connection->GetStep() != GameServerConnection::StepIdle; ++i)
            gProcessManager.Update();
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u16>(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SSL* ssl = nullptr;
    if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) == 0) {
        ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        SSL_set_tlsext_host_name(ssl, "localhost");
        SSL_set1_host(ssl, "localhost");
        if (SSL_connect(ssl) != 1) {
            SSL_free(ssl);
            ssl = nullptr;
        }
    }
    if (!ssl) {
        state.SkipWithError("the bare client did not connect");
    } else {
        const std::string start = std::string("T") + '\0' + FakeGameServer::U64(0);
        std::string reply;
        const auto began = std::chrono::steady_clock::now();
        for (auto _ : state) {
            if (!WriteFrame(ssl, start) || !ReadFrame(ssl, reply) || reply.size() < 18) {
                state.SkipWithError("start exchange failed");
                break;
            }
            const std::string idKey = reply.substr(2, 16);
            if (!WriteFrame(ssl, std::string("T") + '\1' + idKey + "P" + "ping") || !ReadFrame(ssl, reply) ||
                !WriteFrame(ssl, std::string("T") + '\2' + idKey + '\0')) {
                state.SkipWithError("request exchange failed");
                break;
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const double bare = seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0.0;
        if (bare > 0 && gOursPerSecond > 0) state.counters["tx_ratio"] = gOursPerSecond / bare;
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    close(fd);
    ERR_clear_error();
    SSL_CTX_free(context);
    state.counters["tx_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameServer_BareOpenSSL)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
