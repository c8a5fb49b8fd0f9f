// The logic's per-frame costs against plain C++ doing the same comparison
// or addition by one virtual call per object:
//   - one pass of the timer queue with 1,000 running Timers (each compares
//     the logic time with its alarm time) beside a loop over 1,000 heap
//     objects making that comparison through a virtual call;
//   - 1,000 "add" deliveries through connectors into IntNumbers (each a set
//     with its signals, unconnected here) beside direct virtual calls.
// Goals: the timer pass under 50 us (2.5 % of the 2 ms frame) and within 3x
// of the plain loop; the deliveries under 50 us. Counters: ours_us,
// plain_us, ours_vs_plain (ours / plain: the slowdown) and budget_share.
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/Common/TSEngine.h"
#include "qe/Log.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int kObjects = 1000;

using LogicBench::report;
using LogicBench::seconds;

// ---- plain C++ ---------------------------------------------------------------------

struct PlainWaiter {
    virtual ~PlainWaiter() = default;
    virtual void Process(float now) = 0;
};

struct PlainTimer : PlainWaiter {
    void Process(float now) override {
        if (now > alarm) fired = true;
    }
    float alarm = 1e9f;
    bool fired = false;
};

struct PlainNumber {
    virtual ~PlainNumber() = default;
    virtual void Add(const long long& n) { value += n; }
    long long value = 0;
};

std::string name(const char* stem, int i) {
    std::string text(stem);
    text += std::to_string(i);
    return text;
}

// ---- benchmarks ----------------------------------------------------------------------

void BM_TimerQueuePass(benchmark::State& state) {
    TSEngine engine(kObjects + 16);
    for (int i = 0; i < kObjects; ++i) {
        const std::string id = name("t", i);
        auto* timer = static_cast<Timer*>(engine.AddObject("Timer", id.c_str(), id.c_str(), true));
        timer->OnsetAlarmDelta(1e9f); // running, never due
    }
    std::vector<std::unique_ptr<PlainWaiter>> plain;
    for (int i = 0; i < kObjects; ++i) plain.push_back(std::make_unique<PlainTimer>());

    double oursSeconds = 0.0, plainSeconds = 0.0;
    float now = 0.0f;
    for (auto _ : state) {
        now += 1.0f / 60.0f;
        engine.SetLogicTime(now);
        auto start = std::chrono::steady_clock::now();
        engine.ProcessQueue(kProcessTimers, 1.0f / 60.0f);
        oursSeconds += seconds(start);
        start = std::chrono::steady_clock::now();
        for (const auto& waiter : plain) waiter->Process(now);
        plainSeconds += seconds(start);
    }
    benchmark::DoNotOptimize(static_cast<PlainTimer*>(plain[0].get())->fired);
    report(state, oursSeconds, plainSeconds);
}
BENCHMARK(BM_TimerQueuePass)->Unit(benchmark::kMicrosecond);

void BM_AddDeliveries(benchmark::State& state) {
    TSEngine engine(2 * kObjects + 16);
    // A constant per number, its "number" connected to the number's "add".
    std::vector<TSTarget*> sources;
    for (int i = 0; i < kObjects; ++i) {
        const std::string n = name("n", i);
        const std::string c = name("c", i);
        TSTarget* number = engine.AddObject("IntNumber", n.c_str(), n.c_str(), true);
        TSTarget* constant = engine.AddObject("ConstINT", c.c_str(), c.c_str(), true);
        static_cast<IntNumber*>(number)->m_Number = 0;
        engine.Connect(constant, constant->FindSignal("number"), number, number->FindSlot("add"));
        sources.push_back(constant);
    }
    const unsigned signal = sources[0]->FindSignal("number");
    std::vector<std::unique_ptr<PlainNumber>> plain;
    for (int i = 0; i < kObjects; ++i) plain.push_back(std::make_unique<PlainNumber>());

    double oursSeconds = 0.0, plainSeconds = 0.0;
    const long long one = 1;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (TSTarget* source : sources) source->GetConnection(signal)._Call(source, &one);
        oursSeconds += seconds(start);
        start = std::chrono::steady_clock::now();
        for (const auto& number : plain) number->Add(one);
        plainSeconds += seconds(start);
    }
    benchmark::DoNotOptimize(plain[0]->value);
    report(state, oursSeconds, plainSeconds);
}
BENCHMARK(BM_AddDeliveries)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
