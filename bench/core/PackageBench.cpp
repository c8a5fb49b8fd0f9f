// Reading a 16 MiB compressed member through QezInputStream, one benchmark per
// block type, beside zlib's inflate on the same bytes compressed with zlib.
// bytes_per_second is unpacked bytes; the counter "ratio" is packed/unpacked.
// BM_HuffmanWindowVsInflate alternates the two decoders in one run and
// reports the median of inflate's time over ours ("speedup"); each iteration
// is one pair, so --benchmark_min_time=3 gives a median of some twenty.
#include "../support/InTurns.h"
#include "../support/Smoke.h"
#include "qe/Qez.h"
#include "qepack/QezEncoder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QePack::Bytes;

// 1 MiB in a smoke run: encoding the full member takes seconds a block type
// under the sanitizers.
int const kSize = QeBench::smokeRun() ? 1 << 20 : 16 << 20;

// Game-like content: configuration text, vertex-like float records and
// tables of small integers, in runs of a few kilobytes.
Bytes const& content()
{
    static Bytes data = [] {
        std::mt19937 rng(12345);
        static char const* const words[] = {"flipper", "bumper", "ramp", "lamp", "score", "multiball", "jackpot",
                                            "= 1;\n", "{\n", "}\n", "\tposition ", "0.25 ", "1.0 ", "target"};
        Bytes out;
        out.reserve(kSize);
        while (static_cast<int>(out.size()) < kSize) {
            int kind = static_cast<int>(rng() % 3);
            int run = 1024 + static_cast<int>(rng() % 8192);
            for (int i = 0; i < run; ) {
                if (kind == 0) {
                    char const* w = words[rng() % 14];
                    for (; *w; ++w, ++i)
                        out.push_back(static_cast<u8>(*w));
                    out.push_back(' ');
                    ++i;
                } else if (kind == 1) {
                    float f = static_cast<float>(rng() % 2000) * 0.01f;
                    u8 b[4];
                    std::memcpy(b, &f, 4);
                    out.insert(out.end(), b, b + 4);
                    i += 4;
                } else {
                    out.push_back(static_cast<u8>(rng() % 16));
                    ++i;
                }
            }
        }
        out.resize(kSize);
        return out;
    }();
    return data;
}

struct Packed {
    Bytes bytes;
    unsigned flags;
};

Packed const& packed(int mode, bool storedOnly)
{
    static std::map<int, Packed> cache;
    int key = mode * 2 + (storedOnly ? 1 : 0);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    QePack::EncodeOptions o;
    o.mode = mode;
    o.storedOnly = storedOnly;
    o.variant = 7;
    Packed p;
    p.bytes = QePack::encodeMember(content().data(), kSize, o);
    p.flags = QePack::memberFlags(o);
    return cache[key] = std::move(p);
}

bool decodeQez(Packed const& p, Bytes& out)
{
    Qe::MemoryInputStream src(p.bytes.data(), static_cast<int>(p.bytes.size()));
    Qe::QezInputStream qez;
    qez.setStream(src, kSize, p.flags);
    bool ok = qez.read(out.data(), kSize) == kSize;
    benchmark::DoNotOptimize(out.data());
    return ok;
}

Bytes const& zlibCompressed()
{
    static Bytes compressed = [] {
        uLongf n = compressBound(kSize);
        Bytes out(n);
        compress2(out.data(), &n, content().data(), kSize, 6);
        out.resize(n);
        return out;
    }();
    return compressed;
}

bool decodeZlib(Bytes& out)
{
    Bytes const& compressed = zlibCompressed();
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = out.data();
    z.avail_out = kSize;
    bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
    return ok;
}

void readQez(benchmark::State& state, int mode, bool storedOnly)
{
    Packed const& p = packed(mode, storedOnly);
    Bytes out(kSize);
    for (auto _ : state) {
        if (!decodeQez(p, out))
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
    state.counters["ratio"] = static_cast<double>(p.bytes.size()) / kSize;
}

void BM_Qez_Stored(benchmark::State& s) { readQez(s, 1, true); }
void BM_Qez_Lzss(benchmark::State& s) { readQez(s, 1, false); }
void BM_Qez_HuffmanRepeat(benchmark::State& s) { readQez(s, 2, false); }
void BM_Qez_HuffmanWindow(benchmark::State& s) { readQez(s, 3, false); }
void BM_Qez_LzVariants(benchmark::State& s) { readQez(s, 4, false); }

void BM_ZlibInflate(benchmark::State& state)
{
    zlibCompressed();
    Bytes out(kSize);
    for (auto _ : state) {
        if (!decodeZlib(out))
            state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
    state.counters["ratio"] = static_cast<double>(zlibCompressed().size()) / kSize;
}

using QeBench::median;

// The windowed Huffman member and inflate in turns, so both see the same
// machine load; which one goes first alternates. Each iteration is one pair.
void BM_HuffmanWindowVsInflate(benchmark::State& state)
{
    Packed const& p = packed(3, false);
    zlibCompressed();
    Bytes ours(kSize);
    Bytes theirs(kSize);
    std::vector<double> oursS, zlibS;
    QeBench::timeInTurns(
        state, [&] { return decodeQez(p, ours); }, [&] { return decodeZlib(theirs); }, oursS, zlibS, "decode failed");
    std::vector<double> oursMs, zlibMs, speedups;
    for (size_t i = 0; i < oursS.size(); ++i) {
        oursMs.push_back(oursS[i] * 1000);
        zlibMs.push_back(zlibS[i] * 1000);
        speedups.push_back(zlibS[i] / oursS[i]);
    }
    if (ours != content())
        state.SkipWithError("output differs from the content");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize * 2);
    state.counters["ours_ms"] = median(oursMs);
    state.counters["inflate_ms"] = median(zlibMs);
    state.counters["speedup"] = median(speedups);
    state.counters["speedup_min"] = speedups.empty() ? 0 : *std::min_element(speedups.begin(), speedups.end());
    state.counters["speedup_max"] = speedups.empty() ? 0 : *std::max_element(speedups.begin(), speedups.end());
}

BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qez_Stored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qez_Lzss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qez_HuffmanRepeat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qez_HuffmanWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qez_LzVariants)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffmanWindowVsInflate)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
