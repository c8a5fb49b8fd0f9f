#include "physics/Ball.h"

#include <cmath>
#include <cstring>

#include "physics/Scene.h"
#include "qe/Fatal.h"

namespace Physics {

using Qe::Point3_float;
using Qe::Quaternion_float;
using Qe::Vector3_float;

namespace {

// New speed after the slow-down s - (c0 + c1 s + c2 s^2) h, with a result
// below 1e-8 taken as rest. The coefficients are decelerations: a step that
// would raise the speed (a negative coefficient from a description) leaves
// it as it was.
f32 slowDown(f32 speed, const f32 c[3], f32 h) {
    const f32 s = speed - (c[0] + c[1] * speed + c[2] * speed * speed) * h;
    if (!(s < speed)) return speed;
    return s < 1e-8f ? 0.0f : s;
}

// The length of v. A vector without a finite length (infinite or
// not-a-number components) has no direction to keep and is set to zero; one
// whose squared length overflows a float keeps its direction at a length
// that still computes (1e18), which any limit or slow-down then handles.
f32 finiteLength(Vector3_float& v) {
    const f32 l2 = v.lengthSquared();
    if (std::isfinite(l2)) return std::sqrt(l2);
    if (!isFinite(v)) {
        v = {};
        return 0.0f;
    }
    const f32 big = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    v *= 1e18f / big;
    return v.length();
}

Vector3_float scaledToSpeed(const Vector3_float& v, f32 speed, f32 newSpeed) {
    if (newSpeed == 0.0f || speed == 0.0f) return {};
    return v * (newSpeed / speed);
}

// The rotation that takes unit vector u onto unit vector v.
Quaternion_float shortestArc(const Vector3_float& u, const Vector3_float& v) {
    const f32 c = dot(u, v);
    if (c < -0.999999f) {
        Vector3_float axis = cross({1.0f, 0.0f, 0.0f}, u);
        if (axis.lengthSquared() < 1e-6f) axis = cross({0.0f, 0.0f, 1.0f}, u);
        return rotationAbout(normalizedOrZero(axis), 3.14159265f);
    }
    const Vector3_float a = cross(u, v);
    Quaternion_float q{a.x, a.y, a.z, 1.0f + c};
    q.normalize();
    return q;
}

} // namespace

Ball::Ball() = default;

Ball::~Ball() {
    if (m_Scene) m_Scene->remove(*this);
}

void Ball::move(f32 h, const Vector3_float& gained) {
    f32 speed = finiteLength(m_Velocity);
    if (speed > kSpeedLimit) {
        // At the limit the ball travels at the limit.
        m_Velocity *= kSpeedLimit / speed;
        speed = kSpeedLimit;
        m_Position += m_Velocity * h;
    } else if (isFinite(gained)) {
        m_Position += (m_Velocity - gained * 0.5f) * h;
    } else {
        m_Position += m_Velocity * h;
    }
    const f32 spin = finiteLength(m_AngularVelocity);
    if (spin > 0.0f) integrateOrientation(m_Orientation, m_AngularVelocity, h);

    m_AngularVelocity = scaledToSpeed(m_AngularVelocity, spin, slowDown(spin, m_AngularSlow, h));
    m_Velocity = scaledToSpeed(m_Velocity, speed, slowDown(speed, m_LinearSlow, h));
}

bool Ball::addConstraint(BallConstraint& constraint) {
    if (m_ConstraintCount >= kMaxConstraints) return false;
    m_Constraints[m_ConstraintCount++] = &constraint;
    return true;
}

void Ball::removeConstraint(BallConstraint& constraint) {
    for (int i = 0; i < m_ConstraintCount; ++i) {
        if (m_Constraints[i] != &constraint) continue;
        for (int k = i + 1; k < m_ConstraintCount; ++k) m_Constraints[k - 1] = m_Constraints[k];
        m_Constraints[--m_ConstraintCount] = nullptr;
        return;
    }
    Qe::fatal("Physics::Ball::removeConstraint: the constraint is not on this ball");
}

int Ball::particleIndex(const Qe::PureString& name) const {
    for (int i = 0; i < kParticleSlots; ++i) {
        const ParticleEmitter* system = m_Particles[i].system;
        if (!system) continue;
        const Qe::PureString own = system->name();
        if (own.length() == name.length() &&
            (name.length() == 0 || std::memcmp(own.data(), name.data(), static_cast<size_t>(name.length())) == 0))
            return i;
    }
    return kParticleSlots;
}

f32 Ball::kineticEnergy() const {
    if (!(m_InvMass > 0.0f)) return 0.0f;
    const f32 mass = 1.0f / m_InvMass;
    const f32 inertia = m_InvInertiaFactor > 0.0f ? mass / m_InvInertiaFactor : 0.0f;
    return 0.5f * mass * m_Velocity.lengthSquared() + 0.5f * inertia * m_AngularVelocity.lengthSquared();
}

void PendulumBallConstraint::apply(Ball& ball, f32) {
    if (m_CentreSpace) {
        const Qe::Matrix3x4c_float centre = m_CentreSpace->worldTransform();
        const Point3_float pivot = centre.getTranslation();
        const Vector3_float d = ball.m_Position - pivot;
        const f32 dist = d.length();
        if (!(dist > 1e-9f)) return;  // no direction to hang along
        const Vector3_float dir = d * (1.0f / dist);
        f32 length = dist;
        if (dist < m_MinLength) length = m_MinLength;
        if (dist > m_MaxLength) length = m_MaxLength;
        if (length != dist) {
            ball.m_Position = pivot + dir * length;
            ball.m_Velocity -= dir * dot(ball.m_Velocity, dir);
        }
        // Ball and space hang along the rod: their -Y axes point from the
        // centre to the ball.
        const Quaternion_float turn = shortestArc({0.0f, -1.0f, 0.0f}, dir);
        ball.m_Orientation = turn;
        ball.m_AngularVelocity = {};
        m_CentreSpace->setWorldTransform(poseMatrix(turn, pivot));
        return;
    }
    if (m_CentreBall && m_CentreBall != &ball) {
        Ball& other = *m_CentreBall;
        const Vector3_float d = ball.m_Position - other.m_Position;
        const f32 dist = d.length();
        if (!(dist > 1e-9f)) return;
        const Vector3_float dir = d * (1.0f / dist);
        f32 length = dist;
        if (dist < m_MinLength) length = m_MinLength;
        if (dist > m_MaxLength) length = m_MaxLength;
        if (length != dist) {
            const Point3_float mid = (ball.m_Position + other.m_Position) * 0.5f;
            ball.m_Position = mid + dir * (0.5f * length);
            other.m_Position = mid - dir * (0.5f * length);
            ball.m_Velocity -= dir * dot(ball.m_Velocity, dir);
            other.m_Velocity -= dir * dot(other.m_Velocity, dir);
        }
        ball.m_AngularVelocity = {};
        other.m_AngularVelocity = {};
    }
}

} // namespace Physics
