// Raising an event: Trigger with 0, 2 and 8 handlers beside calling the same
// delegates from a plain array (goal: at most 1.5x, nothing allocated);
// building a table event whose running table has a 64-character name beside
// Qe::Utf8Util::encode of that name alone; and cMetricStat::OnUpdate, once
// per frame (goal: under 0.2 us, 0.01 % of a 2 ms frame), beside the bare
// arithmetic of one frame-rate sample.
#include "support/InTurns.h"

#include "Events/Metrics/GameServerTelemetryCatalogue.h"
#include "Events/Metrics/MetricStat.h"
#include "Events/TableEvents.h"
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "qe/Utf8Util.h"
#include "table/GameFlowObject_Table.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int kBenchCalls = 1000;

class cBenchEvent {
    QE_EVENT_CLASS(cBenchEvent)
public:
    virtual ~cBenchEvent() = default;
    int m_Value = 1;
};
QE_EVENT_RECORD(cBenchEvent, nullptr);

struct BenchHandler {
    long long sum = 0;
    void OnEvent(cObjectPtr event) { sum += static_cast<cBenchEvent*>(event.GetObject())->m_Value; }
};

void BM_Trigger(benchmark::State& state)
{
    const int handlerCount = static_cast<int>(state.range(0));
    std::vector<BenchHandler> handlers(static_cast<size_t>(handlerCount));
    cEventEmitter::EventType& list = cBenchEvent::s_ClassRTI.m_Event;
    for (BenchHandler& h : handlers) list.Register<BenchHandler, &BenchHandler::OnEvent>(&h);
    // The same delegates in a plain array.
    std::vector<cEventEmitter::EventType::DelegateType> bare;
    for (int i = 0; i < list.GetDelegateCount(); ++i) bare.push_back(list.GetDelegate(i));
    std::vector<double> ours, theirs;
    QeBench::timeInTurns(
        state,
        [&] {
            for (int i = 0; i < kBenchCalls; ++i) cBenchEvent().Trigger();
            return true;
        },
        [&] {
            for (int i = 0; i < kBenchCalls; ++i) {
                cBenchEvent event;
                const cObjectPtr handle(&event, &cBenchEvent::s_ClassRTI);
                for (const auto& d : bare) d(handle);
            }
            return true;
        },
        ours, theirs, "trigger failed");
    QeBench::reportPairedRatio(state, ours, theirs);
    for (BenchHandler& h : handlers) list.UnregisterEventHandler(&h);
}
BENCHMARK(BM_Trigger)->Arg(0)->Arg(2)->Arg(8)->UseRealTime();

void BM_TableEventWith64CharacterName(benchmark::State& state)
{
    const std::u16string name(64, u'\u00e9');
    TableInfo info;
    info.name = Qe::Ucs2(Qe::PureUcs2(reinterpret_cast<const u16*>(name.data()), 64));
    info.contextId = 7;
    GameFlowObject_Table table;
    table.setMetaInfo(info, 0, "table.qem", "score.qem");
    GameFlowObject_Table::m_Instance.store(&table);
    char out[256];
    long long sink = 0;
    std::vector<double> ours, theirs;
    QeBench::timeInTurns(
        state,
        [&] {
            for (int i = 0; i < kBenchCalls; ++i) sink += cPinballRestartTableEvent().GetTableNameUTF8().length();
            return sink > 0;
        },
        [&] {
            for (int i = 0; i < kBenchCalls; ++i)
                sink += Qe::Utf8Util::encode(reinterpret_cast<const u16*>(name.data()), 64, out, sizeof out);
            return sink > 0;
        },
        ours, theirs, "no name was stamped");
    QeBench::reportPairedRatio(state, ours, theirs);
    GameFlowObject_Table::m_Instance.store(nullptr);
}
BENCHMARK(BM_TableEventWith64CharacterName)->UseRealTime();

void BM_MetricStatOnUpdate(benchmark::State& state)
{
    static PlatformLib::GameServerTelemetry* telemetry = [] {
        auto* service = new PlatformLib::GameServerTelemetry(nullptr, nullptr);
        service->Unregister();
        PlatformLib::InitTelemetry();
        return service;
    }();
    (void)telemetry;
    cMetricStat stat;
    stat.OnUpdate(0.016f);
    volatile float dt = 0.016f;
    float sum = 0.0f;
    long long counts[7] = {};
    std::vector<double> ours, theirs;
    QeBench::timeInTurns(
        state,
        [&] {
            for (int i = 0; i < kBenchCalls; ++i) stat.OnUpdate(dt);
            return true;
        },
        [&] {
            // One frame-rate sample: the rate, its sum and its category.
            for (int i = 0; i < kBenchCalls; ++i) {
                const float fps = 1.0f / dt;
                sum += fps;
                for (int c = 6; c >= 0; --c)
                    if (fpsTreshold[c] <= fps) {
                        ++counts[c];
                        break;
                    }
            }
            return true;
        },
        ours, theirs, "update failed");
    QeBench::reportPairedRatio(state, ours, theirs);
    state.counters["ns_per_update"] = QeBench::median(ours) * 1e9 / kBenchCalls;
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(counts);
}
BENCHMARK(BM_MetricStatOnUpdate)->UseRealTime();

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
