// The logic function calls against what they replace:
//   - one call and its return through a caller, a function and a one-object
//     sub-graph (the function's "Called" into an IntNumber whose "setted"
//     returns), beside the same payload delivered over two plain
//     connections into the same number (no function). Goal: within 3x.
//   - filling a "QUEUE" function with 42 waiting INT calls while one runs
//     and draining it through 43 returns, beside a std::deque doing the
//     same pushes at the front and pops at the back. Goal: under 20 us (1 %
//     of the 2 ms frame); the ratio is reported (a waiting call's front
//     insertion moves the others, by design).
// Counters as in LogicBench.cpp: ours_us, plain_us, ours_vs_plain and
// budget_share.
#include "CTessel/Common/FunctionCall/FunctionCall.h"
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSEngine.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {


using LogicBench::report;
using LogicBench::seconds;

void BM_FunctionCallRoundTrip(benchmark::State& state) {
    TSEngine engine(16);
    auto* function = static_cast<FunctionCall_INT_INT*>(engine.AddObject("FunctionCall_INT_INT", "f", "f", true));
    auto* caller = static_cast<FunctionCaller_INT_INT*>(engine.AddObject("FunctionCaller_INT_INT", "c", "c", true));
    TSTarget* body = engine.AddObject("IntNumber", "n", "n", true);
    TSTarget* sink = engine.AddObject("IntNumber", "r", "r", true);
    caller->m_Function = function;
    engine.Connect(function, function->FindSignal("Called"), body, body->FindSlot("set"));
    engine.Connect(body, body->FindSignal("setted"), function, function->FindSlot("Return"));
    engine.Connect(caller, caller->FindSignal("Return"), sink, sink->FindSlot("set"));
    // The plain road: a source's two hops into the same kind of number.
    TSTarget* source = engine.AddObject("IntNumber", "s", "s", true);
    TSTarget* plainBody = engine.AddObject("IntNumber", "p", "p", true);
    TSTarget* plainSink = engine.AddObject("IntNumber", "q", "q", true);
    engine.Connect(source, source->FindSignal("setted"), plainBody, plainBody->FindSlot("set"));
    engine.Connect(plainBody, plainBody->FindSignal("setted"), plainSink, plainSink->FindSlot("set"));
    const unsigned call = caller->FindSlot("Call");
    const unsigned set = source->FindSlot("set");

    double oursSeconds = 0.0, plainSeconds = 0.0;
    s64 value = 0;
    for (auto _ : state) {
        ++value;
        auto start = std::chrono::steady_clock::now();
        TSConnector(caller, int(call))._Call(nullptr, &value);
        oursSeconds += seconds(start);
        start = std::chrono::steady_clock::now();
        TSConnector(source, int(set))._Call(nullptr, &value);
        plainSeconds += seconds(start);
    }
    if (static_cast<IntNumber*>(sink)->m_Number != value || caller->m_Called != 0)
        state.SkipWithError("the call did not come back");
    report(state, oursSeconds, plainSeconds);
}
BENCHMARK(BM_FunctionCallRoundTrip);

void BM_QueueFillAndDrain(benchmark::State& state) {
    constexpr int kWaiting = 42;
    TSEngine engine(16);
    auto* function = static_cast<FunctionCall_INT_INT*>(engine.AddObject("FunctionCall_INT_INT", "f", "f", true));
    auto* caller = static_cast<FunctionCaller_INT_INT*>(engine.AddObject("FunctionCaller_INT_INT", "c", "c", true));
    caller->m_Function = function;
    caller->m_maxConcurrency = kWaiting + 1;
    std::deque<FCStackEntry<s64>> plain;

    double oursSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (s64 i = 0; i <= kWaiting; ++i) caller->OnCall(i);
        for (s64 i = 0; i <= kWaiting; ++i) function->OnReturn(i);
        oursSeconds += seconds(start);
        start = std::chrono::steady_clock::now();
        for (s64 i = 0; i <= kWaiting; ++i) plain.push_front(FCStackEntry<s64>(caller, i));
        for (s64 i = 0; i <= kWaiting; ++i) plain.pop_back();
        plainSeconds += seconds(start);
    }
    if (caller->m_Called != 0 || function->m_Queue.count != 0) state.SkipWithError("the queue did not drain");
    report(state, oursSeconds, plainSeconds);
}
BENCHMARK(BM_QueueFillAndDrain);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
