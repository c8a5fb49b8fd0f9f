// Raising an event: Trigger with 0, 2 and 8 handlers beside calling the same
// delegates from a plain array (goal: at most 1.5x, nothing allocated);
// building a table event whose running table has a 64-character name beside
// Qe::Utf8Util::encode of that name alone; and cMetricStat::OnUpdate, once
// per frame (goal: under 0.2 us, 0.01 % of a 2 ms frame), beside the bare
// arithmetic of one frame-rate sample. Then the metric listeners: one
// cMetricEventListener::OnEvent with six parameters (ranges and texts)
// beside snprintf of the same texts written to the same analytics sink
// (goal: at most 2x); one "GameEnd" record through the common listener
// beside the same GameServerEvent built directly (goal: at most 1.3x, under
// 5 us); and UserProfile::forceWrite on the calling thread beside the
// synchronous save it replaced, serialising and writing the file through
// the atomic write with its sync (goal: under 2 ms).
#include "support/InTurns.h"

#include "Events/Metrics/CommonMetricEventListener.h"
#include "Events/Metrics/GameServerTelemetryCatalogue.h"
#include "Events/Metrics/MetricSystem.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/_linux/Keychain.h"
#include "shell/AnalyticsGlue.h"
#include "shell/UserProfile.h"
#include "Events/Metrics/MetricStat.h"
#include "Events/TableEvents.h"
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "qe/Utf8Util.h"
#include "table/GameFlowObject_Table.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Compares event and metric code with a hand-written equivalent of the same work. Most benchmarks
// give two closures to timeInTurns, which collects seconds for each side, and reportPairedRatio
// then turns the two lists into counters. The profile benchmark keeps its own clock, because it
// must wait for a save between the two timings. Several runs set process-wide state, such as the
// running table, the configuration loader or file paths, and put it back or clear it before they
// return. A single call is too short to time well, so a pass repeats it up to kBenchCalls times.
constexpr int kBenchCalls = 1000;

class cBenchEvent {
    QE_EVENT_CLASS(cBenchEvent)
public:
    virtual ~cBenchEvent() = default;
    int m_Value = 1;
};
QE_EVENT_RECORD(cBenchEvent, nullptr);

// Reading a field of the event gives each handler a little real work through the handle.
struct BenchHandler {
    long long sum = 0;
    void OnEvent(cObjectPtr event) { sum += static_cast<cBenchEvent*>(event.GetObject())->m_Value; }
};

// The telemetry service the records go to: never run, no files, no server.
PlatformLib::GameServerTelemetry* benchTelemetry()
{
    // Built on the first call and never deleted, so it stays valid until the process ends. The
    // benchmarks call this function for that effect and ignore the result.
    static PlatformLib::GameServerTelemetry* telemetry = [] {
        auto* service = new PlatformLib::GameServerTelemetry(nullptr, nullptr);
        service->Unregister();
        PlatformLib::InitTelemetry();
        return service;
    }();
    return telemetry;
}

void BM_Trigger(benchmark::State& state)
{
    const int handlerCount = static_cast<int>(state.range(0));
    // Sized once and never grown, because the event list keeps the address of each handler.
    std::vector<BenchHandler> handlers(static_cast<size_t>(handlerCount));
    cEventEmitter::EventType& list = cBenchEvent::s_ClassRTI.m_Event;
    for (BenchHandler& h : handlers) list.Register<BenchHandler, &BenchHandler::OnEvent>(&h);
    // The same delegates in a plain array.
    std::vector<cEventEmitter::EventType::DelegateType> bare;
    // Copied after registration, so both sides call the same delegates in the same order. With no
    // handlers this stays empty and the reference only builds the event and its handle.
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
                // A new event and handle for each call, as on the Trigger side, so that the ratio
                // shows the cost of dispatch and not of construction.
                cBenchEvent event;
                const cObjectPtr handle(&event, &cBenchEvent::s_ClassRTI);
                for (const auto& d : bare) d(handle);
            }
            return true;
        },
        ours, theirs, "trigger failed");
    QeBench::reportPairedRatio(state, ours, theirs);
    // The list is static and outlives the handlers. Left registered, they would be called through
    // dead addresses in the next run with another handler count.
    for (BenchHandler& h : handlers) list.UnregisterEventHandler(&h);
}
BENCHMARK(BM_Trigger)->Arg(0)->Arg(2)->Arg(8)->UseRealTime();

