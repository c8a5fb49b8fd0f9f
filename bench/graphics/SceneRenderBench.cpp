// The scene's per-frame CPU work on 5,000 renderables through the counting
// GL table: culling, matrices, sort keys, the sort and the material runs
// (µs per frame, against a 2 ms budget); the key sort alone beside
// std::sort on the same keys; and model loading in MB/s beside a plain copy
// of the same bytes.
#include "qe/Camera.h"
#include "qe/EffectMaterial.h"
#include "qe/GlRecorder.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Material.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/MultiStreamStaticMesh.h"
#include "qe/Scene.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qemodel/QemWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int NodeCount = 5000;
// Counts the meshes as well as the materials: mesh i's only quad names material i, so the two
// loops in World have to agree on it. The 5,000 nodes take the meshes in turn, which gives each
// material 312 or 313 of them.
constexpr int MaterialCount = 16;

// Draws nothing itself: the benchmark measures the scene's own work.
class BenchMaterial : public Qe::Material {
public:
    explicit BenchMaterial(u32 priority_) : priority(priority_) {}
    void upload(Qe::GraphicsContext&, bool) override {}
    void removeFrom(Qe::GraphicsContext&) override {}
    // The caller owns the copy. Only the priority carries over, since pass is rebuilt by make()
    // with the same values.
    Qe::Material* clone() const override { return new BenchMaterial(priority); }
    u32 sceneRenderPriority() const override { return priority; }
    int nPasses(Qe::GraphicsContext&) const override { return 1; }
    int begin(Qe::GraphicsContext&, int) const override { return 1; }
    // Hands out the material's own block rather than a new one, so the pointer is good only as
    // long as the material lives.
    Qe::PassParameters_* beginPass(Qe::GraphicsContext&, int) const override { return &pass; }
    void setPass(Qe::Graphics&, Qe::PassParameters_*, float const*, unsigned int) const override {}
    void endPass(Qe::GraphicsContext&, int) const override {}
    void end(Qe::GraphicsContext&, int) const override {}
    bool equals_(Qe::Material const& other) const override { return equals__(other); }

    u32 priority;
    // Mutable because beginPass() is const yet returns a pointer through which the block can be
    // changed.
    mutable Qe::PassParameters_ pass = make();

private:
    static Qe::PassParameters_ make()
    {
        Qe::PassParameters_ p{};
        // Zero is a real attribute location, so the zeroed block would claim that every attribute
        // sits at 0. -1 marks them absent, and then position alone gets location 0.
        for (auto& a : p.attributes)
            a = -1;
        p.attributes[Qe::PassParameters_::Attribute_Pos] = 0;
        return p;
    }
};

