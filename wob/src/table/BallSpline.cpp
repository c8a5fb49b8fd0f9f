/*
 * Keeps an attached ball on a curve by repeated linear projection. guide starts from the parameter
 * the ball left behind last sub-step, so project needs only a few steps there, while nearest first
 * samples the whole curve for a start. Both measure in world space through pointAt, so a moving
 * node carries its curve along.
 */
#include "table/BallSpline.h"

#include <cmath>

using Qe::Point3_float;
using Qe::Vector3_float;

namespace {
// The step of the central difference that gives the curve's direction.
constexpr f32 kDerivativeStep = 1e-3f;
constexpr int kProjectionSteps = 3;
constexpr int kCoarseSamples = 64;
} // namespace

Point3_float BallSpline::pointAt(f32 t) const {
    const Point3_float local = m_Spline.getByT_float(t);
    const Qe::Matrix_float& m = m_Node.getWorldMatrix();
    return Point3_float(m.m[0] * local.x + m.m[4] * local.y + m.m[8] * local.z + m.m[12],
                        m.m[1] * local.x + m.m[5] * local.y + m.m[9] * local.z + m.m[13],
                        m.m[2] * local.x + m.m[6] * local.y + m.m[10] * local.z + m.m[14]);
}

Vector3_float BallSpline::derivative(f32 t) const {
    f32 a = t - kDerivativeStep, b = t + kDerivativeStep;
    if (a < 0.0f) a = 0.0f;
    if (b > 1.0f) b = 1.0f;
    // A NaN t ends here too; the zero vector makes project stop and guide leave the velocity
    // alone.
    if (!(b > a)) return Vector3_float();
    return (pointAt(b) - pointAt(a)) * (1.0f / (b - a));
}

f32 BallSpline::project(const Point3_float& p, f32 start) const {
    f32 t = start;
    for (int i = 0; i < kProjectionSteps; ++i) {
        const f32 clamped = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        const Vector3_float d = derivative(clamped);
        const f32 dd = d.lengthSquared();
        if (!(dd > 1e-12f)) break;
        // Distance along the tangent divided by its length gives the parameter step: a tangent of
        // length 2 and a ball 0.1 ahead move t by 0.05.
        t = clamped + Qe::dot(p - pointAt(clamped), d) / dd;
        if (t < 0.0f || t > 1.0f) break;  // beyond an end
    }
    return std::isfinite(t) ? t : start;
}

f32 BallSpline::nearest(const Point3_float& p) const {
    f32 best = 0.0f, bestDistance = -1.0f;
    for (int i = 0; i <= kCoarseSamples; ++i) {
        const f32 t = static_cast<f32>(i) / kCoarseSamples;
        const f32 d = Qe::distanceSquared(p, pointAt(t));
        if (bestDistance < 0.0f || d < bestDistance) {
            bestDistance = d;
            best = t;
        }
    }
    const f32 t = project(p, best);
    return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
}

void BallSpline::guide(Physics::Ball& ball, f32) {
    const f32 t = project(ball.m_Position, ball.m_SplineParameter);
    // The negated tests also release a ball whose parameter is NaN.
    if (!(t > 0.0f) || !(t < 1.0f)) {
        // Past an end: the ball goes on with its velocity.
        ball.m_SplineParameter = t < 0.5f ? 0.0f : 1.0f;
        ball.m_Spline = nullptr;
        return;
    }
    ball.m_SplineParameter = t;
    ball.m_Position = pointAt(t);
    // The tangent must be unit length before the dot product, or the speed would be scaled.
    Vector3_float tangent = derivative(t);
    if (tangent.normalize() > 0.0f) ball.m_Velocity = tangent * Qe::dot(ball.m_Velocity, tangent);
}
