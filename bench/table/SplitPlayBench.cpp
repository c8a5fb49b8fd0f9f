// Split play of two sample tables with one ball each (and four) at 60 Hz: the main
// thread's time per frame when the table flow steps the second table on its
// worker (beside the first on the main thread), and when both tables are
// stepped one after the other on the main thread, interleaved in one loop
// so both share the machine's state. Counters: main-thread time per frame of
// each (split_us_per_frame, serial_us_per_frame), the gain (serial over
// split), and the split frame's share of the 2 ms budget for per-frame CPU
// work outside GL (budget_share).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "qe/Loadable.h"
#include "qe/MaterialRepository.h"
#include "qe/UploadRepository.h"
#include "table/GameFlowObject_Table.h"
#include "table_sample/SampleLogicTable.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

std::vector<SampleLogicTable*>& made() {
    static std::vector<SampleLogicTable*> tables;
    return tables;
}

int g_Balls = 1;

SampleLogicTable* newSample(const TableInfo& info, int mode) {
    auto* logic = new SampleLogicTable(info, mode);
    logic->m_BallsAtStart = g_Balls;
    return logic;
}

LogicTable* makeSample(TableInfo* info, int mode) {
    made().push_back(newSample(*info, mode));
    return made().back();
}

// Shots up the playfield keep the balls moving.
void launch(SampleLogicTable& logic, int round) {
    static const Qe::Vector3_float shots[4] = {
        {0.0f, 0.0f, -3.5f}, {-1.0f, 0.0f, -3.0f}, {1.2f, 0.0f, -2.8f}, {-0.4f, 0.0f, -3.8f}};
    for (int i = 0; i < logic.sample()->ballCount(); ++i) {
        Physics::Ball& b = logic.sample()->balls[i];
        b.m_Position = {-0.15f + 0.1f * static_cast<f32>(i), Physics::Ball::kDefaultRadius, 0.2f};
        b.m_PreviousPosition = b.m_Position;
        b.m_Velocity = shots[(round + i) % 4];
    }
}

// One frame of a logic table on this thread, as the flow steps it.
void stepSerial(SampleLogicTable& logic) {
    logic.PreProcess(kFrame);
    PlayTable& play = *logic.GetPlayTable();
    const bool ran = play.process(kFrame, logic.GetSpeedFactor());
    play.postProcess(ran, kFrame);
    logic.PostProcess(kFrame, ran);
}

void BM_SplitPlayFrame(benchmark::State& state) {
    g_Balls = static_cast<int>(state.range(0));
    made().clear();
    tableGuiHooks.clear();
    tableGuiHooks.createLogicTable.add(HookRank::Default, &makeSample);
    Qe::LoadRepository repository;
    Qe::UploadRepository uploads;
    auto flow = std::make_unique<GameFlowObject_Table>();
    flow->setMetaInfo(SampleTable::info(), -1, "table.qem", "score.qem");
    flow->addTo(repository);
    flow->initialize(uploads);
    flow->upload();
    flow->postInitialize();
    if (!flow->isLoaded() || !flow->hasWorker() || made().size() != 2) {
        state.SkipWithError("split play did not start");
        return;
    }
    // The same two tables, stepped on this thread.
    std::unique_ptr<SampleLogicTable> serial[2];
    for (auto& s : serial) {
        s.reset(newSample(SampleTable::info(), -1));
        s->AddToLoadRepository(repository, "table.qem", "score.qem");
        s->Initialize();
    }
    SampleLogicTable* split[2] = {made()[0], made()[1]};

    double splitTime = 0.0, serialTime = 0.0;
    s64 frames = 0;
    for (auto _ : state) {
        if (frames % 150 == 0) {
            const int round = static_cast<int>(frames / 150);
            for (int i = 0; i < 2; ++i) {
                launch(*split[i], round + i);
                launch(*serial[i], round + i);
            }
        }
        const auto t0 = std::chrono::steady_clock::now();
        flow->process(kFrame);
        const auto t1 = std::chrono::steady_clock::now();
        stepSerial(*serial[0]);
        stepSerial(*serial[1]);
        const auto t2 = std::chrono::steady_clock::now();
        splitTime += std::chrono::duration<double>(t1 - t0).count();
        serialTime += std::chrono::duration<double>(t2 - t1).count();
        ++frames;
    }
    benchmark::DoNotOptimize(split[1]->sample()->balls[0].m_Position);
    const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
    state.counters["split_us_per_frame"] = splitTime / n * 1e6;
    state.counters["serial_us_per_frame"] = serialTime / n * 1e6;
    state.counters["gain"] = splitTime > 0.0 ? serialTime / splitTime : 0.0;
    state.counters["budget_share"] = splitTime / n / 0.002;
    flow->destroy();
    flow.reset();
    for (auto& s : serial) s.reset();
    tableGuiHooks.clear();
    Qe::materialRepository.shutdown();
}
// One ball each is the case the budget is set for; four show where the
// worker's hand-over pays for itself.
BENCHMARK(BM_SplitPlayFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