// Members are built in the order declared and destroyed in reverse: the recorder is there before
// the display, context and graphics that follow, and each of those is passed to the next. The
// scene, declared last, is still alive while the destructor's body deletes the nodes.
struct World {
    World()
    {
        Qe::TypeInfo::update();
        recorder.keepCalls = false;
        Qe::ModelMeta meta;
        for (int m = 0; m < MaterialCount; ++m) {
            // Materials 1, 5, 9 and 13 get priority 5 and the other twelve get 4, so about a
            // quarter of the nodes differ in priority and the sort has two groups to separate.
            auto* material = new BenchMaterial(m % 4 == 1 ? 5u : 4u);
            meta.materials.add(Qe::SharedPointer<Qe::Material>(material));
            Qe::materialRepository.add(*material, false);
        }
        // Runs once all sixteen materials are in the repository and before any mesh that refers to
        // them is loaded.
        Qe::materialRepository.updateMaterialManagers();
        // The fixed seed gives the same node positions on every run, so timings from different
        // runs cover the same scene.
        std::mt19937 random(5);
        for (int i = 0; i < MaterialCount; ++i) {
            QeModel::StaticMesh mesh;
            // A corner of a quad reaching from -1 to 1 lies about 1.414 from its centre, so 1.5
            // encloses it with a little to spare.
            mesh.sphere[3] = 1.5f;
            mesh.surfaces.push_back(QeModel::QemWriter::quad(-1, -1, 1, 1, static_cast<uint32_t>(i), 1));
            const QeModel::Bytes bytes = QeModel::QemWriter::writeStaticMesh(mesh);
            Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
            auto* loaded = new Qe::MultiStreamStaticMesh;
            // The mesh goes through the real writer and loader, and meta supplies the material
            // list that the quad's index i points into.
            loaded->load(stream, meta);
            meshes.emplace_back(loaded);
        }
        for (int i = 0; i < NodeCount; ++i) {
            auto* node = new Qe::Fp::Transformable_Mesh;
            node->setMesh(meshes[static_cast<size_t>(i) % meshes.size()].get());
            // x and y run from -100 to 99 and z from -1 to -300. The braces evaluate left to
            // right, so the three random draws always land on the same coordinates. Nodes close to
            // z = 0 but far to the side give culling something to reject.
            node->setTranslation({static_cast<float>(random() % 200) - 100.0f,
                                  static_cast<float>(random() % 200) - 100.0f,
                                  -static_cast<float>(random() % 300) - 1.0f});
            nodes.emplace_back(node);
            static_cast<Qe::Fp::Space&>(*node).addTo(scene);
            // Every surface is uploaded here, before the first frame, so that this work stays out
            // of the measured loop. The destructor undoes it surface by surface.
            for (int s = 0; s < node->renderable->nSurfaces(); ++s)
                node->renderable->surface(s)->upload(context, false);
        }
        camera.frustum().set(1.2f, 1.0f, 1.0f, 500.0f);
        graphics.setCamera(camera);
    }
    // The order matters: surfaces leave the context while the nodes still exist, nodes go before
    // the meshes they were given by raw pointer, and the global repository is shut down last so
    // the next benchmark can fill it afresh.
    ~World()
    {
        for (auto& node : nodes)
            for (int s = 0; s < node->renderable->nSurfaces(); ++s)
                node->renderable->surface(s)->removeFrom(context);
        nodes.clear();
        meshes.clear();
        Qe::materialRepository.shutdown();
    }

    Qe::GlRecorder recorder;
    Qe::Display display{Qe::DisplayConfig{320, 480}};
    Qe::GraphicsContext context{display, nullptr};
    Qe::Graphics graphics{context};
    Qe::Fp::PerspectiveCamera camera;
    std::vector<Qe::SharedPointer<Qe::MultiStreamStaticMesh>> meshes;
    std::vector<std::unique_ptr<Qe::Fp::Transformable_Mesh>> nodes;
    Qe::Fp::Scene scene;
};

void BM_SceneRender_5000(benchmark::State& state)
{
    World world;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.scene.render_(world.graphics, Qe::RenderFlags{});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Mean over all frames: 0.5 s for 1,000 iterations is 500 µs, which makes budget_ratio 0.25.
    // Below 1 the frame fits the budget.
    const double us = seconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = us;
    state.counters["budget_ratio"] = us / 2000.0;
    // Read after the loop, so it is what the last frame left in the list. Nothing moves between
    // frames, so one frame speaks for the rest.
    state.counters["surfaces_drawn"] = world.scene.renderNodes.count;
}
BENCHMARK(BM_SceneRender_5000)->Unit(benchmark::kMicrosecond);

