// The sound end of a busy logic step on OpenAL Soft's null backend: 32
// grouped requests over 8 sound groups and 4 announcement requests, then
// GrouppedSampleInterface::HandleGroups and DirectPositionedSoundBase::
// CheckStack, beside the 8 + 1 SfxManager::play calls the step ends in,
// made directly. Goal: within 1.3x, and under 0.05 ms of the 2 ms frame.
#include "BenchReport.h"
#include "BenchTable.h"
#include "CTessel/RGX/Sound/DirectPositionedSound.h"
#include "CTessel/RGX/Sound/SampleInterface.h"
#include "CTessel/RGX/TSTable.h"
#include "shell/GameFlow.h"
#include "shell/SoundManager.h"
#include "support/SoundFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Measures how long the sound part of a logic step takes compared with starting the same voices by
// hand. The script declares one sample per group, the grouped requests on it and the
// announcements; SoundStep loads them and keeps pointers to the objects that make requests. Logic
// and Direct are the two timed ways, and both leave voices playing and the announcement's handle
// in the table. Quiet therefore has to run after each of them, or the next one would start on top
// of what is left.
constexpr int kGroups = 8;
constexpr int kRequestsPerGroup = 4;
constexpr int kAnnouncements = 4;

// "prefix<a>" or "prefix<a>_<b>".
std::string name(const char* prefix, int a, int b = -1) {
    // A negative b, the default, leaves the second number out: name("snd", 2) gives "snd2" and
    // name("g", 2, 3) gives "g2_3". The script and the later lookups both build their ids here, so
    // they agree.
    char text[32];
    if (b < 0)
        std::snprintf(text, sizeof text, "%s%d", prefix, a);
    else
        std::snprintf(text, sizeof text, "%s%d_%d", prefix, a, b);
    return text;
}

std::string description() {
    std::string text = RGXBench::description();
    char line[160];
    for (int g = 0; g < kGroups; ++g) {
        const std::string s = name("snd", g);
        std::snprintf(line, sizeof line, "%s = Sample()\n%s.sample = \"bench_wave\"\n", s.c_str(), s.c_str());
        text += line;
        for (int r = 0; r < kRequestsPerGroup; ++r) {
            const std::string i = name("g", g, r);
            // The priorities within a group are 0, 5, 3 and 1 for r from 0 to 3. They are all
            // different, and the highest belongs to the second request, so neither the first nor
            // the last one made has it.
            std::snprintf(line, sizeof line,
                          "%s = GrouppedSampleInterface()\n%s.sample = %s\n%s.soundGroup = %d\n%s.priority = %d\n",
                          i.c_str(), i.c_str(), s.c_str(), i.c_str(), g, i.c_str(), (r * 5) % 7);
            text += line;
        }
    }
    for (int v = 0; v < kAnnouncements; ++v) {
        const std::string s = name("vo", v);
        std::snprintf(line, sizeof line, "%s = VoiceOver()\n%s.sample = \"bench_wave\"\n%s.maxRepeat = 0.0\n",
                      s.c_str(), s.c_str(), s.c_str());
        text += line;
    }
    return text;
}

struct SoundStep {
    SoundStep() : folder("rgxbench_sound", "skeleton_00.py", description()) {
        // The null backend is chosen before the sound manager starts, and the wave file is written
        // before anything is loaded.
        QeTest::useNullSoundBackend(folder.path);
        // Five seconds: no voice ends during a run.
        std::ofstream(folder.path + "bench_wave.wav", std::ios::binary) << QeTest::pcmWave(5 * 22050);
        sfxManager.init(32, 2);
        // The search path must be known before load_ runs, since the wave lies in the table's own
        // folder.
        gameFlow.getLoadRepository().addSearchPath(Qe::PureString(folder.path.c_str()));
        table = std::make_unique<TSTable>(&folder.info, 0, 1, 0);
        table->AddToLoadRepository(Qe::PureString(""), Qe::PureString(""));
        gameFlow.getLoadRepository().load_(nullptr, true);
        table->Initialize();
        for (int g = 0; g < kGroups; ++g)
            for (int r = 0; r < kRequestsPerGroup; ++r)
                requests.push_back(static_cast<GrouppedSampleInterface*>(
                    table->FindObjectByShortID(TSStr(name("g", g, r).c_str()))));
        for (int v = 0; v < kAnnouncements; ++v)
            voices.push_back(static_cast<VoiceOver*>(table->FindObjectByShortID(TSStr(name("vo", v).c_str()))));
        // Every sample in the script names the same wave, so the first announcement's index serves
        // all the direct plays. It can be read only after the load.
        waveIndex = voices[0]->GetSoundID();
    }
    ~SoundStep() {
        table->Shutdown();
        // The table is destroyed here by hand: as a member it would otherwise outlive this body,
        // and so the sound manager's shutdown.
        table.reset();
        sfxManager.shutdown();
    }

    // The rules' requests and the step's two sound passes.
    void Logic() {
        // All requests are made before the two passes, which work on what has been collected by
        // then.
        for (GrouppedSampleInterface* request : requests) request->Onplay();
        for (VoiceOver* voice : voices) voice->Play();
        GrouppedSampleInterface::HandleGroups(table.get());
        DirectPositionedSoundBase::CheckStack(table.get());
    }
    // The voices those passes started, started directly.
    void Direct() {
        for (int g = 0; g < kGroups; ++g) sfxManager.play(waveIndex, 1.0f, SfxManager::Type_Sfx, false);
        // The announcement's handle goes where the logic step keeps its own, so Quiet can release
        // it the same way after either one.
        table->m_DPSVoice = sfxManager.play(waveIndex, 1.0f, SfxManager::Type_Sfx, false);
    }
    // Every voice free again and the channel empty, outside the timing.
    void Quiet() {
        table->m_DPSVoice.release();
        while (table->GetDPSStackSize() > 0) table->GetNextDPS();
        sfxManager.killAllByType(SfxManager::Type_Sfx);
    }

    RGXBench::Host host;
    RGXBench::Folder folder;
    std::unique_ptr<TSTable> table;
    std::vector<GrouppedSampleInterface*> requests;
    std::vector<VoiceOver*> voices;
    Sfx waveIndex = -1;
};

void BM_SoundStepBesideDirectPlays(benchmark::State& state) {
    SoundStep step;
    if (step.waveIndex < 0 || sfxManager.isSilent()) {
        state.SkipWithError("no wave or no null device");
        return;
    }
    step.Logic();
    // One untimed step shows that the logic really ends in plays: an announcement is sounding and
    // 4 - 1 = 3 wait on the stack.
    const bool busy = step.table->m_DPSVoice.isPlaying() && step.table->GetDPSStackSize() == kAnnouncements - 1;
    step.Quiet();
    if (!busy) {
        state.SkipWithError("the step did not end in its plays");
        return;
    }
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        step.Logic();
        ours += LogicBench::seconds(start);
        // Clearing between the two timed parts lets the direct plays start from the same silence
        // as the logic step.
        step.Quiet();
        start = std::chrono::steady_clock::now();
        step.Direct();
        plain += LogicBench::seconds(start);
        step.Quiet();
    }
    LogicBench::report(state, ours, plain);
}
BENCHMARK(BM_SoundStepBesideDirectPlays)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
