#pragma once
// Ours and the well-known implementation timed in turns: each iteration runs
// both once, which goes first alternating, so both see the same machine
// load; the medians of the paired timings are steadier than means.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace QeBench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t const m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Appends each run's seconds; a run answering false skips the benchmark
// with `failure`.
template <class Ours, class Theirs>
void timeInTurns(benchmark::State& state, Ours&& ours, Theirs&& theirs, std::vector<double>& oursSeconds,
                 std::vector<double>& theirsSeconds, char const* failure)
{
    using Clock = std::chrono::steady_clock;
    bool oursFirst = true;
    for (auto _ : state) {
        double t[2] = {};
        for (int k = 0; k < 2; ++k) {
            bool const runOurs = (k == 0) == oursFirst;
            auto const start = Clock::now();
            bool const ok = runOurs ? ours() : theirs();
            t[runOurs ? 0 : 1] = std::chrono::duration<double>(Clock::now() - start).count();
            if (!ok)
                state.SkipWithError(failure);
        }
        oursFirst = !oursFirst;
        oursSeconds.push_back(t[0]);
        theirsSeconds.push_back(t[1]);
    }
}

// The medians of both timings in milliseconds ("ours_ms", "bare_ms") and of
// their paired ratios ("ratio").
inline void reportPairedRatio(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& bare)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < bare.size(); ++i) ratios.push_back(bare[i] > 0 ? ours[i] / bare[i] : 0);
    state.counters["ours_ms"] = median(ours) * 1e3;
    state.counters["bare_ms"] = median(bare) * 1e3;
    state.counters["ratio"] = median(ratios);
}

} // namespace QeBench
