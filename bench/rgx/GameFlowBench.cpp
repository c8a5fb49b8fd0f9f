// The sample table played headless at 60 Hz under a compiled logic
// description that binds its flippers, bumper, slingshots, spinner and
// drain sensor by name and adds the ball manager, a launcher and a ball
// saver, the nudge manager, the stuck-ball barrier and a speed keeper
// holding every ball; with 1 and 4 balls. Each frame is the table flow's:
// the logic's PreProcess, the play table's frame (physics and runtime),
// the logic's PostProcess. The physics-only run is the play table's frame
// of the same table, timed inside the same frames.
//
// Counters: sim_x (simulated seconds per wall second, physics and logic
// together), physics_sim_x (the physics-only run), logic_share (of the
// frame) and ours_vs_plain (whole frame / physics frame). Goal: sim_x at
// least 300 with 1 ball and 100 with 4.
#include "CTessel/Common/TSDescription.h"
#include "CTessel/RGX/BallManager.h"
#include "SampleModelTable.h"
#include "qe/Stream.h"

#include <benchmark/benchmark.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

std::string description(int balls) {
    std::string text = "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                       "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\n"
                       "phys = TablePyhicsDescriptor()\n"
                       "armL = Arm()\narmL.geometry = \"col_flipper_l\"\n"
                       "armR = Arm()\narmR.geometry = \"col_flipper_r\"\n"
                       "bumper = Bumper()\nbumper.geometry = \"col_bumper\"\n"
                       "slingL = SlingShot()\nslingL.geometry1 = \"col_sling_l\"\n"
                       "slingR = SlingShot()\nslingR.geometry1 = \"col_sling_r\"\n"
                       "spinner = Spinner()\nspinner.geometry = \"col_spinner\"\n"
                       "drain = PolySensor()\ndrain.Geometry = \"sen_drain\"\n"
                       "launcher = PlungerLauncher()\nsaver = BallSaverNG()\n"
                       "keep = WackySpeedKeeper()\nkeep.max_speed = 3.0\n";
    for (int i = 0; i < balls; ++i) {
        const std::string b = "b" + std::to_string(i);
        text += b + " = Ball()\n" + b + ".Geometry = \"ball.qem\"\n";
    }
    return text;
}

std::string compiled(const std::string& text) {
    Qe::MemoryInputStream in(text.data(), int(text.size()));
    Qe::DynamicArray<u8> out;
    if (!TSDescriptionCompiler::Compile(in, out, false, nullptr)) return {};
    return std::string(reinterpret_cast<const char*>(out.items), size_t(out.count));
}

void BM_SampleTableAt60Hz(benchmark::State& state) {
    const int balls = int(state.range(0));
    const std::string bytes = compiled(description(balls));
    if (bytes.empty()) {
        state.SkipWithError("the description does not compile");
        return;
    }
    RGXBench::SampleModelTable bench("rgxbench_gameflow", bytes, {}, "skeleton.bts");
    if (!bench.Ready()) {
        state.SkipWithError("the bench table does not load");
        return;
    }
    TSTable& table = bench.Table();
    PlayTable& play = *table.GetPlayTable();
    if (table.m_Balls.count != balls) {
        state.SkipWithError("the balls did not all get physics balls");
        return;
    }
    // Serves every ball again: across the playfield towards the bumper.
    auto serve = [&] {
        for (int i = 0; i < balls; ++i) {
            Physics::Ball* ball = table.m_Balls[i]->m_Ball;
            ball->m_Position = {-0.1f + 0.06f * f32(i), 0.02f, 0.35f - 0.05f * f32(i)};
            ball->m_Velocity = {0.3f - 0.1f * f32(i), 0.0f, -2.5f};
            ball->m_AngularVelocity = {};
        }
    };
    auto* keeper = bench.Get<TSTarget>("keep");
    for (s64 i = 0; i < balls; ++i)
        TSConnector(keeper, int(keeper->FindSlot(TSStr("attach"))))._Call(nullptr, &i);
    serve();

    constexpr float kStep = 1.0f / 60.0f;
    double frames = 0.0, physics = 0.0;
    u32 frame = 0;
    for (auto _ : state) {
        if (++frame % 600 == 0) serve();  // every 10 simulated seconds
        const auto start = std::chrono::steady_clock::now();
        table.PreProcess(kStep);
        const auto physicsStart = std::chrono::steady_clock::now();
        const bool ran = play.process(kStep, 1.0f);
        physics += LogicBench::seconds(physicsStart);
        table.PostProcess(kStep, ran);
        frames += LogicBench::seconds(start);
    }
    const double n = double(state.iterations());
    LogicBench::report(state, frames, physics);
    state.counters["sim_x"] = frames > 0.0 ? n * kStep / frames : 0.0;
    state.counters["physics_sim_x"] = physics > 0.0 ? n * kStep / physics : 0.0;
    state.counters["logic_share"] = frames > 0.0 ? (frames - physics) / frames : 0.0;
}
BENCHMARK(BM_SampleTableAt60Hz)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
