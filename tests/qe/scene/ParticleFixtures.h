#pragma once
// Particle emitters for the scene tests: emitters built in memory with a
// shape and curves, and model files with particle elements.
#include "ModelFixtures.h"
#include "qe/EffectElement.h"
#include "qe/ParticleEmitter.h"

#include <cstring>
#include <vector>

namespace ParticleTest {

using Qe::Fp::ParticleEmitter;

// A line curve from a to b.
inline QeModel::Curve line(float a, float b)
{
    QeModel::Curve c;
    c.start = a;
    c.end = b;
    return c;
}

// An emitter description that emits `rate` particles per second of life
// `life` from a point, straight up (OmniZ cone 0), at speed 1, size 1, all
// colours 1.
inline QeModel::EmitterDesc emitterDesc(float rate = 10, float life = 0.5f)
{
    QeModel::EmitterDesc e;
    e.duration = 1;
    e.flags = ParticleEmitter::Looping;
    e.maxParticles = 64;
    e.seed = 7;
    e.curves[ParticleEmitter::EmissionRate] = line(rate, rate);
    e.curves[ParticleEmitter::LifetimeMin] = line(life, life);
    e.curves[ParticleEmitter::LifetimeMax] = line(life, life);
    e.curves[ParticleEmitter::SpeedMin] = line(1, 1);
    e.curves[ParticleEmitter::SpeedMax] = line(1, 1);
    e.curves[ParticleEmitter::SizeMin] = line(1, 1);
    e.curves[ParticleEmitter::SizeMax] = line(1, 1);
    for (int s : {ParticleEmitter::SizeXOverLife, ParticleEmitter::SizeYOverLife, ParticleEmitter::RedOverLife,
                  ParticleEmitter::GreenOverLife, ParticleEmitter::BlueOverLife, ParticleEmitter::AlphaOverLife,
                  ParticleEmitter::SpeedOverLife})
        e.curves[s] = line(1, 1);
    return e;
}

// A model: root, one particle element (index 1) and the given extra nodes
// after it, one scripted material "m".
inline QeModel::Model modelWith(const QeModel::EmitterDesc& e, std::vector<QeModel::Node> extra = {})
{
    QeModel::Model m;
    m.materials.push_back(ModelTest::scripted("m"));
    m.root.name = "root";
    QeModel::Node element;
    element.type = QeModel::ParticleElement;
    element.name = "fx";
    element.payload = QeModel::QemWriter::emitter(e);
    m.root.children.push_back(element);
    for (QeModel::Node& n : extra)
        m.root.children.push_back(n);
    return m;
}

inline Qe::Fp::EffectElement_ParticleEmitter* elementOf(Qe::Fp::Model& model, int index = 1)
{
    return static_cast<Qe::Fp::EffectElement_ParticleEmitter*>(model.spaces[index]);
}

// The live particles as bytes, for bit-for-bit comparisons.
inline std::vector<unsigned char> bytesOf(const ParticleEmitter& e)
{
    std::vector<unsigned char> out(static_cast<size_t>(e.particleCount) * sizeof(Qe::Fp::Particle));
    if (!out.empty())
        std::memcpy(out.data(), e.particles.items, out.size());
    return out;
}

} // namespace ParticleTest
