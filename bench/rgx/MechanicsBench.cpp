// The mechanisms against plain work on the same data, in one run:
//   - the route table of a resolver (Solution::SetupSolution: the graph of
//     its clips filled into the matrices, then completed) for 16, 64 and
//     150 states on a chain and on a dense graph of 150 clips, beside a
//     plain Floyd-Warshall loop over copies of the same starting matrices;
//     goals: within 1.5x of the plain loop, under 20 ms for 150 states;
//   - a logic step of a table with 20 mechanisms, each under a controller
//     and a resolver that routes it round a chain of 8 clips, beside the
//     animation players' own frame; goal: the mechanism logic under 50 us
//     a frame (ours_us holds the whole logic step).
// Counters: ours_us, plain_us, ours_vs_plain, budget_share.
#include "BenchReport.h"
#include "CTessel/RGX/Mechanics.h"
#include "SampleModelTable.h"
#include "qeanim/QeaWriter.h"
#include "table/AnimationPlayer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int kClips = 150;

std::string base() {
    return "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
           "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\nphys = TablePyhicsDescriptor()\n";
}

// "route.qea": clips c0 .. c<count-1> of `frames(k)` frames at 30 a second.
template <class Frames>
std::pair<std::string, std::string> clipFile(int count, Frames frames) {
    QeAnim::Animation animation;
    animation.framesPerSecond = 30.0f;
    float at = 0.0f;
    for (int k = 0; k < count; ++k) {
        const float length = float(frames(k));
        animation.clips.push_back({"c" + std::to_string(k), at, at + length});
        at += length;
    }
    animation.length = at;
    QeAnim::Bytes bytes;
    QeAnim::QeaWriter::write(animation, bytes);
    return {"route.qea", std::string(bytes.begin(), bytes.end())};
}

// ---- route tables ----------------------------------------------------------------------------------

struct Edge {
    int start, end;
};

std::vector<Edge> graph(int states, bool dense) {
    std::vector<Edge> edges;
    if (!dense) {
        for (int k = 0; k + 1 < states; ++k) edges.push_back({k, k + 1});
        return edges;
    }
    // 150 clips between states drawn by a fixed generator; the first spans
    // the whole range so every state counts.
    edges.push_back({0, states - 1});
    unsigned seed = 12345u;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(n));
    };
    while (int(edges.size()) < kClips) edges.push_back({next(states), next(states)});
    return edges;
}

// The plain loop: the same layout (from a, to b at a + b * n), the same
// order and tie rule, no care for the memory.
void plainFloydWarshall(std::vector<float>& d, std::vector<int>& r, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const float s = d[size_t(k + i * n)] + d[size_t(i + j * n)];
                if (d[size_t(k + j * n)] > s) {
                    d[size_t(k + j * n)] = s;
                    if (s < 99.0f) r[size_t(k + j * n)] = r[size_t(k + i * n)];
                }
            }
}

void BM_RouteTableBesidePlainFloydWarshall(benchmark::State& state) {
    const int states = int(state.range(0));
    const bool dense = state.range(1) != 0;
    const std::vector<Edge> edges = graph(states, dense);
    std::string text = base() + "m = MechanicsX150()\nm.Animation = \"route\"\nr = SemiAbstractResolver_X150()\n"
                                "r.mechanics = m\n";
    for (int k = 0; k < kClips; ++k) text += "m.clip" + std::to_string(k) + " = \"c" + std::to_string(k) + "\"\n";
    for (size_t k = 0; k < edges.size(); ++k) {
        text += "r.possibility_" + std::to_string(k) + "_START_state = " + std::to_string(edges[k].start) + "\n";
        text += "r.possibility_" + std::to_string(k) + "_END_state = " + std::to_string(edges[k].end) + "\n";
    }
    RGXBench::SampleModelTable bench("rgxbench_routes", text, {clipFile(kClips, [](int k) { return 3 + k % 5; })});
    auto* resolver = bench.Ready() ? bench.Get<SemiAbstractResolver_>("r") : nullptr;
    Solution* solution = resolver ? resolver->GetSolutionObject() : nullptr;
    if (!solution || solution->GetSize() != states) {
        state.SkipWithError("the bench table does not load");
        return;
    }
    const int count = int(edges.size());

    // The starting matrices of the plain loop: every clip entered.
    RouteFinder start;
    start.SetVertexNum(states);
    for (int k = 0; k < count; ++k)
        start.AddRoute(edges[size_t(k)].start, edges[size_t(k)].end, resolver->ClipLength(k), k);
    const std::vector<float> d0(start.Distances().begin(), start.Distances().end());
    const std::vector<int> r0(start.Routes().begin(), start.Routes().end());
    std::vector<float> d;
    std::vector<int> r;

    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        solution->SetupSolution(resolver, states, count);
        ours += LogicBench::seconds(begin);
        begin = std::chrono::steady_clock::now();
        d = d0;
        r = r0;
        plainFloydWarshall(d, r, states);
        benchmark::DoNotOptimize(r.data());
        plain += LogicBench::seconds(begin);
    }
    const RouteFinder& table = solution->Finder();
    for (size_t i = 0; i < r.size(); ++i)
        if (table.Routes()[int(i)] != r[i]) {
            state.SkipWithError("the route table differs from the plain loop's");
            return;
        }
    LogicBench::report(state, ours, plain);
}
BENCHMARK(BM_RouteTableBesidePlainFloydWarshall)
    ->ArgsProduct({{16, 64, 150}, {0, 1}})
    ->ArgNames({"states", "dense"})
    ->Unit(benchmark::kMillisecond);

