// Skinning costs per frame, each beside the same arithmetic written with
// GLM in the same run.
//
// Skinned figures: 40 skeletons of 60 bones each (bone i's parent is
// (i - 1) / 2). A frame moves every skeleton's root bone, then recomputes
// its joint matrices (local x parent, one pass in bone order), its vertex
// matrices (inverse bind x joint) and the three palette rows per bone the
// skinned surface uploads. The GLM side keeps the same bones as mat4s and
// does the same products and row copies.
//
// CPU skin modifier: 10,000 vertices of four influences each over a
// skeleton of 60 bones; positions are the weighted sum of the bones'
// affine transforms, normals turn by the strongest bone. GLM's side runs the
// same loop with mat4 x vec4 and mat3 x vec3.
//
// Counters: microseconds per frame of each side, their ratio (ours / GLM)
// and our share of the 2 ms per-frame budget for CPU work outside GL.
#include <benchmark/benchmark.h>

#include "qe/GeneralMesh.h"
#include "qe/Skeleton.h"

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int Figures = 40;
constexpr int Bones = 60;
constexpr int Vertices = 10000;
constexpr double BudgetMicroseconds = 2000.0;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Qe::Matrix_float boneLocal(int i)
{
    Qe::Matrix_float m = Qe::Matrix_float::identity;
    const float a = 0.01f * static_cast<float>(i % 13);
    m.m[0] = std::cos(a);
    m.m[1] = std::sin(a);
    m.m[4] = -std::sin(a);
    m.m[5] = std::cos(a);
    m.setTranslation({0.1f, 0.05f * static_cast<float>(i % 3), 0.0f});
    return m;
}

Qe::Matrix_float inverseBind(int i)
{
    Qe::Matrix_float m = Qe::Matrix_float::identity;
    m.setTranslation({-0.1f * static_cast<float>(i), 0.0f, 0.02f});
    return m;
}

std::unique_ptr<Qe::Fp::Skeleton> makeSkeleton()
{
    auto s = std::make_unique<Qe::Fp::Skeleton>();
    s->setNJoints(Bones);
    for (int i = 0; i < Bones; ++i) {
        s->jointLocals[i].localMatrix = boneLocal(i);
        s->jointLocals[i].parentIndex = i == 0 ? -1 : (i - 1) / 2;
        s->inverseBindMatrices[i] = inverseBind(i);
    }
    return s;
}

struct GlmSkeleton {
    std::vector<glm::mat4> local, inverseBind, joint, vertex;
    std::vector<int> parent;

    GlmSkeleton()
    {
        for (int i = 0; i < Bones; ++i) {
            local.push_back(glm::make_mat4(boneLocal(i).m));
            inverseBind.push_back(glm::make_mat4(QE_TEST_FILE_SCOPE::inverseBind(i).m));
            parent.push_back(i == 0 ? -1 : (i - 1) / 2);
        }
        joint.resize(Bones);
        vertex.resize(Bones);
    }
    void update()
    {
        joint[0] = local[0];
        for (int i = 1; i < Bones; ++i)
            joint[i] = joint[static_cast<size_t>(parent[static_cast<size_t>(i)])] * local[static_cast<size_t>(i)];
        for (int i = 0; i < Bones; ++i)
            vertex[static_cast<size_t>(i)] = joint[static_cast<size_t>(i)] * inverseBind[static_cast<size_t>(i)];
    }
};

void report(benchmark::State& state, double ours, double glm)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us_per_frame"] = ours * 1e6 / n;
    state.counters["glm_us_per_frame"] = glm * 1e6 / n;
    state.counters["ratio"] = glm > 0 ? ours / glm : 0.0;
    state.counters["budget_share"] = ours * 1e6 / n / BudgetMicroseconds;
}

