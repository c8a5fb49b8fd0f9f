// The sound manager starting and processing 32 voices a frame on OpenAL
// Soft's null backend, beside the same OpenAL calls made directly; and the
// profile of a long-time player (128 table records of ten scores, 256
// score-list entries): its serialisation, a save, a load, and its CRC-32
// beside zlib's crc32 on the same bytes.
#include "BenchWave.h"
#include "../support/TempFolder.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/Checksum.h"
#include "qe/FileSystem.h"
#include "shell/SoundManager.h"
#include "shell/UserProfile.h"
#include "shell/_linux/OpenALDevice.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int Voices = 32;

std::string tempFolder() { return QeBench::processFolder("wob_bench"); }

// OpenAL Soft reads its setting file when the first device opens.
void useNullBackend() {
    static bool done = [] {
        const std::string conf = tempFolder() + "/alsoft.conf";
        std::ofstream(conf) << "drivers = null\n";
        ::setenv("ALSOFT_CONF", conf.c_str(), 1);
        return true;
    }();
    (void)done;
}

// 0.1 s of the square wave.
std::string pcmWave() {
    return BenchWave::squareWave(2205);
}

void SoundManager_32VoicesPerFrame(benchmark::State& state) {
    useNullBackend();
    const std::string path = tempFolder() + "/beep.wav";
    std::ofstream(path, std::ios::binary) << pcmWave();
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(4);
    SfxManager sound;
    if (!sound.init(Voices, 0)) {
        state.SkipWithError("no audio device");
        return;
    }
    const Sfx wave = sound.loadWave(Qe::ConstString(path.c_str()), fs, SfxManager::Style_Gui);
    for (auto _ : state) {
        for (int i = 0; i < Voices; ++i) {
            SfxInstance h = sound.play(wave, 1.0f, SfxManager::Type_Sfx, false);
            h.stop();  // the next frame finds the voice free
        }
        sound.process();
    }
    state.SetItemsProcessed(state.iterations() * Voices);
    sound.shutdown();
    fs.destroy();
}
BENCHMARK(SoundManager_32VoicesPerFrame)->Unit(benchmark::kMicrosecond);

// The same calls per voice without the manager: the baseline.
void DirectOpenAL_32VoicesPerFrame(benchmark::State& state) {
    useNullBackend();
    if (!OpenALDevice::open()) {
        state.SkipWithError("no audio device");
        return;
    }
    std::string wav = pcmWave();
    const u32 buffer = OpenALDevice::createBuffer(wav.data() + 44, static_cast<int>(wav.size() - 44), 16, false, 22050);
    u32 sources[Voices];
    for (u32& s : sources) s = OpenALDevice::createSource();
    for (auto _ : state) {
        for (int i = 0; i < Voices; ++i) {
            // The manager's calls for one voice: the start, then the owner's stop.
            OpenALDevice::stop(sources[i]);
            OpenALDevice::setBuffer(sources[i], buffer);
            OpenALDevice::setLooping(sources[i], false);
            OpenALDevice::setGain(sources[i], 0.25f);
            OpenALDevice::play(sources[i]);
            OpenALDevice::stop(sources[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * Voices);
    for (u32 s : sources) OpenALDevice::deleteSource(s);
    OpenALDevice::deleteBuffer(buffer);
    OpenALDevice::close();
}
BENCHMARK(DirectOpenAL_32VoicesPerFrame)->Unit(benchmark::kMicrosecond);

UserProfile& fullProfile() {
    static UserProfile* p = [] {
        setDocumentPathOverride((tempFolder() + "/docs").c_str());
        Qe::fileSystem->setNMaxOpenedFiles(16);
        auto* profile = new UserProfile;
        for (int id = 0; id < MaxContextIds; ++id) {
            profile->tableNode(id)->bestScore = 1000000LL * id;
            for (int i = 0; i < 10; ++i) profile->AddLocalHighScore(id, u"ABC", 5000000LL - i * 1000 + id);
        }
        for (int i = 0; i < ScoreListHandler::MaxEntries; ++i)
            profile->scoreList().AddEntry(900000 + i, i * 10LL, PlatformLib::DataBuffer::Copy("extra-bytes", 11), i);
        return profile;
    }();
    return *p;
}

void Profile_Serialize(benchmark::State& state) {
    UserProfile& p = fullProfile();
    ProfileWriter out;
    for (auto _ : state) {
        p.serialize(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * out.size());
    state.counters["bytes"] = out.size();
}
BENCHMARK(Profile_Serialize)->Unit(benchmark::kMicrosecond);

// The game thread's part of a forced save (wall time): serialisation and
// handing the bytes to the file worker, which writes, syncs and renames.
// The game ticks the process manager every frame, which hands finished
// jobs back; here that tick is left out of the time.
void Profile_ForceWrite(benchmark::State& state) {
    UserProfile& p = fullProfile();
    for (auto _ : state) {
        p.forceWrite(true);
        state.PauseTiming();
        PlatformLib::gProcessManager.Update();
        state.ResumeTiming();
    }
    p.finishSave();
}
BENCHMARK(Profile_ForceWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole save until it is on disk (both syncs), for comparison.
void Profile_ForceWriteUntilOnDisk(benchmark::State& state) {
    UserProfile& p = fullProfile();
    for (auto _ : state) {
        p.forceWrite(true);
        p.finishSave();
        PlatformLib::gProcessManager.Update();
    }
}
BENCHMARK(Profile_ForceWriteUntilOnDisk)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Profile_Load(benchmark::State& state) {
    UserProfile& p = fullProfile();
    p.forceWrite(true);
    UserProfile loaded;
    for (auto _ : state) {
        loaded.init();
        PlatformLib::gProcessManager.Update();
        loaded.process(0.0f);
        benchmark::DoNotOptimize(loaded.tableNode(5)->highScoreCount);
    }
}
BENCHMARK(Profile_Load)->Unit(benchmark::kMicrosecond);

void Profile_Crc32_Qe(benchmark::State& state) {
    ProfileWriter out;
    fullProfile().serialize(out);
    for (auto _ : state) benchmark::DoNotOptimize(Qe::crc32(out.data() + 8, out.size() - 8));
    state.SetBytesProcessed(state.iterations() * (out.size() - 8));
}
BENCHMARK(Profile_Crc32_Qe)->Unit(benchmark::kMicrosecond);

void Profile_Crc32_Zlib(benchmark::State& state) {
    ProfileWriter out;
    fullProfile().serialize(out);
    for (auto _ : state)
        benchmark::DoNotOptimize(::crc32(0L, out.data() + 8, static_cast<uInt>(out.size() - 8)));
    state.SetBytesProcessed(state.iterations() * (out.size() - 8));
}
BENCHMARK(Profile_Crc32_Zlib)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
