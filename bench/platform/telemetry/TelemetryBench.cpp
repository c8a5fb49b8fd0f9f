// Telemetry intake and packing: state changes reported as StateChanged
// records and packed into event groups (each group acknowledged at once, so
// the rings recycle), with the heap allocations of the main thread counted
// after a warm-up; and the group checksum (MD5 folded to 64 bits) on 10 KiB
// groups beside OpenSSL's MD5 (EVP) of the same bytes, reported as
// md5_ratio = OpenSSL time / ours (1 means as fast).
//
// A program of its own: it replaces the global allocation operators.
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "Process/PlatformLib/MD5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

using namespace PlatformLib;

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

// One telemetry service without a connection: groups are built and their
// messages made, then dropped as a connection without a link drops them.
GameServerTelemetry* Telemetry() {
    static RCOReference<GameServerTelemetry> telemetry(new GameServerTelemetry(nullptr, nullptr));
    return telemetry.Get();
}

void ReportAndPack(GameServerIntState& state, long long i) {
    GameServerTelemetry* telemetry = Telemetry();
    state.Set(i);
    if (telemetry->GetAvailableEventData() >= telemetry->GetSettings().packetSizeB) {
        telemetry->SendData(telemetry->GetSettings().packetSizeB);
        telemetry->OnAcknowledged(0);
    }
}

void BM_Telemetry_StateChangesReportedAndPacked(benchmark::State& state) {
    GameServerTelemetry* telemetry = Telemetry();
    static GameServerIntState counter("BenchCounter", 900, "account");
    long long i = 0;
    for (int warm = 0; warm < 20000; ++warm) ReportAndPack(counter, ++i);
    tAllocations = 0;
    long long events = 0;
    for (auto _ : state) {
        tCounting = true;
        for (int k = 0; k < 1000; ++k) ReportAndPack(counter, ++i);
        tCounting = false;
        events += 1000;
    }
    state.SetItemsProcessed(events);
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.counters["allocs_after_warmup"] = static_cast<double>(tAllocations);
    state.counters["groups_sent"] = telemetry->GetSentRecords();
}
BENCHMARK(BM_Telemetry_StateChangesReportedAndPacked)->Unit(benchmark::kMillisecond);

std::string GroupBytes() {
    std::string bytes(10240, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

void BM_Telemetry_GroupChecksum(benchmark::State& state) {
    const std::string bytes = GroupBytes();
    using Clock = std::chrono::steady_clock;
    double ours = 0.0, openssl = 0.0;
    u64 sink = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const EVP_MD* md5 = EVP_md5();
    for (auto _ : state) {
        const auto a = Clock::now();
        const PlatformLib::MD5 digest(bytes.data() + 9, static_cast<int>(bytes.size()) - 9);
        sink += static_cast<u64>(digest);
        const auto b = Clock::now();
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestInit_ex(context, md5, nullptr);
        EVP_DigestUpdate(context, bytes.data() + 9, bytes.size() - 9);
        EVP_DigestFinal_ex(context, out, &n);
        sink += out[0];
        const auto c = Clock::now();
        ours += std::chrono::duration<double>(b - a).count();
        openssl += std::chrono::duration<double>(c - b).count();
    }
    EVP_MD_CTX_free(context);
    benchmark::DoNotOptimize(sink);
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(bytes.size() - 9));
    state.counters["ours_us"] = ours / static_cast<double>(state.iterations()) * 1e6;
    state.counters["openssl_us"] = openssl / static_cast<double>(state.iterations()) * 1e6;
    state.counters["md5_ratio"] = ours > 0.0 ? openssl / ours : 0.0;
}
BENCHMARK(BM_Telemetry_GroupChecksum);

} // namespace