// ---- a frame of moving mechanisms ------------------------------------------------------------------

constexpr int kMechanisms = 20;
constexpr int kChain = 8;

// A play table whose players' frame the benchmark runs on its own.
class PlayersTable : public PlayTable {
public:
    using PlayTable::PlayTable;
    void processPlayersOnly(f32 step) { processPlayers(step); }
    static PlayTable* make(const TableInfo& info) { return new PlayersTable(info); }
};

std::string frameDescription() {
    std::string text = base() + "mode = FakeResourceOwner()\n";
    for (int i = 0; i < kMechanisms; ++i) {
        const std::string n = std::to_string(i);
        const std::string m = "m" + n, r = "r" + n, c = "c" + n;
        text += m + " = MechanicsX8()\n" + m + ".Animation = \"route\"\n" + m + ".state = 7\n";
        for (int k = 0; k < kChain; ++k)
            text += m + ".clip" + std::to_string(k) + " = \"c" + std::to_string(k) + "\"\n";
        // Clip k goes from k to k + 1; the last closes the ring.
        text += r + " = AbstractResolver_X8()\n" + r + ".mechanics = " + m + "\n";
        for (int k = 0; k < kChain; ++k) {
            text += r + ".possibility_" + std::to_string(k) + "_START_state = " + std::to_string(k) + "\n";
            text += r + ".possibility_" + std::to_string(k) + "_END_state = " + std::to_string((k + 1) % kChain) +
                    "\n";
        }
        text += c + " = MechanicsControllerX8()\n" + c + ".Owner = mode\n" + c + ".Resource = " + m + "\n";
        text += "connect(" + r + ".goState, " + c + ".enterState)\nconnect(" + c + ".stateReached, " + r +
                "._stateReached)\n";
    }
    return text;
}

void BM_MechanismFrameBesidePlayersFrame(benchmark::State& state) {
    TSTable::PlayTableFactory previous = TSTable::s_PlayTableFactory;
    TSTable::s_PlayTableFactory = &PlayersTable::make;
    RGXBench::SampleModelTable bench("rgxbench_mechanisms", frameDescription(),
                                     {clipFile(kChain, [](int) { return 2; })});
    TSTable::s_PlayTableFactory = previous;
    if (!bench.Ready()) {
        state.SkipWithError("the bench table does not load");
        return;
    }
    auto* players = static_cast<PlayersTable*>(bench.Table().GetPlayTable());
    std::vector<SemiAbstractResolver_*> resolvers;
    std::vector<MechanicsController*> controllers;
    for (int i = 0; i < kMechanisms; ++i) {
        resolvers.push_back(bench.Get<SemiAbstractResolver_>("r" + std::to_string(i)));
        controllers.push_back(bench.Get<MechanicsController>("c" + std::to_string(i)));
    }
    constexpr float kStep = 1.0f / 60.0f;
    double ours = 0.0, plain = 0.0;
    s64 arrivals = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        players->processPlayersOnly(kStep);
        plain += LogicBench::seconds(begin);
        // Each mechanism at rest gets a goal half-way round the ring:
        // four clips, each one a step of the logic.
        for (int i = 0; i < kMechanisms; ++i) {
            SemiAbstractResolver_* r = resolvers[size_t(i)];
            if (r->Mechanism()->Changeing() || controllers[size_t(i)]->IsActive()) continue;
            ++arrivals;
            r->OnenterState((r->GetState() + kChain / 2) % kChain);
        }
        begin = std::chrono::steady_clock::now();
        bench.Table().ProcessCoreTS(kStep);
        ours += LogicBench::seconds(begin);
    }
    if (arrivals < kMechanisms) {
        state.SkipWithError("the mechanisms do not move");
        return;
    }
    LogicBench::report(state, ours, plain);
}
BENCHMARK(BM_MechanismFrameBesidePlayersFrame)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
