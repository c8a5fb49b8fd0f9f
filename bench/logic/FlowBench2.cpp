// The second flow objects against plain C++ doing the same work:
//   - one "Send" from a FarSendINT to 1,000 receivers (each re-emitting into
//     a number's "add") beside a loop over 1,000 heap objects with one
//     virtual call each;
//   - one WeightedChoice draw over 64 weights (the cumulative weights
//     rebuilt, as every draw does) beside std::discrete_distribution built
//     from the same weights with one draw.
// Goals: the 1,000 deliveries under 50 us (2.5 % of the 2 ms frame); the
// weighted choice within 1.5x of std::discrete_distribution. Counters:
// ours_us, plain_us, ours_vs_plain (ours / plain) and budget_share.
#include "BenchReport.h"
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSCommonObjects2/Arrays.h"
#include "CTessel/Common/TSCommonObjects3/ArrayChoices.h"
#include "CTessel/Common/TSCommonObjects3/FarSend.h"
#include "CTessel/Common/TSEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int kReceivers = 1000;
constexpr int kOptions = 64;
using Clock = std::chrono::steady_clock;
using LogicBench::report;
using LogicBench::seconds;

struct Listener {
    virtual ~Listener() = default;
    virtual void receive(long long v) = 0;
};
struct Adder : Listener {
    explicit Adder(long long* sum) : sum(sum) {}
    void receive(long long v) override { *sum += v; }
    long long* sum;
};

void BM_FarSendToReceivers(benchmark::State& state) {
    TSEngine engine(kReceivers + 16);
    auto* sender = static_cast<FarSendINT*>(engine.AddObject("FarSendINT", "s", "s", true));
    auto* sink = static_cast<IntNumber*>(engine.AddObject("IntNumber", "n", "n", true));
    sink->m_Number = 0;
    for (int i = 0; i < kReceivers; ++i) {
        const std::string name = "r" + std::to_string(i);
        auto* r = static_cast<FarReceiverINT*>(engine.AddObject("FarReceiverINT", name.c_str(), name.c_str(), false));
        r->SetSender(sender);
        r->CheckInitialized();
        engine.Connect(r, r->FindSignal("Receive"), sink, sink->FindSlot("add"));
    }
    long long sum = 0;
    std::vector<std::unique_ptr<Listener>> listeners;
    for (int i = 0; i < kReceivers; ++i) listeners.push_back(std::make_unique<Adder>(&sum));

    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        sender->OnSend(1);
        ours += seconds(start);
        start = Clock::now();
        const long long value = 1;
        for (const auto& l : listeners) l->receive(value);
        benchmark::DoNotOptimize(sum);
        plain += seconds(start);
    }
    benchmark::DoNotOptimize(sink->m_Number);
    report(state, ours, plain);
}
BENCHMARK(BM_FarSendToReceivers)->Unit(benchmark::kMicrosecond);

void BM_WeightedChoice(benchmark::State& state) {
    TSEngine engine(16);
    auto* weights = static_cast<ArrayFLOAT*>(engine.AddObject("ArrayFLOATX64", "f", "f", true));
    auto* choice = static_cast<WeightedChoice*>(engine.AddObject("WeightedChoice", "c", "c", false));
    choice->Setfield(weights);
    choice->CheckInitialized();
    std::vector<double> plainWeights;
    for (int i = 0; i < kOptions; ++i) {
        weights->m_Items[i] = f32(1 + i % 7);
        plainWeights.push_back(double(1 + i % 7));
    }
    std::mt19937 generator(1);
    long long chosen = 0;
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        choice->OnsetDifferentRandom();
        ours += seconds(start);
        start = Clock::now();
        std::discrete_distribution<int> distribution(plainWeights.begin(), plainWeights.end());
        chosen += distribution(generator);
        benchmark::DoNotOptimize(chosen);
        plain += seconds(start);
    }
    report(state, ours, plain);
}
BENCHMARK(BM_WeightedChoice)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
