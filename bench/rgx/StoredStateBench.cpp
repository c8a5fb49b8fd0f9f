// The stored table state of a 115-object table mid-game with a four-player
// ball-manager block: TSTable::GetStoredState beside the engine's bare
// TSEngine::Save of the same table, and TSTable::SetStoredState beside the
// bare TSEngine::Load, in the same run. Counters: ours_us and engine_us per
// call, ours_vs_engine (the table's wrapping: goal 1.5 or below), bytes
// (goal: within the 524288-byte buffer). Goal: each call under 2 ms, so a
// suspend never stalls a frame.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/RGXInterface.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/FileSystem.h"
#include "tablelist/TableInfo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The objects every table declares, two table services, 52 timers counting
// into 53 numbers: 115 objects.
std::string description() {
    std::string text = "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                       "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\n"
                       "phys = TablePyhicsDescriptor()\ndmh = DotMatrixHandler()\nnudge = TableNudgeInterface()\n";
    for (int i = 0; i < 53; ++i) text += "n" + std::to_string(i) + " = IntNumber()\nn" + std::to_string(i) +
                                         ".Number = " + std::to_string(i * 37) + "\n";
    for (int i = 0; i < 52; ++i)
        text += "t" + std::to_string(i) + " = Timer()\nconnect(t" + std::to_string(i) + ".alarm, n" +
                std::to_string(i) + ".inc1)\n";
    return text;
}

// A started table mid-game, in its own folder.
class Fixture {
public:
    Fixture() {
        m_Folder = (std::filesystem::temp_directory_path() / ("stored_state_bench_" + std::to_string(::getpid())))
                       .string() + "/";
        std::filesystem::create_directories(m_Folder + "game/TS");
        std::ofstream(m_Folder + "game/TS/skeleton_00.py") << description();
        Qe::fileSystem->setNMaxOpenedFiles(16);
        m_Info.dataPath = Qe::String(Qe::PureString(m_Folder.data(), int(m_Folder.size())));
        TSInterface::CreateInterface<RGXInterface>();
        m_Table = new TSTable(&m_Info, 4, 1, 0);
        m_Table->Initialize();
        for (int i = 0; i < 120; ++i) {
            m_Table->PreProcess(kFrame);
            m_Table->PostProcess(kFrame, true);
        }
        // Four players, each with a snapshot of the logic as it stands.
        BallManager& bm = *m_Table->m_BallManager;
        bm.m_Players = 4;
        bm.m_CurrentPlayer = 1;
        for (int p = 0; p < BallManager::kPlayerSlots; ++p) {
            bm.m_PlayerScores[p] = u64(1000000 * (p + 1));
            std::vector<u8> snapshot(BallManager::kSnapshotCapacity);
            DataBufferIOHandler out(snapshot.data(), int(snapshot.size()));
            m_Table->Save(out, false);
            snapshot.resize(size_t(out.GetPosition()));
            bm.m_Snapshots[p] = snapshot;
        }
    }
    ~Fixture() {
        m_Table->Shutdown();
        delete m_Table;
        TSInterface::DestroyInterface();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    TSTable& table() { return *m_Table; }

private:
    std::string m_Folder;
    TableInfo m_Info;
    TSTable* m_Table = nullptr;
};

void report(benchmark::State& state, double ours, double engine, int bytes) {
    const double n = double(state.iterations());
    state.counters["ours_us"] = ours * 1e6 / n;
    state.counters["engine_us"] = engine * 1e6 / n;
    state.counters["ours_vs_engine"] = engine > 0.0 ? ours / engine : 0.0;
    state.counters["bytes"] = bytes;
}

void BM_GetStoredState(benchmark::State& state) {
    Fixture fixture;
    TSTable& table = fixture.table();
    std::vector<u8> blob(size_t(TSTable::kStoredStateCapacity));
    std::vector<u8> bare(size_t(TSTable::kStoredStateCapacity));
    double ours = 0.0, engine = 0.0;
    int bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        DataBufferIOHandler out(blob.data(), int(blob.size()));
        if (!table.GetStoredState(out, false)) state.SkipWithError("the stored state did not fit");
        ours += seconds(start);
        bytes = out.GetPosition();
        start = std::chrono::steady_clock::now();
        DataBufferIOHandler plain(bare.data(), int(bare.size()));
        table.Save(plain, false);
        engine += seconds(start);
        benchmark::DoNotOptimize(blob.data());
        benchmark::DoNotOptimize(bare.data());
    }
    report(state, ours, engine, bytes);
}
BENCHMARK(BM_GetStoredState)->Unit(benchmark::kMicrosecond);

void BM_SetStoredState(benchmark::State& state) {
    Fixture fixture;
    TSTable& table = fixture.table();
    std::vector<u8> blob(size_t(TSTable::kStoredStateCapacity));
    DataBufferIOHandler out(blob.data(), int(blob.size()));
    if (!table.GetStoredState(out, false)) state.SkipWithError("the stored state did not fit");
    blob.resize(size_t(out.GetPosition()));
    std::vector<u8> bare(size_t(TSTable::kStoredStateCapacity));
    DataBufferIOHandler plainOut(bare.data(), int(bare.size()));
    table.Save(plainOut, false);
    bare.resize(size_t(plainOut.GetPosition()));
    double ours = 0.0, engine = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        DataBufferIOHandler in(blob.data(), int(blob.size()));
        if (!table.SetStoredState(in, false)) state.SkipWithError("the table refused its own state");
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        DataBufferIOHandler plain(bare.data(), int(bare.size()));
        if (!table.Load(plain, false, false)) state.SkipWithError("the engine refused its own state");
        engine += seconds(start);
    }
    report(state, ours, engine, int(blob.size()));
}
BENCHMARK(BM_SetStoredState)->Unit(benchmark::kMicrosecond);

} // namespace
