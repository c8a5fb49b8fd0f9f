#include "table/BallParticleSystem.h"

// Inside the class the name is the physics' interface.
using Emitter = Qe::Fp::ParticleEmitter;

void BallParticleSystem::setRunning(bool running) {
    Emitter& e = emitter();
    if (running)
        e.flags &= ~Emitter::EmissionStopped;
    else
        e.flags |= Emitter::EmissionStopped;
}

void BallParticleSystem::fire(const Qe::Point3_float& position) {
    Emitter& e = emitter();
    // The emitter's own orientation, moved to the contact point.
    Qe::Matrix_float at = m_Element.getWorldMatrix();
    at.setTranslation(position);
    // A trail that also bursts keeps running afterwards.
    const u32 stopped = e.flags & Emitter::EmissionStopped;
    e.flags &= ~Emitter::EmissionStopped;
    e.process(kBurstStep, at);
    e.flags |= stopped;
}
