// The synthetic table (7,200-triangle playfield, walls, posts, a sensor)
// simulated at 60 Hz frames with the default slice, with 1 and 4 balls in
// play. Counters: simulated seconds per wall second (sim_x_realtime) and
// wall time per physics sub-step (per_substep).
#include <benchmark/benchmark.h>

#include "physics/TestTable.h"

using namespace Physics;

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

// Launches, as a plunger or a flipper would, so the balls keep moving
// instead of settling against the bottom wall.
void relaunch(Scene& scene, int round) {
    static const Qe::Vector3_float shots[6] = {{0.4f, 0.0f, -3.8f}, {-1.5f, 0.0f, -3.5f}, {2.5f, 0.0f, -2.5f},
                                  {-3.0f, 0.0f, -2.0f}, {0.2f, 0.0f, -4.0f}, {1.0f, 0.0f, -3.0f}};
    for (int i = 0; i < scene.ballCount(); ++i) scene.ball(i).m_Velocity = shots[(round + i) % 6];
}

void BM_TestTable(benchmark::State& state) {
    const int balls = static_cast<int>(state.range(0));
    TestTable table(60, 60);
    for (int i = 0; i < balls; ++i)
        table.addBall({-0.15f + 0.1f * static_cast<f32>(i), Ball::kDefaultRadius, 0.3f}, {});
    relaunch(table.scene, 0);
    s64 frames = 0;
    s64 subSteps = 0;
    for (auto _ : state) {
        if (frames % 120 == 0) relaunch(table.scene, static_cast<int>(frames / 120));
        subSteps += table.scene.step(kFrame);
        ++frames;
    }
    benchmark::DoNotOptimize(table.scene.ball(0).m_Position);
    state.counters["sim_x_realtime"] = benchmark::Counter(static_cast<double>(frames) * kFrame, benchmark::Counter::kIsRate);
    state.counters["per_substep"] = benchmark::Counter(static_cast<double>(subSteps),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["triangles"] = table.playfieldTriangles();
}
BENCHMARK(BM_TestTable)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace
