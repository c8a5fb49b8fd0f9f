/*
 * Draws a ball towards a pole each sub-step with an inverse-square kick to position and velocity.
 */
#include "physics/PointMagnet.h"

#include <cmath>

#include "physics/Ball.h"
#include "physics/Scene.h"

namespace Physics {

PointMagnet::~PointMagnet() {
    if (m_Scene) m_Scene->remove(*this);
}

void PointMagnet::pull(Ball& ball, f32 h) {
    // A negative strength passes and pushes the ball away.
    if (std::fabs(m_Strength) < 1e-14f) return;
    const Qe::Point3_float target = m_Space ? m_Space->worldTransform().getTranslation() : Qe::Point3_float();
    const Qe::Vector3_float d = target - ball.m_Position;
    const f32 r2 = d.lengthSquared();
    if (!(r2 > 0.0f)) return;  // on the pole: no direction to pull along
    const Qe::Vector3_float n = d * (1.0f / std::sqrt(r2));
    // At r = 0.001, 1 / r2 is already 1e6, so the cap bounds the pull without a jump.
    const f32 f = r2 < 1e-6f ? 1000000.0f : 1.0f / r2;
    ball.m_Position += n * (m_PositionFactor * m_Strength * f * h * h);
    ball.m_Velocity += n * (m_Strength * f * h);
}

} // namespace Physics
