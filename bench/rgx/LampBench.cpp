// The lamp logic against the table runtime's own lamp work, in one run, on a
// table of 300 lamps (a model of 300 lamp spaces), 40 lamp handlers over
// lists of 8 to 32 lamps at priorities 7 to 12, and 20 light controllers
// playing effects:
//   - a frame in which handler slots change 50 lamps, plus the runtime's
//     lamp frame (every lamp and light controller processed), beside that
//     lamp frame alone; goal: the logic adds under 0.1 ms (logic_us);
//   - the start-up from the first InitializeGeometry to InitAllCtrl2 (the
//     logic passes of every object, the lamps binding their spaces, the
//     controllers made and the background armed), beside making and binding
//     the same runtime lamps and controllers directly; goal: under 5 ms.
// Counters: ours_us, plain_us, ours_vs_plain, budget_share, and logic_us
// (ours - plain) for the frame.
#include "BenchReport.h"
#include "BenchTable.h"
#include "CTessel/RGX/RGXLight.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/Loadable.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "qemodel/QemWriter.h"
#include "support/LampModel.h"
#include "table/Lights.h"
#include "table/PlayTable.h"
#include "table_sample/SampleTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int kLamps = 300;
constexpr int kHandlers = 40;
constexpr int kControllers = 20;
constexpr int kChanges = 50;
constexpr float kStep = 1.0f / 60.0f;

std::string padded(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// Lamp spaces l0 .. l299 on a 15 x 20 grid, 2 cm apart.
std::string model() {
    std::vector<LampModel::Space> spaces;
    for (int i = 0; i < kLamps; ++i)
        spaces.push_back({"l" + std::to_string(i), 0.02f * float(i % 15), 0.0f, 0.02f * float(i / 15)});
    return LampModel::Write(spaces);
}

std::string description() {
    std::string text = "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                       "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\n"
                       "phys = TablePyhicsDescriptor()\n"
                       "lit = Flash()\nlit.count = 0\ndark = Flash()\ndark.count = 0\ndark.isOnAtBegin = False\n"
                       "blink = RunningLight_idx()\nblink.count = -1\nblink.delta = 0.05\n"
                       "wave = RunningLight_radial()\nwave.count = -1\nwave.speed = 0.5\n";
    for (int i = 0; i < kLamps; ++i)
        text += "L" + std::to_string(i) + " = Light()\nL" + std::to_string(i) + ".geometry = \"l" +
                std::to_string(i) + "\"\n";
    for (int k = 0; k < kHandlers; ++k) {
        const std::string list = "list" + std::to_string(k);
        const int size = 8 + (k * 13) % 25;
        text += list + " = LampListX32()\n";
        for (int j = 0; j < size; ++j)
            text += list + ".Lamp_" + padded(j) + " = L" + std::to_string((k * 7 + j) % kLamps) + "\n";
        const std::string h = "h" + std::to_string(k);
        text += h + " = LampHandler()\n" + h + ".lamps = " + list + "\n" + h + ".OnFx = lit\n" + h +
                ".OffFx = dark\n" + h + ".BlinkFx = blink\n" + h + ".priority = " + std::to_string(7 + k % 6) + "\n";
    }
    for (int c = 0; c < kControllers; ++c) {
        const std::string id = "c" + std::to_string(c);
        text += id + " = LightController()\n" + id + ".lamplist = list" + std::to_string(2 * c) + "\n" + id +
                ".prg = " + (c % 2 ? "wave" : "blink") + "\n" + id + ".priority = " + std::to_string(6 + c % 3) +
                "\n";
    }
    return text;
}

struct LampFolder {
    LampFolder() : folder("rgxbench_lamps", "skeleton_00.py", description()) {
        std::ofstream(folder.path + "table.qem", std::ios::binary) << model();
        const QeModel::Bytes ball = QeModel::QemWriter::write(SampleTable::ballModel());
        std::ofstream(folder.path + "ball.qem", std::ios::binary) << std::string(ball.begin(), ball.end());
    }
    RGXBench::Folder folder;
};

// A table of the folder with its models loaded, not started.
std::unique_ptr<TSTable> load(LampFolder& f) {
    auto table = std::make_unique<TSTable>(&f.folder.info, 0, 1, 0);
    Qe::TypeInfo::update();
    Qe::LoadRepository repository;
    table->AddToLoadRepository(repository, "table.qem", "score.qem");
    repository.load_(nullptr, true);
    Qe::UploadRepository uploads;
    table->GetPlayTable()->initialize(uploads);
    return table;
}

void drop(std::unique_ptr<TSTable>& table) {
    table->Shutdown();
    table.reset();
}

// What the runtime does for the lamps each frame: every controller's rows,
// then every lamp (the table processes them in the order they were added).
void lampFrame(AllLightController& lamps) {
    lamps.GetAllController()->process(kStep);
    for (SimpleLightController* c : lamps.GetControllers()) c->process(kStep);
    for (TSLight* lamp : lamps.GetLamps()) lamp->GetLamp()->process(kStep);
}

void BM_LampFrameWithHandlerChangesBesideTheLampFrame(benchmark::State& state) {
    RGXBench::Host host;
    LampFolder folder;
    std::unique_ptr<TSTable> table = load(folder);
    table->Initialize();
    table->PreProcess(kStep);
    table->PostProcess(kStep, true);
    AllLightController& lamps = table->m_LightController;
    LampHandler* handlers[kHandlers];
    for (int k = 0; k < kHandlers; ++k)
        handlers[k] = static_cast<LampHandler*>(table->FindObjectByShortID(TSStr(("h" + std::to_string(k)).c_str())));
    for (int c = 0; c < kControllers; ++c)
        static_cast<TSLightController*>(table->FindObjectByShortID(TSStr(("c" + std::to_string(c)).c_str())))
            ->Onactivate();
    const bool built = lamps.GetLamps().count == kLamps && handlers[kHandlers - 1] != nullptr;
    double ours = 0.0, plain = 0.0;
    bool on = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // 50 lamps change: lamp 0 of every handler, lamp 1 of the first ten.
        for (int j = 0; j < kChanges; ++j) {
            LampHandler* h = handlers[j % kHandlers];
            if (on)
                h->Onon(j / kHandlers);
            else
                h->Onoff(j / kHandlers);
        }
        lampFrame(lamps);
        ours += LogicBench::seconds(start);
        on = !on;
        start = std::chrono::steady_clock::now();
        lampFrame(lamps);
        plain += LogicBench::seconds(start);
    }
    if (!built) state.SkipWithError("the lamp table does not build");
    LogicBench::report(state, ours, plain);
    state.counters["logic_us"] = (ours - plain) * 1e6 / double(state.iterations());
    drop(table);
}
BENCHMARK(BM_LampFrameWithHandlerChangesBesideTheLampFrame)->Unit(benchmark::kMicrosecond);

