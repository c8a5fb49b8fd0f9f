// Value objects against plain C++ doing the same work:
//   - one pass of queue 4 with 1,000 moving Interpolators and 1,000 moving
//     InterpolatorNGs ("Circular", smoothStop) beside a loop doing the same
//     step arithmetic over arrays of floats;
//   - 1,000 Cast_INT_STRING conversions with "%5d" beside snprintf of the
//     same numbers.
// Goals: the interpolator pass under 100 us (5 % of the 2 ms frame); the
// conversions within 2x of snprintf. Counters: BenchReport.h.
#include "CTessel/Common/TSCommonObjects1/Interpolators.h"
#include "CTessel/Common/TSCommonObjects1/NumberToText.h"
#include "CTessel/Common/TSEngine.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The interpolator pass makes this many objects of each kind, 2,000 in all, while the text
// benchmark converts this many numbers.
constexpr int kObjects = 1000;
// At this step dt * 60 comes to about 1, so delta and epsilon in the plain loops act as amounts
// per frame.
constexpr float kDt = 1.0f / 60.0f;

using LogicBench::report;
using LogicBench::seconds;

// The plain step of both kinds over arrays: linear toward the goal, and
// round a circle of 360 with easing, rounding and wrapping.
struct PlainInterpolators {
    // The eased step of the previous frame for each element; circular() alone reads and writes it.
    std::vector<float> position, goal, last;
    float delta = 0.001f, epsilon = 0.001f;

    // With a goal of 1e6 and steps of 0.001, a linear element cannot arrive within any sensible
    // run, so the loop keeps doing its full work.
    explicit PlainInterpolators(int n) : position(size_t(n), 0.0f), goal(size_t(n), 1e6f), last(size_t(n), 0.0f) {}

    void linear(float dt) {
        const float f = dt * 60.0f;
        for (size_t i = 0; i < position.size(); ++i) {
            const float d = std::fabs(position[i] - goal[i]);
            // The step is cut to the remaining distance, so an element never overshoots; one
            // already at its goal gets 0 and is skipped.
            float step = f * delta < d ? f * delta : d;
            if (step == 0.0f) continue;
            if (position[i] > goal[i]) step = -step;
            position[i] += step;
            // Lands exactly on the goal once within tolerance, so rounding in the sums cannot
            // leave a tiny remainder.
            if (std::fabs(position[i] - goal[i]) <= f * epsilon) position[i] = goal[i];
        }
    }
    void circular(float dt) {
        const float f = dt * 60.0f, period = 360.0f;
        for (size_t i = 0; i < position.size(); ++i) {
            const float diff = position[i] - goal[i];
            const float alt = std::fabs(std::fabs(diff) - period);
            // Takes the shorter way round, signed opposite to the movement. Position 350 and goal
            // 10 give diff 340 and alt 20, so distance is -20 and the element climbs through 360.
            const float distance = std::fabs(diff) < alt ? diff : (diff > 0.0f ? -alt : alt);
            const float limit = f * delta;
            float step = limit < -distance ? limit : (distance > limit ? -limit : -distance);
            if (step == 0.0f) continue;
            // Near the goal the step is halved; elsewhere it is averaged with 30 parts of the
            // previous one. From rest, a step of 0.001 becomes about 0.000032, so speed builds up
            // gradually.
            step = delta > std::fabs(distance) ? step * 0.5f : (step + 30.0f * last[i]) / 31.0f;
            // Stored before the rounding below, so the rounding error does not feed into the next
            // average.
            last[i] = step;
            step = float(std::floor(double(step) * 100000.0 + 0.5) / 100000.0);
            const float x = position[i] + step;
            // Wraps in both directions: 360.5 becomes 0.5 and -0.5 becomes 359.5.
            position[i] = x >= 0.0f ? std::fmod(x, period) : period - std::fmod(-x, period);
            const float near = std::fabs(position[i] - goal[i]);
            // The second test catches a goal just across the seam: position 359.9995 and goal 0
            // differ by 0.0005 round the circle, though near is 359.9995.
            if (near < f * epsilon || std::fabs(period - near) < f * epsilon) position[i] = goal[i];
        }
    }
};

void BM_InterpolatorPass(benchmark::State& state) {
    TSEngine engine(2 * kObjects + 16);
    for (int i = 0; i < kObjects; ++i) {
        // Appended, not "a" + ...: GCC 12 warns wrongly (-Wrestrict) on that.
        std::string a("a"), b("b");
        a += std::to_string(i);
        b += std::to_string(i);
        auto* linear = static_cast<Interpolator*>(engine.AddObject("Interpolator", a.c_str(), a.c_str(), false));
        linear->m_StartingDelta = 0.001f;
        auto* circular = static_cast<InterpolatorNG*>(engine.AddObject("InterpolatorNG", b.c_str(), b.c_str(), false));
        circular->SetMetric(MetricList::GetValue(2));
        circular->m_RangeMax = 360.0f;
        circular->m_StartingDelta = 0.001f;
        circular->m_SmoothStop = true;
    }
    // The fields above are set before these three passes, and the goals are given only after them.
    engine.PreInitialize();
    engine.Initialize();
    engine.PostInitialize();
    for (int i = 0; i < engine.GetObjectCount(); ++i) {
        TSTarget* object = engine.GetObject(unsigned(i));
        if (auto* linear = dynamic_cast<Interpolator*>(object)) linear->OnsetGoal(1e6f);
        if (auto* circular = dynamic_cast<InterpolatorNG*>(object)) circular->OnsetGoal(180.0f);
    }
    PlainInterpolators plainLinear(kObjects), plainCircular(kObjects);
    // Exactly opposite the start at 0, so both ways are equally long; the tie takes the alt branch
    // and the element first moves down through 360.
    for (float& g : plainCircular.goal) g = 180.0f;

    double oursSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        engine.ProcessQueue(kProcessElements, kDt);
        oursSeconds += seconds(start);
        start = std::chrono::steady_clock::now();
        plainLinear.linear(kDt);
        plainCircular.circular(kDt);
        plainSeconds += seconds(start);
    }
    benchmark::DoNotOptimize(plainLinear.position[0] + plainCircular.position[0]);
    report(state, oursSeconds, plainSeconds);
}
BENCHMARK(BM_InterpolatorPass)->Unit(benchmark::kMicrosecond);

void BM_IntegerTexts(benchmark::State& state) {
    TSEngine engine(16);
    auto* cast = static_cast<Cast_INT_STRING*>(engine.AddObject("Cast_INT_STRING", "c", "c", true));
    TSUcs2 format;
    const u16 units[] = {'%', '5', 'd'};
    format.Set(units, 3);
    cast->Setformating(format);
    std::vector<s64> numbers;
    // Runs from -3000000 to 4911081. Only 1301 and 9220 are shorter than five characters, so
    // nearly every text outgrows the padding.
    for (int i = 0; i < kObjects; ++i) numbers.push_back(s64(i) * 7919 - 3000000);

    double oursSeconds = 0.0, plainSeconds = 0.0;
    char buffer[64];
    int written = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const s64& n : numbers) cast->Oncast(n);
        oursSeconds += seconds(start);
        start = std::chrono::steady_clock::now();
        // Summing the lengths gives the loop a result that DoNotOptimize can keep alive.
        for (const s64& n : numbers) written += std::snprintf(buffer, sizeof buffer, "%5lld", static_cast<long long>(n));
        plainSeconds += seconds(start);
    }
    benchmark::DoNotOptimize(written);
    report(state, oursSeconds, plainSeconds);
}
BENCHMARK(BM_IntegerTexts)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
