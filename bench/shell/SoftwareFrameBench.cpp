// The demo's frame in play drawn on a machine without a GPU: the program's
// engine in this process on a headless 480 x 800 surface through Mesa's
// llvmpipe with its threads, each frame Qe::step, the swap and a wait for
// the rasteriser to finish it, as the headless program runs. Counters: the
// wall time a frame and the process's CPU time a frame (the rasteriser's
// threads with the game's), beside the 60 Hz frame's 16.7 ms. Aims: at most
// 16 ms of wall time and 40 ms of CPU a frame.
#include "../support/Llvmpipe.h"
#include "../support/Smoke.h"
#include "ProgramRun.h"
#include "qe/Display.h"
#include "qe/Gl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

using ProgramRun::Phase;

void BM_SoftwareFrame_Demo(benchmark::State& state)
{
    // The smoke run, under the sanitizers, only checks that it runs: on a
    // small surface, so the walk to the table costs little.
    int const width = QeBench::smokeRun() ? ProgramRun::kWidth / 4 : ProgramRun::kWidth;
    int const height = QeBench::smokeRun() ? ProgramRun::kHeight / 4 : ProgramRun::kHeight;
    Qe::Display display{Qe::DisplayConfig{width, height, 1.0f, Qe::ViewBackend::headless}};
    std::unique_ptr<Qe::GraphicsContext> context = QeBench::llvmpipeContext(display);
    if (!context) {
        state.SkipWithError("no llvmpipe context");
        return;
    }
    double wall = 0, cpu = 0;
    s64 frames = 0;
    {
        ProgramRun::Program program(context.get(), width, height);
        if (!program.booted() || !program.reach(Phase::Play)) {
            state.SkipWithError("the scripted player did not reach the demo");
            return;
        }
        for (auto _ : state) {
            auto const w0 = std::chrono::steady_clock::now();
            double const c0 = ProgramRun::seconds(CLOCK_PROCESS_CPUTIME_ID);
            program.frame(Phase::Play);
            context->swap();
            Qe::gl.finish();
            cpu += ProgramRun::seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
            ++frames;
        }
    }
    double const n = frames > 0 ? double(frames) : 1.0;
    state.counters["wall_ms"] = wall / n * 1e3;
    state.counters["cpu_ms"] = cpu / n * 1e3;
    state.counters["wall_share_of_60Hz"] = wall / n / (1.0 / 60.0);
}
// Three seconds of frames for the figures; one for the smoke run.
BENCHMARK(BM_SoftwareFrame_Demo)->Unit(benchmark::kMillisecond)->MinTime(QeBench::smokeRun() ? 0.001 : 3.0)->UseRealTime();

} }  // namespace QE_TEST_FILE_SCOPE
