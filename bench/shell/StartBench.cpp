// The program's headless cold start, from exec to its starter flow object,
// beside the floor the libraries set (shell_start_floor: SDL's
// offscreen video, a GLES2 context with its first swap, an OpenAL null
// device), both as whole processes in the same run; and one idle engine
// step with 32 playing voices beside the OpenAL queries the same frame needs
// at the least. Goals: start under 1 s and within 3x the floor; the shell's
// work per idle step under 0.2 ms of a 16.7 ms frame.
#include "BenchProcess.h"
#include "BenchWave.h"
#include "../support/TempFolder.h"
#include "../support/Smoke.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/FileSystem.h"
#include "qe/System.h"
#include "shell/Applet.h"
#include "shell/Engine.h"
#include "shell/GameFlow.h"
#include "shell/ShellStarterObject.h"
#include "shell/SoundManager.h"
#include "shell/_linux/OpenALDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int Voices = 32;

std::string tempFolder() { return QeBench::processFolder("wob_start_bench"); }

// Runs a program to its end; the wall time in seconds, or a negative value
// when it failed.
double runProcess(const char* program, const char* const* args) {
    const BenchProcess::Run r = BenchProcess::run(program, args, tempFolder());
    return r.ok ? r.seconds : -1;
}

// In headless runs the frame count is the same on every machine: the
// shell's starter is current from frame 12 on.
double pinballColdStart() {
    const char* args[] = {PINBALL_PROGRAM, "--headless", "--frames", "12", nullptr};
    return runProcess(PINBALL_PROGRAM, args);
}

double floorColdStart() {
    const char* args[] = {START_FLOOR_PROGRAM, nullptr};
    return runProcess(START_FLOOR_PROGRAM, args);
}

void ColdStart_Pinball(benchmark::State& state) {
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        const double t = pinballColdStart();
        const double f = floorColdStart();
        if (t < 0 || f < 0) {
            state.SkipWithError("the program or the floor failed");
            return;
        }
        state.SetIterationTime(t);
        ours += t;
        floor += f;
    }
    state.counters["floor_ms"] = 1000.0 * floor / static_cast<double>(state.iterations());
    state.counters["ratio_to_floor"] = floor > 0 ? ours / floor : 0;
}
// One start each in a smoke run: every start is a whole program under the
// sanitizers.
int const StartRuns = QeBench::smokeRun() ? 1 : 5;
BENCHMARK(ColdStart_Pinball)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(StartRuns);

void ColdStart_Floor(benchmark::State& state) {
    for (auto _ : state) {
        const double f = floorColdStart();
        if (f < 0) {
            state.SkipWithError("the floor failed");
            return;
        }
        state.SetIterationTime(f);
    }
}
BENCHMARK(ColdStart_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(StartRuns);

// 0.5 s of the square wave, under a name that makes it loop.
void writeLoopWave(const std::string& path) {
    std::ofstream(path, std::ios::binary) << BenchWave::squareWave(11025);
}

// The engine booted to the shell's starter (no GL context: nothing drawn),
// 32 looping voices playing, one frame's Qe::step.
void IdleStep_32Voices(benchmark::State& state) {
    static bool booted = [] {
        char name[] = "bench";
        char* argv[] = {name, nullptr};
        Qe::initializeSystem(1, argv);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        setDocumentPathOverride(tempFolder().c_str());
        setCachePathOverride(tempFolder().c_str());
        gApplet.SetGameDataFolder(PINBALL_DATA_DIR);
        Qe::initialize(480, 800, nullptr);
        for (int f = 0; f < 100 && !dynamic_cast<ShellStarterObject*>(gameFlow.getCurrent()); ++f) {
            gameFlow.waitForLoader();
            Qe::step(1.0f / 60.0f);
        }
        return dynamic_cast<ShellStarterObject*>(gameFlow.getCurrent()) != nullptr;
    }();
    if (!booted || sfxManager.isSilent()) {
        state.SkipWithError("the boot or the sound device failed");
        return;
    }
    const std::string path = tempFolder() + "/humLOOP.wav";
    writeLoopWave(path);
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(4);
    const Sfx wave = sfxManager.loadWave(Qe::ConstString(path.c_str()), fs, SfxManager::Style_Gui);
    SfxInstance voices[Voices];
    // The manager's ordinary voices, then its pool.
    for (int i = 0; i < Voices; ++i)
        voices[i] = sfxManager.play(wave, 1.0f, SfxManager::Type_Sfx, i >= SfxManager::DefaultVoices);
    int playing = 0;
    for (const SfxInstance& v : voices) playing += v.isPlaying() ? 1 : 0;
    for (auto _ : state) Qe::step(1.0f / 60.0f);
    state.counters["voices"] = playing;
    for (SfxInstance& v : voices) v.stop();
    sfxManager.process();
    fs.destroy();
}
BENCHMARK(IdleStep_32Voices)->Unit(benchmark::kMicrosecond);

// The least the same frame needs from OpenAL: one state query per voice.
void DirectOpenAL_Query32Voices(benchmark::State& state) {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    const bool opened = OpenALDevice::isOpen() || OpenALDevice::open();
    if (!opened) {
        state.SkipWithError("no audio device");
        return;
    }
    u32 sources[Voices];
    for (u32& s : sources) s = OpenALDevice::createSource();
    int playing = 0;
    for (auto _ : state) {
        playing = 0;
        for (u32 s : sources) playing += OpenALDevice::isPlaying(s) ? 1 : 0;
        benchmark::DoNotOptimize(playing);
    }
    for (u32 s : sources) OpenALDevice::deleteSource(s);
}
BENCHMARK(DirectOpenAL_Query32Voices)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
