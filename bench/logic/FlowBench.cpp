// The flow objects' share of a logic step against plain C++ doing the same
// work:
//   - one step with 1,000 running DelayerINTs (their Timers in queue 7, the
//     delayers in queue 2), 100 of them firing, and 1,000 pending delayed
//     calls emitted in the pass, beside a loop over a std::vector of
//     deadlines calling std::function callbacks and a vector of 1,000
//     pending std::function calls;
//   - 1,000 inputs through a "StateSwitchINTX16" (each reads its holder's
//     state) beside std::upper_bound over the same limits.
// Goals: the delayers and delayed calls of the step under 200 us (10 % of
// the 2 ms frame); the routing within 5x of std::upper_bound. Counters:
// ours_us, plain_us, ours_vs_plain (ours / plain) and budget_share.
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSCommonObjects2/DelayedCalls.h"
#include "CTessel/Common/TSCommonObjects2/Delayers.h"
#include "CTessel/Common/TSCommonObjects2/StateSwitches.h"
#include "CTessel/Common/TSEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int kDelayers = 1000;
constexpr int kFiring = 100;
constexpr int kCalls = 1000;
constexpr int kInputs = 1000;
constexpr float kFrame = 1.0f / 60.0f;
constexpr double kFrameBudgetUs = 2000.0;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void counters(benchmark::State& state, double ours, double plain) {
    const double n = double(state.iterations());
    state.counters["ours_us"] = ours * 1e6 / n;
    state.counters["plain_us"] = plain * 1e6 / n;
    state.counters["ours_vs_plain"] = plain > 0.0 ? ours / plain : 0.0;
    state.counters["budget_share"] = ours * 1e6 / n / kFrameBudgetUs;
}

std::string id(const char* stem, int i) { return stem + std::to_string(i); }

void BM_DelayersAndDelayedCallsStep(benchmark::State& state) {
    TSEngine engine(2 * kDelayers + kCalls + 16);
    std::vector<DelayerINT*> firing;
    for (int i = 0; i < kDelayers; ++i) {
        const std::string name = id("d", i);
        auto* d = static_cast<DelayerINT*>(engine.AddObject("DelayerINT", name.c_str(), name.c_str(), true));
        d->Settimeout(i < kFiring ? 0.0f : 1e9f);
        d->Reset();
        if (i < kFiring) firing.push_back(d);
        else d->Oninput(s64(i));
    }
    std::vector<DelayedCallINT*> calls;
    for (int i = 0; i < kCalls; ++i) {
        const std::string name = id("c", i);
        calls.push_back(static_cast<DelayedCallINT*>(engine.AddObject("DelayedCallINT", name.c_str(), name.c_str(), true)));
    }

    struct Deadline {
        float at;
        long long data;
        std::function<void(long long)> callback;
    };
    long long sink = 0;
    std::vector<Deadline> deadlines(kDelayers);
    for (int i = 0; i < kDelayers; ++i)
        deadlines[size_t(i)] = {std::numeric_limits<float>::infinity(), i, [&sink](long long v) { sink += v; }};
    std::vector<std::function<void()>> pending;
    pending.reserve(kCalls);

    double ours = 0.0, plain = 0.0;
    float now = 0.0f;
    for (auto _ : state) {
        // Arming is the work of the step before.
        for (DelayerINT* d : firing) d->Oninput(7);
        for (DelayedCallINT* c : calls) c->Oncall(1);
        now += kFrame;
        auto start = Clock::now();
        engine.SetLogicTime(now);
        engine.ProcessQueue(kProcessTimers, kFrame);
        engine.ProcessQueue(kProcessGeneral, kFrame);
        DelayedCallBase::ProcessDelayedCalls(&engine);
        ours += since(start);

        for (int i = 0; i < kFiring; ++i) deadlines[size_t(i)].at = now - kFrame * 0.5f;
        for (int i = 0; i < kCalls; ++i) pending.push_back([&sink] { sink += 1; });
        start = Clock::now();
        for (Deadline& d : deadlines)
            if (now > d.at) {
                d.at = std::numeric_limits<float>::infinity();
                d.callback(d.data);
            }
        for (const auto& call : pending) call();
        pending.clear();
        plain += since(start);
    }
    benchmark::DoNotOptimize(sink);
    counters(state, ours, plain);
}
BENCHMARK(BM_DelayersAndDelayedCallsStep)->Unit(benchmark::kMicrosecond);

void BM_StateSwitchRouting(benchmark::State& state) {
    TSEngine engine(16);
    auto* holder = static_cast<IntNumber*>(engine.AddObject("IntNumber", "h", "h", true));
    auto* router = static_cast<StateSwitchINT*>(engine.AddObject("StateSwitchINTX16", "s", "s", true));
    std::vector<float> limits;
    for (unsigned k = 1; k <= 16; ++k) {
        limits.push_back(float((k - 1) * 10));
        router->Setlimit_(k, limits.back());
    }
    router->SetStateHolder(holder);
    const int input = int(router->FindSlot("input"));

    double ours = 0.0, plain = 0.0;
    long long chosen = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kInputs; ++i) {
            holder->m_Number = i % 170;
            const s64 payload = i;
            TSConnector(router, input)._Call(nullptr, &payload);
        }
        ours += since(start);
        start = Clock::now();
        for (int i = 0; i < kInputs; ++i) {
            const float value = float(i % 170);
            chosen += std::upper_bound(limits.begin(), limits.end(), value) - limits.begin();
            benchmark::DoNotOptimize(chosen);
        }
        plain += since(start);
    }
    counters(state, ours, plain);
}
BENCHMARK(BM_StateSwitchRouting)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
