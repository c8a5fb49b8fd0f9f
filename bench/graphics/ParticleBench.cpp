// Particle cost per 60 Hz frame: `process` plus the sprite fill of four
// emitters of about 2,000 live particles each (two billboard, two
// velocity-aligned), once with the general fill (variant 0) and once with
// the fast variant each emitter chooses, in the same run. The fast
// variants exist for speed and must write the same bytes (the tests check
// that); the general fill is the reference they are measured against.
//
// Counters: microseconds per 1,000 particles of each side, the gain
// (general / chosen) and the chosen variants. The per-frame budget for all
// CPU work outside GL is 2 ms.
#include <benchmark/benchmark.h>

#include "qe/EffectElement.h"
#include "qe/Material.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/ShaderMaterial.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qemodel/QemWriter.h"

#include <chrono>
#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::Fp::ParticleEmitter;

QeModel::Curve line(float a, float b)
{
    QeModel::Curve c;
    c.start = a;
    c.end = b;
    return c;
}

QeModel::EmitterDesc emitter(bool aligned, bool alphaKeys, uint32_t seed)
{
    QeModel::EmitterDesc e;
    e.seed = seed;
    e.flags = ParticleEmitter::Looping | (aligned ? 1u << ParticleEmitter::ParticleKindShift : 0u);
    e.maxParticles = 2100;
    e.warmUpTime = 1;
    e.warmUpStep = 1.0f / 60;
    e.shapeType = 0x2005;
    e.shape = {1, 0.5f, 0, 1};
    using E = ParticleEmitter;
    e.curves[E::EmissionRate] = line(2000, 2000);
    e.curves[E::LifetimeMin] = line(0.9f, 0.9f);
    e.curves[E::LifetimeMax] = line(1, 1);
    e.curves[E::SpeedMin] = line(1, 1);
    e.curves[E::SpeedMax] = line(2, 2);
    e.curves[E::SizeMin] = line(0.1f, 0.1f);
    e.curves[E::SizeMax] = line(0.2f, 0.2f);
    e.curves[E::SpinMin] = line(-1, -1);
    e.curves[E::SpinMax] = line(1, 1);
    e.curves[E::SizeXOverLife] = line(1, 2);
    e.curves[E::SizeYOverLife] = line(1, 2);
    e.curves[E::RotationOverLife] = line(0, 1);
    for (int s : {E::RedOverLife, E::GreenOverLife, E::BlueOverLife})
        e.curves[s] = line(1, 1);
    if (alphaKeys)
        e.curves[E::AlphaOverLife].keys = {{0, 0}, {0.1f, 1}, {0.7f, 1}, {1, 0}};
    else
        e.curves[E::AlphaOverLife] = line(1, 0);
    e.curves[E::SpeedOverLife] = line(1, 0.5f);
    e.curves[E::AccelerationZ] = line(-9.8f, -9.8f);
    e.range[0] = aligned ? 0.05f : 0.0f;
    e.range[1] = aligned ? 0.02f : 6.28f;
    return e;
}

struct Emitters {
    std::vector<std::unique_ptr<ParticleEmitter>> list;
    Qe::SharedPointer<Qe::Material> material;
};

// Builds the four emitters directly from their payloads, with a material
// table of one entry.
Emitters build()
{
    Qe::TypeInfo::update();
    Emitters out;
    Qe::ModelMeta meta;
    out.material = Qe::SharedPointer<Qe::Material>(new Qe::Fp::ShaderMaterial);
    meta.materials.add(out.material);
    for (int i = 0; i < 4; ++i) {
        const QeModel::Bytes bytes = QeModel::QemWriter::emitter(emitter(i >= 2, i % 2 == 1, 11u + static_cast<uint32_t>(i)));
        Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
        auto e = std::make_unique<ParticleEmitter>();
        if (!e->load(stream, meta))
            return {};
        for (int s = 0; s < 60; ++s)
            e->process(1.0f / 60, Qe::Matrix_float::identity);
        out.list.push_back(std::move(e));
    }
    return out;
}

void BM_ParticleFrame(benchmark::State& state)
{
    Emitters emitters = build();
    if (emitters.list.size() != 4) {
        state.SkipWithError("the emitters do not load");
        return;
    }
    std::vector<float> vertices(2100 * 36);
    Qe::Matrix_float camera = Qe::Matrix_float::identity;
    camera.rotate_float(Qe::Vector3_float(0, 1, 0), 0.4f);
    double general = 0, chosen = 0, particles = 0;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const auto start = std::chrono::steady_clock::now();
            for (auto& e : emitters.list) {
                e->process(1.0f / 60, Qe::Matrix_float::identity);
                e->fillSpriteVertexBuffer(side == 0 ? 0 : e->fillVariant, vertices.data(), Qe::Matrix_float::identity,
                                          camera, 0);
                if (side == 0)
                    particles += e->particleCount;
            }
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (side == 0 ? general : chosen) += t;
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    const double thousands = particles / 1000.0;
    state.counters["general_us_per_1000"] = thousands > 0 ? general * 1e6 / thousands : 0;
    state.counters["chosen_us_per_1000"] = thousands > 0 ? chosen * 1e6 / thousands : 0;
    state.counters["gain"] = chosen > 0 ? general / chosen : 0;
    state.counters["particles_per_frame"] = state.iterations() ? particles / static_cast<double>(state.iterations()) : 0;
    double variants = 0;
    for (auto& e : emitters.list)
        variants = variants * 10 + e->fillVariant;
    state.counters["variants"] = variants;
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
