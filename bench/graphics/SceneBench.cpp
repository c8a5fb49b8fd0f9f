// Scene-tree and camera costs per frame, each beside the same products
// written with GLM in the same run.
//
// World matrices of a 10,000-node tree (every node has four children until
// the count is reached, filled level by level), its nodes numbered and
// joined in walk order, parent first and each subtree whole, as a model's
// nodes come from its file. After the root moves every world matrix is
// recomputed; after one leaf moves the stale marks confine the work to that
// leaf, while every node's world matrix is still read as a renderer would.
// The GLM side keeps the tree as flat arrays in parent-first order and
// multiplies parent world by local for every node, the usual full refresh.
//
// 100,000 culling tests of a sphere given in a model's space against a
// perspective camera: ours through the camera's cached view matrix and the
// frustum's precomputed plane scales; GLM's extracts the six planes of
// projection x view once and tests the transformed sphere against them.
//
// Counters: nanoseconds of the thread's CPU time per node or per test of
// each side and their ratio (ours / GLM). The per-frame budget for all CPU work outside GL is 2 ms.
#include <benchmark/benchmark.h>

#include "qe/Camera.h"
#include "qe/Space.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int NodeCount = 10000;
constexpr int TestCount = 100000;

// CPU time of this thread: the time a busy machine gives other programs
// counts for neither side.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Qe::Matrix_float localOf(int i)
{
    Qe::Matrix_float m;
    const float a = 0.001f * static_cast<float>(i % 97);
    Qe::loadRotateXyz(m, a, 2 * a, 0.5f * a);
    m.setTranslation({0.1f * static_cast<float>(i % 7), 0.2f, -0.05f * static_cast<float>(i % 5)});
    return m;
}

struct Trees {
    std::vector<std::unique_ptr<Qe::Fp::Transformable>> nodes;
    std::vector<int> parent;  // parent-first order; -1 for the root
    std::vector<glm::mat4> local;
    std::vector<glm::mat4> world;

    Trees()
    {
        // Level by level, node b's children are 4b + 1 to 4b + 4.
        std::vector<int> walk, position(NodeCount);
        const auto visit = [&](const auto& self, int b) -> void {
            position[static_cast<size_t>(b)] = static_cast<int>(walk.size());
            walk.push_back(b);
            for (int c = 4 * b + 1; c <= 4 * b + 4 && c < NodeCount; ++c)
                self(self, c);
        };
        visit(visit, 0);
        for (int i = 0; i < NodeCount; ++i) {
            nodes.push_back(std::make_unique<Qe::Fp::Transformable>());
            const Qe::Matrix_float m = localOf(i);
            nodes.back()->setLocalMatrix(m);
            const int b = walk[static_cast<size_t>(i)];
            parent.push_back(b == 0 ? -1 : position[static_cast<size_t>((b - 1) / 4)]);
            if (i > 0)
                nodes[static_cast<size_t>(parent.back())]->addChild(*nodes.back());
            local.push_back(glm::make_mat4(m.m));
        }
        world.resize(NodeCount);
    }

    // Reads every world matrix, as a renderer does; returns a checksum so
    // nothing is optimised away.
    float readAll()
    {
        float sum = 0;
        for (auto& node : nodes)
            sum += node->getWorldMatrix().m[12];
        return sum;
    }

    float glmRefresh()
    {
        float sum = 0;
        world[0] = local[0];
        for (size_t i = 1; i < world.size(); ++i)
            world[i] = world[static_cast<size_t>(parent[i])] * local[i];
        for (const glm::mat4& w : world)
            sum += w[3][0];
        return sum;
    }
};

void report(benchmark::State& state, double ours, double glm, double perIteration, const char* unit)
{
    const double n = static_cast<double>(state.iterations()) * perIteration;
    const std::string suffix = std::string("_ns_per_") + unit;
    state.counters["ours" + suffix] = ours * 1e9 / n;
    state.counters["glm" + suffix] = glm * 1e9 / n;
    state.counters["ratio"] = glm > 0 ? ours / glm : 0.0;
}

void BM_WorldMatrices_RootMoved(benchmark::State& state)
{
    Trees trees;
    double ours = 0, theirs = 0;
    float x = 0;
    for (auto _ : state) {
        x += 0.001f;
        double start = threadSeconds();
        trees.nodes[0]->setTranslation({x, 0, 0});
        benchmark::DoNotOptimize(trees.readAll());
        ours += threadSeconds() - start;
        start = threadSeconds();
        trees.local[0][3][0] = x;
        benchmark::DoNotOptimize(trees.glmRefresh());
        theirs += threadSeconds() - start;
    }
    report(state, ours, theirs, NodeCount, "node");
}
BENCHMARK(BM_WorldMatrices_RootMoved)->Unit(benchmark::kMicrosecond);