void BM_SkinnedFigures(benchmark::State& state)
{
    std::vector<std::unique_ptr<Qe::Fp::Skeleton>> skeletons;
    std::vector<GlmSkeleton> glmSkeletons(Figures);
    for (int f = 0; f < Figures; ++f)
        skeletons.push_back(makeSkeleton());
    std::vector<float> rows(static_cast<size_t>(Bones) * 12);
    double ours = 0, theirs = 0;
    float x = 0;
    for (auto _ : state) {
        x += 0.001f;
        auto start = std::chrono::steady_clock::now();
        for (auto& s : skeletons) {
            s->animatableSet(0, x);
            const Qe::DynamicArray<Qe::Matrix_float>& palette = s->getVertexMatrices();
            // The skinned surface's palette rows.
            for (int j = 0; j < palette.count; ++j) {
                const float* V = palette[j].m;
                float* r = rows.data() + 12 * j;
                for (int c = 0; c < 3; ++c) {
                    r[4 * c] = V[c];
                    r[4 * c + 1] = V[4 + c];
                    r[4 * c + 2] = V[8 + c];
                    r[4 * c + 3] = V[12 + c];
                }
            }
            benchmark::DoNotOptimize(rows.data());
        }
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        for (GlmSkeleton& s : glmSkeletons) {
            s.local[0][3][0] = x;
            s.update();
            for (int j = 0; j < Bones; ++j) {
                const glm::mat4 t = glm::transpose(s.vertex[static_cast<size_t>(j)]);
                std::memcpy(rows.data() + 12 * j, glm::value_ptr(t), 12 * sizeof(float));
            }
            benchmark::DoNotOptimize(rows.data());
        }
        theirs += seconds(start);
    }
    report(state, ours, theirs);
}
BENCHMARK(BM_SkinnedFigures)->Unit(benchmark::kMicrosecond);

void BM_CpuSkinModifier(benchmark::State& state)
{
    auto skeleton = makeSkeleton();
    Qe::SharedPointer<Qe::Fp::Skeleton> keep(skeleton.release());
    Qe::Fp::MeshSurfaceModifier_Skin skin;
    skin.skeleton = keep;
    Qe::Fp::GeneralMeshSurface source, target;
    std::vector<glm::vec3> glmPositions, glmNormals, glmOutPositions(Vertices), glmOutNormals(Vertices);
    std::vector<int> glmBones;
    std::vector<float> glmWeights;
    for (int v = 0; v < Vertices; ++v) {
        const float fv = static_cast<float>(v);
        source.positions.add({0.001f * fv, std::sin(fv), std::cos(fv)});
        source.normals.add({0, 0, 1});
        glmPositions.emplace_back(0.001f * fv, std::sin(fv), std::cos(fv));
        glmNormals.emplace_back(0, 0, 1);
        skin.vertexStarts.add(skin.weights.count);
        const float w[4] = {0.4f, 0.3f, 0.2f, 0.1f};
        for (int k = 0; k < 4; ++k) {
            const int bone = (v * 7 + k * 13) % Bones;
            skin.weights.add({w[k], bone});
            glmBones.push_back(bone);
            glmWeights.push_back(w[k]);
        }
    }
    skin.vertexStarts.add(skin.weights.count);
    GlmSkeleton glmSkeleton;
    glmSkeleton.update();
    keep->getVertexMatrices();

    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        skin.modify(source, target);
        benchmark::DoNotOptimize(target.positions.items);
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        for (int v = 0; v < Vertices; ++v) {
            const glm::vec4 p(glmPositions[static_cast<size_t>(v)], 1.0f);
            glm::vec4 sum(0.0f);
            int strongest = 0;
            for (int k = 0; k < 4; ++k) {
                const size_t i = static_cast<size_t>(4 * v + k);
                sum += glmWeights[i] * (glmSkeleton.vertex[static_cast<size_t>(glmBones[i])] * p);
                if (glmWeights[i] > glmWeights[static_cast<size_t>(4 * v + strongest)])
                    strongest = k;
            }
            glmOutPositions[static_cast<size_t>(v)] = glm::vec3(sum);
            const glm::mat3 turn(glmSkeleton.vertex[static_cast<size_t>(glmBones[static_cast<size_t>(4 * v + strongest)])]);
            glmOutNormals[static_cast<size_t>(v)] = turn * glmNormals[static_cast<size_t>(v)];
        }
        benchmark::DoNotOptimize(glmOutPositions.data());
        benchmark::DoNotOptimize(glmOutNormals.data());
        theirs += seconds(start);
    }
    report(state, ours, theirs);
}
BENCHMARK(BM_CpuSkinModifier)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
