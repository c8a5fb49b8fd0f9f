#pragma once
// The counters every logic benchmark reports, ours beside the plain C++ (or
// standard library) doing the same job: ours_us, plain_us, ours_vs_plain
// (ours / plain: the slowdown) and budget_share (of the 2 ms frame).
#include <benchmark/benchmark.h>

#include <chrono>

namespace LogicBench {

constexpr double kFrameBudgetUs = 2000.0;

inline double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void report(benchmark::State& state, double oursSeconds, double plainSeconds) {
    const double n = double(state.iterations());
    const double oursUs = oursSeconds * 1e6 / n;
    const double plainUs = plainSeconds * 1e6 / n;
    state.counters["ours_us"] = oursUs;
    state.counters["plain_us"] = plainUs;
    state.counters["ours_vs_plain"] = plainUs > 0.0 ? oursUs / plainUs : 0.0;
    state.counters["budget_share"] = oursUs / kFrameBudgetUs;
}

} // namespace LogicBench
