// The table root against the same work done the plain way, in one run:
//   - building a table of about 115 logic objects (TSTable construction:
//     folder search, description, dot matrix) and starting it
//     (Initialize), from the compiled description ("skeleton.bts") beside
//     the text one ("skeleton_00.py"); goal: the compiled one at least 3x
//     faster and under 20 ms;
//   - one idle logic step (ProcessCoreTS: the seven queues and the table's
//     services) beside the engine's bare ProcessQueue calls of the same
//     queues; goal: under 0.1 ms;
//   - the description reader alone, compiled beside text, into a bare
//     engine (no goal of its own: it shows the reader's share).
// Counters: ours_us, plain_us, ours_vs_plain (ours / plain) and
// budget_share (of the 2 ms frame).
#include "BenchReport.h"
#include "BenchTable.h"
#include "CTessel/Common/TSDescription.h"
#include "CTessel/RGX/RGXInterface.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/FileSystem.h"
#include "qe/Stream.h"
#include "tablelist/TableInfo.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using RGXBench::Folder;
using RGXBench::Host;
using RGXBench::description;

namespace {

std::string compiled(const std::string& text) {
    Qe::MemoryInputStream in(text.data(), int(text.size()));
    Qe::DynamicArray<u8> out;
    TSDescriptionCompiler::Compile(in, out, false, nullptr);
    return std::string(reinterpret_cast<const char*>(out.items), size_t(out.count));
}

double buildAndStart(Folder& folder, bool& loaded) {
    const auto start = std::chrono::steady_clock::now();
    auto* table = new TSTable(&folder.info, 0, 1, 0);
    table->Initialize();
    const double seconds = LogicBench::seconds(start);
    loaded = table->IsLoaded() && table->GetObjectCount() >= 100;
    table->Shutdown();
    delete table;
    return seconds;
}

void BM_BuildAndStartCompiledBesideText(benchmark::State& state) {
    Host host;
    const std::string text = description(0);
    Folder textFolder("rgxbench_text", "skeleton_00.py", text);
    Folder binaryFolder("rgxbench_bin", "skeleton.bts", compiled(text));
    double ours = 0.0, plain = 0.0;
    bool loaded = true;
    for (auto _ : state) {
        bool ok = false;
        ours += buildAndStart(binaryFolder, ok);
        loaded = loaded && ok;
        plain += buildAndStart(textFolder, ok);
        loaded = loaded && ok;
    }
    if (!loaded) state.SkipWithError("the bench table does not load");
    LogicBench::report(state, ours, plain);
}
BENCHMARK(BM_BuildAndStartCompiledBesideText)->Unit(benchmark::kMillisecond);

// The description reader alone, the compiled form beside the text, into a
// bare engine: the part of the build the compiled form speeds up.
void BM_ReadCompiledBesideText(benchmark::State& state) {
    Host host;
    const std::string text = description(0);
    const std::string binary = compiled(text);
    double ours = 0.0, plain = 0.0;
    bool read = true;
    for (auto _ : state) {
        {
            TSEngine engine(256);
            Qe::MemoryInputStream in(binary.data(), int(binary.size()));
            const auto start = std::chrono::steady_clock::now();
            read = engine.ParseBin(in, true) && read;
            ours += LogicBench::seconds(start);
        }
        {
            TSEngine engine(256);
            Qe::MemoryInputStream in(text.data(), int(text.size()));
            const auto start = std::chrono::steady_clock::now();
            read = engine.ParseTxt(in, true) && read;
            plain += LogicBench::seconds(start);
        }
    }
    if (!read) state.SkipWithError("the description does not read");
    LogicBench::report(state, ours, plain);
}
BENCHMARK(BM_ReadCompiledBesideText)->Unit(benchmark::kMicrosecond);

void BM_IdleLogicStepBesideBareQueues(benchmark::State& state) {
    Host host;
    Folder folder("rgxbench_step", "skeleton_00.py", description(0));
    TSTable table(&folder.info, 0, 1, 0);
    table.Initialize();
    if (!table.IsLoaded()) {
        state.SkipWithError("the bench table does not load");
        return;
    }
    constexpr float kStep = 1.0f / 60.0f;
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        table.ProcessCoreTS(kStep);
        ours += LogicBench::seconds(start);
        start = std::chrono::steady_clock::now();
        for (int queue : kTableQueueOrder) table.ProcessQueue(queue, kStep);
        plain += LogicBench::seconds(start);
    }
    LogicBench::report(state, ours, plain);
    table.Shutdown();
}
BENCHMARK(BM_IdleLogicStepBesideBareQueues)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
