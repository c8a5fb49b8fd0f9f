// Loopback TLS throughput: 64 MiB in 16 KiB frames (header and payload)
// through TCPChannel over SSLSocket, beside a bare OpenSSL loop of 16 KiB
// SSL_writes into the same kind of peer in the same run. Compare the
// bytes_per_second of the two; both put 64 MiB through TLS.
#include "Process/PlatformLib/SSLSocket.h"
#include "Process/PlatformLib/TCPChannel.h"
#include "net/LoopbackServer.h"
#include "net/TestCertificates.h"

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;
using NetTest::Connection;
using NetTest::LoopbackServer;
using NetTest::TestCertificates;

namespace {

constexpr int kFrameSize = 16384;
// The header counts towards the frame, so both benchmarks put the same 16,384 bytes per frame into
// TLS.
constexpr int kPayload = kFrameSize - TCPChannel::kHeaderSize;
constexpr long long kTotal = 64LL << 20;
// 67,108,864 / 16,384 = 4,096 with nothing left over. The peer waits for exactly kTotal bytes, so
// a size that did not divide evenly would leave it short.
constexpr int kFrames = static_cast<int>(kTotal / kFrameSize);

// A peer that reads and counts until it has `expected` bytes.
struct Sink {
    std::atomic<long long> expected{0};
    std::atomic<long long> received{0};
    std::atomic<bool> done{false};
    // Also stops when a read returns nothing or fails, and sets done even then. A caller has to
    // compare received with expected to know that everything came.
    void Serve(Connection& connection) {
        static thread_local char buffer[1 << 16];
        long long got = 0;
        while (got < expected.load()) {
            const int n = connection.Read(buffer, sizeof(buffer), 10000);
            if (n <= 0) break;
            got += n;
        }
        // Stored before done, so whoever sees done set also sees the final count.
        received = got;
        done = true;
    }
};

Sink gSink;
LoopbackServer& Server() {
    static LoopbackServer server(TestCertificates::Get().serverPem, [](Connection& c) { gSink.Serve(c); });
    return server;
}

// Call before opening the connection: Serve reads expected as it runs, and a done left over from
// the last transfer would end WaitDone at once.
void Arm(long long expected) {
    gSink.expected = expected;
    gSink.received = 0;
    gSink.done = false;
}

// With a channel it keeps ticking, because frames still queued there move only when it is
// processed. The bare client passes null: its blocking writes have already handed everything over.
// The limit counts turns, not time.
bool WaitDone(TCPChannel* channel) {
    for (long long spins = 0; !gSink.done.load(); ++spins) {
        if (channel) channel->ProcessState(0.0);
        else std::this_thread::yield();
        if (spins > 2000000000LL) return false;
    }
    return true;
}

void BM_TLS_TCPChannel(benchmark::State& state) {
    Singleton<SSLConf>::Get()->SetCAFile(TestCertificates::Get().caFile.c_str());
    JobManager::Get();
    const std::string address = Server().Address("localhost");
    static char payload[kPayload];
    // Carries on from the manager's last time, so its clock does not jump back between runs.
    double now = gProcessManager.GetLastTime();
    for (auto _ : state) {
        Arm(kTotal);
        // Each iteration opens a new connection, so the handshake is part of the measured time, as
        // it is in the bare loop.
        RCOReference<TCPChannel> channel(new TCPChannel(address.c_str(), true));
        // Ends when the channel is Working, when it Finished early, or after the spin limit; the
        // check below treats the last two as failures.
        for (long long spins = 0; channel->GetState() != eProcessState::Working && spins < 100000000LL; ++spins) {
            gProcessManager.UpdateAt(now += 1e-6);
            if (channel->GetState() == eProcessState::Finished) break;
        }
        if (channel->GetState() != eProcessState::Working) {
            state.SkipWithError("the channel did not connect");
            break;
        }
        for (int sent = 0; sent < kFrames;) {
            // Keeps about four frames (65,536 bytes) waiting, enough to feed the socket without
            // piling 64 MiB up in memory.
            if (channel->GetQueuedBytes() < 4 * kFrameSize) {
                RCOReference<WriteBuffer> frame = TCPChannel::CreateSendBuffer(kPayload);
                frame->Write(kPayload, payload);
                channel->Send(frame);
                ++sent;
            } else {
                // The socket is full: tick, and when that did not make room
                // give the peer the processor for a moment, as a blocking
                // write would, instead of spinning on the socket.
                channel->ProcessState(0.0);
                if (channel->GetQueuedBytes() >= 4 * kFrameSize) std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        }
        // The last frames may still be queued when the send loop ends, so the wait drives them out
        // before the count is compared.
        if (!WaitDone(channel.Get()) || gSink.received.load() != gSink.expected.load()) {
            state.SkipWithError("the peer did not get every byte");
            break;
        }
        channel->Stop();
        for (int i = 0; i < 1000 && channel->GetState() != eProcessState::Finished; ++i) channel->ProcessState(0.0);
        gProcessManager.UpdateAt(now += 1e-6);
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}
// Wall time, because the sleeps and the peer's share of the work would not show in this thread's
// processor time.
BENCHMARK(BM_TLS_TCPChannel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TLS_BareOpenSSL(benchmark::State& state) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_load_verify_locations(context, TestCertificates::Get().caFile.c_str(), nullptr);
    static char payload[kFrameSize];
    for (auto _ : state) {
        Arm(kTotal);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u16>(Server().Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            state.SkipWithError("connect failed");
            close(fd);
            break;
        }
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        SSL_set_tlsext_host_name(ssl, "localhost");
        // Makes verification check the certificate's name as well as its chain; SNI above only
        // tells the server which name is wanted.
        SSL_set1_host(ssl, "localhost");
        if (SSL_connect(ssl) != 1) {
            state.SkipWithError("handshake failed");
            SSL_free(ssl);
            close(fd);
            break;
        }
        for (int i = 0; i < kFrames; ++i)
            if (SSL_write(ssl, payload, kFrameSize) <= 0) break;
        // Waits for the peer to read the last byte, so the iteration covers delivery as in the
        // channel benchmark.
        WaitDone(nullptr);
        SSL_shutdown(ssl);
        SSL_free(ssl);
        close(fd);
        // OpenSSL keeps errors in a queue per thread; entries left from closing could be mistaken
        // for a failure of the next connection.
        ERR_clear_error();
    }
    SSL_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_TLS_BareOpenSSL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