// The frame's keys sorted by the scene's sort and by std::sort.
void BM_SceneKeySort_VsStdSort(benchmark::State& state)
{
    World world;
    // Fills renderNodes without rendering a frame, which is all the sort needs as input.
    world.scene.collect_(world.graphics, Qe::RenderFlags{});
    Qe::DynamicArray<Qe::tScene<Qe::Fp::Tc>::RenderNode> keys;
    std::mt19937 random(9);
    for (const auto& n : world.scene.renderNodes)
        keys.add(n);
    // A Fisher-Yates shuffle with a fixed seed: at i = 3 the partner is one of 0 to 3, so an
    // element may stay put. It removes any order that collecting left in the keys, which could
    // favour one of the sorts.
    for (int i = keys.count - 1; i > 0; --i)
        std::swap(keys[i], keys[static_cast<int>(random() % static_cast<unsigned>(i + 1))]);
    Qe::DynamicArray<Qe::tScene<Qe::Fp::Tc>::RenderNode> work;
    std::vector<Qe::tScene<Qe::Fp::Tc>::RenderNode> reference;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        // Both sorts work in place, so each iteration starts again from the shuffled keys;
        // otherwise the second one would sort sorted data. The refills here and at the assign lie
        // outside the timed spans, though the library's own time per iteration includes them.
        work.resize(0);
        work.addArray(keys);
        auto t0 = std::chrono::steady_clock::now();
        Qe::tScene<Qe::Fp::Tc>::sortRenderNodes(work);
        auto t1 = std::chrono::steady_clock::now();
        reference.assign(keys.items, keys.items + keys.count);
        auto t2 = std::chrono::steady_clock::now();
        std::sort(reference.begin(), reference.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
        auto t3 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t3 - t2).count();
        benchmark::DoNotOptimize(work.items);
        benchmark::DoNotOptimize(reference.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours * 1e6 / n;
    state.counters["std_sort_us"] = theirs * 1e6 / n;
    // Below 1 the scene's sort is the faster: 200 µs against 400 µs gives 0.5.
    state.counters["time_ratio"] = theirs > 0 ? ours / theirs : 0.0;
    state.counters["keys"] = keys.count;
}
BENCHMARK(BM_SceneKeySort_VsStdSort)->Unit(benchmark::kMicrosecond);

// A model of 200 meshes of 64 quads each, loaded from memory, beside a
// plain copy of the same bytes.
void BM_ModelLoad_VsMemcpy(benchmark::State& state)
{
    Qe::TypeInfo::update();
    QeModel::Model description;
    QeModel::EffectMaterialDesc effect;
    // Counts from 0 into the raw blocks added below, so it picks the second one, which holds the
    // shader sections and the technique that names them.
    effect.sourceBlock = 1;
    description.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(effect)});
    description.components.push_back(QeModel::QemWriter::shaderPrograms({"", ""}));
    description.components.push_back(QeModel::QemWriter::rawBlocks(
        {"", "// QEBEGIN vs\nattribute vec4 pos;\nvoid main() { gl_Position = pos; }\n// QEEND\n"
             "// QEBEGIN ps\nvoid main() { gl_FragColor = vec4(1.0); }\n// QEEND\n"
             "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
             "PixelShader = compile ps_2_0 ps(); } }\n"}));
    for (int m = 0; m < 200; ++m) {
        QeModel::StaticMesh mesh;
        for (int q = 0; q < 64; ++q)
            mesh.surfaces.push_back(QeModel::QemWriter::quad(0, 0, 1, 1, 0, q % 2 ? 1 : 2));
        description.meshes.push_back(mesh);
        QeModel::Node node;
        node.type = QeModel::Transformable_Mesh;
        // Node m uses mesh m, which holds because each pass of the loop appends exactly one mesh.
        // In total the file has 200 x 64 = 12,800 quads.
        node.mesh = static_cast<uint32_t>(m);
        description.root.children.push_back(node);
    }
    const QeModel::Bytes bytes = QeModel::QemWriter::write(description);
    std::vector<uint8_t> copy(bytes.size());
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        // A new model and a new stream per iteration: the stream has to start at the first byte
        // again, and nothing loaded earlier may shorten the work.
        Qe::Fp::Model model;
        Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
        auto t0 = std::chrono::steady_clock::now();
        const bool ok = model.loadWithHeader("bench.qem", stream, nullptr, nullptr);
        auto t1 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        // Placed before t2 so that the compiler carries out pending writes within the copy's timed
        // span.
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        if (!ok)
            state.SkipWithError("the model did not load");
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
        // Loading goes through the global repository, so it is emptied outside the timed spans
        // before the next iteration loads the same file.
        Qe::materialRepository.shutdown();
    }
    // Megabytes of 10^6 bytes over all iterations, to match the summed seconds: a 2 MB file loaded
    // 100 times in 0.5 s gives 400 MB/s.
    const double mb = static_cast<double>(bytes.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["load_MB_per_s"] = ours > 0 ? mb / ours : 0.0;
    state.counters["memcpy_MB_per_s"] = theirs > 0 ? mb / theirs : 0.0;
    state.counters["time_ratio"] = theirs > 0 ? ours / theirs : 0.0;
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ModelLoad_VsMemcpy)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
