// The stored table state of the shared 115-object table mid-game with a
// four-player ball-manager block: TSTable::GetStoredState beside the
// engine's bare TSEngine::Save of the same table, and
// TSTable::SetStoredState beside the bare TSEngine::Load, in one run.
// Counters: ours_us and plain_us per call, ours_vs_plain (the table's
// wrapping; goal 1.5 or below), budget_share (of the 2 ms frame; goal: each
// call below 1, so a suspend never stalls a frame) and bytes (goal: within
// the 524288-byte buffer).
//
// A hot-seat turn change on the same table (StoreState of the leaving
// player, RestoreState of the next) beside the engine's bare Save and Load:
// goals a turn change under 2 ms (budget_share below 1), ours_vs_plain 1.5
// or below, and bytes (the snapshot) well inside its 100000-byte slot.
#include "BenchReport.h"
#include "BenchTable.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/TSTable.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

// The table two seconds into a game of four players, each with a snapshot
// of the logic as it stands.
struct MidGame {
    MidGame() : folder("rgxbench_stored", "skeleton_00.py", RGXBench::description()) {
        table = std::make_unique<TSTable>(&folder.info, 4, 1, 0);
        table->Initialize();
        for (int i = 0; i < 120; ++i) {
            table->PreProcess(kFrame);
            table->PostProcess(kFrame, true);
        }
        BallManager& bm = *table->m_BallManager;
        bm.m_Players = 4;
        bm.m_Player = 1;
        for (int p = 0; p < BallManager::kPlayerSlots; ++p) {
            bm.StoreState(p, p != 1);
            bm.m_PlayerScores[p] = u64(1000000) * u64(p + 1);
        }
    }
    ~MidGame() { table->Shutdown(); }
    std::vector<u8> save() {
        std::vector<u8> bytes(size_t(TSTable::kStoredStateCapacity));
        DataBufferIOHandler out(bytes.data(), int(bytes.size()));
        table->Save(out, false);
        bytes.resize(size_t(out.GetPosition()));
        return bytes;
    }

    RGXBench::Host host;
    RGXBench::Folder folder;
    std::unique_ptr<TSTable> table;
};

void BM_GetStoredStateBesideEngineSave(benchmark::State& state) {
    MidGame game;
    std::vector<u8> blob(size_t(TSTable::kStoredStateCapacity));
    std::vector<u8> bare(size_t(TSTable::kStoredStateCapacity));
    double ours = 0.0, plain = 0.0;
    int bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        DataBufferIOHandler out(blob.data(), int(blob.size()));
        if (!game.table->GetStoredState(out, false)) state.SkipWithError("the stored state did not fit");
        ours += LogicBench::seconds(start);
        bytes = out.GetPosition();
        start = std::chrono::steady_clock::now();
        DataBufferIOHandler engine(bare.data(), int(bare.size()));
        game.table->Save(engine, false);
        plain += LogicBench::seconds(start);
        benchmark::DoNotOptimize(blob.data());
        benchmark::DoNotOptimize(bare.data());
    }
    LogicBench::report(state, ours, plain);
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_GetStoredStateBesideEngineSave)->Unit(benchmark::kMicrosecond);

void BM_SetStoredStateBesideEngineLoad(benchmark::State& state) {
    MidGame game;
    std::vector<u8> blob(size_t(TSTable::kStoredStateCapacity));
    DataBufferIOHandler out(blob.data(), int(blob.size()));
    if (!game.table->GetStoredState(out, false)) state.SkipWithError("the stored state did not fit");
    blob.resize(size_t(out.GetPosition()));
    std::vector<u8> bare = game.save();
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        DataBufferIOHandler in(blob.data(), int(blob.size()));
        if (!game.table->SetStoredState(in, false)) state.SkipWithError("the table refused its own state");
        ours += LogicBench::seconds(start);
        start = std::chrono::steady_clock::now();
        DataBufferIOHandler engine(bare.data(), int(bare.size()));
        if (!game.table->Load(engine, false, false)) state.SkipWithError("the engine refused its own state");
        plain += LogicBench::seconds(start);
    }
    LogicBench::report(state, ours, plain);
    state.counters["bytes"] = double(blob.size());
}
BENCHMARK(BM_SetStoredStateBesideEngineLoad)->Unit(benchmark::kMicrosecond);

void BM_HotSeatTurnChangeBesideEngineSaveAndLoad(benchmark::State& state) {
    MidGame game;
    BallManager& bm = *game.table->m_BallManager;
    std::vector<u8> bare(size_t(BallManager::kSnapshotCapacity));
    double ours = 0.0, plain = 0.0;
    int turn = 0;
    for (auto _ : state) {
        const int leaving = turn % BallManager::kPlayerSlots;
        const int next = (turn + 1) % BallManager::kPlayerSlots;
        ++turn;
        auto start = std::chrono::steady_clock::now();
        if (!bm.StoreState(leaving, true) || !bm.RestoreState(next, true))
            state.SkipWithError("a snapshot did not fit or load");
        ours += LogicBench::seconds(start);
        start = std::chrono::steady_clock::now();
        DataBufferIOHandler out(bare.data(), int(bare.size()));
        game.table->Save(out, false);
        DataBufferIOHandler in(bare.data(), out.GetPosition());
        if (!game.table->Load(in, false, false)) state.SkipWithError("the engine refused its own state");
        plain += LogicBench::seconds(start);
    }
    game.table->m_HotseatSaveMode = false;
    LogicBench::report(state, ours, plain);
    state.counters["bytes"] = double(bm.m_SnapshotLengths[0]);
}
BENCHMARK(BM_HotSeatTurnChangeBesideEngineSaveAndLoad)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
