// The audits and settings at work on a table: 100 audit increments through
// a BookingInterface_INT "inc" beside the same BookingValue additions on the
// two booking groups directly; and a reset's settings work (every one of 60
// settings applied, then the store of 60 settings and 80 bookings
// serialised) beside the store's serialisation alone. Goals: increments
// within 5x and 100 of them under 0.05 ms; the reset's part under 0.2 ms.
#include "BenchReport.h"
#include "BenchTable.h"
#include "CTessel/RGX/OperatorMenu/Booking.h"
#include "CTessel/RGX/OperatorMenu/SettingsHandler.h"
#include "CTessel/RGX/TSTable.h"

#include <benchmark/benchmark.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace RGXBench;

// Builds the text of skeleton_00.py: eight fixed objects first, then 60 settings, 80 bookings and
// one interface. The loop counts set how much work the reset benchmark measures, so changing them
// makes its figures incomparable with earlier ones.
std::string auditTable() {
    std::string text = "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                       "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\n"
                       "phys = TablePyhicsDescriptor()\n";
    for (int i = 0; i < 60; ++i) {
        const std::string s = "set" + std::to_string(i);
        text += s + " = Setting()\n" + s + ".value_0 = \"a\"\n" + s + ".value_1 = \"b\"\n" + s + ".NormalFactory = 1\n";
    }
    for (int i = 0; i < 80; ++i) text += "b" + std::to_string(i) + " = BookingINT()\n";
    // The interface is bound to b7, and the increment benchmark looks up b7 by that same name for
    // its direct additions; change both together or the two sides touch different bookings.
    text += "bi = BookingInterface_INT()\nbi.Booking = b7\n";
    return text;
}

// Member order matters: host creates the TSInterface and folder writes the script before table is
// built from folder.info. Teardown runs in reverse, so Shutdown and the table's destruction come
// before the folder is deleted and the interface destroyed.
struct AuditTable {
    AuditTable() : folder("rgxbench_audits", "skeleton_00.py", auditTable()), table(&folder.info, 0, 1, 0) {
        if (table.IsLoaded()) table.Initialize();
    }
    // Shutdown is paired with Initialize under the same test, so a benchmark may return early when
    // the table did not load.
    ~AuditTable() {
        if (table.IsLoaded()) table.Shutdown();
    }
    Host host;
    Folder folder;
    TSTable table;
};

void BM_AuditIncrementsBesideGroupAdditions(benchmark::State& state) {
    AuditTable t;
    if (!t.table.IsLoaded()) {
        state.SkipWithError("the bench table does not load");
        return;
    }
    TSTarget* bi = t.table.FindObjectByShortID(TSStr("bi"));
    // The slot is looked up by name once, here, which keeps the search out of the timed loop.
    const TSConnector inc(bi, int(bi->FindSlot(TSStr("inc"))));
    SettingsHandler& handler = *t.table.m_SettingsHandler;
    PermanentStorageGroup& actual = *handler.m_BookingGroup;
    PermanentStorageGroup& allTime = *handler.m_PermBookingGroup;
    // One index serves both groups: the booking's place is the same in the actual and the all-time
    // store.
    const int index = static_cast<Booking*>(t.table.FindObjectByShortID(TSStr("b7")))->m_Index;
    const s64 zero = 0;
    const BookingValue one(s64(1));
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Both sides run 100 additions within each iteration and are timed separately, so slow
        // drift in machine speed falls on both alike.
        for (int i = 0; i < 100; ++i) inc._Call(nullptr, &zero);
        ours += LogicBench::seconds(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            actual.Get(index) += one;
            allTime.Get(index) += one;
        }
        plain += LogicBench::seconds(start);
        benchmark::DoNotOptimize(actual.Get(index).m_Int);
    }
    LogicBench::report(state, ours, plain);
}
BENCHMARK(BM_AuditIncrementsBesideGroupAdditions)->Unit(benchmark::kMicrosecond);

void BM_ResetSettingsWorkBesideStoreSave(benchmark::State& state) {
    AuditTable t;
    if (!t.table.IsLoaded()) {
        state.SkipWithError("the bench table does not load");
        return;
    }
    PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer(new PlatformLib::DataBuffer(65536, false));
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        t.table.m_SettingsHandler->ApplyAllSettings();
        // The save is part of this side too, so ours holds settings plus save and plain the save
        // alone. With 30 us to apply and 20 us to save, ours would be 50 and plain 20; the
        // settings' share is the difference.
        t.table.m_Storage.Save(18, buffer.Get());
        ours += LogicBench::seconds(start);
        start = std::chrono::steady_clock::now();
        t.table.m_Storage.Save(18, buffer.Get());
        plain += LogicBench::seconds(start);
        benchmark::DoNotOptimize(buffer->GetData()[0]);
    }
    LogicBench::report(state, ours, plain);
}
BENCHMARK(BM_ResetSettingsWorkBesideStoreSave)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
