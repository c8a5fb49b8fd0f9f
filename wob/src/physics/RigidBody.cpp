#include "physics/RigidBody.h"

#include "physics/Ball.h"
#include "physics/Scene.h"

namespace Physics {

using Qe::Vector3_float;

void resolveStaticContact(Contact& c, const ContactContext& context) {
    Ball& ball = *c.ball;
    const Vector3_float& n = c.normal;
    const Vector3_float arm = n * ball.m_Radius;  // centre to contact point
    const Vector3_float vc = ball.m_Velocity + cross(ball.m_AngularVelocity, arm) -
                             (c.body ? c.body->velocityAt(c.point) : Vector3_float());
    const f32 vn = dot(vc, n);
    if (!(vn > 0.0f) || !(ball.m_InvMass > 0.0f)) return;

    const MaterialProperties& m = *context.material;
    // A surface never gives back more than it got; numbers from a table
    // description that are out of range or not numbers count as none.
    f32 e = unitRange(context.restitutionScale * m.restitution * ball.m_Restitution);
    if (vn <= context.bounceThreshold) e = 0.0f;

    // The arm is parallel to the normal, so the normal impulse does not spin
    // the ball and its effective mass is the plain mass.
    const f32 jn = (1.0f + e) * vn / ball.m_InvMass;
    ball.m_Velocity -= n * ((1.0f + e) * vn);

    const Vector3_float vt = vc - n * vn;
    const f32 slip = vt.length();
    if (slip <= 1e-9f) return;
    const Vector3_float t = vt * (1.0f / slip);
    const f32 invI = ball.inverseInertia();
    const f32 k = ball.m_InvMass + invI * ball.m_Radius * ball.m_Radius;
    const f32 stop = slip / k;
    // Sticking when the impulse that stops the slip stays inside the static
    // cone; sliding with kinetic friction otherwise. Kinetic friction larger
    // than static would otherwise drive the slip backwards, and faster.
    const f32 jt = stop <= nonNegative(m.staticFriction) * jn ? stop : minOf(stop, nonNegative(m.kineticFriction) * jn);
    const Vector3_float p = t * -jt;
    ball.m_Velocity += p * ball.m_InvMass;
    ball.m_AngularVelocity += cross(arm, p) * invI;
}

RigidBodyBase::~RigidBodyBase() {
    if (m_Scene) m_Scene->remove(*this);
}

void RigidBodyBase::onContact(Contact& contact, const ContactContext& context) {
    resolveStaticContact(contact, context);
}

void RigidBodyBase::saveState(StateWriter& out) const { saveRigidState(out); }
void RigidBodyBase::loadState(StateReader& in) { loadRigidState(in); }

void RigidBodyBase::saveRigidState(StateWriter& out) const {
    out.matrix3x4(m_Matrix);
    out.tuple3(m_LinearVelocity);
    out.tuple3(m_AngularVelocity);
}

void RigidBodyBase::loadRigidState(StateReader& in) {
    const Qe::Matrix3x4c_float m = in.matrix3x4();
    const Vector3_float v = in.tuple3();
    const Vector3_float w = in.tuple3();
    if (!in.ok()) return;
    // A pose the running scene could never hold (a degenerate or skewed
    // matrix) would turn every later contact with the body into garbage.
    if (!isFinite(m) || !isFinite(v) || !isFinite(w) || !isRigid(m)) {
        in.fail();
        return;
    }
    m_Matrix = m;
    m_LinearVelocity = v;
    m_AngularVelocity = w;
    m_BoundsValid = false;
}

} // namespace Physics