void BM_TableEventWith64CharacterName(benchmark::State& state)
{
    // This letter takes two bytes in UTF-8, so the name becomes 128 bytes and fits in the 256-byte
    // output of the reference.
    const std::u16string name(64, u'\u00e9');
    TableInfo info;
    info.name = Qe::Ucs2(Qe::PureUcs2(reinterpret_cast<const u16*>(name.data()), 64));
    info.contextId = 7;
    GameFlowObject_Table table;
    table.setMetaInfo(info, 0, "table.qem", "score.qem");
    // Makes the local table the running one, which is where a new table event finds its name.
    GameFlowObject_Table::m_Instance.store(&table);
    char out[256];
    long long sink = 0;
    std::vector<double> ours, theirs;
    QeBench::timeInTurns(
        state,
        [&] {
            // Adding up the lengths keeps the results in use, and a total of zero reports that no
            // name reached the event.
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
    // The table is a local variable, so the global pointer must be cleared before it goes out of
    // scope.
    GameFlowObject_Table::m_Instance.store(nullptr);
}
BENCHMARK(BM_TableEventWith64CharacterName)->UseRealTime();

void BM_MetricStatOnUpdate(benchmark::State& state)
{
    benchTelemetry();
    cMetricStat stat;
    // One update before timing keeps first-call work out of the samples.
    stat.OnUpdate(0.016f);
    // Volatile forces a fresh read for each sample; otherwise the compiler could work out the rate
    // once and reuse it.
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
                // Searches from the last threshold down and counts the first that is not above the
                // rate. For 0.016 s the rate is 62.5, so the first entry met that is 62.5 or less
                // gets the sample.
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
    // The median pass divided by its calls: 0.0001 s for 1000 updates is 100 ns each.
    state.counters["ns_per_update"] = QeBench::median(ours) * 1e9 / kBenchCalls;
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(counts);
}
BENCHMARK(BM_MetricStatOnUpdate)->UseRealTime();

// A running table of a plain name, for the events that read one.
struct BenchRunningTable {
    BenchRunningTable()
    {
        const std::u16string name = u"Mars Attack";
        info.name = Qe::Ucs2(Qe::PureUcs2(reinterpret_cast<const u16*>(name.data()), static_cast<s32>(name.size())));
        info.contextId = 7;
        table.setMetaInfo(info, 0, "table.qem", "score.qem");
        // The pointer is published last, when the table already has its name. An object of this
        // type must outlive the events that read the running table.
        GameFlowObject_Table::m_Instance.store(&table);
    }
    // The destructor body runs before the members are destroyed, so the pointer is cleared while
    // the table still exists.
    ~BenchRunningTable() { GameFlowObject_Table::m_Instance.store(nullptr); }
    TableInfo info;
    GameFlowObject_Table table;
};

// Serves one configuration text as the metric configuration.
class BenchMetricLoader : public cGUIDefaultConfigLoader {
public:
    explicit BenchMetricLoader(const char* text) : m_Text(text) {}
    // The requested name and file system are ignored. On success the result is 0 and the caller
    // receives the new Config; when the text does not parse, the object is deleted, out is null
    // and the result is 1.
    int TryLoadConfig(Qe::PureString, Qe::Config*& out, Qe::FileSystem*) override
    {
        out = new Qe::Config;
        Qe::TextFileMessages messages;
        if (out->load(Qe::ConstString(m_Text.data(), static_cast<s32>(m_Text.size())), messages)) return 0;
        delete out;
        out = nullptr;
        return 1;
    }

private:
    std::string m_Text;
};

void BM_MetricListenerOnEventSixParameters(benchmark::State& state)
{
    BenchRunningTable running;
    // Both sides open, append to and close a real path, but the device discards the data, so no
    // file grows during the run.
    const char* sink = "/dev/null";
    Analytics::SetSinkPath(sink);
    BenchMetricLoader loader(R"(
End = { Class = cMetricEventListener Event = cPinballSingleGameEndEvent EventName = "Game Finished"
  ParamList = {
    table = { Property = TableNameUTF8 Type = 4 Format = 3 }
    score = { Property = Score Type = 2 Format = 1 Low = 0 High = 1000 }
    seconds = { Property = Time Type = 2 Format = 2 Low = 0 High = 60 }
    speed = { Property = ScoreSpeed Type = 2 Format = 0 }
    kind = { Property = TableType Type = 6 Format = 3 }
    ended = { Property = GameEnded Type = 0 Format = 0 }
  } }
)");
    cGUIDefaultConfigLoader* saved = gGUIConfigLoader;
    // The replacement is needed only while Init reads its configuration. The saved loader is put
    // back straight after, since this one is a local object.
    gGUIConfigLoader = &loader;
    MetricSystem metrics;
    metrics.Init();
    gGUIConfigLoader = saved;
    // Anything but exactly one listener of the expected class leaves this null, and the first
    // closure then reports failure instead of timing nothing.
    auto* listener = metrics.GetListenerCount() == 1 ? dynamic_cast<cMetricEventListener*>(metrics.GetListener(0)) : nullptr;
    // The numbers agree with each other: 1234567 points in 185 seconds is 6673 a second, rounded
    // down.
    cPinballSingleGameEndEvent event(1234567, 185, 6673, 90000, 0);
    const cObjectPtr handle(&event, &cPinballSingleGameEndEvent::s_ClassRTI);
    std::vector<double> ours, theirs;
    QeBench::timeInTurns(
        state,
        [&] {
            if (!listener || !listener->IsActive()) return false;
            // A tenth of the usual count, 100 calls a pass, as each one involves a write to the
            // sink.
            for (int i = 0; i < kBenchCalls / 10; ++i) listener->OnEvent(handle);
            return true;
        },
        [&] {
            // The same line by hand: the texts the listener makes, one
            // snprintf, one append to the same sink.
            for (int i = 0; i < kBenchCalls / 10; ++i) {
                char line[1024];
                const Qe::PureString name = event.GetTableNameUTF8();
                // The range texts are constants that match the event: 185 seconds lies in the
                // 60-second step from 180 to 240, and 1234567 lies between 1000 * 1024 and 1000 *
                // 2048. The reference therefore pays for formatting but not for finding the
                // ranges.
                const int n = std::snprintf(
                    line, sizeof line,
                    "{\"event\":\"Game Finished\",\"params\":{\"table\":\"%.*s\",\"score\":\"%lld - %lld\","
                    "\"seconds\":\"%lld - %lld\",\"speed\":\"%lld\",\"kind\":\"%s\",\"ended\":\"%s\"}}\n",
                    name.length(), name.data(), 1024000LL, 2048000LL, 180LL, 240LL, event.GetScoreSpeed(), "OWNED",
                    event.GetGameEnded() ? "TRUE" : "FALSE");
                FILE* file = std::fopen(sink, "ab");
                if (!file) return false;
                std::fwrite(line, 1, static_cast<size_t>(n), file);
                std::fclose(file);
            }
            return true;
        },
        ours, theirs, "the listener was not built");
    QeBench::reportPairedRatio(state, ours, theirs);
    metrics.Release();
    Analytics::SetSinkPath("");
}
BENCHMARK(BM_MetricListenerOnEventSixParameters)->UseRealTime();

void BM_CommonListenerGameEndRecord(benchmark::State& state)
{
    benchTelemetry();
    BenchRunningTable running;
    cCommonMetricEventListener listener;
    // The listener is created in code and not read from a configuration, so this step is called by
    // hand before the first event.
    listener.PostSerialize();
    cPinballSingleGameEndEvent event(1234567, 185, 6673, 90000, 0);
    PlatformLib::GameServerEventType* type = PlatformLib::GameServerGameEndEvent::GetType();
    // Fetched once before timing, so the reference passes a ready text to each record.
    const Qe::String report = event.GetUsedResourceOwners();
    std::vector<double> ours, theirs;
    QeBench::timeInTurns(
        state,
        [&] {
            for (int i = 0; i < kBenchCalls; ++i) event.Trigger();
            return true;
        },
        [&] {
            for (int i = 0; i < kBenchCalls; ++i)
                PlatformLib::GameServerEvent record(type, static_cast<s64>(event.GetTableUID()), event.GetTimeStamp(),
                                                    static_cast<s64>(event.GetPlayerNum()), static_cast<s64>(2),
                                                    static_cast<s64>(event.GetScore()),
                                                    static_cast<s64>(event.GetBestOneMinuteScore()),
                                                    static_cast<float>(event.GetTime()),
                                                    static_cast<float>(event.GetScoreSpeed()),
                                                    static_cast<s64>(event.GetTSCRC()), report);
            return true;
        },
        ours, theirs, "no record");
    QeBench::reportPairedRatio(state, ours, theirs);
    // Microseconds per record: a median pass of 0.002 s over 1000 records is 2 us.
    state.counters["us_per_record"] = QeBench::median(ours) * 1e6 / kBenchCalls;
    type->ClearDelayedEvent();
}
BENCHMARK(BM_CommonListenerGameEndRecord)->UseRealTime();

void BM_ProfileForceWrite(benchmark::State& state)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char made[] = "/tmp/qe_bench_profile_XXXXXX";
    if (!mkdtemp(made)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string folder(made);
    // Both overrides come before the profile is created, so its files and key go to the scratch
    // folder and not to the user's own.
    setDocumentPathOverride((folder + "/docs").c_str());
    PlatformLib::Keychain::SetFileOverride((folder + "/keychain").c_str());
    UserProfile profile;
    // Forty scores, from 1000 for id 0 to 1039 for id 39, give the profile some content to
    // serialise.
    for (int id = 0; id < 40; ++id) profile.AddLocalHighScore(id, u"ABC", 1000 + id);
    const Qe::String sync((folder + "/docs/sync.dat").c_str());
    std::vector<double> ours, theirs;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto start = Clock::now();
        // Only the time until the call returns is counted, which is what the calling thread has to
        // wait.
        profile.forceWrite(true);
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        // Outside both timings. Waiting here also keeps the first save from competing for the disk
        // with the synchronous one below.
        if (!profile.finishSave()) state.SkipWithError("the profile save failed");
        start = Clock::now();
        ProfileWriter out;
        // Serialising is part of this timing, because the synchronous save did both steps on the
        // calling thread.
        profile.serialize(out);
        if (!PlatformLib::SaveFileJob::WriteFileAtomically(sync, reinterpret_cast<const char*>(out.data()), out.size()))
            state.SkipWithError("the synchronous save failed");
        theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    QeBench::reportPairedRatio(state, ours, theirs);
    state.counters["ms_forceWrite"] = QeBench::median(ours) * 1e3;
    // Pending saves must end before the path overrides are changed below.
    PlatformLib::SaveFileJob::WaitForAllSaves();
    setDocumentPathOverride("");
    PlatformLib::Keychain::SetFileOverride("");
}
// A fixed 20 iterations gives the median 20 pairs and limits how many synced file writes a run
// makes.
BENCHMARK(BM_ProfileForceWrite)->UseRealTime()->Iterations(20);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
