// The sample table headless at 60 Hz with 1 and 4 balls. Two identical
// tables run frame by frame, interleaved in one loop so they share the
// machine's state: one through Table::process and postProcess (processed
// objects, nudge, physics, poses, ball models and their trails, rolling
// sounds, attachments, cameras), the other its bare physics scene stepped
// alone. Counters: CPU
// time per frame of each (us_per_frame, physics_us_per_frame), their ratio
// (table_over_physics), and the share of the 2 ms budget for per-frame CPU
// work outside GL (budget_share).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "qe/MaterialRepository.h"
#include "table_sample/SampleTable.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

// Shots from the plunger lane and the flippers keep the balls moving.
void launch(SampleTable& s, int round) {
    static const Qe::Vector3_float shots[4] = {
        {0.0f, 0.0f, -3.5f}, {-1.0f, 0.0f, -3.0f}, {1.2f, 0.0f, -2.8f}, {-0.4f, 0.0f, -3.8f}};
    for (int i = 0; i < s.ballCount(); ++i) {
        Physics::Ball& b = s.balls[i];
        b.m_Position = {-0.15f + 0.1f * static_cast<f32>(i), Physics::Ball::kDefaultRadius, 0.2f};
        b.m_Velocity = shots[(round + i) % 4];
    }
}

std::unique_ptr<SampleTable> makeTable(int balls) {
    auto s = std::make_unique<SampleTable>();
    if (!s->build()) return nullptr;
    for (int i = 0; i < balls; ++i) {
        // Each ball's trail runs while it is faster than a unit a second.
        Physics::Ball* b = s->addBall({}, {});
        const int trail = b->particleIndex("ball_trail");
        if (trail < Physics::Ball::kParticleSlots) b->m_Particles[trail].threshold = 1.0f;
    }
    launch(*s, 0);
    s->table.setFixedCameraMode("camera_main", true);
    s->table.attachToBall(0, "ball_light", Table::Attach_Position, 0.5f);
    return s;
}

void BM_SampleTableFrame(benchmark::State& state) {
    const int balls = static_cast<int>(state.range(0));
    std::unique_ptr<SampleTable> full = makeTable(balls);
    std::unique_ptr<SampleTable> bare = makeTable(balls);
    if (!full || !bare) {
        state.SkipWithError("the sample table did not build");
        return;
    }
    double ours = 0.0, physics = 0.0;
    s64 frames = 0;
    for (auto _ : state) {
        if (frames % 150 == 0) {
            launch(*full, static_cast<int>(frames / 150));
            launch(*bare, static_cast<int>(frames / 150));
        }
        const bool flip = frames % 60 < 8;
        full->setFlippers(flip, flip);
        bare->setFlippers(flip, flip);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ran = full->table.process(kFrame, 1.0f);
        full->table.postProcess(ran, kFrame);
        const auto t1 = std::chrono::steady_clock::now();
        bare->table.physics().step(kFrame);
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        physics += std::chrono::duration<double>(t2 - t1).count();
        ++frames;
    }
    benchmark::DoNotOptimize(full->balls[0].m_Position);
    const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
    state.counters["us_per_frame"] = ours / n * 1e6;
    state.counters["physics_us_per_frame"] = physics / n * 1e6;
    state.counters["table_over_physics"] = physics > 0.0 ? ours / physics : 0.0;
    state.counters["budget_share"] = ours / n / 0.002;
    full.reset();
    bare.reset();
    Qe::materialRepository.shutdown();
}
BENCHMARK(BM_SampleTableFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