void BM_WorldMatrices_LeafMoved(benchmark::State& state)
{
    Trees trees;
    trees.readAll();
    const int leaf = NodeCount - 1;
    double ours = 0, theirs = 0;
    float x = 0;
    for (auto _ : state) {
        x += 0.001f;
        double start = threadSeconds();
        trees.nodes[leaf]->setTranslation({x, 0, 0});
        benchmark::DoNotOptimize(trees.readAll());
        ours += threadSeconds() - start;
        start = threadSeconds();
        trees.local[leaf][3][0] = x;
        benchmark::DoNotOptimize(trees.glmRefresh());
        theirs += threadSeconds() - start;
    }
    report(state, ours, theirs, NodeCount, "node");
}
BENCHMARK(BM_WorldMatrices_LeafMoved)->Unit(benchmark::kMicrosecond);

// 0 outside, 1 inside, 3 crossing: the six planes of clip = P V, each
// normalised, against the sphere carried by the model matrix.
int glmBound(const glm::vec4 (&planes)[6], const glm::mat4& model, glm::vec3 center, float radius)
{
    const glm::vec3 c = glm::vec3(model * glm::vec4(center, 1.0f));
    const float scale = std::sqrt(std::max({glm::dot(glm::vec3(model[0]), glm::vec3(model[0])),
                                            glm::dot(glm::vec3(model[1]), glm::vec3(model[1])),
                                            glm::dot(glm::vec3(model[2]), glm::vec3(model[2]))}));
    const float r = radius * scale;
    int result = 1;
    for (const glm::vec4& p : planes) {
        const float d = glm::dot(glm::vec3(p), c) + p.w;
        if (d < -r)
            return 0;
        if (d < r)
            result = 3;
    }
    return result;
}

void BM_CameraBound(benchmark::State& state)
{
    Qe::Fp::PerspectiveCamera camera;
    camera.perspectiveFrustum.set(1.2f, 1.5f, 0.5f, 200.0f);
    Qe::Matrix_float place;
    Qe::loadRotateXyz(place, -0.3f, 0.2f, 0.0f);
    place.setTranslation({0, 10, 40});
    camera.setLocalMatrix(place);

    Qe::Matrix_float projection;
    camera.perspectiveFrustum.load_openGl(projection);
    const glm::mat4 clip = glm::make_mat4(projection.m) * glm::make_mat4(camera.getViewMatrix().m);
    glm::vec4 planes[6];
    const glm::mat4 t = glm::transpose(clip);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    for (glm::vec4& p : planes)
        p /= glm::length(glm::vec3(p));

    std::vector<Qe::Matrix_float> models(256);
    std::vector<glm::mat4> glmModels;
    for (size_t i = 0; i < models.size(); ++i) {
        Qe::loadRotateXyz(models[i], 0.01f * static_cast<float>(i), 0.02f * static_cast<float>(i), 0.0f);
        models[i].setTranslation({static_cast<float>(i % 16) * 6 - 48, 0, -static_cast<float>(i / 16) * 10});
        glmModels.push_back(glm::make_mat4(models[i].m));
    }
    const Qe::BoundingSphere_float sphere({0.5f, 0.2f, 0.1f}, 2.0f);
    int agree = 0;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        int sumOurs = 0, sumTheirs = 0;
        double start = threadSeconds();
        for (int i = 0; i < TestCount; ++i)
            sumOurs += camera.bound(models[static_cast<size_t>(i) & 255], sphere);
        ours += threadSeconds() - start;
        start = threadSeconds();
        for (int i = 0; i < TestCount; ++i)
            sumTheirs += glmBound(planes, glmModels[static_cast<size_t>(i) & 255], {0.5f, 0.2f, 0.1f}, 2.0f);
        theirs += threadSeconds() - start;
        benchmark::DoNotOptimize(sumOurs);
        benchmark::DoNotOptimize(sumTheirs);
        agree = sumOurs == sumTheirs;
    }
    report(state, ours, theirs, TestCount, "test");
    state.counters["results_agree"] = agree;
}
BENCHMARK(BM_CameraBound)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