void BM_LampStartUpBesideMakingTheRuntimeLamps(benchmark::State& state) {
    RGXBench::Host host;
    LampFolder folder;
    double ours = 0.0, plain = 0.0;
    bool built = true;
    for (auto _ : state) {
        std::unique_ptr<TSTable> table = load(folder);
        auto start = std::chrono::steady_clock::now();
        table->TSEngine::PreInitialize();
        table->TSEngine::InitializeGeometry();
        table->TSEngine::Initialize();
        table->m_LightController.InitAllCtrl1();
        table->m_LightController.InitAllCtrl2();
        ours += LogicBench::seconds(start);
        const int controllers = std::max(1, table->m_LightController.GetControllers().count);
        built = built && table->m_LightController.GetLamps().count == kLamps;
        drop(table);

        // The same runtime objects made, bound and attached directly.
        table = load(folder);
        ::Table& runtime = *table->GetPlayTable();
        start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<Light1>> made(kLamps);
        std::vector<std::unique_ptr<SimpleLightController>> rows(size_t(controllers + 1));
        for (auto& c : rows) {
            c = std::make_unique<SimpleLightController>();
            runtime.add(*c);
        }
        for (int i = 0; i < kLamps; ++i) {
            made[size_t(i)] = std::make_unique<Light1>();
            runtime.add(Qe::PureString(("l" + std::to_string(i)).c_str()), *made[size_t(i)]);
            rows[0]->addLight(*made[size_t(i)]);
            rows[size_t(1 + i % controllers)]->addLight(*made[size_t(i)]);
        }
        for (auto& c : rows) c->initialize();
        rows[0]->setRunningLight_idx(0.0f, 0.0f, 0, false, 0.0f, true);
        plain += LogicBench::seconds(start);
        for (auto& c : rows) runtime.remove(*c);
        for (auto& l : made) runtime.remove(*l);
        rows.clear();
        made.clear();
        drop(table);
    }
    if (!built) state.SkipWithError("the lamp table does not build");
    LogicBench::report(state, ours, plain);
}
BENCHMARK(BM_LampStartUpBesideMakingTheRuntimeLamps)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
