// A long headless run's resident size: the program run for 1,000 and for
// 20,000 frames, its peak resident size after each, beside the libraries'
// floor (shell_start_floor clearing and swapping as many frames on the same
// offscreen GLES2 context). Goal: the peak after 20,000 frames within 10%
// of the peak after 1,000 (the benchmark fails otherwise). A sanitized build
// runs 30 and 60 frames: enough to see it work, not to measure.
#include "BenchProcess.h"
#include "../support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int ShortRun = 30, LongRun = 60;
#else
constexpr int ShortRun = 1000, LongRun = 20000;
#endif

// Runs a program to its end; its peak resident size in MB, or a negative
// value when it failed.
double peakResidentMb(const char* program, const char* const* args) {
    const std::string& home = QeBench::processFolder("wob_memory_bench");
    const BenchProcess::Run r = BenchProcess::run(program, args, home);
    return r.ok ? r.peakResidentMb : -1;
}

double pinball(int frames) {
    const std::string n = std::to_string(frames);
    const char* args[] = {PINBALL_PROGRAM, "--headless", "--frames", n.c_str(), nullptr};
    return peakResidentMb(PINBALL_PROGRAM, args);
}

double floorProgram(int frames) {
    const std::string n = std::to_string(frames);
    const char* args[] = {START_FLOOR_PROGRAM, n.c_str(), nullptr};
    return peakResidentMb(START_FLOOR_PROGRAM, args);
}

void HeadlessResident_Pinball(benchmark::State& state) {
    for (auto _ : state) {
        const double shortRun = pinball(ShortRun), longRun = pinball(LongRun);
        const double floorShort = floorProgram(ShortRun), floorLong = floorProgram(LongRun);
        if (shortRun < 0 || longRun < 0 || floorShort < 0 || floorLong < 0) {
            state.SkipWithError("the program or the floor failed");
            return;
        }
        state.counters["short_run_MB"] = shortRun;
        state.counters["long_run_MB"] = longRun;
        state.counters["growth"] = longRun / shortRun;
        state.counters["floor_short_run_MB"] = floorShort;
        state.counters["floor_long_run_MB"] = floorLong;
        state.counters["floor_growth"] = floorLong / floorShort;
        state.counters["ratio_to_floor"] = (longRun / shortRun) / (floorLong / floorShort);
        if (longRun > 1.1 * shortRun) state.SkipWithError("the long run's peak is more than 10% above the short run's");
    }
}
BENCHMARK(HeadlessResident_Pinball)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
