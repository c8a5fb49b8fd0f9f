#pragma once
// A particle emitter of a ball's model instance, as the physics drives it.
// The emitter's own element moves it with the ball and steps it every frame
// (the table does that after placing the ball); the physics only switches
// its emission: a trail emits while the ball is faster than its threshold,
// and a collision effect emits one burst, one short step at the contact
// point with emission on, leaving the emitter's running state as it was.
#include "physics/Ball.h"
#include "qe/EffectElement.h"

class BallParticleSystem : public Physics::ParticleEmitter {
public:
    // The step of one burst.
    static constexpr f32 kBurstStep = 0.1f;

    explicit BallParticleSystem(Qe::Fp::EffectElement_ParticleEmitter& element) : m_Element(element) {}

    // The node's name: the logic names a ball's effects by the nodes of the
    // ball model.
    Qe::PureString name() const override { return m_Element.name.view(); }
    void setRunning(bool running) override;
    void fire(const Qe::Point3_float& position) override;
    // The emitter restarted and warmed up again, as after loading.
    void reset() override { m_Element.reset(); }

    Qe::Fp::EffectElement_ParticleEmitter& element() const { return m_Element; }
    Qe::Fp::ParticleEmitter& emitter() const { return *m_Element.emitter(); }
    bool isRunning() const { return !(emitter().flags & Qe::Fp::ParticleEmitter::EmissionStopped); }

private:
    Qe::Fp::EffectElement_ParticleEmitter& m_Element;
};
