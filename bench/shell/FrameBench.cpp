// The whole frame the player's device pays for, outside the GPU: one 60 Hz
// frame of the program's own road from Qe::step (controller, game flow,
// table logic and physics, animation, the scene's update and culling, the
// in-game GUI and the menus, draw submission, sound) with the engine's
// context on the recording GL table, so what is timed is the CPU's side of
// every GL call and none of a driver's. Three places a player stands: the
// demo in play (the ball launched and rolling), the demo under its pause
// screen and the main menu's collection. The reference is the frame's own
// budget: counters give the microseconds a frame (the main thread's CPU
// time) and their share of a 60 Hz frame's 16.7 ms; the aim is at most
// 0.5 ms a frame, so a phone-class CPU several times slower keeps its frame.
#include "ProgramRun.h"
#include "qe/Display.h"
#include "qe/GlRecorder.h"
#include "qe/GraphicsContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

using ProgramRun::Phase;

// One engine for the process, on the recording table: the scripted player
// goes forward only, so the benchmarks run in the order the player meets
// the places (main menu, play, pause).
struct Recorded {
    Qe::GlRecorder recorder;
    Qe::Display display{Qe::DisplayConfig{ProgramRun::kWidth, ProgramRun::kHeight}};
    Qe::GraphicsContext context{display, nullptr};
    std::unique_ptr<ProgramRun::Program> program;

    Recorded()
    {
        recorder.keepCalls = false;
        program = std::make_unique<ProgramRun::Program>(&context, ProgramRun::kWidth, ProgramRun::kHeight);
    }
};

Recorded* recorded = nullptr;

// The engine ends before the statics its frames made (the table's text
// pools among them) are destroyed at exit: this is registered after every
// run, and exit calls the last registered first, before the destructors
// of anything made earlier.
void endRecorded()
{
    delete recorded;
    recorded = nullptr;
}

ProgramRun::Program& recordedProgram()
{
    if (!recorded)
        recorded = new Recorded;
    return *recorded->program;
}

void wholeFrame(benchmark::State& state, Phase phase)
{
    ProgramRun::Program& program = recordedProgram();
    std::atexit(endRecorded);
    if (!program.booted() || !program.reach(phase)) {
        state.SkipWithError("the scripted player did not get there");
        return;
    }
    double cpu = 0;
    s64 frames = 0;
    for (auto _ : state) {
        double const t0 = ProgramRun::seconds(CLOCK_THREAD_CPUTIME_ID);
        program.frame(phase);
        cpu += ProgramRun::seconds(CLOCK_THREAD_CPUTIME_ID) - t0;
        ++frames;
    }
    if (!program.at(phase))
        state.SkipWithError("the player left the place during the run");
    double const us = frames > 0 ? cpu / double(frames) * 1e6 : 0;
    state.counters["frame_us"] = us;
    state.counters["share_of_60Hz"] = us / (1e6 / 60.0);
}

void BM_WholeFrame_MainMenu(benchmark::State& state) { wholeFrame(state, Phase::MainMenu); }
void BM_WholeFrame_Play(benchmark::State& state) { wholeFrame(state, Phase::Play); }
void BM_WholeFrame_Paused(benchmark::State& state) { wholeFrame(state, Phase::Paused); }
BENCHMARK(BM_WholeFrame_MainMenu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFrame_Play)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFrame_Paused)->Unit(benchmark::kMicrosecond);

} }  // namespace QE_TEST_FILE_SCOPE
